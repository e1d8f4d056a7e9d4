// hxchart's options: the usage text and the parsing of the command line.
#include "options.h"

#include <charconv>
#include <cstdint>

#include "hx_version.h"
#include "os_files.h"
#include "outputs.h"
#include "run_guards.h"
#include "u_hx300.h"

namespace hx::cli {
namespace {

// The main help text. usage() fills in {bands} and inserts the analysis options, so this text is
// never printed on its own.
constexpr const char* kUsage =
    "Usage: hxchart [options] LOG...\n"
    "       hxchart [options] --recursive DIR [LOG...]\n"
    "Counts the QSOs of each contest log (Mivo ALL, Cabrillo or ADIF) per chart\n"
    "day, hour and band, and writes the time-chart report next to the log (the\n"
    "log's path less its last four characters, plus \".hx\"). Logs are counted\n"
    "several at a time (-j); a log that fails never stops the others. Each log\n"
    "gets a line with its type, QSOs and report, then its parse audit (QSO lines\n"
    "or ADIF records skipped and why, with their first line numbers; for\n"
    "Cabrillo, the QSO lines read by their fields and by the template columns;\n"
    "for ADIF, the values cut short at a tag inside them), in the logs' order; a\n"
    "summary line ends the run.\n"
    "\n"
    "Options:\n"
    "  --shift N        move the hour at which every chart day begins by N hours,\n"
    "                   -24..24 (default 0)\n"
    "                   example: hxchart --shift -3 contest.ALL\n"
    "  --recursive DIR  also count every *.ALL, *.cbr, *.log and *.adi file under\n"
    "                   DIR, at any depth and in any letter case, in sorted order;\n"
    "                   files that are not logs are reported as not recognised\n"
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
    "                   and mult2 empty for Cabrillo and ADIF logs; FILE is\n"
    "                   replaced whole, or written in place when it is a FIFO, a\n"
    "                   device or a socket; a FILE that names the file standard\n"
    "                   output is open on (such as /dev/stdout) is standard output\n"
    "                   example: hxchart --csv counts.csv --recursive logs\n"
    "  --svg            also write a picture of the chart next to each report (the\n"
    "                   log's path less its last four characters, plus \".svg\"),\n"
    "                   replaced whole like the report\n"
    "                   example: hxchart --svg contest.ALL\n"
    "  -j N, --jobs N   run on N busy threads (default: one per processor): N\n"
    "                   logs at a time, and a large log counted in halves on\n"
    "                   the threads the batch leaves over; the output is the\n"
    "                   same, in the same order, whatever N\n"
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
    "run, one of its logs or the file standard output is open on (a usage error,\n"
    "before anything is written). On a terminal, control characters in the names\n"
    "printed show as '?'.\n"
    "\n"
    "Exit status: 0 every log was counted, 1 a log failed or was not counted (or\n"
    "a folder could not be read, or the CSV file or standard output could not be\n"
    "written), 2 a usage error.\n";

// The usage text, with the band names from the band table.
std::string usage() {
    std::string bands;
    // Band names are joined by single spaces, in band-table order from 0 to kBands - 1.
    for (std::int32_t b = 0; b < kBands; ++b) (bands += b ? " " : "") += band_name(b);
    std::string text = kUsage;
    // All seven characters of "{bands}" are replaced. The analysis help goes in just before the "
    // --help " line, so --help and --version stay last.
    text.replace(text.find("{bands}"), 7, bands);
    text.insert(text.find("  --help "), analysis_usage());
    return text;
}

// Parses the value of --shift; false when it is not a whole number in -24..24.
bool parse_shift(const std::string& text, std::int32_t& shift) {
    // At most four characters, a sign and up to three digits, keeps v small. "-024" gives -24 and
    // "+3" gives 3, while "+" alone, "-25" and "3h" fail.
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

// The largest --jobs value accepted; a larger one is a usage error.
constexpr unsigned kMaxJobs = 256;

// Parses the value of --jobs; false when it is not a whole number in 1..kMaxJobs.
bool parse_jobs(const std::string& text, unsigned& jobs) {
    unsigned v = 0;
    // For an unsigned value, from_chars takes no sign or leading space. The end check rejects
    // trailing text such as "4x", and a number too large for unsigned sets ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > kMaxJobs) return false;
    jobs = v;
    return true;
}

}  // namespace

// The exact name takes the next argument and moves i past it, while NAME=VALUE takes the rest of
// the argument. missing marks a name given last with no value.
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

int parse_args(const std::vector<std::string>& args, Toptions& o, std::ostream& out, std::ostream& err) {
    // After "--", every argument is a log, even one that starts with '-'. A lone "-" is also taken
    // as a log name.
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
            // Help and version print to out and return 0 at once, before the later checks, so no
            // log is needed.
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
            // -j accepts "-j N", "-j=N" and "-jN"; the last form sets value through the comma
            // expression. Any other argument starting with -j reaches parse_jobs and fails there.
            if (missing || !parse_jobs(value, o.jobs)) {
                err << "hxchart: --jobs needs a whole number from 1 to " << kMaxJobs << "\n";
                return 2;
            }
        } else if (option_with_value(args, i, "--recursive", value, missing)) {
            if (missing || value.empty()) {
                err << "hxchart: --recursive needs a folder\n";
                return 2;
            }
            // A folder is stored with its flag set to true, keeping its place among the named
            // logs.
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
    // A run needs at least one log or folder.
    if (o.inputs.empty()) {
        err << "hxchart: no log given (see hxchart --help)\n";
        return 2;
    }
    // A CSV path that names the file standard output is open on (such as
    // /dev/stdout when it is redirected to a file) is standard output: written
    // through it, in place, never replaced.
    if (const auto stdout_file = standard_output_file(out)) {
        auto onto_stdout = [&](std::string& path) {
            if (path == "-") return;
            if (const os::Tinfo info = os::info_at(written_path(path));
                info.kind != os::Tkind::missing && info.id == *stdout_file)
                path.assign(1, '-');  // "-", standard output
        };
        if (o.csv) onto_stdout(o.csv_path);
        if (o.extras.analysis_csv) onto_stdout(*o.extras.analysis_csv);
        if (o.extras.compare_csv) onto_stdout(*o.extras.compare_csv);
    }
    // These checks come after the mapping above, so a CSV path that turned into "-" counts as
    // standard output.
    if (o.print && o.csv_to_stdout()) {
        err << "hxchart: --print and --csv - cannot both write to standard output\n";
        return 2;
    }
    // With --print or --csv - on standard output, any analysis CSV sent there too is a usage
    // error. Two analysis CSVs are checked in prepare_analysis.
    if ((o.print || o.csv_to_stdout()) && o.extras.to_stdout() > 0) {
        err << "hxchart: only one of --print, --csv -, --analysis-csv - and --compare-csv - can write to "
               "standard output\n";
        return 2;
    }
    // The analysis needs --svg to decide on the comparison picture, so it is copied into its
    // options before they are prepared.
    o.extras.svg = o.svg;
    // On success this returns -1, parse_args's sign that the run goes on. 0 is left for help and
    // version.
    return prepare_analysis(o.extras, err);
}

}  // namespace hx::cli
