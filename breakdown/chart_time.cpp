// Time on the chart: numeric fields, calendar days and the start of chart days.
#include "chart_time.h"

#include <chrono>
#include <limits>

namespace hx {

// Trims bytes up to 32 on both sides, takes one optional sign, then digits only; -1 for an empty
// field, a lone sign, any other byte or a value outside int32.
std::int32_t field_int(std::string_view line, std::int32_t start, std::int32_t length) {
    std::string_view f = take_field(line, start, length);
    std::size_t b = 0, e = f.size();
    while (b < e && static_cast<unsigned char>(f[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(f[e - 1]) <= 32) --e;
    if (b == e) return -1;
    bool neg = false;
    if (f[b] == '+' || f[b] == '-') {
        neg = f[b] == '-';
        if (++b == e) return -1;
    }
    std::int64_t v = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (f[i] < '0' || f[i] > '9') return -1;
        v = v * 10 + (f[i] - '0');
        // The bound allows INT32_MAX + 1 so that "-2147483648" reads, while "2147483648" fails the
        // check below.
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return -1;
    }
    if (neg) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(v);
}

std::optional<std::int64_t> calendar_day(std::int32_t year, std::int32_t month, std::int32_t day) {
    using namespace std::chrono;
    // std::chrono::year holds -32767..32767; a log's year field has four characters.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // ok() rejects days past the month's end, such as February 29 in a non-leap year.
    if (!ymd.ok()) return std::nullopt;
    return sys_days{ymd}.time_since_epoch().count();
}

Tchart_start::Tchart_start(std::int64_t anchor, std::int32_t hours) : anchor_abs(anchor), shift(hours) {
    const std::int64_t hour = clock_hour(anchor_abs);
    // The second modulo keeps the hour in 0..23 when the shift is negative: hour 2 with shift -5
    // gives 21.
    start_hour = static_cast<std::int32_t>(((hour + shift) % 24 + 24) % 24);
    // The latest log hour at or before the anchor whose hour is start_hour.
    start_abs_hour = anchor_abs - (((anchor_abs - start_hour) % 24 + 24) % 24);
    start_day = static_cast<std::int32_t>(floor_div(start_abs_hour, 24));
}

Tchart_start Tchart_start::beside(std::int64_t other_anchor) const {
    // The shift brings the other anchor's hour to this start hour: start hour 21 and an anchor at
    // hour 5 give shift 16.
    return Tchart_start(other_anchor, start_hour - clock_hour(other_anchor));
}

}  // namespace hx
