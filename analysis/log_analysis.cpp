// Best rates, off-times, comparison and page of one counted log.
#include "log_analysis.h"


#include "chart_csv.h"
#include "chart_html.h"

namespace hx::cli {
namespace {

// Any negative band, the -1 of the all-QSO rows, is shown as "all".
std::string band_text(std::int32_t band) { return band < 0 ? "all" : std::string(band_name(band)); }

// Any kind other than the three best ones reads as "off-time".
std::string_view kind_words(std::string_view kind) {
    if (kind == "best60") return "best 60 minutes";
    if (kind == "best_clock_hour") return "best clock hour";
    if (kind == "best10") return "best 10 minutes";
    return "off-time";
}

// Pads on the left when `right` is set, otherwise on the right. It never cuts a longer value.
std::string cell(std::string s, std::size_t width, bool right) {
    if (s.size() >= width) return s;
    return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// The analysis as aligned text lines.
std::string facts_text(const std::string& path, const Tminute_facts& f, Tday_mode mode, std::int64_t min_off,
                       bool over_period) {
    std::string s = path + ": best rates and off-times, in the log's own time\n";
    if (mode == Tday_mode::day_of_month) s += path + ": the log has no dates; days are days of the month\n";
    if (f.without_minute > 0)
        s += path + ": " + std::to_string(f.without_minute) + " QSO" + (f.without_minute == 1 ? "" : "s") +
             " without a valid minute count in the best clock hours only\n";
    // The from/to column width is taken from minute 0's text in this mode. It assumes every minute
    // text in one mode has the same length.
    const std::size_t tw = minute_text(0, mode).size();
    s += "  " + cell("what", 16, false) + "  band  " + cell("from", tw, false) + "  " + cell("to", tw, false) +
         "  minutes   QSOs  per hour\n";
    for (const Tfact_row& row : fact_rows(f)) {
        const Tstretch& st = row.stretch;
        std::string line = "  " + cell(std::string(kind_words(row.kind)), 16, false) + "  " +
                           cell(row.kind == "off" ? "" : band_text(row.band), 4, false) + "  " +
                           minute_text(st.start, mode) + "  " + minute_text(st.last(), mode) + "  " +
                           cell(std::to_string(st.minutes), 7, true) + "  " + cell(std::to_string(st.qsos), 5, true);
        // Rate per hour by integer division: 45 QSOs in 10 minutes give 270. Off-times have no
        // QSOs, so they get no rate.
        if (row.kind != "off") line += "  " + cell(std::to_string(st.qsos * 60 / st.minutes), 8, true);
        s += line + "\n";
    }
    s += "  off-times of " + std::to_string(min_off) + " minutes or more: " + std::to_string(f.off.size()) + ", " +
         duration_text(f.off_minutes) + " in all; on-time " + duration_text(f.on_minutes) + " of " +
         duration_text(f.measured.minutes);
    // The span is described only when there are measured minutes.
    if (f.measured.minutes > 0)
        s += over_period ? " in the period " + minute_text(f.measured.start, mode) + " to " +
                               minute_text(f.measured.last(), mode)
                         : " from the first to the last QSO";
    s += "\n";
    if (f.outside_period > 0)
        s += "  " + std::to_string(f.outside_period) + " QSO" + (f.outside_period == 1 ? "" : "s") +
             " outside the period\n";
    return s;
}

}  // namespace

std::string_view analysis_csv_header() { return "log,kind,band,start,end,minutes,qsos\r\n"; }


// Only QSOs the chart counts are kept, in the log's own hour, minute and band.
void Tlog_qsos::take(std::span<const Tchart_qso> qsos) {
    for (const Tchart_qso& q : qsos)
        if (q.on_chart()) counts_.add(q.log_hour, q.minute, q.band);
}

// Lists, per log, the page and then the comparison picture, then the CSV files. A picture needs
// both --compare and --svg, and a CSV given as "-" goes to standard output, so it gets no file.
void analysis_outputs(const Tanalysis_options& o, const std::vector<std::string>& logs, std::vector<Toutput>& out) {
    for (const std::string& log : logs) {
        if (o.html) out.push_back({Toutput::page, output_path(Toutput::page, log), log});
        if (o.compare && o.svg) out.push_back({Toutput::comparison_picture, output_path(Toutput::comparison_picture, log), log});
    }
    if (o.analysis_csv && *o.analysis_csv != "-") out.push_back({Toutput::analysis_csv, *o.analysis_csv, {}});
    if (o.compare_csv && *o.compare_csv != "-") out.push_back({Toutput::comparison_csv, *o.compare_csv, {}});
}

Tlog_analysis analyse_log(const std::string& path, const Trun_result& r, const Tlog_qsos& qsos,
                          const Tanalysis_options& o, Treplace_group* group, std::uint64_t order) {
    Tlog_analysis a;
    // Returns an empty result when nothing was asked or the log was not counted.
    if (!o.any() || !r.counted()) return a;
    const Tday_mode mode = r.mode;

    std::optional<Tperiod> period;
    std::string period_note;
    if (o.period) {
        // In day-of-month mode a period crossing a month end cannot be converted. The facts then
        // fall back to the first-to-last span, and the note says so.
        period = period_in_log(*o.period, mode);
        if (!period)
            period_note = path + ": the log has no dates and the period " + o.period_text +
                          " crosses a month end; off-times are measured from the first to the last QSO\n";
    }
    const Tminute_facts facts = minute_facts(qsos.counts(), o.off_minutes, period);
    std::optional<Tcomparison> comparison;
    // The comparison is built only when an other log has been loaded into the options.
    if (o.other) comparison = compare_logs(path, r, mode, *o.other);

    if (o.html) {
        const Tchart chart = chart_of(r, path);
        // The page gets a pointer into `comparison`, or null without one. The pointer is used only
        // within this block, while `comparison` is alive.
        const Tpage page{chart, r.qsos, r.chart, mode, facts, o.off_minutes, period.has_value(),
                         comparison ? &*comparison : nullptr, o.lang};
        const std::string file = output_path(Toutput::page, path);
        // A failed write becomes a problem and does not stop the remaining outputs. A successful
        // one is reported with its path.
        if (std::string problem = write_output(file, chart_html(page), group, order); !problem.empty())
            a.problems.push_back("cannot write the page " + file + ": " + problem);
        else
            a.text += path + ": page " + file + "\n";
    }
    if (comparison && o.svg) {
        const std::string file = output_path(Toutput::comparison_picture, path);
        // Written standalone, so the picture file carries the XML declaration.
        if (std::string problem = write_output(file, comparison_svg(*comparison, true, o.lang), group, order); !problem.empty())
            a.problems.push_back("cannot write the comparison picture " + file + ": " + problem);
        else
            a.text += path + ": comparison picture " + file + "\n";
    }
    // The period note prints only with --analysis, before the facts it explains.
    if (o.analysis) a.text += period_note + facts_text(path, facts, mode, o.off_minutes, period.has_value());
    if (o.analysis_csv) {
        const std::string log = csv_field(path);
        for (const Tfact_row& row : fact_rows(facts))
            a.analysis_rows += log + ',' + std::string(row.kind) + ',' + csv_field(band_text(row.band)) + ',' +
                               minute_text(row.stretch.start, mode) + ',' + minute_text(row.stretch.last(), mode) +
                               ',' + std::to_string(row.stretch.minutes) + ',' + std::to_string(row.stretch.qsos) +
                               "\r\n";
    }
    // The comparison text is printed whenever a comparison exists. The CSV rows are added only
    // with --compare-csv.
    if (comparison) {
        a.text += comparison_text(*comparison);
        if (o.compare_csv) append_comparison_rows(*comparison, a.comparison_rows);
    }
    return a;
}

}  // namespace hx::cli
