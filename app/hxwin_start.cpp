// hxwin --help and --version.
#include "hxwin_start.h"

#include <algorithm>

#include "hx_version.h"

namespace hx {

namespace {

constexpr const char* help_text =
    "Usage: hxwin [LOG]\n"
    "       hxwin --help | --version\n"
    "\n"
    "The Japanese window of HX. It counts the QSOs of one contest log (a Mivo\n"
    "ALL file or a Cabrillo file) per chart day, clock hour and band, and\n"
    "writes the time-chart report next to the log: the log's path less its\n"
    "last four characters, plus .hx.\n"
    "\n"
    "One LOG chooses the log; none, or two and more, leave none chosen.\n"
    "開く (Open) chooses a log, 実行 (Run) counts it, Config > TIME Shift moves\n"
    "the hour at which every chart day begins.\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "A log named like an option is given as ./--help.\n"
    "\n"
    "Example:  cp -r /usr/share/doc/hxchart/examples ~/hx-examples\n"
    "          hxwin ~/hx-examples/contest.ALL\n"
    "The command line hxchart counts many logs at once: hxchart --help.\n";

// Matches whole arguments only, so forms such as "--help=x" or "-h" do not count.
bool has(const std::vector<std::string>& args, const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

}  // namespace

// --help is looked for first, so it wins whenever both options are given, in either order.
std::optional<int> answer_start_option(const std::vector<std::string>& args, std::ostream& out) {
    if (has(args, "--help"))
        out << help_text;
    else if (has(args, "--version"))
        out << "hxwin (HX) " HX_VERSION "\n";
    else
        return std::nullopt;
    out.flush();
    // The stream is checked after flushing, so a failed write or flush exits with 1.
    return out ? 0 : 1;
}

}  // namespace hx
