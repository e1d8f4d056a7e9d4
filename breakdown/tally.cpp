// Counting QSO records into the tally.
#include "tally.h"

namespace hx {

// The row cache (row_day_, row_hour_, row_) outlives each call, so records passed in several spans
// of one pass keep reusing the last row.
void Ttally_counter::take(std::span<const Tqso_record> records) {
    for (const Tqso_record& r : records) {
        // Consecutive records mostly share their day and hour, and so their
        // chart day and the row of counters they go into.
        if (r.day != row_day_ || r.hour != row_hour_ || row_ == nullptr) {
            const std::int64_t abs = r.abs_hour();
            if (!started) {
                started = true;
                earliest = abs;
                // Only the first record fixes the chart start: at the anchor when one is given,
                // else at that record's own hour.
                start = Tchart_start(anchor_.value_or(abs), shift_);
            }
            if (abs < earliest) earliest = abs;
            const std::int64_t day = start.chart_day(abs);
            row_day_ = r.day, row_hour_ = r.hour;
            row_ = day > kChartDays ? nullptr : tally.c[day - 1][r.hour];
            if (row_ == nullptr) {
                beyond.note(r.line);
                continue;
            }
            if (day > days) days = static_cast<std::int32_t>(day);
        }
        std::int64_t* cell = row_[r.band];
        ++cell[0];
        cell[1] += r.mult1;
        cell[2] += r.mult2;
        ++counted;
    }
}

void Ttally_counter::merge(const Ttally_counter& later, std::uint64_t line_base) {
    if (!later.started) return;
    const std::int64_t* from = &later.tally.c[0][0][0][0];
    std::int64_t* to = &tally.c[0][0][0][0];
    // Adds every cell of every day, hour, band and kind as one flat array; the sums only line up
    // when both counters share a chart start.
    for (std::size_t i = 0; i < sizeof tally.c / sizeof *from; ++i) to[i] += from[i];
    if (!started) {
        started = true;
        start = later.start;
        earliest = later.earliest;
    }
    if (later.earliest < earliest) earliest = later.earliest;
    if (later.days > days) days = later.days;
    counted += later.counted;
    // line_base turns the later part's line numbers into line numbers of the whole log.
    beyond.merge(later.beyond, line_base);
}

}  // namespace hx
