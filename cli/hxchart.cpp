// hxchart: counts each log named on the command line or found under a folder,
// writes its report (and, when asked, its picture) next to it, and says what
// it did: one line per log, the parse audit, and a summary at the end.
#include "hxchart.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <thread>
#include <unistd.h>

#include "batch.h"
#include "chart_csv.h"
#include "log_finder.h"
#include "log_job.h"
#include "options.h"
#include "run_guards.h"
#include "u_hx300.h"

namespace hx::cli {
namespace {

// A one-line progress display on a terminal, erased before other output.
class Tprogress {
public:
    Tprogress(std::ostream& err, bool on) : err_(err), on_(on) {}
    ~Tprogress() { clear(); }

    void show(std::size_t i, std::size_t n, const std::string& path) {
        if (!on_) return;
        clear();
        // The tail of a long path, cut at a character boundary, keeps the line
        // from wrapping, which \r could not erase.
        std::string_view shown = path;
        std::string prefix;
        if (shown.size() > 50) {
            shown.remove_prefix(shown.size() - 50);
            while (!shown.empty() && (static_cast<unsigned char>(shown[0]) & 0xC0) == 0x80) shown.remove_prefix(1);
            prefix = "...";
        }
        const std::string text =
            "hxchart: " + std::to_string(i) + "/" + std::to_string(n) + " " + prefix + std::string(shown);
        err_ << '\r' << text << std::flush;
        shown_ = text.size();  // bytes, never fewer than the columns they take
    }
    void clear() {
        if (shown_ == 0) return;
        err_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
        shown_ = 0;
    }

private:
    std::ostream& err_;
    bool on_;
    std::size_t shown_ = 0;
};

struct Tsummary {
    std::size_t logs = 0, counted = 0, not_recognised = 0, not_counted = 0, failed = 0;
    std::int64_t qsos = 0;
};

// Writes a CSV file of the run; `out` is flushed first, as the file may be
// where standard output goes. Empty on success, else the reason.
std::string write_csv(const std::string& path, const std::string& text, std::ostream& out) {
    out.flush();
    return write_csv_output(path, text);
}

// Every file a run over `logs` may write: each log's report (and picture),
// then the CSV file.
std::vector<Toutput> outputs_of(const Toptions& o, const std::vector<std::string>& logs) {
    std::vector<Toutput> outputs;
    for (const std::string& log : logs) {
        outputs.push_back({Toutput::report, output_path(Toutput::report, log), log});
        if (o.svg) outputs.push_back({Toutput::picture, output_path(Toutput::picture, log), log});
    }
    if (o.csv && !o.csv_to_stdout()) outputs.push_back({Toutput::csv, o.csv_path, {}});
    analysis_outputs(o.extras, logs, outputs);
    return outputs;
}

// Outputs staged before the group commits those of the logs taken so far.
constexpr std::size_t kGroupFiles = 8192;

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The logs of the command line in its order, those found under a folder in
// their place; `status` becomes 1 when a folder cannot be read or holds none.
std::vector<std::string> gather_logs(const Toptions& o, std::ostream& err, int& status) {
    std::vector<std::string> logs;
    for (const Toptions::Tinput& in : o.inputs) {
        if (!in.folder) {
            logs.push_back(in.path);
            continue;
        }
        int problems = 0;
        const std::size_t before = logs.size();
        if (find_logs(in.path, logs, err, problems) && logs.size() == before) {
            err << "hxchart: " << in.path << ": no *.ALL, *.cbr, *.log or *.adi file under it\n";
            ++problems;
        }
        if (problems > 0) status = 1;
    }
    return logs;
}

// What the run prints and keeps of each log, taken in the logs' order on the
// calling thread: the lines, the reports for --print, the CSV rows and the
// summary; it commits the batch's group when many outputs wait.
class Ttaker {
public:
    Ttaker(const Toptions& o, const std::vector<std::string>& logs, std::ostream& out, std::ostream& err,
           bool err_is_terminal, Treplace_group* group)
        : o_(o), logs_(logs), out_(out), err_(err), info_(o.stdout_taken() ? err : out),
          progress_(err, err_is_terminal && logs.size() > 1), group_(group) {}

    void take(std::size_t i, Tlog_done& d) {
        progress_.show(i + 1, logs_.size(), logs_[i]);
        progress_.clear();
        ++sum_.logs;
        info_ << d.info;
        if (!d.report_path.empty()) {
            if (o_.print) out_ << d.report;
            // Logs that differ only in their last four characters share a
            // report name; the later report replaces the earlier one.
            auto [earlier, fresh] = reports_.try_emplace(d.report_path, logs_[i]);
            if (!fresh) {
                err_ << "hxchart: " << logs_[i] << ": its report " << d.report_path << " replaces the one of "
                     << earlier->second << '\n';
                earlier->second = logs_[i];
            }
        }
        err_ << d.problems;
        csv += d.csv;
        analysis_csv += d.analysis_csv;
        compare_csv += d.compare_csv;
        switch (d.outcome) {
            case Toutcome::counted: ++sum_.counted, sum_.qsos += d.qsos; break;
            case Toutcome::not_recognised: ++sum_.not_recognised; break;
            case Toutcome::not_counted: ++sum_.not_counted; break;
            case Toutcome::failed: ++sum_.failed; break;
        }
        // The outputs of the logs taken so far, when many wait: memory for
        // their names stays bounded, at two syncs per group.
        if (group_ != nullptr && group_->staged() >= kGroupFiles) commit(i + 1);
    }

    // Commits what the group holds; 1 when a file could not be replaced or a
    // log was not counted, else 0.
    int finish() {
        progress_.clear();
        int status = sum_.counted != sum_.logs ? 1 : 0;
        if (group_ != nullptr) commit(UINT64_MAX);
        for (const Treplace_group::Tfailed& f : unreplaced_) {
            err_ << "hxchart: " << f.path << ": cannot replace it: " << f.reason << '\n';
            status = 1;
        }
        return status;
    }

    void print_summary() {
        info_ << plural(sum_.logs, "log", "logs") << ": " << sum_.counted << " counted ("
              << plural(static_cast<std::size_t>(sum_.qsos), "QSO", "QSOs") << "), " << sum_.not_recognised
              << " not recognised, " << sum_.not_counted << " not counted, " << sum_.failed << " failed\n";
    }

    std::string csv;                        // the CSV rows so far, after the header
    std::string analysis_csv, compare_csv;  // the rows of --analysis-csv and --compare-csv

private:
    void commit(std::uint64_t before) {
        auto failed = group_->commit(before);
        unreplaced_.insert(unreplaced_.end(), failed.begin(), failed.end());
    }

    const Toptions& o_;
    const std::vector<std::string>& logs_;
    std::ostream &out_, &err_, &info_;
    Tprogress progress_;
    Treplace_group* group_;
    Tsummary sum_;
    std::map<std::string, std::string> reports_;  // report path -> the log it was written for
    std::vector<Treplace_group::Tfailed> unreplaced_;
};

// Writes one CSV file of the run, its header and `rows`, to `path` or to
// `out` for "-"; 1 after a failure named on `err` ("the WHAT CSV file"), else 0.
int write_csv_file(const std::string& path, std::string_view header, const std::string& rows, const char* what,
                   std::ostream& out, std::ostream& err) {
    const std::string text = std::string(header) + rows;
    if (path == "-") {
        out << text << std::flush;
    } else if (std::string problem = write_csv(path, text, out); !problem.empty()) {
        err << "hxchart: " << path << ": cannot write the " << what << "CSV file: " << problem << '\n';
        return 1;
    }
    return 0;
}

// The run as run() describes it, less the check of standard output.
int run_unchecked(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    Toptions o;
    if (int status = parse_args(args, o, out, err); status >= 0) return status;
    int status = 0;
    std::vector<std::string> logs = gather_logs(o, err, status);
    Tfile_ids ids;
    logs = distinct_logs(logs, err, ids);
    std::vector<std::string> inputs = logs;  // no output may be a log the run reads
    if (o.extras.compare) inputs.push_back(*o.extras.compare);
    if (std::string clash = output_clash(outputs_of(o, logs), inputs, ids); !clash.empty()) {
        err << clash << '\n';
        return 2;
    }

    const Tthread_plan plan = plan_threads(o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency()),
                                           logs.size());
    // A batch pays for durability once for all its outputs (Treplace_group);
    // a single log's report is replaced and synced on its own.
    std::optional<Treplace_group> group;
    if (logs.size() > 1) group.emplace(plan.rename_lanes);
    Ttaker taker(o, logs, out, err, err_is_terminal, group ? &*group : nullptr);
    Tworkers::run(
        logs.size(), plan.workers,
        [&](std::size_t i) { return count_log(o, logs[i], group ? &*group : nullptr, i, plan.per_log); },
        [&](std::size_t i, Tlog_done& d) { taker.take(i, d); });
    status |= taker.finish();

    if (o.csv) status |= write_csv_file(o.csv_path, csv_header(), taker.csv, "", out, err);
    if (o.extras.analysis_csv)
        status |= write_csv_file(*o.extras.analysis_csv, analysis_csv_header(), taker.analysis_csv, "analysis ", out, err);
    if (o.extras.compare_csv)
        status |= write_csv_file(*o.extras.compare_csv, comparison_csv_header(), taker.compare_csv, "comparison ",
                                 out, err);
    taker.print_summary();
    return status;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    int status = run_unchecked(args, out, err, err_is_terminal);
    // Output that never arrived is a failure, whatever else went well.
    if (std::string why = output_error(out); !why.empty()) {
        err << "hxchart: standard output: " << why << '\n';
        if (status == 0) status = 1;
    }
    return status;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return run(args, out, err, ::isatty(2) == 1);
}

}  // namespace hx::cli
