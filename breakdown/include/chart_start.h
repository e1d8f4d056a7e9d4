// Chart time, public: where a log's chart days begin, and in which chart day
// and column a log hour lies. Every chart-day computation of HX is made here.
#pragma once

#include <cstdint>

namespace hx {

inline constexpr int kChartDays = 3;
inline constexpr int kHours = 24;

// Where chart days begin. The start hour is the anchor's hour moved by the
// shift; chart day 1 is the 24 hours from such an hour that hold the anchor,
// the log hour (day × 24 + hour) of the QSO the chart is anchored at.
struct Tchart_start {
    std::int32_t start_hour = 0;      // 0..23
    std::int64_t start_abs_hour = 0;  // log hour at which chart day 1 begins
    std::int32_t start_day = 0;       // its day
    std::int64_t anchor_abs = 0;      // the log hour the chart is anchored at
    std::int32_t shift = 0;           // hours the start hour is moved from the anchor's hour

    Tchart_start() = default;
    Tchart_start(std::int64_t anchor_abs, std::int32_t shift);

    // The chart of another log set beside this one: anchored at
    // `other_anchor`, its chart days opening at this chart's start hour.
    Tchart_start beside(std::int64_t other_anchor) const;

    // The chart day (1 for anything before chart day 1) of a log hour.
    std::int64_t chart_day(std::int64_t abs) const { return abs < start_abs_hour ? 1 : (abs - start_abs_hour) / 24 + 1; }
    // Whether a log hour lies on the chart's days 1..kChartDays.
    bool on_chart(std::int64_t abs) const { return chart_day(abs) <= kChartDays; }
    // The clock hour (0..23) of a log hour.
    static std::int32_t clock_hour(std::int64_t abs) { return static_cast<std::int32_t>(((abs % 24) + 24) % 24); }
    // The clock hour of column k (0..23) in the report's column order.
    std::int32_t hour_at(std::int32_t k) const { return (start_hour + k) % kHours; }
    // The first minute of chart day `day`, in minutes since the log's day 0.
    std::int64_t day_start_minute(std::int32_t day) const { return (start_abs_hour + std::int64_t{day - 1} * 24) * 60; }
};

}  // namespace hx
