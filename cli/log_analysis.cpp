// Best rates, off-times, comparison and page of one counted log.
#include "log_analysis.h"

#include <algorithm>

#include "chart_csv.h"
#include "chart_html.h"

namespace hx::cli {
namespace {

// The help block for the analysis options. usage() in options.cpp inserts it just before the "
// --help " line of the main text, so it keeps that text's two-column layout.
constexpr std::string_view kUsage =
    "  --analysis       print, after each log's line, its best 60 minutes, best\n"
    "                   clock hour and best 10 minutes (with the hourly rate), for\n"
    "                   all QSOs and per band, and its off-times: every run of at\n"
    "                   least --off-time empty clock minutes, with their total and\n"
    "                   the on-time; times as in the log, \"YYYY-MM-DD HH:MM\" (or\n"
    "                   \"DD HH:MM\" for a log without dates); --quiet leaves it out\n"
    "                   example: hxchart --analysis contest.ALL\n"
    "  --analysis-csv FILE\n"
    "                   write the same facts to FILE, or to standard output for\n"
    "                   \"-\": RFC 4180, header log,kind,band,start,end,minutes,qsos;\n"
    "                   kind best60, best_clock_hour, best10 or off; band all or\n"
    "                   the band's row label; start and end the first and last\n"
    "                   minute; FILE is replaced whole like the --csv file\n"
    "                   example: hxchart --analysis-csv rates.csv --recursive logs\n"
    "  --off-time N     the shortest off-time in minutes, 1..1440 (default 30)\n"
    "                   example: hxchart --analysis --off-time 60 contest.ALL\n"
    "  --period FROM/TO the contest period, YYYY-MM-DDTHH:MM/YYYY-MM-DDTHH:MM in\n"
    "                   the log's time (TO is the first minute after it): off-times\n"
    "                   are measured over it, so the minutes before the first and\n"
    "                   after the last QSO count too; without it they are measured\n"
    "                   from the first to the last QSO\n"
    "                   example: hxchart --analysis --period 2024-06-15T09:00/2024-06-16T09:00 j.cbr\n"
    "  --compare OTHER  chart the log OTHER from each log's start hour (its chart\n"
    "                   day 1 is the 24 hours from that hour that hold its own\n"
    "                   earliest QSO) and print per chart day and hour the QSOs of\n"
    "                   each, the difference and the running difference; with\n"
    "                   --svg also a picture beside the report (the log's path\n"
    "                   less its last four characters, plus \".compare.svg\"); an\n"
    "                   OTHER that cannot be read or holds no countable QSO is a\n"
    "                   usage error\n"
    "                   example: hxchart --compare last_year.ALL contest.ALL\n"
    "  --compare-csv FILE\n"
    "                   write the comparison to FILE, or to standard output for\n"
    "                   \"-\": header log,other,day,hour,qsos,other_qsos,difference,\n"
    "                   running, one row per chart day and hour\n"
    "                   example: hxchart --compare rival.cbr --compare-csv vs.csv contest.ALL\n"
    "  --html           write one HTML page per log beside the report (the log's\n"
    "                   path less its last four characters, plus \".html\"): the\n"
    "                   chart as tables and as a picture, best rates, off-times\n"
    "                   and, with --compare, the comparison; self-contained and\n"
    "                   printable, replaced whole like the report\n"
    "                   example: hxchart --html --compare rival.cbr contest.ALL\n";

// Whether args[i] is option `name`, given as "NAME VALUE" or "NAME=VALUE".
bool with_value(const std::vector<std::string>& args, std::size_t& i, std::string_view name, std::string& value,
                bool& missing) {
    const std::string& a = args[i];
    missing = false;
    if (a == name) {
        // Only the bare name takes the next argument as its value, moving i past it so the caller
        // skips it. A name given last sets missing but still counts as matched, so the caller can
        // report it.
        if (i + 1 == args.size()) missing = true;
        else value = args[++i];
        return true;
    }
    // The '=' must follow the name directly, so "--compare-csv=x" never matches "--compare".
    // "--compare=" matches with an empty value, which the callers reject.
    if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Replaces `path` with `text` atomically, or stages it in `group` at
// `order`; empty on success, else the reason. No output is a log: the run
// checks that before anything is written.
std::string commit_file(const std::string& path, const std::string& text, Treplace_group* group, std::uint64_t order) {
    try {
        std::string failure;
        // With a group, the file is only staged, to be replaced when the group commits. stage
        // returns 0 on success and fills failure otherwise.
        if (group != nullptr) return group->stage(path, text, order, failure) == 0 ? std::string() : failure;
        // Without a group, the text goes into a Treport_file that is committed onto path at once.
        // A failed commit reports the file's own reason.
        Treport_file file;
        file.write(text);
        if (file.commit(path) != 0) return file.failure();
    } catch (const Thx_io_error& e) {
        // Errors thrown as Thx_io_error become the returned reason, so callers only test for an
        // empty string.
        return e.reason();
    }
    return {};
}

// A negative band stands for all bands together. Any other value is written as band_name gives it.
std::string band_text(std::int32_t band) { return band < 0 ? "all" : std::string(band_name(band)); }

// Maps a row's kind token to the words of the text table. Any kind not listed, such as "off",
// reads as off-time.
std::string_view kind_words(std::string_view kind) {
    if (kind == "best60") return "best 60 minutes";
    if (kind == "best_clock_hour") return "best clock hour";
    if (kind == "best10") return "best 10 minutes";
    return "off-time";
}

// Pads s with spaces to width, on the left when right is set. A longer s comes back whole, so a
// wide value pushes the rest of its line along. Example: cell("12", 5, true) gives "   12".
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
    // The from and to columns are as wide as the text of minute 0 in this mode. This relies on
    // minute_text giving the same width for every minute in one mode.
    const std::size_t tw = minute_text(0, mode).size();
    s += "  " + cell("what", 16, false) + "  band  " + cell("from", tw, false) + "  " + cell("to", tw, false) +
         "  minutes   QSOs  per hour\n";
    // fact_rows is also what the CSV rows in analyse_log are built from, so the text table and the
    // CSV list the same stretches.
    for (const Tfact_row& row : fact_rows(f)) {
        const Tstretch& st = row.stretch;
        std::string line = "  " + cell(std::string(kind_words(row.kind)), 16, false) + "  " +
                           cell(row.kind == "off" ? "" : band_text(row.band), 4, false) + "  " +
                           minute_text(st.start, mode) + "  " + minute_text(st.last(), mode) + "  " +
                           cell(std::to_string(st.minutes), 7, true) + "  " + cell(std::to_string(st.qsos), 5, true);
        // Off-time rows get no rate. For the others the hourly rate is QSOs times 60 over the
        // stretch's minutes, rounded down: 23 QSOs in 10 minutes give 23 * 60 / 10 = 138.
        if (row.kind != "off") line += "  " + cell(std::to_string(st.qsos * 60 / st.minutes), 8, true);
        s += line + "\n";
    }
    // The totals count the off-times that reached the --off-time threshold, and set the on-time
    // against all the measured minutes.
    s += "  off-times of " + std::to_string(min_off) + " minutes or more: " + std::to_string(f.off.size()) + ", " +
         duration_text(f.off_minutes) + " in all; on-time " + duration_text(f.on_minutes) + " of " +
         duration_text(f.measured.minutes);
    // With no measured minutes there is no range to name, so the line ends after the totals.
    if (f.measured.minutes > 0)
        s += over_period ? " in the period " + minute_text(f.measured.start, mode) + " to " +
                               minute_text(f.measured.last(), mode)
                         : " from the first to the last QSO";
    s += "\n";
    // Only a non-zero count of QSOs outside the period gets a line, with "QSO" singular for
    // exactly one.
    if (f.outside_period > 0)
        s += "  " + std::to_string(f.outside_period) + " QSO" + (f.outside_period == 1 ? "" : "s") +
             " outside the period\n";
    return s;
}

}  // namespace

std::string_view analysis_usage() { return kUsage; }

// The header ends in CR LF, like every row analyse_log appends, as RFC 4180 lays down.
std::string_view analysis_csv_header() { return "log,kind,band,start,end,minutes,qsos\r\n"; }

std::string page_path(const std::string& log) { return base_name(log) + ".html"; }
std::string comparison_picture_path(const std::string& log) { return base_name(log) + ".compare.svg"; }

// Returns -1 when args[i] is none of these options, so the caller can try others. Returns 0 when
// it was taken, with i moved past a separate value. Returns 2 after printing a usage error.
int parse_analysis_option(const std::vector<std::string>& args, std::size_t& i, Tanalysis_options& o,
                          std::ostream& err) {
    std::string value;
    bool missing = false;
    const std::string& a = args[i];
    if (a == "--analysis") {
        o.analysis = true;
    } else if (a == "--html") {
        o.html = true;
    } else if (with_value(args, i, "--analysis-csv", value, missing) ||
               with_value(args, i, "--compare-csv", value, missing)) {
        // a still names the option as typed, because it was bound before with_value advanced i.
        // starts_with covers both the plain form and the "=" form.
        const bool analysis = a.starts_with("--analysis-csv");
        if (missing || value.empty()) {
            err << "hxchart: " << (analysis ? "--analysis-csv" : "--compare-csv")
                << " needs a file name, or - for standard output\n";
            return 2;
        }
        (analysis ? o.analysis_csv : o.compare_csv) = value;
    } else if (with_value(args, i, "--off-time", value, missing)) {
        // At most four digits, with no sign or space, keeps std::stoi far from overflow. "0060"
        // passes as 60, while "90000" and "-5" become 0 and fail the range check.
        const bool digits = !value.empty() && value.size() <= 4 &&
                            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int n = digits ? std::stoi(value) : 0;
        if (missing || n < 1 || n > 1440) {
            err << "hxchart: --off-time needs a number of minutes from 1 to 1440\n";
            return 2;
        }
        o.off_minutes = n;
    } else if (with_value(args, i, "--period", value, missing)) {
        // A missing value leaves value empty, and the check below reports that and an unparsable
        // period with one message.
        o.period = parse_period(value);
        if (missing || !o.period) {
            err << "hxchart: --period needs YYYY-MM-DDTHH:MM/YYYY-MM-DDTHH:MM, the end after the start\n";
            return 2;
        }
        // The period is kept as typed for the note analyse_log writes when it cannot be applied to
        // a log without dates.
        o.period_text = value;
    } else if (with_value(args, i, "--compare", value, missing)) {
        if (missing || value.empty()) {
            err << "hxchart: --compare needs the log to compare with\n";
            return 2;
        }
        o.compare = value;
    } else {
        return -1;
    }
    return 0;
}

int prepare_analysis(Tanalysis_options& o, std::ostream& err) {
    // These checks need the whole command line, so they run once all options are parsed.
    if (o.compare_csv && !o.compare) {
        err << "hxchart: --compare-csv needs --compare OTHER\n";
        return 2;
    }
    // to_stdout counts the analysis outputs given as "-". Two of them would share one stream.
    if (o.to_stdout() > 1) {
        err << "hxchart: --analysis-csv - and --compare-csv - cannot both write to standard output\n";
        return 2;
    }
    if (o.compare) {
        // The other log is read once for the whole run and shared by every log's comparison. A
        // read failure is a usage error, reported before any log is counted.
        auto other = std::make_shared<Tother_log>();
        if (std::string why = load_other(*o.compare, *other); !why.empty()) {
            err << "hxchart: " << *o.compare << ": cannot compare with it: " << why << '\n';
            return 2;
        }
        o.other = std::move(other);
    }
    // -1 means there was no usage error. parse_args returns it as its own result, so the run goes
    // on.
    return -1;
}

// Lists the files these options will write, so they can be checked before anything is written. The
// conditions match those under which analyse_log writes each file: a page with --html, a
// comparison picture when a comparison exists and --svg is set.
void analysis_outputs(const Tanalysis_options& o, const std::vector<std::string>& logs, std::vector<Toutput>& out) {
    for (const std::string& log : logs) {
        if (o.html) out.push_back({Toutput::page, page_path(log), log});
        if (o.compare && o.svg) out.push_back({Toutput::comparison_picture, comparison_picture_path(log), log});
    }
    // A CSV sent to standard output is no file to check, so "-" is left out.
    if (o.analysis_csv && *o.analysis_csv != "-") out.push_back({Toutput::analysis_csv, *o.analysis_csv, {}});
    if (o.compare_csv && *o.compare_csv != "-") out.push_back({Toutput::comparison_csv, *o.compare_csv, {}});
}

Tlog_analysis analyse_log(const std::string& path, const Trun_result& r, const Tanalysis_options& o,
                          Treplace_group* group, std::uint64_t order) {
    Tlog_analysis a;
    // Nothing is computed when no analysis option is set or the log was not counted. The empty
    // result adds no text, rows or problems.
    if (!o.any() || !r.counted()) return a;

    // The QSOs the chart counts: the log's records up to its third chart day.
    std::vector<Tqso_time> times;
    Tday_mode mode = Tday_mode::day_of_month;
    Trun_audit audit;
    std::string why;
    bool opened = false;
    try {
        opened = read_qso_records(
            path, r.type,
            [&](std::span<const Tqso_record> records) {
                for (const Tqso_record& q : records) {
                    const std::int64_t abs = q.abs_hour();
                    // Hours before the start hour are kept. From the start on, (abs - start) / 24
                    // is the zero-based chart day: with start hour 100, hour 150 is day 2 and is
                    // kept only while kChartDays exceeds 2.
                    if (abs >= r.start_abs_hour && (abs - r.start_abs_hour) / 24 >= kChartDays) continue;
                    times.push_back({abs, q.minute, q.band});
                }
            },
            audit, mode, why);
    } catch (const Thx_io_error& e) {
        why = e.reason();
    }
    // The log is read a second time here, and mode comes from that reading. A failed open or a
    // thrown read error leaves opened false and why filled in.
    if (!opened) {
        a.problems.push_back("cannot read the log again for its analysis: " + why);
        return a;
    }

    std::optional<Tperiod> period;
    std::string period_note;
    if (o.period) {
        // period_in_log fits the period to the log's time. It gives nothing when the log has no
        // dates and the period crosses a month end; the off-times then fall back to the QSO span,
        // as the note says.
        period = period_in_log(*o.period, mode);
        if (!period)
            period_note = path + ": the log has no dates and the period " + o.period_text +
                          " crosses a month end; off-times are measured from the first to the last QSO\n";
    }
    // Without a period, the facts are measured over the span of times, from its first to its last
    // QSO.
    const Tminute_facts facts = minute_facts(times, o.off_minutes, period);
    std::optional<Tcomparison> comparison;
    // A comparison exists only when prepare_analysis loaded the other log.
    if (o.other) comparison = compare_logs(path, r, mode, *o.other);

    if (o.html) {
        const Tchart chart = chart_of(r, path);
        // The page points into comparison, which lives until this call returns; chart_html renders
        // the page within this call.
        const Tpage page{chart, r.qsos, r.start_abs_hour, mode, facts, o.off_minutes, period.has_value(),
                         comparison ? &*comparison : nullptr};
        const std::string file = page_path(path);
        // A failed write becomes a problem for the log, and the page is then not named in its
        // lines.
        if (std::string problem = commit_file(file, chart_html(page), group, order); !problem.empty())
            a.problems.push_back("cannot write the page " + file + ": " + problem);
        else
            a.text += path + ": page " + file + "\n";
    }
    if (comparison && o.svg) {
        const std::string file = comparison_picture_path(path);
        if (std::string problem = commit_file(file, comparison_svg(*comparison, true), group, order); !problem.empty())
            a.problems.push_back("cannot write the comparison picture " + file + ": " + problem);
        else
            a.text += path + ": comparison picture " + file + "\n";
    }
    // a.text follows the printed order: the written files first, then the period note and the
    // facts, then the comparison.
    if (o.analysis) a.text += period_note + facts_text(path, facts, mode, o.off_minutes, period.has_value());
    if (o.analysis_csv) {
        // Each row follows the header, without the text table's rate column. The path and the band
        // go through csv_field, while kind is written as its fixed token.
        const std::string log = csv_field(path);
        for (const Tfact_row& row : fact_rows(facts))
            a.analysis_rows += log + ',' + std::string(row.kind) + ',' + csv_field(band_text(row.band)) + ',' +
                               minute_text(row.stretch.start, mode) + ',' + minute_text(row.stretch.last(), mode) +
                               ',' + std::to_string(row.stretch.minutes) + ',' + std::to_string(row.stretch.qsos) +
                               "\r\n";
    }
    if (comparison) {
        a.text += comparison_text(*comparison);
        // Comparison rows are built only for --compare-csv. The comparison text is added whenever
        // a comparison exists.
        if (o.compare_csv) append_comparison_rows(*comparison, a.comparison_rows);
    }
    return a;
}

}  // namespace hx::cli
