// The analysis options of hxchart: --analysis, --analysis-csv, --off-time,
// --period, --compare, --compare-csv and --html, and their usage text.
#include <algorithm>
#include <memory>

#include "options.h"

namespace hx::cli {
namespace {

// The returned view refers to this literal, so it stays valid for the whole program. The text
// describes the options parsed below, including their ranges (--off-time 1..1440) and the rule
// that "-" means standard output.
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
    "                   example: hxchart --html --compare rival.cbr contest.ALL\n"
    "  --lang ja|en     the language of the page and the pictures; by default\n"
    "                   Japanese when LC_ALL, LC_MESSAGES or LANG (the first one\n"
    "                   set) starts with \"ja\", else English\n"
    "                   example: hxchart --html --lang ja contest.ALL\n";

}  // namespace

std::string_view analysis_usage() { return kUsage; }

// The result is 0 when args[i] was one of these options and was taken, 2 after printing a message
// for a bad or missing value, and -1 when the argument is not one of these options, so the caller
// can try its other parsers. An option given twice keeps its last value.
int parse_analysis_option(const std::vector<std::string>& args, std::size_t& i, Tanalysis_options& o,
                          std::ostream& err) {
    std::string value;
    bool missing = false;
    // This reference to args[i] is taken before option_with_value is called and is kept for the
    // tests and messages below.
    const std::string& a = args[i];
    if (a == "--analysis") {
        o.analysis = true;
    } else if (a == "--html") {
        o.html = true;
    } else if (option_with_value(args, i, "--analysis-csv", value, missing) ||
               option_with_value(args, i, "--compare-csv", value, missing)) {
        // The two CSV options share one branch. Because the || short-circuits, the first test is
        // tried first, and an argument that does not start with "--analysis-csv" must have matched
        // --compare-csv.
        const bool analysis = a.starts_with("--analysis-csv");
        // An empty value is rejected like a missing one, so a destination always names a file or
        // "-".
        if (missing || value.empty()) {
            err << "hxchart: " << (analysis ? "--analysis-csv" : "--compare-csv")
                << " needs a file name, or - for standard output\n";
            return 2;
        }
        (analysis ? o.analysis_csv : o.compare_csv) = value;
    } else if (option_with_value(args, i, "--off-time", value, missing)) {
        // A sign is taken as --shift takes it: "+30" is 30, "-30" is out of range.
        const std::string_view number = value.starts_with('+') || value.starts_with('-') ? std::string_view(value).substr(1)
                                                                                          : std::string_view(value);
        // The limit of four digits keeps std::stoi far from overflow. For example, "99999" is
        // rejected before conversion, "+30" becomes 30, "-30" becomes 0, and "" or "+" are not
        // digits at all.
        const bool digits = !number.empty() && number.size() <= 4 &&
                            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int n = digits && !value.starts_with('-') ? std::stoi(std::string(number)) : 0;
        // Every rejected form has already become n == 0 here, so this one range test covers all of
        // them.
        if (missing || n < 1 || n > 1440) {
            err << "hxchart: --off-time needs a number of minutes from 1 to 1440\n";
            return 2;
        }
        o.off_minutes = n;
    } else if (option_with_value(args, i, "--period", value, missing)) {
        // The result is stored before it is tested, but the option is rejected as a whole when it
        // is not valid. period_text is set only after a successful parse.
        o.period = parse_period(value);
        if (missing || !o.period) {
            err << "hxchart: --period needs YYYY-MM-DDTHH:MM/YYYY-MM-DDTHH:MM, the end after the start\n";
            return 2;
        }
        o.period_text = value;
    } else if (option_with_value(args, i, "--lang", value, missing)) {
        if (missing || (value != "ja" && value != "en")) {
            err << "hxchart: --lang needs ja or en\n";
            return 2;
        }
        // Anything other than these two values has already been rejected.
        o.lang = value == "ja" ? Tlang::ja : Tlang::en;
    } else if (option_with_value(args, i, "--compare", value, missing)) {
        if (missing || value.empty()) {
            err << "hxchart: --compare needs the log to compare with\n";
            return 2;
        }
        o.compare = value;
    } else {
        // An unknown argument leaves o unchanged.
        return -1;
    }
    return 0;
}

// This runs after every option has been parsed and checks the combinations that no single option
// can check. It returns 2 on an error and -1 to go on. The cheap checks come before OTHER is read,
// so a usage error never reads a file.
int prepare_analysis(Tanalysis_options& o, std::ostream& err) {
    if (o.compare_csv && !o.compare) {
        err << "hxchart: --compare-csv needs --compare OTHER\n";
        return 2;
    }
    // Two outputs to standard output would mix their CSV rows into one stream.
    if (o.to_stdout() > 1) {
        err << "hxchart: --analysis-csv - and --compare-csv - cannot both write to standard output\n";
        return 2;
    }
    if (o.compare) {
        // OTHER is loaded once, into a new object that is moved into o.other only after it loads.
        // If loading fails, o.other stays as it was.
        auto other = std::make_shared<Tother_log>();
        // An empty reason means the load worked. Anything else is printed after OTHER's path and
        // makes the run a usage error.
        if (std::string why = load_other(*o.compare, *other); !why.empty()) {
            err << "hxchart: " << *o.compare << ": cannot compare with it: " << why << '\n';
            return 2;
        }
        o.other = std::move(other);
    }
    return -1;
}

}  // namespace hx::cli
