// The run against the plain reference reading, on generated logs of every
// shape the run reads differently: ALL; Cabrillo in the template's columns,
// mixed, in any columns and out of time order; and logs the run does not
// count. Counts, chart start and report must agree exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "loggen.h"
#include "reference_reading.h"
#include "testsupport.h"
#include "u_hx300.h"

namespace {

using hx::loggen::Tstyle;

// The QSO lines of a generated log in reverse order, its header kept first.
std::string reversed(const std::string& text, std::size_t header_lines) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    std::reverse(lines.begin() + static_cast<std::ptrdiff_t>(header_lines), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

TEST(Differential, RunAgreesWithThePlainReading) {
    auto log = [](bool all, Tstyle style, std::uint64_t seed) {
        hx::loggen::Toptions o;
        o.all = all;
        o.style = style;
        o.lines = 3000;
        o.seed = seed;
        return hx::loggen::log_text(o);
    };
    const std::string cabrillo_any = log(false, Tstyle::any, 3);
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
    } cases[] = {
        {"ALL", "a.ALL", log(true, Tstyle::mixed, 1)},
        {"Cabrillo, template columns", "t.cbr", log(false, Tstyle::columns, 2)},
        {"Cabrillo, mixed columns", "m.cbr", log(false, Tstyle::mixed, 2)},
        {"Cabrillo, any columns", "y.cbr", cabrillo_any},
        {"Cabrillo, out of time order", "o.cbr", reversed(cabrillo_any, 10)},
        {"ALL, out of time order", "o.ALL", reversed(log(true, Tstyle::mixed, 4), 1)},
        {"TXT listing", "l.txt", hx::test::read_file(HX_EXAMPLES "/contest.txt")},
    };
    hx::test::Ttemp_dir dir;
    for (const auto& c : cases) {
        for (std::int32_t shift : {0, -5, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", shift " + std::to_string(shift));
            const std::string path = dir.write_file(c.file, c.bytes);
            const hx::test::Treference want = hx::test::reference_reading(path, shift);
            const hx::Trun_result got = hx::run_log(path, shift);
            ASSERT_FALSE(got.error) << got.error->message();
            EXPECT_EQ(got.type, want.type);
            EXPECT_EQ(got.qsos, want.counted);
            EXPECT_EQ(got.start_hour, want.start_hour);
            EXPECT_EQ(got.days, want.days);
            EXPECT_EQ(std::memcmp(&got.tally, &want.tally, sizeof want.tally), 0);
            EXPECT_TRUE(hx::test::same_bytes(want.report, got.report));
        }
    }
}

}  // namespace
