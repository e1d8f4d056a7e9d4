// The HTML page of a counted log.
#include "chart_html.h"

#include <algorithm>
#include <cstdio>

#include "chart_svg.h"

namespace hx::cli {
namespace {

// The style sheet goes into the page head. Its print rules keep headings with what follows them,
// keep tables, pictures and day sections on one page, and keep background colours when printed.
constexpr std::string_view kStyle =
    "body{font-family:\"DejaVu Sans\",\"Liberation Sans\",Arial,\"IPAGothic\",sans-serif;margin:24px;"
    "color:#222;background:#fff;max-width:1000px}\n"
    "h1{font-size:22px;margin:0 0 4px}\n"
    "h2{font-size:18px;margin:28px 0 8px;border-bottom:1px solid #999}\n"
    "h3{font-size:14px;margin:16px 0 4px}\n"
    "p.facts{margin:2px 0;color:#333}\n"
    "table{border-collapse:collapse;font-size:12px;font-variant-numeric:tabular-nums;margin:4px 0 12px}\n"
    "th,td{border:1px solid #ccc;padding:2px 4px;text-align:right}\n"
    "th{background:#f2f2f2;font-weight:normal}\n"
    "caption{text-align:left;padding:2px 0}\n"
    "table.chart td{min-width:1.9em}\n"
    "th.band{text-align:left;white-space:nowrap}\n"
    "td.empty{color:#aaa}\n"
    "tr.sum th,tr.sum td{font-weight:bold;border-top:2px solid #666}\n"
    "tr.running td{color:#555;font-style:italic}\n"
    "table.compare{font-size:11px}\n"
    "table.compare th,table.compare td{padding:1px 2px}\n"
    "table.rates td,table.rates th{text-align:left}\n"
    "table.rates td.n{text-align:right}\n"
    "span.swatch{margin-right:4px}\n"
    "svg{max-width:100%;height:auto;display:block;font-family:\"DejaVu Sans\",\"Liberation Sans\",Arial,"
    "\"IPAGothic\",sans-serif;font-size:12px}\n"
    "section.day{break-inside:avoid;page-break-inside:avoid}\n"
    "@media print{body{margin:0;max-width:none}h2,h3{break-after:avoid;page-break-after:avoid}"
    "table,svg{break-inside:avoid;page-break-inside:avoid}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}\n";


// A count followed by its noun, singular only for exactly 1: plural(0, "QSO", "QSOs") gives "0
// QSOs".
std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// Only positive values get a plus sign. Negatives keep the minus from to_string, and zero stays
// "0".
std::string signed_text(std::int64_t v) {
    std::string s(v > 0 ? "+" : "");
    s += std::to_string(v);
    return s;
}

// Prints one decimal with snprintf and drops a trailing ".0": 12.0 gives "12" and 12.34 gives
// "12.3".
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.ends_with(".0")) s.resize(s.size() - 2);
    return s;
}

// An SVG document made fit to stand inside the page: without its XML
// declaration, and with its font given by the page's style sheet.
std::string inline_svg(std::string svg) {
    // Drops the first line when it is an XML declaration, which belongs only at the start of a
    // standalone document.
    if (svg.starts_with("<?xml")) svg.erase(0, svg.find('\n') + 1);
    const std::size_t end = svg.find('>');
    // The font-family attribute is removed only when it sits in the opening svg tag, before its
    // first '>'. 14 is the length of ' font-family="', so the search for the closing quote starts
    // inside the value.
    const std::size_t font = svg.find(" font-family=\"");
    if (font < end) {
        const std::size_t close = svg.find('"', font + 14);
        svg.erase(font, close + 1 - font);
    }
    // 15 is the length of ' font-size="12"'. Like the font family, it is cut only from the root
    // tag, so the page's svg rule sets the size.
    const std::size_t size = svg.find(" font-size=\"12\"");
    if (size < svg.find('>')) svg.erase(size, 15);
    return svg;
}

class Tpage_writer {
public:
    // name_ is the log's file name, escaped once here and reused in the title, the heading and the
    // first comparison row.
    explicit Tpage_writer(const Tpage& p) : p_(p), c_(p.chart), name_(xml_text(file_name_of(c_.log_path))) {}

    // Builds the whole page in one pass, in a fixed order: the head and facts; for each chart day
    // the QSO table, plus the mark table for ALL logs; the SVG picture; the rates; the off-times
    // with their strips; and the comparison when one is given. The buffer is moved out at the end,
    // so each writer yields one document.
    std::string document() {
        s_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        s_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
        s_ += "<meta name=\"generator\" content=\"hxchart (HX) 4.0\">\n";
        s_ += "<title>" + name_ + " \xE2\x80\x94 time chart</title>\n<style>\n" + std::string(kStyle) +
              "</style>\n</head>\n<body>\n";
        s_ += "<h1>" + name_ + "</h1>\n";
        s_ += "<p class=\"facts\">" + std::string(log_type_name(c_.type)) + " log, " + plural(p_.qsos, "QSO", "QSOs") +
              ", " + plural(c_.days, "chart day", "chart days") + " from " +
              xml_text(minute_text(p_.chart_start.day_start_minute(1), p_.mode)) + " (the log's own time)</p>\n";
        s_ += "<p class=\"facts\">File: " + xml_text(c_.log_path) + "</p>\n";
        if (p_.mode == Tday_mode::day_of_month)
            s_ += "<p class=\"facts\">The log has no dates; days are days of the month.</p>\n";

        s_ += "<h2 id=\"chart\">Time chart</h2>\n";
        for (int d = 1; d <= c_.days; ++d) {
            s_ += "<section class=\"day\">\n<h3>Chart day " + std::to_string(d) + "</h3>\n";
            table(d, false);
            if (c_.type == lt_all) table(d, true);
            s_ += "</section>\n";
        }
        s_ += "<h2 id=\"picture\">Picture</h2>\n" + inline_svg(chart_svg(c_));
        rates();
        off_times();
        if (p_.comparison != nullptr) comparison(*p_.comparison);
        s_ += "</body>\n</html>\n";
        return std::move(s_);
    }

private:
    // Mark counts come from c_.marks and QSO counts from kind 0 of the tally. The cells, the row
    // sums and the SUM row all read through here, so one table never mixes the two.
    std::int64_t value(int d, int h, int b, bool marks) const {
        return marks ? c_.marks(d, h, b) : c_.tally.at(d, h, b, 0);
    }

    // One section of the report as a table: the band rows that have QSOs on
    // the day, the sums and the running totals after every third hour.
    void table(int d, bool marks) {
        const std::string what = marks ? "multiplier marks" : "QSOs";
        s_ += "<table class=\"chart " + std::string(marks ? "mark" : "qso") + "\">\n<caption>Chart day " +
              std::to_string(d) + ": " + what + " per hour and band</caption>\n<thead><tr><th scope=\"col\">band</th>";
        for (int k = 0; k < kHours; ++k) s_ += "<th scope=\"col\">" + std::to_string(c_.hour_at(k)) + "</th>";
        s_ += "<th scope=\"col\">sum</th></tr></thead>\n<tbody>\n";
        for (int b = 0; b < kBands; ++b) {
            // Rows are chosen by QSO totals even in the mark table. Both tables of a day therefore
            // list the same bands, and a band with marks but no QSOs is not listed.
            if (band_day_total(c_.tally, d, b) == 0) continue;
            s_ += "<tr><th scope=\"row\" class=\"band\"><span class=\"swatch\" style=\"color:" +
                  std::string(band_row(b).colour) + "\">&#x25A0;</span>" + std::string(band_name(b)) + "</th>";
            std::int64_t row = 0;
            for (int k = 0; k < kHours; ++k) {
                const std::int64_t v = value(d, c_.hour_at(k), b, marks);
                row += v;
                // Zero cells show a grey dash, and the row sum counts them as 0.
                s_ += v == 0 ? "<td class=\"empty\">-</td>" : "<td>" + std::to_string(v) + "</td>";
            }
            s_ += "<td>" + std::to_string(row) + "</td></tr>\n";
        }
        // sums totals each column over all 11 bands, not only the rows shown. In the mark table
        // the SUM row can therefore exceed the shown rows when a band has marks but no QSOs.
        std::int64_t sums[kHours] = {}, total = 0;
        s_ += "<tr class=\"sum\"><th scope=\"row\" class=\"band\">SUM</th>";
        for (int k = 0; k < kHours; ++k) {
            for (int b = 0; b < kBands; ++b) sums[k] += value(d, c_.hour_at(k), b, marks);
            total += sums[k];
            s_ += "<td>" + std::to_string(sums[k]) + "</td>";
        }
        s_ += "<td>" + std::to_string(total) + "</td></tr>\n";
        s_ += "<tr class=\"running\"><th scope=\"row\" class=\"band\">running</th>";
        std::int64_t running = 0;
        // The running total is written once every three columns, in a cell spanning them: after
        // columns 2, 5, ..., 23, eight cells in all. With 10 per hour the cells read 30, 60, ...,
        // 240.
        for (int k = 0; k < kHours; ++k) {
            running += sums[k];
            if ((k + 1) % 3 == 0) s_ += "<td colspan=\"3\">" + std::to_string(running) + "</td>";
        }
        s_ += "<td></td></tr>\n</tbody>\n</table>\n";
    }

    // Every time on the page passes through minute_text with the page's day mode and is then
    // escaped.
    std::string when(std::int64_t minute) const { return xml_text(minute_text(minute, p_.mode)); }

    void rates() {
        s_ += "<h2 id=\"rates\">Best rates</h2>\n";
        const Tminute_facts& f = p_.facts;
        if (f.without_minute > 0)
            s_ += "<p class=\"facts\">" + plural(f.without_minute, "QSO", "QSOs") +
                  " without a valid minute count in the best clock hours only.</p>\n";
        s_ += "<table class=\"rates\">\n<thead><tr><th scope=\"col\">what</th><th scope=\"col\">band</th>"
              "<th scope=\"col\">from</th><th scope=\"col\">to</th><th scope=\"col\">QSOs</th>"
              "<th scope=\"col\">per hour</th></tr></thead>\n<tbody>\n";
        for (const Tfact_row& row : fact_rows(f)) {
            // Off-time rows from fact_rows are shown in the off-time section instead. Any kind
            // other than best60 and best10 is labelled a best clock hour.
            if (row.kind == "off") continue;
            const Tstretch& st = row.stretch;
            const std::string what = row.kind == "best60" ? "best 60 minutes"
                                     : row.kind == "best10" ? "best 10 minutes"
                                                            : "best clock hour";
            // A negative band means a stretch over all bands. The per-hour rate is the integer
            // qsos*60/minutes, so 23 QSOs in 10 minutes gives 138.
            s_ += "<tr><td>" + what + "</td><td>" + (row.band < 0 ? "all" : std::string(band_name(row.band))) +
                  "</td><td>" + when(st.start) + "</td><td>" + when(st.last()) + "</td><td class=\"n\">" +
                  std::to_string(st.qsos) + "</td><td class=\"n\">" + std::to_string(st.qsos * 60 / st.minutes) +
                  "</td></tr>\n";
        }
        s_ += "</tbody>\n</table>\n";
    }

    void off_times() {
        const Tminute_facts& f = p_.facts;
        // The measuring phrase has three cases: no measured minute at all; the given period when
        // p_.over_period is set; otherwise from the first QSO to the last.
        s_ += "<h2 id=\"off-times\">Off-times</h2>\n<p class=\"facts\">Runs of " + std::to_string(p_.min_off) +
              " or more clock minutes without a QSO, measured " +
              (f.measured.minutes == 0 ? std::string("over no minute (no QSO has a valid minute)")
               : p_.over_period        ? "over the period " + when(f.measured.start) + " to " + when(f.measured.last())
                                       : "from the first to the last QSO") +
              ": " + std::to_string(f.off.size()) + ", " + duration_text(f.off_minutes) + " in all; on-time " +
              duration_text(f.on_minutes) + " of " + duration_text(f.measured.minutes) + ".</p>\n";
        // The off-time table is left out when there is no off-time, but the strips are drawn in
        // either case.
        if (!f.off.empty()) {
            s_ += "<table class=\"rates\">\n<thead><tr><th scope=\"col\">from</th><th scope=\"col\">to</th>"
                  "<th scope=\"col\">minutes</th></tr></thead>\n<tbody>\n";
            for (const Tstretch& st : f.off)
                s_ += "<tr><td>" + when(st.start) + "</td><td>" + when(st.last()) + "</td><td class=\"n\">" +
                      std::to_string(st.minutes) + "</td></tr>\n";
            s_ += "</tbody>\n</table>\n";
        }
        strips();
    }

    // Per chart day a 24-hour strip: the measured minutes in green, the
    // off-times in grey, the clock hours in the report's column order.
    void strips() {
        // Strip geometry: 36 px per clock hour is 0.6 px per minute, so a 24-hour bar is 864 px
        // wide starting at x 64, and each day takes a 58 px row.
        constexpr int kLeft = 64, kSlot = 36, kTop = 20, kBar = 22, kRow = 58;
        constexpr double kPerMinute = kSlot / 60.0;
        const Tminute_facts& f = p_.facts;
        // One 58 px row per chart day plus 4 px, so a single day gives 62 px.
        const int height = c_.days * kRow + 4;
        s_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"strips\" width=\"960\" height=\"" +
              std::to_string(height) + "\" viewBox=\"0 0 960 " + std::to_string(height) +
              "\">\n<title>Off-times per chart day</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
        for (int d = 1; d <= c_.days; ++d) {
            // Each day's bounds come from chart_start, and span clips every stretch to them. A
            // stretch that crosses a chart-day boundary is therefore drawn in part in both strips.
            const std::int64_t day0 = p_.chart_start.day_start_minute(d), day_end = p_.chart_start.day_start_minute(d + 1);
            const int y = (d - 1) * kRow + kTop;
            auto span = [&](std::int64_t from, std::int64_t to, const char* fill, const std::string& cls,
                            const std::string& tip) {  // minutes [from, to)
                from = std::max(from, day0), to = std::min(to, day_end);
                if (to <= from) return;
                // x is measured from the day's start: an off-time beginning 90 minutes into the
                // day sits at 64 + 90 * 0.6 = 118.
                s_ += "<rect class=\"" + cls + "\" x=\"" + num(kLeft + (from - day0) * kPerMinute) + "\" y=\"" +
                      std::to_string(y) + "\" width=\"" + num((to - from) * kPerMinute) + "\" height=\"" +
                      std::to_string(kBar) + "\" fill=\"" + fill + "\">" + tip + "</rect>\n";
            };
            s_ += "<text x=\"4\" y=\"" + std::to_string(y + 15) + "\">day " + std::to_string(d) + "</text>\n";
            s_ += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                  std::to_string(kHours * kSlot) + "\" height=\"" + std::to_string(kBar) +
                  "\" fill=\"#f4f4f4\" stroke=\"#999999\"/>\n";
            // The green measured span is drawn first and the grey off-times after it, so off-times
            // are painted over the measured span.
            if (f.measured.minutes > 0)
                span(f.measured.start, f.measured.start + f.measured.minutes, "#9fd89f", "on",
                     "<title>measured</title>");
            for (const Tstretch& st : f.off)
                span(st.start, st.start + st.minutes, "#8c8c8c", "off",
                     "<title>off " + when(st.start) + " to " + when(st.last()) + ", " + duration_text(st.minutes) +
                         "</title>");
            // 25 ticks at positions 0..24 mark both ends of the bar. Only the first 24 get an hour
            // label, taken from hour_at, so the strip follows the tables' column order.
            for (int k = 0; k <= kHours; ++k) {
                const int x = kLeft + k * kSlot;
                s_ += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(y + kBar) + "\" x2=\"" +
                      std::to_string(x) + "\" y2=\"" + std::to_string(y + kBar + 4) + "\" stroke=\"#666666\"/>\n";
                if (k < kHours)
                    s_ += "<text x=\"" + std::to_string(x + 2) + "\" y=\"" + std::to_string(y + kBar + 14) +
                          "\" font-size=\"10\" fill=\"#555555\">" + std::to_string(c_.hour_at(k)) + "</text>\n";
            }
        }
        s_ += "</svg>\n";
    }

    void comparison(const Tcomparison& c) {
        s_ += "<h2 id=\"comparison\">Compared with " + xml_text(file_name_of(c.other_path)) + "</h2>\n";
        // The other log's start is given as an absolute hour. It is multiplied by 60 to get the
        // minute count that minute_text takes, and shown in the other log's own day mode.
        s_ += "<p class=\"facts\">" + xml_text(c.other_path) + ": " + plural(c.other_qsos, "QSO", "QSOs") +
              " on these chart days, chart day 1 from " + xml_text(minute_text(c.other_start_abs_hour * 60, c.other_mode)) +
              " in its own time";
        if (c.other_beyond > 0) s_ += "; " + plural(c.other_beyond, "QSO", "QSOs") + " beyond its third chart day left out";
        s_ += ".</p>\n";
        for (int d = 1; d <= c.days; ++d) {
            s_ += "<table class=\"chart compare\">\n<caption>Chart day " + std::to_string(d) +
                  ": QSOs per hour of both logs</caption>\n<thead><tr><th scope=\"col\"></th>";
            // c.rows is flat, with 24 entries per chart day: chart day 2, column 5 is index 29.
            const auto row = [&](int k) -> const Tcompare_hour& { return c.rows[static_cast<std::size_t>((d - 1) * kHours + k)]; };
            for (int k = 0; k < kHours; ++k) s_ += "<th scope=\"col\">" + std::to_string(row(k).hour) + "</th>";
            s_ += "</tr></thead>\n<tbody>\n";
            // Writes one table row: a header cell, then one cell per column chosen by pick. cls is
            // an attribute text with its leading space, or empty.
            const auto line = [&](const std::string& head, const std::string& cls, auto pick) {
                s_ += "<tr" + cls + "><th scope=\"row\" class=\"band\">" + head + "</th>";
                for (int k = 0; k < kHours; ++k) s_ += "<td>" + pick(row(k)) + "</td>";
                s_ += "</tr>\n";
            };
            line(name_, "", [](const Tcompare_hour& h) { return std::to_string(h.log); });
            line(xml_text(file_name_of(c.other_path)), "", [](const Tcompare_hour& h) { return std::to_string(h.other); });
            // Differences and running values carry an explicit sign, so a lead reads +3 and a lag
            // reads -3.
            line("difference", " class=\"sum\"", [](const Tcompare_hour& h) { return signed_text(h.diff()); });
            line("running", " class=\"running\"", [](const Tcompare_hour& h) { return signed_text(h.running); });
            s_ += "</tbody>\n</table>\n";
        }
        s_ += comparison_svg(c, false);
    }

    // p_ and c_ are references, so the page must outlive the writer. chart_html keeps this by
    // using the writer only within its own call.
    const Tpage& p_;
    const Tchart& c_;
    std::string name_;
    std::string s_;
};

}  // namespace

// Each call builds a fresh writer, so no text carries over between pages.
std::string chart_html(const Tpage& page) { return Tpage_writer(page).document(); }

}  // namespace hx::cli
