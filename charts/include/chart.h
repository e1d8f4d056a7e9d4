// The counts of one counted log as the CSV and picture writers read them.
#pragma once

#include <cstdint>
#include <string>

#include "u_hx300.h"

namespace hx::cli {

struct Tchart {
    std::string log_path;        // the log's path as given
    Tlog_type type = lt_unknown;  // a counted type (is_counted_type)
    Ttally tally{};
    Tchart_start start;           // where its chart days begin; start_hour 0..23
    std::int32_t days = 0;        // chart days 1..kChartDays

    // The clock hour of column k (0..23) in the report's column order.
    std::int32_t hour_at(std::int32_t k) const { return start.hour_at(k); }
    // Marks of both kinds at a cell; always 0 for a Cabrillo log.
    std::int64_t marks(int day, int hour, int band) const {
        return tally.at(day, hour, band, 1) + tally.at(day, hour, band, 2);
    }
};

// The chart of a run that counted its log.
Tchart chart_of(const Trun_result& r, const std::string& log_path);

}  // namespace hx::cli
