// Two logs side by side: the other log charted from this log's start hour,
// hour by hour, with the difference and the running difference, as text, CSV
// rows and a picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "texts.h"
#include "u_hx300.h"

namespace hx::cli {

// The log compared against, read once: its QSOs per log hour (the hours of
// the lines its chart counts, in its own time).
struct Tother_log {
    std::string path;
    Tlog_type type = lt_unknown;
    Tday_mode mode = Tday_mode::day_of_month;
    // Log hour -> QSOs, ascending, over the kChartDays × 24 hours from its
    // earliest QSO: no chart of it reaches further.
    std::vector<std::pair<std::int64_t, std::int64_t>> hours;
    std::int64_t later = 0;  // QSOs after those hours, beyond any chart of it
    std::int64_t qsos = 0;
};

// Reads the log at `path` into `other`: empty on success, else why not
// ("not a recognised log", "no countable QSO line", the system's reason).
std::string load_other(const std::string& path, Tother_log& other);

struct Tcompare_hour {
    std::int32_t day = 0, hour = 0;  // chart day 1..3, clock hour
    std::int64_t log = 0, other = 0, running = 0;
    std::int64_t diff() const { return log - other; }
};

struct Tcomparison {
    std::string log_path, other_path;
    std::int32_t start_hour = 0;            // clock hour that opens every chart day of both
    std::int64_t log_start_abs_hour = 0;    // chart day 1 of each, in its own log hours
    std::int64_t other_start_abs_hour = 0;
    Tday_mode log_mode = Tday_mode::day_of_month, other_mode = Tday_mode::day_of_month;
    std::int32_t days = 0;                  // chart days shown: the more of the two
    std::vector<Tcompare_hour> rows;        // 24 per chart day, in the report's column order
    std::int64_t log_qsos = 0, other_qsos = 0;
    std::int64_t other_beyond = 0;          // QSOs of the other log past its third chart day
};

// The comparison of a counted log (its run and its day mode) with `other`:
// chart day 1 of the other log is the 24 hours from the log's start hour
// that hold its own earliest QSO.
Tcomparison compare_logs(const std::string& log_path, const Trun_result& r, Tday_mode log_mode,
                         const Tother_log& other);

// Aligned plain text: a heading line and one line per chart day and hour.
std::string comparison_text(const Tcomparison& c);

// "log,other,day,hour,qsos,other_qsos,difference,running" with CR LF.
std::string_view comparison_csv_header();
// One row per chart day and hour, CR LF after each.
void append_comparison_rows(const Tcomparison& c, std::string& out);

// An SVG document: per chart day the two logs' hourly totals as paired bars
// and the running difference as a line; `standalone` adds the XML declaration.
// The running difference has its own signed scale (a round top, its half
// and zero). Words in English, or Japanese with `lang` ja.
std::string comparison_svg(const Tcomparison& c, bool standalone, Tlang lang = Tlang::en);

}  // namespace hx::cli
