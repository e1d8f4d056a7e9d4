// Minute-level facts of one log: the best 60 and 10 minutes, the best clock
// hour, overall and per band, and the off-times (runs of clock minutes
// without a QSO). Pure functions over the QSO times of a log, in the log's
// own time; nothing here reads a file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "band_table.h"
#include "qso_records.h"

namespace hx::cli {

// One QSO as the minute facts see it: its log hour (day × 24 + hour, the
// day as the QSO records give it) and its minute, -1 when the line has none.
struct Tqso_time {
    std::int64_t hour = 0;
    std::int32_t minute = -1;
    std::int32_t band = 0;
    // Minutes since the start of day 0 of the log's day numbering.
    std::int64_t abs_minute() const { return hour * 60 + minute; }
};

// A stretch of whole minutes [start, start + minutes - 1] and the QSOs in it.
struct Tstretch {
    std::int64_t start = 0;  // first minute, as Tqso_time::abs_minute
    std::int64_t minutes = 0;
    std::int64_t qsos = 0;
    std::int64_t last() const { return start + minutes - 1; }
    friend bool operator==(const Tstretch&, const Tstretch&) = default;
};

// The best stretches of all QSOs (band -1) or of one band.
struct Tbest {
    std::int32_t band = -1;
    std::optional<Tstretch> best60;      // from the minute of a QSO; none without a QSO that has a minute
    std::optional<Tstretch> clock_hour;  // a date's hh:00-hh:59
    std::optional<Tstretch> best10;
};

// A contest period: minutes [start, end), as Tqso_time::abs_minute.
struct Tperiod {
    std::int64_t start = 0, end = 0;
};

struct Tminute_facts {
    std::int64_t qsos = 0;            // every QSO given
    std::int64_t without_minute = 0;  // of them, those without a valid minute (in clock hours only)
    std::int64_t outside_period = 0;  // QSOs with a minute outside the period (not in the off-times)
    std::vector<Tbest> best;          // all QSOs first, then each band with QSOs in table order
    // Off-times of at least the asked length, in time order, each with qsos 0.
    std::vector<Tstretch> off;
    // The minutes the off-times are measured over: the period, or the first
    // to the last QSO's minute; minutes 0 when no QSO has a minute and no
    // period is given.
    Tstretch measured;
    std::int64_t off_minutes = 0;  // the off-times' total
    std::int64_t on_minutes = 0;   // measured.minutes less off_minutes
};

// QSOs counted per log hour, band and minute of the hour: all that the
// minute facts need, in memory that grows with the distinct log hours (a
// chart holds at most 72), never with the QSOs.
class Tminute_counts {
public:
    struct Thour {
        std::int64_t n[kBands][61] = {};  // [band][0: no valid minute; 1 + the minute]
    };
    // Counts one QSO; a band outside the table counts as the other band.
    void add(std::int64_t hour, std::int32_t minute, std::int32_t band);
    // Adds the counts of `other`.
    void add(const Tminute_counts& other);
    void clear() {
        hours_.clear();
        last_ = nullptr;
    }
    const std::map<std::int64_t, Thour>& hours() const { return hours_; }

private:
    std::map<std::int64_t, Thour> hours_;
    std::int64_t last_hour_ = 0;
    Thour* last_ = nullptr;  // the entry of last_hour_: consecutive QSOs mostly share their hour
};

// The facts of the counted QSOs: rates over every QSO with a minute, clock
// hours over every QSO, off-times of at least `min_off` (>= 1) consecutive
// empty minutes over `period` or between the first and the last QSO. Ties
// between stretches go to the earliest.
Tminute_facts minute_facts(const Tminute_counts& counts, std::int64_t min_off, const std::optional<Tperiod>& period);
// The same for the QSOs in `qsos`, in any order.
Tminute_facts minute_facts(std::span<const Tqso_time> qsos, std::int64_t min_off,
                           const std::optional<Tperiod>& period);

// The facts as rows, in the order of the analysis CSV file: best 60
// minutes, best clock hours, best 10 minutes (each for all QSOs, then per
// band in table order), then the off-times in time order.
struct Tfact_row {
    std::string_view kind;  // "best60", "best_clock_hour", "best10" or "off"
    std::int32_t band = -1;  // -1: all QSOs
    Tstretch stretch;
};
std::vector<Tfact_row> fact_rows(const Tminute_facts& f);

// Minutes as "5 h 07 min", "45 min".
std::string duration_text(std::int64_t minutes);

// The minute `abs` as "YYYY-MM-DD HH:MM" in calendar mode (days since
// 1970-01-01), as "DD HH:MM" in day-of-month mode.
std::string minute_text(std::int64_t abs, Tday_mode mode);

// A moment of the command line, "YYYY-MM-DDTHH:MM".
struct Tmoment {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// "YYYY-MM-DDTHH:MM/YYYY-MM-DDTHH:MM" with valid dates and times, the end
// after the start; nullopt for anything else.
std::optional<std::pair<Tmoment, Tmoment>> parse_period(std::string_view text);

// The period in a log's minutes: calendar days in calendar mode; in
// day-of-month mode the days of the month, nullopt when the period crosses
// a month end (its start and end lie in different months), which days of
// the month cannot measure.
std::optional<Tperiod> period_in_log(const std::pair<Tmoment, Tmoment>& p, Tday_mode mode);

}  // namespace hx::cli
