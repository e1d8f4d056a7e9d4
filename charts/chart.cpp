// The chart of a counted log, from its run's result.
#include "chart.h"

#include <algorithm>

namespace hx::cli {

Tchart chart_of(const Trun_result& r, const std::string& log_path) {
    Tchart c;
    c.log_path = log_path;
    c.type = r.type;
    c.tally = r.tally;
    // The run keeps both in range for a counted log; clamping keeps every
    // reader of the copy inside the tally whatever the result holds.
    c.start = r.chart;
    if (c.start.start_hour < 0 || c.start.start_hour >= kHours) c.start.start_hour = 0;
    c.days = std::clamp<std::int32_t>(r.days, 0, kChartDays);
    return c;
}

}  // namespace hx::cli
