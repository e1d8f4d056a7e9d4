// One log's job in a run of hxchart: its count, its outputs and its lines.
#include "log_job.h"

#include <sstream>

#include "chart.h"
#include "chart_csv.h"
#include "chart_svg.h"

namespace hx::cli {
namespace {

// Prints one line naming each reason QSOs were skipped, with the first line numbers kept for it,
// and nothing when none were skipped. ADIF counts records, the other types count QSO lines.
void print_skips(std::ostream& out, const std::string& path, Tlog_type type, const Trun_audit& a) {
    if (a.skipped() == 0) return;
    const bool adif = type == lt_adif;
    out << path << ": skipped " << a.skipped() << (adif ? " record" : " QSO line") << (a.skipped() == 1 ? "" : "s")
        << ":";
    const char* sep = " ";
    auto one = [&](const Trun_audit::Tskips& s, const char* why) {
        if (s.count == 0) return;
        out << sep << s.count << ' ' << why << " (line";
        out << (s.first_lines.size() == 1 ? " " : "s ");
        for (std::size_t i = 0; i < s.first_lines.size(); ++i) out << (i ? ", " : "") << s.first_lines[i];
        if (s.count > s.first_lines.size()) out << ", ...";
        out << ')';
        // The first reason follows the colon after a space; each later one is set off by "; ".
        sep = "; ";
    };
    // ADIF has reasons of its own. "Beyond the third chart day" is checked for every type.
    if (adif) {
        one(a.unreadable, "with a tag that does not close or an absurd length");
        one(a.truncated, "cut off by the end of the file");
        one(a.no_day, "without a valid QSO_DATE");
        one(a.no_hour, "without a valid TIME_ON");
        one(a.no_band, "without a BAND or FREQ that names a band");
    } else {
        one(a.no_hour, "without a valid hour");
        one(a.no_day, "without a valid day or date");
    }
    one(a.beyond, "beyond the third chart day");
    out << '\n';
}

// The parse audit of a log that was read to its end.
void print_audit(std::ostream& out, const std::string& path, Tlog_type type, const Trun_audit& a) {
    print_skips(out, path, type, a);
    const std::uint64_t read = a.cabrillo_by_fields + a.cabrillo_by_columns;
    // The split between lines read by fields and by template columns is shown only for Cabrillo
    // logs with at least one such line.
    if (type == lt_cabrillo && read > 0)
        out << path << ": read " << a.cabrillo_by_fields << " QSO line" << (a.cabrillo_by_fields == 1 ? "" : "s")
            << " by their fields, " << a.cabrillo_by_columns << " by the template columns\n";
    if (a.adif_cuts > 0)
        out << path << ": cut " << a.adif_cuts << " value" << (a.adif_cuts == 1 ? "" : "s")
            << " short at a tag inside them (a length past the value, as after converting line ends)\n";
    if (a.reread) out << path << ": out of time order; counted again from its earliest QSO\n";
}

// Why a log was not counted, on `err`, and its outcome.
Toutcome explain(const std::string& path, const Trun_result& r, std::string& err) {
    // Checked in order: a run error makes the log failed, and a MIVO (TXT) listing is not counted.
    // An unrecognised type is not recognised, and a recognised log that reaches the end had no
    // countable QSO line.
    const std::string where = "hxchart: " + path + ": ";
    if (r.error) {
        switch (r.error->step) {
            case Trun_error::Tstep::open_log: err += where + "cannot open the log: "; break;
            case Trun_error::Tstep::read_log: err += where + "cannot read the log: "; break;
            case Trun_error::Tstep::create_report: err += where + "cannot create the report " + r.error->path + ": "; break;
            case Trun_error::Tstep::write_report: err += where + "cannot write the report " + r.error->path + ": "; break;
        }
        err += r.error->reason + '\n';
        return Toutcome::failed;
    }
    if (r.type == lt_txt) {
        err += where + "a " + std::string(log_type_name(lt_txt)) + " listing is recognised but not counted\n";
        return Toutcome::not_counted;
    }
    if (!is_counted_type(r.type)) {
        err += where + "not a recognised log (" + (r.empty_log ? "empty file" : "no identifying line") + ")\n";
        return Toutcome::not_recognised;
    }
    err += where + "no countable QSO line; no report written\n";
    return Toutcome::not_counted;
}

}  // namespace

Tlog_done count_log(const Toptions& o, const std::string& path, Treplace_group* group, std::uint64_t order,
                    unsigned threads) {
    Tlog_done done;
    Tlog_qsos qsos;
    Trun_options run;
    run.time_shift = o.shift;
    run.group = group;
    run.order = order;
    // QSOs are handed to a consumer only when an analysis option is set, since only the analysis
    // uses them.
    run.consumer = o.extras.any() ? &qsos : nullptr;
    run.threads = threads;
    const Trun_result r = run_log(path, run);
    done.qsos = r.qsos;
    const bool counted = r.counted();

    std::string picture, picture_problem;
    // The chart is built once for both the CSV rows and the picture, and only for a counted log.
    if (counted && (o.svg || o.csv)) {
        const Tchart chart = chart_of(r, path);
        if (o.csv) append_csv_rows(chart, done.csv);
        if (o.svg) {
            picture = output_path(Toutput::picture, path);
            picture_problem = write_output(picture, chart_svg(chart, o.extras.lang), group, order);
        }
    }
    if (!o.quiet) {
        std::ostringstream info;
        info << path << ": " << log_type_name(r.type) << ", " << r.qsos << " QSO" << (r.qsos == 1 ? "" : "s");
        if (counted) info << ", report " << r.report_path;
        // The picture is named only when it was written, so the line never claims a file that
        // failed.
        if (counted && o.svg && picture_problem.empty()) info << ", picture " << picture;
        info << '\n';
        if (r.audit.log_read) print_audit(info, path, r.type, r.audit);
        done.info = info.str();
    }
    // analyse_log gives an empty result for an uncounted log, so its text and rows add nothing
    // then.
    const Tlog_analysis extras = analyse_log(path, r, qsos, o.extras, group, order);
    if (!o.quiet) done.info += extras.text;
    done.analysis_csv = extras.analysis_rows;
    done.compare_csv = extras.comparison_rows;
    if (!counted) {
        done.outcome = explain(path, r, done.problems);
        return done;
    }
    if (o.print) done.report = r.report;
    done.report_path = r.report_path;
    // The staged list names each output this line may claim. withdraw can then take a claim back
    // if the group fails to rename that file into place.
    if (group != nullptr) {
        done.staged.push_back(r.report_path);
        if (o.svg && picture_problem.empty()) done.staged.push_back(picture);
        if (o.extras.html) done.staged.push_back(output_path(Toutput::page, path));
        if (o.extras.compare && o.svg) done.staged.push_back(output_path(Toutput::comparison_picture, path));
    }
    // A picture that could not be written fails the log, even though its report was written.
    if (!picture_problem.empty()) {
        done.problems = "hxchart: " + path + ": cannot write the picture " + picture + ": " + picture_problem + '\n';
        done.outcome = Toutcome::failed;
        return done;
    }
    for (const std::string& problem : extras.problems) done.problems += "hxchart: " + path + ": " + problem + '\n';
    // Any analysis problem also fails the log, one "hxchart: PATH: " line per problem.
    done.outcome = extras.problems.empty() ? Toutcome::counted : Toutcome::failed;
    return done;
}

void withdraw(Tlog_done& d, const std::string& log, const std::string& path, const std::string& why) {
    // Only the log's first line is searched, and a match must end at a comma or at the line end.
    // So withdrawing x.hx leaves ", report x.hx.old" alone.
    for (const char* label : {", report ", ", picture "}) {
        const std::string named = label + path;
        const std::size_t line_end = d.info.find('\n');
        if (const std::size_t at = d.info.find(named); at != std::string::npos && at < line_end &&
                                                       (d.info[at + named.size()] == ',' || at + named.size() == line_end))
            d.info.erase(at, named.size());
    }
    // Pages and comparison pictures have lines of their own, each removed whole with its newline.
    for (const char* label : {": page ", ": comparison picture "}) {
        const std::string line = log + label + path + "\n";
        if (const std::size_t at = d.info.find(line); at != std::string::npos) d.info.erase(at, line.size());
    }
    // The reason joins the log's problems, and the log counts as failed whatever its outcome was
    // before.
    d.problems += "hxchart: " + log + ": cannot replace " + path + ": " + why + '\n';
    d.outcome = Toutcome::failed;
}

}  // namespace hx::cli
