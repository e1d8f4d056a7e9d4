// The HTML page of a counted log.
#include "chart_html.h"

#include <algorithm>
#include <cstdio>

#include "chart_svg.h"
#include "texts.h"

namespace hx::cli {
namespace {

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


std::string signed_text(std::int64_t v) {
    std::string s(v > 0 ? "+" : "");
    s += std::to_string(v);
    return s;
}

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
    if (svg.starts_with("<?xml")) svg.erase(0, svg.find('\n') + 1);
    const std::size_t end = svg.find('>');
    const std::size_t font = svg.find(" font-family=\"");
    if (font < end) {
        const std::size_t close = svg.find('"', font + 14);
        svg.erase(font, close + 1 - font);
    }
    const std::size_t size = svg.find(" font-size=\"12\"");
    if (size < svg.find('>')) svg.erase(size, 15);
    return svg;
}

class Tpage_writer {
public:
    explicit Tpage_writer(const Tpage& p)
        : p_(p), c_(p.chart), t_(texts(p.lang)), name_(xml_text(file_name_of(c_.log_path))) {}

    std::string document() {
        s_ += "<!DOCTYPE html>\n<html lang=\"" + std::string(t_.html_lang) + "\">\n<head>\n<meta charset=\"utf-8\">\n";
        s_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
        s_ += "<meta name=\"generator\" content=\"hxchart (HX) 4.0\">\n";
        s_ += "<title>" + name_ + std::string(t_.title_suffix) + "</title>\n<style>\n" + std::string(kStyle) +
              "</style>\n</head>\n<body>\n";
        s_ += "<h1>" + name_ + "</h1>\n";
        s_ += "<p class=\"facts\">" +
              log_facts(log_type_name(c_.type), p_.qsos, c_.days,
                        xml_text(minute_text(p_.chart_start.day_start_minute(1), p_.mode)),
                        p_.lang) +
              "</p>\n";
        s_ += "<p class=\"facts\">" + std::string(t_.file) + xml_text(c_.log_path) + "</p>\n";
        if (p_.mode == Tday_mode::day_of_month) s_ += "<p class=\"facts\">" + std::string(t_.no_dates) + "</p>\n";

        s_ += "<h2 id=\"chart\">" + std::string(t_.time_chart) + "</h2>\n";
        for (int d = 1; d <= c_.days; ++d) {
            s_ += "<section class=\"day\">\n<h3>" + chart_day(d, p_.lang) + "</h3>\n";
            table(d, false);
            if (c_.type == lt_all) table(d, true);
            s_ += "</section>\n";
        }
        s_ += "<h2 id=\"picture\">" + std::string(t_.picture) + "</h2>\n" + inline_svg(chart_svg(c_, p_.lang));
        rates();
        off_times();
        if (p_.comparison != nullptr) comparison(*p_.comparison);
        s_ += "</body>\n</html>\n";
        return std::move(s_);
    }

private:
    std::int64_t value(int d, int h, int b, bool marks) const {
        return marks ? c_.marks(d, h, b) : c_.tally.at(d, h, b, 0);
    }

    // One section of the report as a table: the band rows that have QSOs on
    // the day, the sums and the running totals after every third hour.
    void table(int d, bool marks) {
        s_ += "<table class=\"chart " + std::string(marks ? "mark" : "qso") + "\">\n<caption>" +
              chart_table_caption(d, marks, p_.lang) + "</caption>\n<thead><tr><th scope=\"col\">" +
              std::string(t_.col_band) + "</th>";
        for (int k = 0; k < kHours; ++k) s_ += "<th scope=\"col\">" + std::to_string(c_.hour_at(k)) + "</th>";
        s_ += "<th scope=\"col\">" + std::string(t_.col_sum) + "</th></tr></thead>\n<tbody>\n";
        for (int b = 0; b < kBands; ++b) {
            if (band_day_total(c_.tally, d, b) == 0) continue;
            s_ += "<tr><th scope=\"row\" class=\"band\"><span class=\"swatch\" style=\"color:" +
                  std::string(band_row(b).colour) + "\">&#x25A0;</span>" + std::string(band_name(b)) + "</th>";
            std::int64_t row = 0;
            for (int k = 0; k < kHours; ++k) {
                const std::int64_t v = value(d, c_.hour_at(k), b, marks);
                row += v;
                s_ += v == 0 ? "<td class=\"empty\">-</td>" : "<td>" + std::to_string(v) + "</td>";
            }
            s_ += "<td>" + std::to_string(row) + "</td></tr>\n";
        }
        std::int64_t sums[kHours] = {}, total = 0;
        s_ += "<tr class=\"sum\"><th scope=\"row\" class=\"band\">" + std::string(t_.row_sum) + "</th>";
        for (int k = 0; k < kHours; ++k) {
            for (int b = 0; b < kBands; ++b) sums[k] += value(d, c_.hour_at(k), b, marks);
            total += sums[k];
            s_ += "<td>" + std::to_string(sums[k]) + "</td>";
        }
        s_ += "<td>" + std::to_string(total) + "</td></tr>\n";
        s_ += "<tr class=\"running\"><th scope=\"row\" class=\"band\">" + std::string(t_.row_running) + "</th>";
        std::int64_t running = 0;
        for (int k = 0; k < kHours; ++k) {
            running += sums[k];
            if ((k + 1) % 3 == 0) s_ += "<td colspan=\"3\">" + std::to_string(running) + "</td>";
        }
        s_ += "<td></td></tr>\n</tbody>\n</table>\n";
    }

    std::string when(std::int64_t minute) const { return xml_text(minute_text(minute, p_.mode)); }

    std::string th(std::string_view text) const { return "<th scope=\"col\">" + std::string(text) + "</th>"; }

    void rates() {
        s_ += "<h2 id=\"rates\">" + std::string(t_.best_rates) + "</h2>\n";
        const Tminute_facts& f = p_.facts;
        if (f.without_minute > 0) s_ += "<p class=\"facts\">" + without_minute(f.without_minute, p_.lang) + "</p>\n";
        s_ += "<table class=\"rates\">\n<thead><tr>" + th(t_.col_what) + th(t_.col_band) + th(t_.col_from) +
              th(t_.col_to) + th(t_.col_qsos) + th(t_.col_per_hour) + "</tr></thead>\n<tbody>\n";
        for (const Tfact_row& row : fact_rows(f)) {
            if (row.kind == "off") continue;
            const Tstretch& st = row.stretch;
            s_ += "<tr><td>" + std::string(fact_words(row.kind, p_.lang)) + "</td><td>" +
                  std::string(row.band < 0 ? t_.all_bands : band_name(row.band)) + "</td><td>" + when(st.start) +
                  "</td><td>" + when(st.last()) + "</td><td class=\"n\">" + std::to_string(st.qsos) +
                  "</td><td class=\"n\">" + std::to_string(st.qsos * 60 / st.minutes) + "</td></tr>\n";
        }
        s_ += "</tbody>\n</table>\n";
    }

    void off_times() {
        const Tminute_facts& f = p_.facts;
        s_ += "<h2 id=\"off-times\">" + std::string(t_.off_times) + "</h2>\n<p class=\"facts\">" +
              xml_text(off_time_summary(f, p_.min_off, p_.over_period, p_.mode, p_.lang)) + "</p>\n";
        if (!f.off.empty()) {
            s_ += "<table class=\"rates\">\n<thead><tr>" + th(t_.col_from) + th(t_.col_to) + th(t_.col_minutes) +
                  "</tr></thead>\n<tbody>\n";
            for (const Tstretch& st : f.off)
                s_ += "<tr><td>" + when(st.start) + "</td><td>" + when(st.last()) + "</td><td class=\"n\">" +
                      std::to_string(st.minutes) + "</td></tr>\n";
            s_ += "</tbody>\n</table>\n";
        }
        s_ += off_time_strips(c_, p_.chart_start, p_.mode, p_.facts, p_.lang);
    }

    void comparison(const Tcomparison& c) {
        s_ += "<h2 id=\"comparison\">" + compared_with(xml_text(file_name_of(c.other_path)), p_.lang) + "</h2>\n";
        s_ += "<p class=\"facts\">" +
              comparison_facts(xml_text(c.other_path), c.other_qsos,
                               xml_text(minute_text(c.other_start_abs_hour * 60, c.other_mode)), c.other_beyond, p_.lang) +
              "</p>\n";
        for (int d = 1; d <= c.days; ++d) {
            s_ += "<table class=\"chart compare\">\n<caption>" + compare_table_caption(d, p_.lang) +
                  "</caption>\n<thead><tr><th scope=\"col\"></th>";
            const auto row = [&](int k) -> const Tcompare_hour& { return c.rows[static_cast<std::size_t>((d - 1) * kHours + k)]; };
            for (int k = 0; k < kHours; ++k) s_ += "<th scope=\"col\">" + std::to_string(row(k).hour) + "</th>";
            s_ += "</tr></thead>\n<tbody>\n";
            const auto line = [&](const std::string& head, const std::string& cls, auto pick) {
                s_ += "<tr" + cls + "><th scope=\"row\" class=\"band\">" + head + "</th>";
                for (int k = 0; k < kHours; ++k) s_ += "<td>" + pick(row(k)) + "</td>";
                s_ += "</tr>\n";
            };
            line(name_, "", [](const Tcompare_hour& h) { return std::to_string(h.log); });
            line(xml_text(file_name_of(c.other_path)), "", [](const Tcompare_hour& h) { return std::to_string(h.other); });
            line(std::string(t_.difference), " class=\"sum\"", [](const Tcompare_hour& h) { return signed_text(h.diff()); });
            line(std::string(t_.running_difference), " class=\"running\"", [](const Tcompare_hour& h) { return signed_text(h.running); });
            s_ += "</tbody>\n</table>\n";
        }
        s_ += comparison_svg(c, false, p_.lang);
    }

    const Tpage& p_;
    const Tchart& c_;
    const Ttexts& t_;
    std::string name_;
    std::string s_;
};

}  // namespace

std::string off_time_strips(const Tchart& c, const Tchart_start& start, Tday_mode mode, const Tminute_facts& f,
                            Tlang lang) {
    const Ttexts& t = texts(lang);
    const auto when = [mode](std::int64_t minute) { return xml_text(minute_text(minute, mode)); };
    std::string s;
    constexpr int kLeft = 64, kSlot = 36, kTop = 20, kBar = 22, kRow = 58;
    constexpr double kPerMinute = kSlot / 60.0;
    const int height = c.days * kRow + 4;
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"strips\" width=\"960\" height=\"" +
          std::to_string(height) + "\" viewBox=\"0 0 960 " + std::to_string(height) +
          "\">\n<title>" + std::string(t.strips_title) + "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    for (int d = 1; d <= c.days; ++d) {
        const std::int64_t day0 = start.day_start_minute(d), day_end = start.day_start_minute(d + 1);
        const int y = (d - 1) * kRow + kTop;
        auto span = [&](std::int64_t from, std::int64_t to, const char* fill, const std::string& cls,
                        const std::string& tip) {  // minutes [from, to)
            from = std::max(from, day0), to = std::min(to, day_end);
            if (to <= from) return;
            s += "<rect class=\"" + cls + "\" x=\"" + num(kLeft + (from - day0) * kPerMinute) + "\" y=\"" +
                  std::to_string(y) + "\" width=\"" + num((to - from) * kPerMinute) + "\" height=\"" +
                  std::to_string(kBar) + "\" fill=\"" + fill + "\">" + tip + "</rect>\n";
        };
        s += "<text x=\"4\" y=\"" + std::to_string(y + 15) + "\">" + (lang == Tlang::ja ? chart_day(d, lang) : "day " + std::to_string(d)) + "</text>\n";
        s += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
              std::to_string(kHours * kSlot) + "\" height=\"" + std::to_string(kBar) +
              "\" fill=\"#f4f4f4\" stroke=\"#999999\"/>\n";
        if (f.measured.minutes > 0)
            span(f.measured.start, f.measured.start + f.measured.minutes, "#9fd89f", "on",
                 "<title>" + std::string(t.measured) + "</title>");
        for (const Tstretch& st : f.off)
            span(st.start, st.start + st.minutes, "#8c8c8c", "off",
                 "<title>" + std::string(lang == Tlang::ja ? "休止 " : "off ") + when(st.start) +
                     (lang == Tlang::ja ? " ～ " : " to ") + when(st.last()) + ", " + duration_words(st.minutes, lang) +
                     "</title>");
        for (int k = 0; k <= kHours; ++k) {
            const int x = kLeft + k * kSlot;
            s += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(y + kBar) + "\" x2=\"" +
                  std::to_string(x) + "\" y2=\"" + std::to_string(y + kBar + 4) + "\" stroke=\"#666666\"/>\n";
            if (k < kHours)
                s += "<text x=\"" + std::to_string(x + 2) + "\" y=\"" + std::to_string(y + kBar + 14) +
                      "\" font-size=\"10\" fill=\"#555555\">" + std::to_string(c.hour_at(k)) + "</text>\n";
        }
    }
    s += "</svg>\n";
    return s;
}

std::string chart_html(const Tpage& page) { return Tpage_writer(page).document(); }

}  // namespace hx::cli
