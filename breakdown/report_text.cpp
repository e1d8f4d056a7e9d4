// The report's text: the title, the "logfile = " line, and the QSO and
// Multi. sections of the time chart, one day block per chart day.
#include <fstream>
#include <optional>
#include <string>

#include "os_files.h"
#include "u_hx300.h"

namespace hx {

namespace {

// `v` in decimal, right-aligned in `width` characters; wider numbers in full.
// One append per number: a report is mostly numbers.
void put_num(std::string& out, std::int64_t v, std::size_t width) {
    // Twenty-four characters hold any 64-bit value: at most 19 digits and a minus sign, filled
    // from the end backwards.
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    const bool neg = v < 0;
    // Negating in unsigned arithmetic gives the magnitude even for the most negative value, whose
    // signed negation would overflow.
    std::uint64_t u = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // A do-while, so that zero still yields one digit, "0".
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (neg) *--p = '-';
    const std::size_t n = static_cast<std::size_t>(end - p);
    // Padding only when the number is shorter than `width`; e.g. -7 at width 3 is "-7" (n = 2)
    // plus one space, " -7"; width 0 never pads.
    if (n < width) out.append(width - n, ' ');
    out.append(p, n);
}

}  // namespace

std::string_view band_label(std::int32_t band) { return band_row(band).label; }

std::int64_t band_day_total(const Ttally& t, std::int32_t day, std::int32_t band) {
    // A day or band outside the chart counts as 0, so callers skip its row instead of reading out
    // of range.
    if (day < 1 || day > kChartDays || band < 0 || band >= kBands) return 0;
    std::int64_t sum = 0;
    // Only field 0, the QSO counts, is summed, so the Multi section also shows a band only on days
    // when it has QSOs.
    for (int h = 0; h < kHours; ++h) sum += t.at(day, h, band, 0);
    return sum;
}

namespace {

// One section of the report, appended to `out`; `multi` selects the mark
// counts as cell values.
void chart_section(std::string& out, const Ttally& t, std::int32_t first_hour, std::int32_t days, bool multi) {
    // The QSO section opens with a blank line; the Multi section follows the QSO section with
    // none.
    if (!multi) out.append("\r\n");
    out.append(multi ? "Time Chart / Multi. \r\n" : "Time Chart / QSO \r\n");
    const std::string rule = std::string(82, '-') + "\r\n";
    auto value = [&](std::int32_t d, std::int32_t h, std::int32_t b) -> std::int64_t {
        if (d < 1 || d > kChartDays || h < 0 || h >= kHours) return 0;
        // Fields 1 and 2 are widened to 64 bits before they are added, so their sum cannot
        // overflow.
        return multi ? std::int64_t{t.at(d, h, b, 1)} + t.at(d, h, b, 2) : t.at(d, h, b, 0);
    };
    std::int32_t hours[kHours];
    // The columns start at `first_hour` and wrap from 23 to 0; e.g. a first hour of 21 gives 21,
    // 22, 23, 0, 1, …
    for (std::int32_t k = 0, h = first_hour; k < kHours; ++k) {
        hours[k] = h;
        h = h + 1 == 24 ? 0 : h + 1;
    }
    for (std::int32_t d = 1; d <= days; ++d) {
        out.append("day ");
        put_num(out, d, 0);
        out.append("\r\n    ");
        for (std::int32_t h : hours) put_num(out, h, 3);
        out.append("\r\n");
        out.append(rule);
        for (std::int32_t b = 0; b < kBands; ++b) {
            if (band_day_total(t, d, b) == 0) continue;
            out.append(band_label(b));
            out.push_back('|');
            std::int64_t row = 0;
            for (std::int32_t h : hours) {
                std::int64_t v = value(d, h, b);
                // An empty cell is shown as "  -", as wide as a three-place number, so the columns
                // stay aligned.
                if (v == 0) out.append("  -");
                else put_num(out, v, 3);
                row += v;
            }
            out.push_back('|');
            put_num(out, row, 4);
            out.append("\r\n");
        }
        out.append(rule);
        out.append("SUM|");
        std::int64_t sums[kHours];
        std::int64_t total = 0;
        for (std::int32_t k = 0; k < kHours; ++k) {
            sums[k] = 0;
            for (std::int32_t b = 0; b < kBands; ++b) sums[k] += value(d, hours[k], b);
            put_num(out, sums[k], 3);
            total += sums[k];
        }
        out.push_back('|');
        put_num(out, total, 4);
        out.append("\r\n          ");
        std::int64_t running = 0;
        // A running total is printed after every third column; e.g. column sums 1, 2, 3 print 6
        // under the third.
        for (std::int32_t k = 0; k < kHours; ++k) {
            running += sums[k];
            if ((k + 1) % 3 == 0) {
                put_num(out, running, 3);
                out.append("      ");
            }
        }
        out.append("\r\n\r\n");
    }
}

}  // namespace

std::optional<std::string> report_logfile(const std::string& report_path) {
    std::ifstream in(report_path, std::ios::binary);
    std::string line;
    // Only the first two lines are searched; the tag may stand anywhere in a line, and an
    // unreadable file yields none.
    for (int i = 0; i < 2 && std::getline(in, line); ++i) {
        constexpr std::string_view kTag = "logfile = ";
        const std::size_t at = line.find(kTag);
        if (at == std::string::npos) continue;
        line.erase(0, at + kTag.size());
        // getline splits at LF only, so the CR of the report's CRLF line ends is dropped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    return std::nullopt;
}

std::string report_text(std::string_view log_path, Tlog_type type, const Ttally& t, std::int32_t first_hour,
                        std::int32_t days) {
    std::string out;
    // Room for a whole report of three days and every band in both sections.
    out.reserve(std::size_t{2} * kChartDays * (kBands + 8) * 90 + 256);
    out = "  Mivo Break Down / Time Chart  Ver 4.0\r\n                             logfile = ";
    out.append(os::name_for_report(log_path));
    out.append("\r\n");
    chart_section(out, t, first_hour, days, false);
    // The Multi section is written only for logs of type lt_all.
    if (type == lt_all) chart_section(out, t, first_hour, days, true);
    return out;
}

void chart_qso(const Ttally& t, std::int32_t first_hour, std::int32_t days) {
    std::string out;
    chart_section(out, t, first_hour, days, false);
    // Only the section is appended to report_file, with no title or "logfile = " line before it.
    report_file.write(out);
}

void chart_multi(const Ttally& t, std::int32_t first_hour, std::int32_t days) {
    std::string out;
    chart_section(out, t, first_hour, days, true);
    report_file.write(out);
}

}  // namespace hx
