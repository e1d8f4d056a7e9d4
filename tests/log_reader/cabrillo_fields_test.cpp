// Cabrillo QSO lines with their fields in any column, rewritten into the
// template's columns (or refused) by the log reader alone; how a whole run
// counts such lines is in the breakdown's run tests.
#include <gtest/gtest.h>

#include <string>

#include "cabrillo_fields.h"

namespace {

// Each case gives a QSO line and either the line cabrillo_fields_to_columns must write or nullptr
// where it must refuse. The expected lines right-align the frequency in five columns after "QSO:
// ", so "50" becomes "QSO:    50" and "1800" becomes "QSO:  1800". Six- and seven-digit
// frequencies become a short designator. In the tab case the tab after the first call stays, so
// only the fields before it are re-spaced.
TEST(CabrilloFields, RewrittenIntoTheTemplateColumns) {
    struct Case {
        const char* name;
        const char* line;
        const char* columns;  // nullptr: not read by its fields
    } cases[] = {
        {"template line stays as it is", "QSO:  3799 PH 1999-03-06 0711 HC8N          59  700    W1AW          59  CT",
         "QSO:  3799 PH 1999-03-06 0711 HC8N          59  700    W1AW          59  CT"},
        {"single blanks", "QSO: 1800 CW 2018-11-30 2204 JA9XXZ 599 10 JA1ZZA 599 12",
         "QSO:  1800 CW 2018-11-30 2204 JA9XXZ 599 10 JA1ZZA 599 12"},
        {"two-digit designator", "QSO: 50 DG 2024-06-15 0102 A B", "QSO:    50 DG 2024-06-15 0102 A B"},
        {"four-letter designator", "QSO: 1.2G FM 2024-06-15 0102 A", "QSO:  1.2G FM 2024-06-15 0102 A"},
        {"tabs", "QSO:\t14000\tCW\t2024-06-15\t0102\tA\tB", "QSO: 14000 CW 2024-06-15 0102 A\tB"},
        {"padding after the mode", "QSO: 7000 CW     2024-06-15    0102", "QSO:  7000 CW 2024-06-15 0102"},
        {"lower case", "qso: 7000 cw 2024-06-15 0102 x", "qso:  7000 cw 2024-06-15 0102 x"},
        {"long mode keeps its first two letters", "QSO: 7000 RTTY 2024-06-15 0102",
         "QSO:  7000 RT 2024-06-15 0102"},
        {"six-digit 2 m frequency", "QSO: 144050 CW 2024-06-15 0102", "QSO:   144 CW 2024-06-15 0102"},
        {"six-digit 70 cm frequency", "QSO: 432100 CW 2024-06-15 0102", "QSO:   432 CW 2024-06-15 0102"},
        {"seven-digit 23 cm frequency", "QSO: 1296100 CW 2024-06-15 0102", "QSO:  1.2G CW 2024-06-15 0102"},
        {"other long frequency", "QSO: 222100 CW 2024-06-15 0102", "QSO:    up CW 2024-06-15 0102"},
        {"blanked date", "QSO: 14000 CW            0000", nullptr},
        {"time of three digits", "QSO: 14000 CW 2024-06-15 102", nullptr},
        {"date with slashes", "QSO: 14000 CW 2024/06/15 0102", nullptr},
        {"glued to QSO:", "QSO:14000 CW 2024-06-15 0102", nullptr},
        {"X-QSO", "X-QSO: 14000 CW 2024-06-15 0102", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        bool ok = hx::cabrillo_fields_to_columns(c.line, out);
        // A refused line must return false, and its out is never checked.
        EXPECT_EQ(ok, c.columns != nullptr);
        // Testing c.columns as well stops a refused case that was wrongly accepted from comparing
        // out with a null pointer.
        if (ok && c.columns) {
            EXPECT_EQ(out, c.columns);
        }
    }
}

}  // namespace
