// Two logs charted from the same start hour.
#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "chart_csv.h"
#include "chart_svg.h"
#include "minute_facts.h"
#include "os_files.h"

namespace hx::cli {
namespace {

// Maps any hour count to 0..23. C++ `%` keeps the sign of `v`, so the extra `+ 24` and second `%
// 24` are needed: mod24(-1) is -1 + 24 = 23, and mod24(49) is 1.
std::int64_t mod24(std::int64_t v) { return ((v % 24) + 24) % 24; }

// Only positive values get a "+"; zero stays "0" and negatives keep the "-" from to_string. So 3
// gives "+3" and -2 gives "-2".
std::string signed_text(std::int64_t v) {
    std::string s(v > 0 ? "+" : "");
    s += std::to_string(v);
    return s;
}

// Right-aligns `s` by padding on the left. A string already at least `width` long comes back
// whole, not cut, so a wide number widens its column.
std::string pad(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

// Returns an empty string on success, else the reason. `other` is reset first, so a failure leaves
// only the fields set so far.
std::string load_other(const std::string& path, Tother_log& other) {
    other = Tother_log{};
    other.path = path;
    try {
        other.type = check_log_type(path);
        // Only the two record-based types are read. For any other type it first checks whether the
        // path exists or is a directory, so the reason names the real problem.
        if (other.type != lt_all && other.type != lt_cabrillo) {
            const os::Tinfo info = os::info_at(path);
            if (info.kind == os::Tkind::missing) return os::last_error();
            if (info.kind == os::Tkind::directory) return "is a directory";
            return other.type == lt_txt ? "a MIVO (TXT) listing cannot be compared" : "not a recognised log";
        }
        // An ordered map keyed by absolute hour, so `other.hours` comes out sorted ascending.
        // compare_logs relies on front() being the earliest hour.
        std::map<std::int64_t, std::int64_t> hours;
        Trun_audit audit;
        std::string why;
        const bool opened = read_qso_records(
            path, other.type,
            [&](std::span<const Tqso_record> records) {
                for (const Tqso_record& q : records) ++hours[q.abs_hour()];
            },
            audit, other.mode, why);
        if (!opened) return why;
        other.hours.assign(hours.begin(), hours.end());
        for (const auto& [h, n] : other.hours) other.qsos += n;
    } catch (const Thx_io_error& e) {
        return e.reason();
    }
    // A log that opened but yielded no QSO still fails.
    return other.qsos == 0 ? "no countable QSO line" : "";
}

Tcomparison compare_logs(const std::string& log_path, const Trun_result& r, Tday_mode log_mode,
                         const Tother_log& other) {
    Tcomparison c;
    c.log_path = log_path;
    c.other_path = other.path;
    c.start_hour = r.start_hour;
    c.log_start_abs_hour = r.start_abs_hour;
    c.log_mode = log_mode;
    c.other_mode = other.mode;
    c.log_qsos = r.qsos;
    // Starts from the run's own days, clamped to the chart. The loop below widens it to cover the
    // other log's days.
    c.days = std::clamp<std::int32_t>(r.days, 0, kChartDays);

    std::int64_t other_counts[kChartDays][kHours] = {};
    if (!other.hours.empty()) {
        const std::int64_t earliest = other.hours.front().first;
        // Moves back from the other log's earliest hour to the nearest hour whose hour of day is
        // `r.start_hour`. For example, with start hour 12 and earliest hour 100: mod24(88) is 16,
        // so the start is 84, and 84 mod 24 is 12.
        c.other_start_abs_hour = earliest - mod24(earliest - r.start_hour);
        for (const auto& [abs, n] : other.hours) {
            // Counts days from 1. `abs` is never below the start, because hours are sorted and the
            // start is at or before the earliest. Hour 100 with a start of 84 gives (16 / 24) + 1
            // = 1.
            const std::int64_t day = (abs - c.other_start_abs_hour) / 24 + 1;
            // Hours past the last chart day go only into `other_beyond`, not into `other_qsos` or
            // the rows.
            if (day > kChartDays) {
                c.other_beyond += n;
                continue;
            }
            other_counts[day - 1][mod24(abs)] += n;
            c.other_qsos += n;
            c.days = std::max(c.days, static_cast<std::int32_t>(day));
        }
    }
    // Emits exactly kHours rows per day, in chart order. `running` accumulates diff() over every
    // row so far and is not reset when a new day starts.
    std::int64_t running = 0;
    for (std::int32_t d = 1; d <= c.days; ++d)
        for (std::int32_t k = 0; k < kHours; ++k) {
            Tcompare_hour h;
            h.day = d;
            // Hour k after the start hour, wrapping midnight. Start 20 with k = 5 gives 1.
            h.hour = (c.start_hour + k) % kHours;
            // Days beyond the run's own days keep a log count of zero. The count sums every band.
            if (d <= r.days)
                for (std::int32_t b = 0; b < kBands; ++b) h.log += r.tally.at(d, h.hour, b, 0);
            h.other = other_counts[d - 1][h.hour];
            running += h.diff();
            h.running = running;
            c.rows.push_back(h);
        }
    return c;
}

std::string comparison_text(const Tcomparison& c) {
    std::string s = c.log_path + ": compared with " + c.other_path + ": " + std::to_string(c.log_qsos) + " QSOs against " +
                    std::to_string(c.other_qsos) + "; chart day 1 from " +
                    minute_text(c.log_start_abs_hour * 60, c.log_mode) + " and " +
                    minute_text(c.other_start_abs_hour * 60, c.other_mode) + "\n";
    if (c.other_beyond > 0)
        s += c.log_path + ": " + std::to_string(c.other_beyond) + " QSOs of " + c.other_path +
             " lie beyond its third chart day and are left out\n";
    // The header widths match the pad widths used for each row below.
    s += "  day  hour    log  other   diff  running\n";
    for (const Tcompare_hour& h : c.rows)
        s += "  " + pad(std::to_string(h.day), 3) + "  " + pad(std::to_string(h.hour), 4) + "  " +
             pad(std::to_string(h.log), 5) + "  " + pad(std::to_string(h.other), 5) + "  " +
             pad(signed_text(h.diff()), 5) + "  " + pad(signed_text(h.running), 7) + "\n";
    return s;
}

// The column order must match append_comparison_rows; lines end in CRLF.
std::string_view comparison_csv_header() { return "log,other,day,hour,qsos,other_qsos,difference,running\r\n"; }

void append_comparison_rows(const Tcomparison& c, std::string& out) {
    // Both paths are quoted once and the prefix is reused on each row.
    const std::string prefix = csv_field(c.log_path) + ',' + csv_field(c.other_path) + ',';
    for (const Tcompare_hour& h : c.rows)
        out += prefix + std::to_string(h.day) + ',' + std::to_string(h.hour) + ',' + std::to_string(h.log) + ',' +
               std::to_string(h.other) + ',' + std::to_string(h.diff()) + ',' + std::to_string(h.running) + "\r\n";
}

std::string comparison_svg(const Tcomparison& c, bool standalone) {
    constexpr int kWidth = 960, kLeft = 64, kSlot = 36, kBar = 13, kBars = 160, kLine = 80, kBlock = 330;
    constexpr const char* kLogColour = "#1f77b4";
    constexpr const char* kOtherColour = "#ff7f0e";
    const std::string log_name = xml_text(file_name_of(c.log_path));
    const std::string other_name = xml_text(file_name_of(c.other_path));
    // Starting at 1 keeps the scale divisions below from dividing by zero when every count is
    // zero. All days share these two scales.
    std::int64_t max_bar = 1, max_running = 1;
    for (const Tcompare_hour& h : c.rows) {
        max_bar = std::max({max_bar, h.log, h.other});
        max_running = std::max(max_running, std::abs(h.running));
    }
    // Writes one decimal, drops a trailing ".0" and turns "-0" into "0". For example, 12.0 gives
    // "12", and -0.04 gives "-0.0", then "-0", then "0".
    auto num = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", v);
        std::string s = buf;
        if (s.ends_with(".0")) s.resize(s.size() - 2);
        return s == "-0" ? std::string("0") : s;
    };
    // The picture is at least one block high even with no days; in that case no day group is
    // drawn.
    const int height = std::max(1, c.days) * kBlock;
    std::string s;
    if (standalone) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"comparison\" width=\"" + std::to_string(kWidth) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
         std::to_string(height) + "\">\n";
    s += "<title>" + log_name + " compared with " + other_name + "</title>\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    s += "<g font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\" font-size=\"12\">\n";
    for (int d = 1; d <= c.days; ++d) {
        const int y0 = (d - 1) * kBlock;
        // The bars fill kBars pixels, starting 64 below the block top. The running line is centred
        // 30 pixels plus half of kLine lower. For day 1 that puts the bars' bottom at 224 and the
        // zero line at 294.
        const int bars_bottom = y0 + 64 + kBars;
        const int zero = bars_bottom + 30 + kLine / 2;
        s += "<g class=\"day\">\n<text x=\"16\" y=\"" + std::to_string(y0 + 24) +
             "\" font-size=\"16\" font-weight=\"bold\" class=\"title\">" + log_name + " and " + other_name +
             " \xE2\x80\x94 chart day " + std::to_string(d) + "</text>\n";
        s += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y0 + 36) +
             "\" width=\"12\" height=\"12\" fill=\"" + kLogColour + "\"/><text x=\"" + std::to_string(kLeft + 17) +
             "\" y=\"" + std::to_string(y0 + 47) + "\">" + log_name + "</text>\n";
        s += "<rect x=\"" + std::to_string(kLeft + 300) + "\" y=\"" + std::to_string(y0 + 36) +
             "\" width=\"12\" height=\"12\" fill=\"" + kOtherColour + "\"/><text x=\"" +
             std::to_string(kLeft + 317) + "\" y=\"" + std::to_string(y0 + 47) + "\">" + other_name + "</text>\n";
        s += "<line x1=\"" + std::to_string(kLeft + 600) + "\" y1=\"" + std::to_string(y0 + 42) + "\" x2=\"" +
             std::to_string(kLeft + 620) + "\" y2=\"" + std::to_string(y0 + 42) +
             "\" stroke=\"#333333\" stroke-width=\"2\"/><text x=\"" + std::to_string(kLeft + 625) + "\" y=\"" +
             std::to_string(y0 + 47) + "\">running difference</text>\n";
        s += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(bars_bottom) + "\" x2=\"" +
             std::to_string(kLeft + kHours * kSlot) + "\" y2=\"" + std::to_string(bars_bottom) +
             "\" stroke=\"#333333\"/>\n";
        s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + std::to_string(y0 + 64 + 4) +
             "\" text-anchor=\"end\" font-size=\"11\" fill=\"#555555\">" + std::to_string(max_bar) + "</text>\n";
        s += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(zero) + "\" x2=\"" +
             std::to_string(kLeft + kHours * kSlot) + "\" y2=\"" + std::to_string(zero) + "\" stroke=\"#999999\"/>\n";
        s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + std::to_string(zero + 4) +
             "\" text-anchor=\"end\" font-size=\"11\" fill=\"#555555\">0</text>\n";
        std::string points;
        for (int k = 0; k < kHours; ++k) {
            // This relies on compare_logs giving exactly kHours rows per day, in order.
            const Tcompare_hour& h = c.rows[static_cast<std::size_t>((d - 1) * kHours + k)];
            // Centres the pair of bars in their slot: (36 - 26) / 2 = 5. The log bar sits 5 pixels
            // in and the other bar 18 pixels in.
            const int x = kLeft + k * kSlot + (kSlot - 2 * kBar) / 2;
            const auto bar = [&](std::int64_t v, int bx, const char* colour, const char* cls, const std::string& who) {
                // Proportional to the largest count in the whole comparison, so that count reaches
                // the full kBars, 160 pixels.
                const double hgt = static_cast<double>(v) * kBars / static_cast<double>(max_bar);
                s += "<rect class=\"" + std::string(cls) + "\" data-hour=\"" + std::to_string(h.hour) +
                     "\" data-value=\"" + std::to_string(v) + "\" x=\"" + std::to_string(bx) + "\" y=\"" +
                     num(bars_bottom - hgt) + "\" width=\"" + std::to_string(kBar) + "\" height=\"" + num(hgt) +
                     "\" fill=\"" + colour + "\"><title>" + who + ", " + std::to_string(h.hour) + "h: " +
                     std::to_string(v) + (v == 1 ? " QSO" : " QSOs") + "</title></rect>\n";
            };
            bar(h.log, x, kLogColour, "log", log_name);
            bar(h.other, x + kBar, kOtherColour, "other", other_name);
            s += "<text x=\"" + std::to_string(x + kBar) + "\" y=\"" + std::to_string(bars_bottom + 14) +
                 "\" text-anchor=\"middle\" font-size=\"11\" class=\"hour\">" + std::to_string(h.hour) + "</text>\n";
            // A running value of max_running sits kLine/2, 40 pixels, above the zero line;
            // negative values fall below it.
            const double y = zero - static_cast<double>(h.running) * (kLine / 2) / static_cast<double>(max_running);
            if (!points.empty()) points += ' ';
            // Each point sits at the join of the hour's two bars, the same x as the hour label.
            points += num(x + kBar);
            points += ',';
            points += num(y);
        }
        s += "<polyline class=\"running\" points=\"" + points +
             "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"2\"/>\n";
        // The last row of day d, whose running value ends that day's block.
        const Tcompare_hour& last = c.rows[static_cast<std::size_t>(d * kHours - 1)];
        s += "<text x=\"" + std::to_string(kWidth - 16) + "\" y=\"" + std::to_string(y0 + 24) +
             "\" text-anchor=\"end\" fill=\"#333333\">running difference at the day's end: " +
             signed_text(last.running) + "</text>\n</g>\n";
    }
    s += "</g>\n</svg>\n";
    return s;
}

}  // namespace hx::cli
