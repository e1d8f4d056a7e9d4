// hxchart: counts each log named on the command line or found under a folder,
// writes its report (and, when asked, its picture) next to it, and says what
// it did: one line per log, the parse audit, and a summary at the end.
#include "hxchart.h"

#include <cstdint>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <mutex>
#include <algorithm>
#include <map>

#include "chart.h"
#include "chart_csv.h"
#include "chart_svg.h"
#include "hx_version.h"
#include "log_analysis.h"
#include "os_files.h"
#include "log_finder.h"
#include "run_guards.h"
#include "u_hx300.h"

namespace hx::cli {
namespace {

constexpr const char* kUsage =
    "Usage: hxchart [options] LOG...\n"
    "       hxchart [options] --recursive DIR [LOG...]\n"
    "Counts the QSOs of each contest log (Mivo ALL or Cabrillo) per chart day,\n"
    "hour and band, and writes the time-chart report next to the log (the log's\n"
    "path less its last four characters, plus \".hx\"). Logs are counted several\n"
    "at a time (-j); a log that fails never stops the others. Each log gets a\n"
    "line with its type, QSOs and report, then its parse audit (QSO lines\n"
    "skipped and why, with their first line numbers; for Cabrillo, the QSO lines\n"
    "read by their fields and by the template columns), in the logs' order; a\n"
    "summary line ends the run.\n"
    "\n"
    "Options:\n"
    "  --shift N        move the hour at which every chart day begins by N hours,\n"
    "                   -24..24 (default 0)\n"
    "                   example: hxchart --shift -3 contest.ALL\n"
    "  --recursive DIR  also count every *.ALL, *.cbr and *.log file under DIR, at\n"
    "                   any depth and in any letter case, in sorted order; files\n"
    "                   that are not logs are reported as not recognised\n"
    "                   example: hxchart --recursive logs/2024\n"
    "  --quiet          print only failures and the summary\n"
    "                   example: hxchart --quiet --recursive logs\n"
    "  --print          also write each report to standard output, byte for byte\n"
    "                   (CR LF); the per-log lines and the summary go to stderr\n"
    "                   example: hxchart --print contest.ALL > contest.txt\n"
    "  --csv FILE       write the counts of all counted logs to FILE, or to\n"
    "                   standard output for \"-\" (then the per-log lines and the\n"
    "                   summary go to stderr): RFC 4180, header\n"
    "                   log,day,hour,band,qso,mult1,mult2, one row per log, chart\n"
    "                   day, hour and band with at least one QSO; the band as its\n"
    "                   row label ({bands}); mult1\n"
    "                   and mult2 empty for Cabrillo logs; FILE is replaced whole,\n"
    "                   or written in place when it is a FIFO, a device or a\n"
    "                   socket (such as /dev/stdout)\n"
    "                   example: hxchart --csv counts.csv --recursive logs\n"
    "  --svg            also write a picture of the chart next to each report (the\n"
    "                   log's path less its last four characters, plus \".svg\"),\n"
    "                   replaced whole like the report\n"
    "                   example: hxchart --svg contest.ALL\n"
    "  -j N, --jobs N   count N logs at a time (default: one per processor); the\n"
    "                   output is the same, in the same order, whatever N\n"
    "                   example: hxchart -j 4 --quiet --recursive logs\n"
    "  --help           show this help and exit\n"
    "                   example: hxchart --help\n"
    "  --version        show the version and exit\n"
    "                   example: hxchart --version\n"
    "\n"
    "A progress line is shown on stderr while more than one log runs, only when\n"
    "stderr is a terminal. Failures go to stderr as \"hxchart: PATH: reason\".\n"
    "The summary: logs counted (with their QSOs), not recognised (not a log),\n"
    "not counted (a MIVO (TXT) listing, or no countable QSO line) and failed\n"
    "(cannot be read, or its report or picture cannot be written).\n"
    "\n"
    "A log named twice is counted once. No output may be another output of the\n"
    "run or one of its logs (a usage error, before anything is written).\n"
    "\n"
    "Exit status: 0 every log was counted, 1 a log failed or was not counted (or\n"
    "a folder could not be read, or the CSV file or standard output could not be\n"
    "written), 2 a usage error.\n";

// The usage text, with the band names from the band table.
std::string usage() {
    std::string bands;
    for (std::int32_t b = 0; b < kBands; ++b) (bands += b ? " " : "") += band_name(b);
    std::string text = kUsage;
    text.replace(text.find("{bands}"), 7, bands);
    text.insert(text.find("  --help "), analysis_usage());
    return text;
}

const char* type_label(Tlog_type t) {
    switch (t) {
        case lt_all: return "MIVO (ALL)";
        case lt_cabrillo: return "Cabrilo";
        case lt_txt: return "MIVO (TXT)";
        default: return "Unknown";
    }
}

struct Toptions {
    struct Tinput {
        bool folder;
        std::string path;
    };
    std::int32_t shift = 0;
    std::vector<Tinput> inputs;  // in command-line order
    bool quiet = false, print = false, svg = false, csv = false;
    std::string csv_path;
    unsigned jobs = 0;  // 0: as many as the machine has processors
    Tanalysis_options extras;  // --analysis, --compare, --html and their files
    bool csv_to_stdout() const { return csv && csv_path == "-"; }
    bool stdout_taken() const { return print || csv_to_stdout() || extras.to_stdout() > 0; }
};

// Parses the value of --shift; false when it is not a whole number in -24..24.
bool parse_shift(const std::string& text, std::int32_t& shift) {
    if (text.empty() || text.size() > 4) return false;
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (text[0] == '-') v = -v;
    if (v < -24 || v > 24) return false;
    shift = v;
    return true;
}

constexpr unsigned kMaxJobs = 256;

// Parses the value of --jobs; false when it is not a whole number in 1..kMaxJobs.
bool parse_jobs(const std::string& text, unsigned& jobs) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > kMaxJobs) return false;
    jobs = v;
    return true;
}

// Whether args[i] is option `name`, given as "NAME VALUE" or "NAME=VALUE";
// on a match the value is in `value` and `missing` tells that none followed.
bool option_with_value(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                       std::string& value, bool& missing) {
    const std::string& a = args[i];
    missing = false;
    if (a == name) {
        if (i + 1 == args.size()) {
            missing = true;
        } else {
            value = args[++i];
        }
        return true;
    }
    if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Reads the command line into `o`. Returns -1 to go on with the run, or the
// exit status when the run ends here: 0 after --help or --version, 2 after a
// usage error (named on `err`).
int parse_args(const std::vector<std::string>& args, Toptions& o, std::ostream& out, std::ostream& err) {
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        bool missing = false;
        if (!options || a.size() < 2 || a[0] != '-') {
            o.inputs.push_back({false, a});
        } else if (a == "--") {
            options = false;
        } else if (a == "--help" || a == "-h") {
            out << usage();
            return 0;
        } else if (a == "--version") {
            out << "hxchart (HX) " HX_VERSION "\n";
            return 0;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--print") {
            o.print = true;
        } else if (a == "--svg") {
            o.svg = true;
        } else if (option_with_value(args, i, "--shift", value, missing)) {
            if (missing) {
                err << "hxchart: --shift needs a value from -24 to 24\n";
                return 2;
            }
            if (!parse_shift(value, o.shift)) {
                err << "hxchart: --shift: '" << value << "' is not a whole number from -24 to 24\n";
                return 2;
            }
        } else if (option_with_value(args, i, "--jobs", value, missing) ||
                   option_with_value(args, i, "-j", value, missing) || (a.size() > 2 && a.compare(0, 2, "-j") == 0 &&
                                                                        (value = a.substr(2), true))) {
            if (missing || !parse_jobs(value, o.jobs)) {
                err << "hxchart: --jobs needs a whole number from 1 to " << kMaxJobs << "\n";
                return 2;
            }
        } else if (option_with_value(args, i, "--recursive", value, missing)) {
            if (missing || value.empty()) {
                err << "hxchart: --recursive needs a folder\n";
                return 2;
            }
            o.inputs.push_back({true, value});
        } else if (option_with_value(args, i, "--csv", value, missing)) {
            if (missing || value.empty()) {
                err << "hxchart: --csv needs a file name, or - for standard output\n";
                return 2;
            }
            o.csv = true;
            o.csv_path = value;
        } else if (int taken = parse_analysis_option(args, i, o.extras, err); taken >= 0) {
            if (taken != 0) return taken;
        } else {
            err << "hxchart: unknown option '" << a << "' (see hxchart --help)\n";
            return 2;
        }
    }
    if (o.inputs.empty()) {
        err << "hxchart: no log given (see hxchart --help)\n";
        return 2;
    }
    if (o.print && o.csv_to_stdout()) {
        err << "hxchart: --print and --csv - cannot both write to standard output\n";
        return 2;
    }
    if ((o.print || o.csv_to_stdout()) && o.extras.to_stdout() > 0) {
        err << "hxchart: only one of --print, --csv -, --analysis-csv - and --compare-csv - can write to "
               "standard output\n";
        return 2;
    }
    o.extras.svg = o.svg;
    return prepare_analysis(o.extras, err);
}

void print_skips(std::ostream& out, const std::string& path, const Trun_audit& a) {
    if (a.skipped() == 0) return;
    out << path << ": skipped " << a.skipped() << " QSO line" << (a.skipped() == 1 ? "" : "s") << ":";
    const char* sep = " ";
    auto one = [&](const Trun_audit::Tskips& s, const char* why) {
        if (s.count == 0) return;
        out << sep << s.count << ' ' << why << " (line";
        out << (s.first_lines.size() == 1 ? " " : "s ");
        for (std::size_t i = 0; i < s.first_lines.size(); ++i) out << (i ? ", " : "") << s.first_lines[i];
        if (s.count > s.first_lines.size()) out << ", ...";
        out << ')';
        sep = "; ";
    };
    one(a.no_hour, "without a valid hour");
    one(a.no_day, "without a valid day or date");
    one(a.beyond, "beyond the third chart day");
    out << '\n';
}

// The parse audit of a log that was read to its end.
void print_audit(std::ostream& out, const std::string& path, Tlog_type type, const Trun_audit& a) {
    print_skips(out, path, a);
    const std::uint64_t read = a.cabrillo_by_fields + a.cabrillo_by_columns;
    if (type == lt_cabrillo && read > 0)
        out << path << ": read " << a.cabrillo_by_fields << " QSO line" << (a.cabrillo_by_fields == 1 ? "" : "s")
            << " by their fields, " << a.cabrillo_by_columns << " by the template columns\n";
    if (a.reread) out << path << ": out of time order; counted again from its earliest QSO\n";
}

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

enum class Toutcome { counted, not_recognised, not_counted, failed };

struct Tsummary {
    std::size_t logs = 0, counted = 0, not_recognised = 0, not_counted = 0, failed = 0;
    std::int64_t qsos = 0;
};

// Replaces `path` with `text` atomically; empty on success, else the reason.
std::string commit_file(const std::string& path, const std::string& text) {
    Treport_file file;
    file.write(text);
    try {
        if (file.commit(path) != 0) return file.failure();
    } catch (const Thx_io_error& e) {
        return e.reason();
    }
    return {};
}

// The path a CSV file named `path` is written to: a link is followed to the
// file it leads to, so that the user's link stays a link (and /dev/stdout,
// a link to a redirected file, is never replaced by a file in /dev).
// A dangling link is replaced, as a report's is.
std::string csv_target(const std::string& path) { return os::link_target(path); }

// Writes the CSV text to `path`: in place into a FIFO, device or socket (or a
// link to one), else by replacing the file atomically. `out` is flushed first,
// as the CSV may go where it goes. Empty on success, else the reason.
std::string write_csv(const std::string& path, const std::string& text, std::ostream& out) {
    if (is_stream_file(path)) {
        out.flush();
        return write_to_stream(path, text);
    }
    return commit_file(csv_target(path), text);
}

// What the run over one log gives the printing, rendered: its lines, in the
// order they are printed, and its CSV rows. Nothing of the log's counts is
// kept once these are made.
struct Tlog_done {
    Toutcome outcome = Toutcome::failed;
    std::int64_t qsos = 0;
    std::string info;         // its line and its audit (none with --quiet)
    std::string report;       // the report's text, for --print
    std::string report_path;  // set when the log was counted
    std::string problems;     // its failures, for stderr
    std::string csv;          // its CSV rows
    std::string analysis_csv, compare_csv;  // its rows of --analysis-csv and --compare-csv
};

// Why a log was not counted, on `err`, and its outcome.
Toutcome explain(const std::string& path, const Trun_result& r, std::string& err) {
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
        err += where + "a MIVO (TXT) listing is recognised but not counted\n";
        return Toutcome::not_counted;
    }
    if (r.type != lt_all && r.type != lt_cabrillo) {
        err += where + "not a recognised log (" + (r.empty_log ? "empty file" : "no identifying line") + ")\n";
        return Toutcome::not_recognised;
    }
    err += where + "no countable QSO line; no report written\n";
    return Toutcome::not_counted;
}

// Runs the breakdown over one log and writes what was asked for beside the
// report: the report and picture are staged in `group` (at `order`) when
// there is one, else replaced at once. Safe to call for several logs at a
// time; it touches nothing but the files of its log and the group.
Tlog_done count_log(const Toptions& o, const std::string& path, Treplace_group* group, std::uint64_t order) {
    Tlog_done done;
    const Trun_result r = run_log(path, o.shift, group, order);
    done.qsos = r.qsos;
    const bool counted = r.counted();

    std::string picture, picture_problem;
    if (counted && (o.svg || o.csv)) {
        const Tchart chart = chart_of(r, path);
        if (o.csv) append_csv_rows(chart, done.csv);
        if (o.svg) {
            picture = base_name(path) + ".svg";
            const std::string svg = chart_svg(chart);
            try {
                if (group != nullptr) {
                    std::string failure;
                    if (group->stage(picture, svg, order, failure) != 0) picture_problem = failure;
                } else {
                    picture_problem = commit_file(picture, svg);
                }
            } catch (const Thx_io_error& e) {
                picture_problem = e.reason();
            }
        }
    }
    if (!o.quiet) {
        std::ostringstream info;
        info << path << ": " << type_label(r.type) << ", " << r.qsos << " QSO" << (r.qsos == 1 ? "" : "s");
        if (counted) info << ", report " << r.report_path;
        if (counted && o.svg && picture_problem.empty()) info << ", picture " << picture;
        info << '\n';
        if (r.audit.log_read) print_audit(info, path, r.type, r.audit);
        done.info = info.str();
    }
    const Tlog_analysis extras = analyse_log(path, r, o.extras, group, order);
    if (!o.quiet) done.info += extras.text;
    done.analysis_csv = extras.analysis_rows;
    done.compare_csv = extras.comparison_rows;
    if (!counted) {
        done.outcome = explain(path, r, done.problems);
        return done;
    }
    if (o.print) done.report = r.report;
    done.report_path = r.report_path;
    if (!picture_problem.empty()) {
        done.problems = "hxchart: " + path + ": cannot write the picture " + picture + ": " + picture_problem + '\n';
        done.outcome = Toutcome::failed;
        return done;
    }
    for (const std::string& problem : extras.problems) done.problems += "hxchart: " + path + ": " + problem + '\n';
    done.outcome = extras.problems.empty() ? Toutcome::counted : Toutcome::failed;
    return done;
}

// Counts logs on `jobs` threads and hands each log's result to `take` in the
// logs' order, on the calling thread. At most a few results per thread wait
// to be taken, so memory does not grow with the number of logs. With one job
// the logs are counted on the calling thread, one after the other.
class Tworkers {
public:
    using Tcount = std::function<Tlog_done(std::size_t)>;
    using Ttake = std::function<void(std::size_t, Tlog_done&)>;

    static void run(std::size_t n, unsigned jobs, const Tcount& count, const Ttake& take) {
        if (jobs <= 1 || n <= 1) {
            for (std::size_t i = 0; i < n; ++i) {
                Tlog_done d = count(i);
                take(i, d);
            }
            return;
        }
        Tworkers w(n, jobs);
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < jobs; ++t) threads.emplace_back([&] { w.work(count); });
        for (std::size_t i = 0; i < n; ++i) {
            Tlog_done d;
            {
                std::unique_lock<std::mutex> lock(w.m_);
                w.ready_.wait(lock, [&] { return w.slots_[i % w.window_].has_value(); });
                d = std::move(*w.slots_[i % w.window_]);
                w.slots_[i % w.window_].reset();
                w.taken_ = i + 1;
            }
            w.room_.notify_all();
            take(i, d);
        }
    }

private:
    Tworkers(std::size_t n, unsigned jobs) : n_(n), window_(4u * jobs), slots_(window_) {}

    void work(const Tcount& count) {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(m_);
                room_.wait(lock, [&] { return next_ == n_ || next_ < taken_ + window_; });
                if (next_ == n_) return;
                i = next_++;
            }
            Tlog_done d = count(i);
            {
                std::lock_guard<std::mutex> lock(m_);
                slots_[i % window_] = std::move(d);
            }
            ready_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable ready_, room_;
    const std::size_t n_, window_;
    std::vector<std::optional<Tlog_done>> slots_;  // result of log i at i % window_
    std::size_t next_ = 0;   // the next log to count
    std::size_t taken_ = 0;  // logs handed to take()
};

// Every file a run over `logs` may write: each log's report (and picture),
// then the CSV file.
std::vector<Toutput> outputs_of(const Toptions& o, const std::vector<std::string>& logs) {
    std::vector<Toutput> outputs;
    for (const std::string& log : logs) {
        const std::string base = base_name(log);
        outputs.push_back({Toutput::report, base + ".hx", log});
        if (o.svg) outputs.push_back({Toutput::picture, base + ".svg", log});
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

// The run as run() describes it, less the check of standard output.
int run_unchecked(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    Toptions o;
    if (int status = parse_args(args, o, out, err); status >= 0) return status;
    int status = 0;

    std::vector<std::string> logs;
    for (const Toptions::Tinput& in : o.inputs) {
        if (!in.folder) {
            logs.push_back(in.path);
            continue;
        }
        int problems = 0;
        const std::size_t before = logs.size();
        if (find_logs(in.path, logs, err, problems) && logs.size() == before) {
            err << "hxchart: " << in.path << ": no *.ALL, *.cbr or *.log file under it\n";
            ++problems;
        }
        if (problems > 0) status = 1;
    }
    Tfile_ids ids;
    logs = distinct_logs(logs, err, ids);
    std::vector<std::string> inputs = logs;  // no output may be a log the run reads
    if (o.extras.compare) inputs.push_back(*o.extras.compare);
    if (std::string clash = output_clash(outputs_of(o, logs), inputs, ids); !clash.empty()) {
        err << clash << '\n';
        return 2;
    }

    std::ostream& info = o.stdout_taken() ? err : out;
    Tprogress progress(err, err_is_terminal && logs.size() > 1);
    Tsummary sum;
    std::string csv;  // the CSV rows so far, after the header
    std::string analysis_csv, compare_csv;  // the rows of --analysis-csv and --compare-csv
    std::map<std::string, std::string> reports;  // report path -> the log it was written for
    // A batch pays for durability once for all its outputs (Treplace_group);
    // a single log's report is replaced and synced on its own.
    std::optional<Treplace_group> group;
    if (logs.size() > 1) group.emplace();
    std::vector<Treplace_group::Tfailed> unreplaced;
    const unsigned jobs = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    Tworkers::run(
        logs.size(), jobs,
        [&](std::size_t i) { return count_log(o, logs[i], group ? &*group : nullptr, i); },
        [&](std::size_t i, Tlog_done& d) {
            progress.show(i + 1, logs.size(), logs[i]);
            progress.clear();
            ++sum.logs;
            info << d.info;
            if (!d.report_path.empty()) {
                if (o.print) out << d.report;
                // Logs that differ only in their last four characters share a
                // report name; the later report replaces the earlier one.
                auto [earlier, fresh] = reports.try_emplace(d.report_path, logs[i]);
                if (!fresh) {
                    err << "hxchart: " << logs[i] << ": its report " << d.report_path << " replaces the one of "
                        << earlier->second << '\n';
                    earlier->second = logs[i];
                }
            }
            err << d.problems;
            csv += d.csv;
            analysis_csv += d.analysis_csv;
            compare_csv += d.compare_csv;
            switch (d.outcome) {
                case Toutcome::counted: ++sum.counted, sum.qsos += d.qsos; break;
                case Toutcome::not_recognised: ++sum.not_recognised; break;
                case Toutcome::not_counted: ++sum.not_counted; break;
                case Toutcome::failed: ++sum.failed; break;
            }
            // The outputs of the logs taken so far, when many wait: memory
            // for their names stays bounded, at two syncs per group.
            if (group && group->staged() >= kGroupFiles) {
                auto failed = group->commit(i + 1);
                unreplaced.insert(unreplaced.end(), failed.begin(), failed.end());
            }
        });
    progress.clear();
    if (group) {
        auto failed = group->commit();
        unreplaced.insert(unreplaced.end(), failed.begin(), failed.end());
    }
    for (const Treplace_group::Tfailed& f : unreplaced) {
        err << "hxchart: " << f.path << ": cannot replace it: " << f.reason << '\n';
        status = 1;
    }
    if (sum.counted != sum.logs) status = 1;

    if (o.csv) {
        const std::string text = std::string(csv_header()) + csv;
        if (o.csv_to_stdout()) {
            out << text << std::flush;
        } else if (std::string problem = write_csv(o.csv_path, text, out); !problem.empty()) {
            err << "hxchart: " << o.csv_path << ": cannot write the CSV file: " << problem << '\n';
            status = 1;
        }
    }
    const auto more_csv = [&](const std::optional<std::string>& path, std::string_view header,
                              const std::string& rows, const char* what) {
        if (!path) return;
        const std::string text = std::string(header) + rows;
        if (*path == "-") {
            out << text << std::flush;
        } else if (std::string problem = write_csv(*path, text, out); !problem.empty()) {
            err << "hxchart: " << *path << ": cannot write the " << what << " CSV file: " << problem << '\n';
            status = 1;
        }
    };
    more_csv(o.extras.analysis_csv, analysis_csv_header(), analysis_csv, "analysis");
    more_csv(o.extras.compare_csv, comparison_csv_header(), compare_csv, "comparison");
    info << plural(sum.logs, "log", "logs") << ": " << sum.counted << " counted ("
         << plural(static_cast<std::size_t>(sum.qsos), "QSO", "QSOs") << "), " << sum.not_recognised
         << " not recognised, " << sum.not_counted << " not counted, " << sum.failed << " failed\n";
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
    return run(args, out, err, os::is_terminal(2));
}

}  // namespace hx::cli
