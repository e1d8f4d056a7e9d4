// hxchart: the command-line front end of the breakdown, as a function so that
// tests run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hx::cli {

// Runs hxchart with `args` (without the program name). Returns the exit
// status: 0 every log was counted and got its report (and picture), 1 any log
// failed or was not counted, a folder could not be read, the CSV file could
// not be written or `out` failed (named as "hxchart: standard output: reason";
// the reason when `out` is a Tfd_output), 2 a usage error: also an output path
// that is another output of the run or one of its logs. A log named twice is
// counted once. Per-log lines, the parse audit and the
// summary go to `out`, or to `err` when `out` carries reports (--print) or
// the CSV (--csv -); every failure goes to `err` as "hxchart: PATH: reason".
// A progress line goes to `err` only when `err_is_terminal` and more than one
// log is run; it is erased before anything else is written.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal);

// The same, taking stderr's terminal state from file descriptor 2.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hx::cli
