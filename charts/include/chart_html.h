// The HTML page of a counted log: one self-contained file (no script, no
// font or anything else from the network) that prints well.
#pragma once

#include <cstdint>
#include <string>

#include "chart.h"
#include "compare.h"
#include "minute_facts.h"

namespace hx::cli {

struct Tpage {
    const Tchart& chart;
    std::int64_t qsos = 0;
    Tchart_start chart_start;          // where the log's chart days begin
    Tday_mode mode = Tday_mode::day_of_month;
    const Tminute_facts& facts;
    std::int64_t min_off = 30;
    bool over_period = false;          // off-times measured over a contest period
    const Tcomparison* comparison = nullptr;
};

// The page: the log's name, type and QSOs; per chart day the time chart as
// a table (bands as rows, hours in the report's column order, sums and
// 3-hour running totals) and, for an ALL log, the table of multiplier
// marks; the stacked-bar picture inline; the best rates; the off-times on a
// 24-hour strip per chart day; the comparison when there is one. Every text
// from the log or its path is escaped, invalid bytes shown as U+FFFD.
std::string chart_html(const Tpage& page);

}  // namespace hx::cli
