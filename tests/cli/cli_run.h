// The command line run in-process for the tests: its exit status and what it
// printed, the example logs, and CSV rows read back strictly.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "hxchart.h"
#include "readers.h"
#include "testsupport.h"

namespace hx::test {

struct Tresult {
    int status;
    std::string out, err;
};

inline Tresult hxchart(std::vector<std::string> args, bool err_is_terminal = false) {
    std::ostringstream out, err;
    const int status = hx::cli::run(args, out, err, err_is_terminal);
    return {status, out.str(), err.str()};
}

// The bytes of examples/NAME.
inline std::string example(const char* name) { return read_file(std::string(HX_EXAMPLES "/") + name); }

using Trows = std::vector<std::vector<std::string>>;

// The rows of RFC 4180 text; a failure of the test when it is not.
inline Trows csv_rows(const std::string& text) {
    std::string why;
    auto rows = parse_csv(text, &why);
    EXPECT_TRUE(rows) << why;
    return rows ? *rows : Trows{};
}

}  // namespace hx::test
