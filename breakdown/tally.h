// The tally as a consumer of QSO records: each record is counted in its chart
// day, clock hour and band, and for ALL logs by its marks. Internal to the
// breakdown engine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "chart_time.h"
#include "u_hx300.h"

namespace hx {

class Ttally_counter {
public:
    // Chart day 1 is anchored at `anchor` (a log hour) when given, else at the
    // first record counted.
    Ttally_counter(std::int32_t shift, std::optional<std::int64_t> anchor) : shift_(shift), anchor_(anchor) {}

    // Counts the records; one that would open a fourth chart day is left out
    // and noted in `beyond`.
    void take(std::span<const Tqso_record> records);

    // A counter for a later part of the same log: the same shift, anchored
    // at `anchor`, the log hour of the log's first record unless this
    // counter has an anchor of its own.
    Ttally_counter for_later_part(std::int64_t anchor) const { return Ttally_counter(shift_, anchor_.value_or(anchor)); }
    // Adds the counts of `later`, a counter of a later part of the log whose
    // line numbers count from `line_base` + 1, as if this counter had taken
    // its records too.
    void merge(const Ttally_counter& later, std::uint64_t line_base);

    Ttally tally{};
    Tchart_start start;
    std::int32_t days = 0;        // highest chart day counted into
    std::int64_t counted = 0;
    std::int64_t earliest = 0;    // earliest log hour of any record
    bool started = false;
    Trun_audit::Tskips beyond;

private:
    std::int32_t shift_;
    std::optional<std::int64_t> anchor_;
    // The day and hour of the last record and its row of counters; nullptr
    // when it lies beyond the third chart day (or before the first record).
    std::int64_t row_day_ = 0;
    std::int32_t row_hour_ = 0;
    std::int64_t (*row_)[kKinds] = nullptr;
};

}  // namespace hx
