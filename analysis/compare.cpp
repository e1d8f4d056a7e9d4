// Two logs charted from the same start hour.
#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "chart_csv.h"
#include "chart_svg.h"
#include "texts.h"
#include "minute_facts.h"
#include "os_files.h"

namespace hx::cli {
namespace {

// Prefixes "+" only to positive values; zero and negatives come out as to_string gives them. For
// example, 3 gives "+3", 0 gives "0" and -2 gives "-2".
std::string signed_text(std::int64_t v) {
    std::string s(v > 0 ? "+" : "");
    s += std::to_string(v);
    return s;
}

// Right-aligns by padding on the left, so pad("7", 3) gives "  7". A string at least `width` long
// comes back whole, which widens its column rather than cutting the value.
std::string pad(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Counts the other log's QSOs per log hour over the hours any chart of it
// can show: the comparison charts it afresh, from its earliest QSO, so a
// chart of it ends within kChartDays × 24 hours of that QSO. The QSOs after
// those hours are only counted, so that the memory stays bounded whatever
// the log's length.
class Tother_hours : public Tqso_consumer {
public:
    // The window is counted from the map's first key, which is the earliest QSO kept so far.
    static constexpr std::int64_t kWindow = std::int64_t{kChartDays} * kHours;
    // Each QSO at or past the window's end is only added to `later`. Any other QSO is counted in
    // `hours`. A QSO earlier than the first key pulls the window's end down, so the loop moves the
    // top entries that now lie outside into `later`. For example, with a 72-hour window and first
    // hour 100, hour 171 is kept. A QSO at hour 90 then moves 171 into `later`. The first key
    // never rises, so nothing moved into `later` could belong inside again.
    void take(std::span<const Tchart_qso> qsos) override {
        for (const Tchart_qso& q : qsos) {
            if (!hours.empty() && q.log_hour >= hours.begin()->first + kWindow) {
                ++later;
                continue;
            }
            ++hours[q.log_hour];
            // An earlier QSO moves the window: the hours past it are later.
            while (hours.rbegin()->first >= hours.begin()->first + kWindow) {
                later += hours.rbegin()->second;
                hours.erase(std::prev(hours.end()));
            }
        }
    }
    // Both must be reset, or a restarted pass would count its QSOs a second time in `later`.
    void restart() override {
        hours.clear();
        later = 0;
    }
    // An ordered map, so begin() is the earliest hour and rbegin() the latest, as take relies on.
    std::map<std::int64_t, std::int64_t> hours;
    std::int64_t later = 0;
};

}  // namespace

// Resets `other` first, so a failed load leaves no data from an earlier log. An empty return means
// success. The file's kind is checked before any counting run.
std::string load_other(const std::string& path, Tother_log& other) {
    other = Tother_log{};
    other.path = path;
    // The reasons that make any log unreadable come first: they, not its
    // contents, are why it cannot be compared.
    const os::Tinfo info = os::info_at(path);
    // A missing entry reports the reason the os layer gives.
    if (info.kind == os::Tkind::missing) return os::last_error();
    if (info.kind == os::Tkind::directory) return "is a directory";
    if (info.pipe) return "is a FIFO or a pipe; a log is read from a regular file";
    if (info.kind != os::Tkind::regular) return "is not a regular file; a log is read from a regular file";
    // The if-with-initialiser scopes `why` to this block. Opening and closing once surfaces an
    // unreadable file with the system's reason before the counting run starts.
    if (std::string why; true) {
        const int fd = os::open_for_reading(path, why, nullptr);
        if (fd < 0) return why;
        os::close_file(fd);
    }
    // A counting run with no report, whose QSOs go to `hours`. Tother_hours, unlike Tlog_qsos,
    // defines no for_later_part or merge_later of its own, and the run asks for one thread.
    Tother_hours hours;
    Trun_options options;
    options.consumer = &hours;
    options.report = false;
    options.threads = 1;
    const Trun_result r = run_log(path, options);
    // Type and mode are stored before any check, so the caller sees them even when the load fails.
    other.type = r.type;
    other.mode = r.mode;
    // Checked in order: a read error first, then a text listing, then a type the chart does not
    // count. The last is split by whether the file was empty.
    if (r.error) return r.error->reason;
    if (r.type == lt_txt) return "a " + std::string(log_type_name(lt_txt)) + " listing cannot be compared";
    if (!is_counted_type(r.type))
        return r.empty_log ? "not a recognised log (empty file)" : "not a recognised log (no identifying line)";
    // The map's ascending order carries into the vector, which compare_logs reads front-first as
    // the earliest hour.
    other.hours.assign(hours.hours.begin(), hours.hours.end());
    other.later = hours.later;
    // The total is every QSO the consumer saw: those kept per hour plus those past the window.
    other.qsos = other.later;
    for (const auto& [h, n] : other.hours) other.qsos += n;
    return other.qsos == 0 ? "no countable QSO line" : "";
}

// Starts the day count from this log's days, clamped to 0..kChartDays. It then widens the count to
// the furthest chart day that holds any of the other log's QSOs.
Tcomparison compare_logs(const std::string& log_path, const Trun_result& r, Tday_mode log_mode,
                         const Tother_log& other) {
    Tcomparison c;
    c.log_path = log_path;
    c.other_path = other.path;
    c.start_hour = r.chart.start_hour;
    c.log_start_abs_hour = r.chart.start_abs_hour;
    c.log_mode = log_mode;
    c.other_mode = other.mode;
    c.log_qsos = r.qsos;
    c.days = std::clamp<std::int32_t>(r.days, 0, kChartDays);

    // Zero-initialised grid indexed by [chart day - 1][clock hour].
    std::int64_t other_counts[kChartDays][kHours] = {};
    if (!other.hours.empty()) {
        // `hours` is ascending, so front() is the other log's earliest hour. r.chart.beside
        // derives the other log's chart start from it.
        const Tchart_start other_chart = r.chart.beside(other.hours.front().first);
        c.other_start_abs_hour = other_chart.start_abs_hour;
        // The QSOs already dropped by the counting window start the tally of those left out.
        c.other_beyond = other.later;
        for (const auto& [abs, n] : other.hours) {
            const std::int64_t day = other_chart.chart_day(abs);
            // Hours past the last chart day are left out. The index day - 1 below needs chart_day
            // to give at least 1 for the hours that remain.
            if (day > kChartDays) {
                c.other_beyond += n;
                continue;
            }
            other_counts[day - 1][Tchart_start::clock_hour(abs)] += n;
            c.other_qsos += n;
            // Extends the rows to the other log's last chart day, even past this log's own days.
            c.days = std::max(c.days, static_cast<std::int32_t>(day));
        }
    }
    // The running difference is not reset per day. Day 2's first row carries day 1's total: diffs
    // +3 then -1 give running +3, then +2.
    std::int64_t running = 0;
    // Builds c.days × kHours rows, day by day, with the clock hours in the order r.chart.hour_at
    // gives.
    for (std::int32_t d = 1; d <= c.days; ++d)
        for (std::int32_t k = 0; k < kHours; ++k) {
            Tcompare_hour h;
            h.day = d;
            h.hour = r.chart.hour_at(k);
            // Days beyond this log's own days keep log 0, because its tally has no such day.
            // Otherwise the hour's QSOs are summed over every band.
            if (d <= r.days)
                for (std::int32_t b = 0; b < kBands; ++b) h.log += r.tally.at(d, h.hour, b, 0);
            h.other = other_counts[d - 1][h.hour];
            running += h.diff();
            h.running = running;
            c.rows.push_back(h);
        }
    return c;
}

// Chart hours are multiplied by 60 because minute_text takes minutes. Each log's start is shown in
// its own day mode.
std::string comparison_text(const Tcomparison& c) {
    std::string s = c.log_path + ": compared with " + c.other_path + ": " + std::to_string(c.log_qsos) + " QSOs against " +
                    std::to_string(c.other_qsos) + "; chart day 1 from " +
                    minute_text(c.log_start_abs_hour * 60, c.log_mode) + " and " +
                    minute_text(c.other_start_abs_hour * 60, c.other_mode) + "\n";
    if (c.other_beyond > 0)
        s += c.log_path + ": " + std::to_string(c.other_beyond) + " QSOs of " + c.other_path +
             " lie beyond its third chart day and are left out\n";
    // The column widths of this heading match the pad widths in the row lines below.
    s += "  day  hour    log  other   diff  running\n";
    for (const Tcompare_hour& h : c.rows)
        s += "  " + pad(std::to_string(h.day), 3) + "  " + pad(std::to_string(h.hour), 4) + "  " +
             pad(std::to_string(h.log), 5) + "  " + pad(std::to_string(h.other), 5) + "  " +
             pad(signed_text(h.diff()), 5) + "  " + pad(signed_text(h.running), 7) + "\n";
    return s;
}

// CR LF line end, as the rows use.
std::string_view comparison_csv_header() { return "log,other,day,hour,qsos,other_qsos,difference,running\r\n"; }

void append_comparison_rows(const Tcomparison& c, std::string& out) {
    // Both paths are CSV-quoted once and the prefix is reused for every row.
    const std::string prefix = csv_field(c.log_path) + ',' + csv_field(c.other_path) + ',';
    for (const Tcompare_hour& h : c.rows)
        out += prefix + std::to_string(h.day) + ',' + std::to_string(h.hour) + ',' + std::to_string(h.log) + ',' +
               std::to_string(h.other) + ',' + std::to_string(h.diff()) + ',' + std::to_string(h.running) + "\r\n";
}

// Each chart day takes a block of kBlock (400) px. The bars run from y0 + 64 down to bars_bottom =
// y0 + 224, and the zero line sits at y0 + 314. The running band therefore spans y0 + 254 to y0 +
// 374, inside the block.
std::string comparison_svg(const Tcomparison& c, bool standalone, Tlang lang) {
    // The running difference has a band of kLine pixels under the bars,
    // inside the day's block, with a scale of its own.
    constexpr int kWidth = 960, kLeft = 64, kSlot = 36, kBar = 13, kBars = 160, kLine = 120, kBlock = 400;
    const bool ja = lang == Tlang::ja;
    constexpr const char* kLogColour = "#1f77b4";
    constexpr const char* kOtherColour = "#ff7f0e";
    const std::string log_name = xml_text(file_name_of(c.log_path));
    const std::string other_name = xml_text(file_name_of(c.other_path));
    // Starting both maxima at 1 keeps the divisions below away from zero, so an all-zero
    // comparison draws flat.
    std::int64_t max_bar = 1, max_running = 1;
    for (const Tcompare_hour& h : c.rows) {
        max_bar = std::max({max_bar, h.log, h.other});
        max_running = std::max(max_running, std::abs(h.running));
    }
    // The scale of the running difference: a round top, 1, 2 or 5 times a
    // power of ten, with a line and a signed label at its half and its top.
    std::int64_t running_top = 1;
    // Finds the smallest of 1, 2 or 5 times a power of ten that reaches max_running. For 37 it
    // steps through 1, 2, 5, 10 and 20 to 50. For 1 the loop never runs and the top stays 1.
    for (std::int64_t p = 1; running_top < max_running; p *= 10)
        for (std::int64_t m : {1, 2, 5})
            if (running_top < max_running) running_top = m * p;
    // Formats to one decimal and drops a trailing ".0", so 12.0 gives "12" and 3.14 gives "3.1". A
    // rounded "-0" becomes "0", so -0.04 prints as "0".
    auto num = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", v);
        std::string s = buf;
        if (s.ends_with(".0")) s.resize(s.size() - 2);
        return s == "-0" ? std::string("0") : s;
    };
    // With zero days the picture still gets one block of height, but the day loop then draws
    // nothing.
    const int height = std::max(1, c.days) * kBlock;
    std::string s;
    if (standalone) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"comparison\" width=\"" + std::to_string(kWidth) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
         std::to_string(height) + "\">\n";
    s += "<title>" + log_name + (ja ? " と " : " compared with ") + other_name + (ja ? " の比較" : "") + "</title>\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    s += "<g font-family=\"DejaVu Sans, Liberation Sans, Arial, IPAGothic, sans-serif\" font-size=\"12\">\n";
    for (int d = 1; d <= c.days; ++d) {
        const int y0 = (d - 1) * kBlock;
        const int bars_bottom = y0 + 64 + kBars;
        const int zero = bars_bottom + 30 + kLine / 2;
        s += "<g class=\"day\">\n<text x=\"16\" y=\"" + std::to_string(y0 + 24) +
             "\" font-size=\"16\" font-weight=\"bold\" class=\"title\">" + log_name + (ja ? " と " : " and ") +
             other_name + " \xE2\x80\x94 " + (ja ? chart_day(d, lang) : "chart day " + std::to_string(d)) + "</text>\n";
        s += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y0 + 36) +
             "\" width=\"12\" height=\"12\" fill=\"" + kLogColour + "\"/><text x=\"" + std::to_string(kLeft + 17) +
             "\" y=\"" + std::to_string(y0 + 47) + "\">" + log_name + "</text>\n";
        s += "<rect x=\"" + std::to_string(kLeft + 300) + "\" y=\"" + std::to_string(y0 + 36) +
             "\" width=\"12\" height=\"12\" fill=\"" + kOtherColour + "\"/><text x=\"" +
             std::to_string(kLeft + 317) + "\" y=\"" + std::to_string(y0 + 47) + "\">" + other_name + "</text>\n";
        s += "<line x1=\"" + std::to_string(kLeft + 600) + "\" y1=\"" + std::to_string(y0 + 42) + "\" x2=\"" +
             std::to_string(kLeft + 620) + "\" y2=\"" + std::to_string(y0 + 42) +
             "\" stroke=\"#333333\" stroke-width=\"2\"/><text x=\"" + std::to_string(kLeft + 625) + "\" y=\"" +
             std::to_string(y0 + 47) + "\">" + (ja ? "累積差" : "running difference") + "</text>\n";
        // The hour axis spans kHours × kSlot px; 24 hours make 864 px, ending at x = 928 of the
        // 960.
        s += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(bars_bottom) + "\" x2=\"" +
             std::to_string(kLeft + kHours * kSlot) + "\" y2=\"" + std::to_string(bars_bottom) +
             "\" stroke=\"#333333\"/>\n";
        // The bar scale shows only its top, max_bar. max_bar is taken over every row, so each
        // day's bars share one scale.
        s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + std::to_string(y0 + 64 + 4) +
             "\" text-anchor=\"end\" font-size=\"11\" fill=\"#555555\">" + std::to_string(max_bar) + "</text>\n";
        s += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(zero) + "\" x2=\"" +
             std::to_string(kLeft + kHours * kSlot) + "\" y2=\"" + std::to_string(zero) + "\" stroke=\"#999999\"/>\n";
        for (const std::int64_t v : {running_top, running_top / 2, std::int64_t{0}, -running_top / 2, -running_top}) {
            if (v != 0 && v == running_top / 2 && running_top < 2) continue;  // no half of 1
            // Half the running band, 60 px, stands for running_top. With a top of 50, the value 25
            // lies 30 px above the zero line.
            const double y = zero - static_cast<double>(v) * (kLine / 2) / static_cast<double>(running_top);
            // The zero line was already drawn darker, so only the other ticks get a light line.
            if (v != 0)
                s += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + num(y) + "\" x2=\"" +
                     std::to_string(kLeft + kHours * kSlot) + "\" y2=\"" + num(y) +
                     "\" stroke=\"#e4e4e4\" class=\"running-scale\"/>\n";
            s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + num(y + 4) +
                 "\" text-anchor=\"end\" font-size=\"11\" fill=\"#555555\" class=\"running-scale\">" +
                 signed_text(v) + "</text>\n";
        }
        s += "<text transform=\"translate(22 " + std::to_string(zero) +
             ") rotate(-90)\" text-anchor=\"middle\" font-size=\"11\" fill=\"#333333\">" +
             (ja ? "累積差" : "running") + "</text>\n";
        std::string points;
        for (int k = 0; k < kHours; ++k) {
            // Relies on compare_logs giving exactly kHours rows per day, day by day.
            const Tcompare_hour& h = c.rows[static_cast<std::size_t>((d - 1) * kHours + k)];
            // Centres the pair of bars in the slot: (36 - 26) / 2 = 5, so the bars start at +5 and
            // +18. The hour label and the running point sit at x + kBar, the pair's middle.
            const int x = kLeft + k * kSlot + (kSlot - 2 * kBar) / 2;
            const auto bar = [&](std::int64_t v, int bx, const char* colour, const char* cls, const std::string& who) {
                // Bars are scaled so max_bar gets the full 160 px. For example, 30 QSOs against a
                // maximum of 60 draw 80 px tall, topped at bars_bottom - 80.
                const double hgt = static_cast<double>(v) * kBars / static_cast<double>(max_bar);
                s += "<rect class=\"" + std::string(cls) + "\" data-hour=\"" + std::to_string(h.hour) +
                     "\" data-value=\"" + std::to_string(v) + "\" x=\"" + std::to_string(bx) + "\" y=\"" +
                     num(bars_bottom - hgt) + "\" width=\"" + std::to_string(kBar) + "\" height=\"" + num(hgt) +
                     "\" fill=\"" + colour + "\"><title>" + who + ", " + std::to_string(h.hour) +
                     (ja ? "時: " : "h: ") + std::to_string(v) + (ja ? "" : v == 1 ? " QSO" : " QSOs") +
                     "</title></rect>\n";
            };
            bar(h.log, x, kLogColour, "log", log_name);
            bar(h.other, x + kBar, kOtherColour, "other", other_name);
            s += "<text x=\"" + std::to_string(x + kBar) + "\" y=\"" + std::to_string(bars_bottom + 14) +
                 "\" text-anchor=\"middle\" font-size=\"11\" class=\"hour\">" + std::to_string(h.hour) + "</text>\n";
            // Uses the same mapping as the running scale's ticks, so the line meets their labels.
            const double y = zero - static_cast<double>(h.running) * (kLine / 2) / static_cast<double>(running_top);
            if (!points.empty()) points += ' ';
            points += num(x + kBar);
            points += ',';
            points += num(y);
        }
        s += "<polyline class=\"running\" points=\"" + points +
             "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"2\"/>\n";
        // The day's last row holds the running difference, cumulative over all earlier days as
        // well.
        const Tcompare_hour& last = c.rows[static_cast<std::size_t>(d * kHours - 1)];
        s += "<text x=\"" + std::to_string(kWidth - 16) + "\" y=\"" + std::to_string(y0 + 24) +
             "\" text-anchor=\"end\" fill=\"#333333\">" +
             (ja ? "その日の終わりの累積差: " : "running difference at the day's end: ") +
             signed_text(last.running) + "</text>\n</g>\n";
    }
    s += "</g>\n</svg>\n";
    return s;
}

}  // namespace hx::cli
