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
    std::int32_t (*row_)[kKinds] = nullptr;
};

}  // namespace hx
