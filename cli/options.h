// The command line of hxchart: its options, their usage text and their
// parsing, with the analysis options (--analysis, --compare, --html, ...).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "log_analysis.h"

namespace hx::cli {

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

// Reads the command line into `o`. Returns -1 to go on with the run, or the
// exit status when the run ends here: 0 after --help or --version (written to
// `out`), 2 after a usage error (named on `err`); also when the log to
// compare against cannot be read or holds no countable QSO.
int parse_args(const std::vector<std::string>& args, Toptions& o, std::ostream& out, std::ostream& err);

// Whether args[i] is option `name`, given as "NAME VALUE" or "NAME=VALUE";
// on a match the value is in `value` (i moved past it) and `missing` tells
// that none followed.
bool option_with_value(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                       std::string& value, bool& missing);

// Reads an analysis option at args[i]. Returns -1 when args[i] is none of
// them, 0 when it was taken (i moved past its value), 2 after a usage error
// named on `err`.
int parse_analysis_option(const std::vector<std::string>& args, std::size_t& i, Tanalysis_options& o,
                          std::ostream& err);

// Checks the analysis options together and reads the log to compare
// against. Returns -1 to go on, 2 after a usage error named on `err`.
int prepare_analysis(Tanalysis_options& o, std::ostream& err);

// The --help lines of the analysis options.
std::string_view analysis_usage();

}  // namespace hx::cli
