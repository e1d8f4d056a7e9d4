// Counting QSO records into the tally.
#include "tally.h"

namespace hx {

void Ttally_counter::take(std::span<const Tqso_record> records) {
    for (const Tqso_record& r : records) {
        const std::int64_t abs = r.abs_hour();
        if (!started) {
            started = true;
            earliest = abs;
            start = Tchart_start(anchor_.value_or(abs), shift_);
        }
        if (abs < earliest) earliest = abs;
        const std::int64_t day = start.chart_day(abs);
        if (day > kChartDays) {
            beyond.note(r.line);
            continue;
        }
        const int d = static_cast<int>(day);
        if (d > days) days = d;
        std::int32_t* cell = tally.c[d - 1][r.hour][r.band];
        ++cell[0];
        cell[1] += r.mult1;
        cell[2] += r.mult2;
        ++counted;
    }
}

}  // namespace hx
