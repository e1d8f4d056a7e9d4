// hxwin's command-line options, answered before any window exists: --help
// and --version print and end the program as other programs' do.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hx {

// The arguments after the program name. When one of them is --help (which
// wins) or --version, writes its text to `out` and returns the exit status:
// 0, or 1 when `out` fails. Returns nothing for any other arguments, which
// go to the window as they are (a log named like an option is given as
// ./--help).
std::optional<int> answer_start_option(const std::vector<std::string>& args, std::ostream& out);

}  // namespace hx
