// Time on the chart: the numeric fields of a QSO line and calendar days
// (where chart days begin is public, in chart_start.h). Internal to the
// breakdown engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "chart_start.h"
#include "hx_util2.h"

namespace hx {

// field_int of a column, with the same result for every line: a field of up
// to four digits that lies wholly in the line (the common case) is read
// directly, anything else by field_int's full rules.
inline std::int32_t field_int(std::string_view line, Tcolumn c);

// floor(a / b) for b > 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && (a < 0));
}

// Days since 1970-01-01 of a valid Gregorian date from year 1 on; nullopt for
// anything else.
std::optional<std::int64_t> calendar_day(std::int32_t year, std::int32_t month, std::int32_t day);

std::int32_t field_int(std::string_view line, std::int32_t start, std::int32_t length);

inline std::int32_t field_int(std::string_view line, Tcolumn c) {
    if (c.start >= 1 && c.length >= 1 && c.length <= 4 &&
        static_cast<std::size_t>(c.start) - 1 + static_cast<std::size_t>(c.length) <= line.size()) {
        const char* p = line.data() + c.start - 1;
        std::int32_t v = 0;
        bool digits = true;
        for (std::int32_t i = 0; i < c.length; ++i) {
            const unsigned d = static_cast<unsigned char>(p[i]) - unsigned{'0'};
            digits = digits && d <= 9;
            v = v * 10 + static_cast<std::int32_t>(d);
        }
        if (digits) return v;
    }
    return field_int(line, c.start, c.length);
}

}  // namespace hx
