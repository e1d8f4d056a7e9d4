// The QSOs of a run as its consumers see them: each record the counting pass
// reads, placed on the log's chart, handed out in log order while the log is
// counted, so that everything made from one run comes from the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "chart_start.h"

namespace hx {

// One QSO placed on the chart. 16 bytes, so a part of a log counted on
// another thread can be held until its turn comes.
struct Tchart_qso {
    std::int64_t log_hour = 0;   // day × 24 + hour, in the log's own days (see Tday_mode)
    std::int32_t chart_day = 0;  // 1..; past kChartDays the tally leaves it out
    std::int8_t hour = 0;        // clock hour 0..23, as written
    std::int8_t minute = -1;     // 0..59; -1 when the line has no valid minute
    std::int8_t band = 0;        // row of the band table
    std::uint8_t marks = 0;      // ALL logs: bit 0 a mark in the first mark column, bit 1 in the second

    bool on_chart() const { return chart_day <= kChartDays; }
    // Minutes since the start of day 0 of the log's day numbering.
    std::int64_t abs_minute() const { return log_hour * 60 + minute; }
    friend bool operator==(const Tchart_qso&, const Tchart_qso&) = default;
};
static_assert(sizeof(Tchart_qso) == 16);

// Receives the QSOs of a run: every record with a valid day and hour, those
// beyond the chart's third day too, in log order, on the thread that called
// run_log. A log read out of time order is counted a second time anchored at
// its earliest QSO: restart() then says that the records so far are void and
// the whole log follows again.
class Tqso_consumer {
public:
    virtual ~Tqso_consumer() = default;
    virtual void take(std::span<const Tchart_qso> qsos) = 0;
    virtual void restart() = 0;
    // A consumer whose result does not depend on the order of the records
    // may take a later part of the log while the earlier part is read: it
    // gives a fresh consumer for that part, which takes the part's records
    // on another thread and is handed to merge_later() once both parts are
    // read. nullptr (the default): the later part's records are held, 16
    // bytes each, and handed to take() in log order.
    virtual std::unique_ptr<Tqso_consumer> for_later_part() const { return nullptr; }
    virtual void merge_later(Tqso_consumer& later) { (void)later; }
};

}  // namespace hx
