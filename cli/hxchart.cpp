// hxchart: counts each log named on the command line or found under a folder,
// writes its report (and, when asked, its picture) next to it, and says what
// it did: one line per log, the parse audit, and a summary at the end.
#include "hxchart.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <thread>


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
        const std::string name = shown_name(path);
        std::string_view shown = name;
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
// Bytes of the lines of logs waiting for their group, before it commits.
constexpr std::size_t kWaitingBytes = std::size_t{16} << 20;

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

// A CSV file of the run, written row by row as the logs are taken: its rows
// are never all in memory.
struct Tcsv_file {
    std::optional<std::string> path;  // nullopt: not asked for, or it cannot be written
    Toutput::Tkind kind;
    std::string_view header;
    const char* what;
    std::unique_ptr<Tcsv_output> file;  // null for standard output
};

// What the run prints and writes of each log, taken in the logs' order on the
// calling thread: the lines, the reports for --print, the CSV rows and the
// summary. A batch's lines wait until its group has committed their logs'
// outputs, so that a line names only outputs that were written and the
// summary counts each log as it ended; the group commits when many outputs
// or many lines wait. On a terminal, names show control characters as '?'.
class Ttaker {
public:
    Ttaker(const Toptions& o, const std::vector<std::string>& logs, std::ostream& out, std::ostream& err,
           std::ostream& raw_err, bool err_is_terminal, Treplace_group* group)
        : o_(o), logs_(logs), out_(out), err_(err), info_(info_stream(o, out, err, shown_out_)),
          info_shown_(o.stdout_taken() ? err_is_terminal : shown_out_.has_value()), err_shown_(err_is_terminal),
          progress_(raw_err, err_is_terminal && logs.size() > 1), group_(group) {}

    // Opens the CSV files and writes their headers; 1 when one cannot be
    // written (named on `err`; its rows then go nowhere), else 0.
    int open_csv() {
        int status = 0;
        for (Tcsv_file& f : csv_) {
            if (!f.path) continue;
            if (*f.path == "-") {
                out_ << f.header;
                continue;
            }
            f.file = std::make_unique<Tcsv_output>();
            if (std::string problem = f.file->open(*f.path); !problem.empty()) {
                err_ << "hxchart: " << *f.path << ": cannot write the " << f.what << ": " << problem << '\n';
                status = 1;
                f.file.reset();
                f.path.reset();
                continue;
            }
            f.file->write(f.header);
        }
        return status;
    }

    void take(std::size_t i, Tlog_done& d) {
        progress_.show(i + 1, logs_.size(), logs_[i]);
        progress_.clear();
        ++sum_.logs;
        if (!d.report_path.empty()) {
            if (o_.print) out_ << std::exchange(d.report, {});
            // Logs that differ only in their last four characters share a
            // report name; the later report replaces the earlier one.
            auto [earlier, fresh] = reports_.try_emplace(d.report_path, logs_[i]);
            if (!fresh) {
                d.problems = "hxchart: " + logs_[i] + ": its report " + d.report_path + " replaces the one of " +
                             earlier->second + '\n' + d.problems;
                earlier->second = logs_[i];
            }
        }
        if (info_shown_) show_names(logs_[i], d.info);
        if (err_shown_) show_names(logs_[i], d.problems);
        // Moved out, so that their memory goes now, not when the log's line
        // is printed.
        write_rows(csv_[0], std::exchange(d.csv, {}));
        write_rows(csv_[1], std::exchange(d.analysis_csv, {}));
        write_rows(csv_[2], std::exchange(d.compare_csv, {}));
        if (group_ == nullptr) {
            print(d);
            return;
        }
        waiting_bytes_ += d.info.size() + d.problems.size();
        waiting_.emplace_back(i, std::move(d));
        if (group_->staged() >= kGroupFiles || waiting_bytes_ >= kWaitingBytes) commit(i + 1);
    }

    // Commits what the group holds and prints the logs that waited for it;
    // 1 when a file could not be replaced or a log was not counted, else 0.
    int finish() {
        progress_.clear();
        if (group_ != nullptr) commit(UINT64_MAX);
        return status_ | (sum_.counted != sum_.logs ? 1 : 0);
    }

    // Puts each CSV file in place, checked again just before it takes its
    // path: a link on the path may lead elsewhere by now, or to a file the
    // run has written. 1 after a failure named on `err`, else 0.
    int finish_csv(const std::vector<Toutput>& outputs, const std::vector<std::string>& inputs,
                   const std::optional<Tfile_id>& stdout_file) {
        int status = 0;
        for (Tcsv_file& f : csv_) {
            if (!f.path) continue;
            if (!f.file) {
                out_ << std::flush;
                continue;
            }
            if (!f.file->stream()) {
                if (std::string clash = recheck_clash({f.kind, *f.path, {}}, outputs, inputs, stdout_file);
                    !clash.empty()) {
                    err_ << clash << "; not written\n";
                    status = 1;
                    continue;
                }
            }
            if (std::string problem = f.file->finish(); !problem.empty()) {
                err_ << "hxchart: " << *f.path << ": cannot write the " << f.what << ": " << problem << '\n';
                status = 1;
            }
        }
        return status;
    }

    void print_summary() {
        info_ << plural(sum_.logs, "log", "logs") << ": " << sum_.counted << " counted ("
              << plural(static_cast<std::size_t>(sum_.qsos), "QSO", "QSOs") << "), " << sum_.not_recognised
              << " not recognised, " << sum_.not_counted << " not counted, " << sum_.failed << " failed\n";
    }

private:
    // Where the per-log lines and the summary go: standard error when
    // standard output carries data, else standard output, through a
    // Tterminal_output made in `shown` when it is a terminal.
    static std::ostream& info_stream(const Toptions& o, std::ostream& out, std::ostream& err,
                                     std::optional<Tterminal_output>& shown) {
        if (o.stdout_taken()) return err;
        if (!is_terminal(out)) return out;
        shown.emplace(out);
        return *shown;
    }

    // The streams on a terminal show every control character as '?' but a
    // line end, which a log's name can hold too: in a log's own lines, the
    // names made from its path show it as '?' as well.
    static void show_names(const std::string& log, std::string& text) {
        if (log.find('\n') == std::string::npos) return;
        for (const std::string& name : {log, base_name(log)}) {
            const std::string shown = shown_name(name);
            for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += shown.size())
                text.replace(at, name.size(), shown);
        }
    }

    void write_rows(Tcsv_file& f, const std::string& rows) {
        if (!f.path || rows.empty()) return;
        if (f.file) f.file->write(rows);
        else out_ << rows;
    }

    void print(Tlog_done& d) {
        info_ << d.info;
        err_ << d.problems;
        switch (d.outcome) {
            case Toutcome::counted: ++sum_.counted, sum_.qsos += d.qsos; break;
            case Toutcome::not_recognised: ++sum_.not_recognised; break;
            case Toutcome::not_counted: ++sum_.not_counted; break;
            case Toutcome::failed: ++sum_.failed; break;
        }
    }

    // Commits the group's outputs of the logs before `before`, then prints
    // those logs: a log whose output could not be renamed into place fails.
    void commit(std::uint64_t before) {
        const auto failed = group_->commit(before);
        std::map<std::string, std::size_t> owner;  // staged path -> its log's place in waiting_
        if (!failed.empty())
            for (std::size_t k = 0; k < waiting_.size(); ++k)
                for (const std::string& path : waiting_[k].second.staged) owner[path] = k;
        for (const Treplace_group::Tfailed& f : failed) {
            if (auto it = owner.find(f.path); it != owner.end()) {
                auto& [i, d] = waiting_[it->second];
                withdraw(d, logs_[i], f.path, f.reason);
            } else {
                err_ << "hxchart: " << f.path << ": cannot replace it: " << f.reason << '\n';
                status_ = 1;
            }
        }
        for (auto& [i, d] : waiting_) print(d);
        waiting_.clear();
        waiting_bytes_ = 0;
    }

    const Toptions& o_;
    const std::vector<std::string>& logs_;
    std::ostream &out_, &err_;
    std::optional<Tterminal_output> shown_out_;  // before info_, which may refer to it
    std::ostream& info_;
    bool info_shown_, err_shown_;
    Tprogress progress_;
    Treplace_group* group_;
    Tsummary sum_;
    int status_ = 0;
    std::map<std::string, std::string> reports_;  // report path -> the log it was written for
    std::vector<std::pair<std::size_t, Tlog_done>> waiting_;  // logs whose outputs wait in the group
    std::size_t waiting_bytes_ = 0;                            // of their lines
    Tcsv_file csv_[3] = {
        {o_.csv ? std::optional(o_.csv_path) : std::nullopt, Toutput::csv, csv_header(), "CSV file", nullptr},
        {o_.extras.analysis_csv, Toutput::analysis_csv, analysis_csv_header(), "analysis CSV file", nullptr},
        {o_.extras.compare_csv, Toutput::comparison_csv, comparison_csv_header(), "comparison CSV file", nullptr},
    };
};

// The run as run() describes it, less the check of standard output.
// `raw_err` is `err` before names are shown as on a terminal: the progress
// line shows its name so itself.
int run_unchecked(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::ostream& raw_err,
                  bool err_is_terminal) {
    Toptions o;
    if (int status = parse_args(args, o, out, err); status >= 0) return status;
    int status = 0;
    std::vector<std::string> logs = gather_logs(o, err, status);
    Tfile_ids ids;
    logs = distinct_logs(logs, err, ids);
    std::vector<std::string> inputs = logs;  // no output may be a log the run reads
    if (o.extras.compare) inputs.push_back(*o.extras.compare);
    const auto stdout_file = standard_output_file(out);
    const std::vector<Toutput> outputs = outputs_of(o, logs);
    if (std::string clash = output_clash(outputs, inputs, ids, stdout_file); !clash.empty()) {
        err << clash << '\n';
        return 2;
    }
    {
        // Temporary files that killed runs left beside these outputs.
        std::vector<std::string> written;
        written.reserve(outputs.size());
        for (const Toutput& file : outputs) written.push_back(file.per_log() ? file.path : written_path(file.path));
        remove_stale_temporaries(written);
    }

    const Tthread_plan plan = plan_threads(o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency()),
                                           logs.size());
    // A batch pays for durability once for all its outputs (Treplace_group);
    // a single log's report is replaced and synced on its own.
    std::optional<Treplace_group> group;
    if (logs.size() > 1) group.emplace(plan.rename_lanes);
    Ttaker taker(o, logs, out, err, raw_err, err_is_terminal, group ? &*group : nullptr);
    status |= taker.open_csv();
    Tworkers::run(
        logs.size(), plan.workers,
        [&](std::size_t i) {
            // Memory that cannot be had fails the one log, as any other
            // failure does; the batch goes on, and its outputs are written.
            try {
                return count_log(o, logs[i], group ? &*group : nullptr, i, plan.per_log);
            } catch (const std::bad_alloc&) {
                Tlog_done d;
                d.problems = "hxchart: " + logs[i] + ": not enough memory to count it\n";
                return d;
            }
        },
        [&](std::size_t i, Tlog_done& d) { taker.take(i, d); });
    status |= taker.finish();
    status |= taker.finish_csv(outputs, inputs, stdout_file);
    taker.print_summary();
    return status;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    // Messages on a terminal show names as ls does (see shown_name).
    std::optional<Tterminal_output> shown_err;
    if (err_is_terminal) shown_err.emplace(err);
    int status = run_unchecked(args, out, shown_err ? *shown_err : err, err, err_is_terminal);
    if (shown_err) shown_err->flush();
    // Output that never arrived is a failure, whatever else went well.
    if (std::string why = output_error(out); !why.empty()) {
        err << "hxchart: standard output: " << why << '\n';
        if (status == 0) status = 1;
    }
    return status;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return run(args, out, err, os::is_terminal(2));
}

}  // namespace hx::cli
