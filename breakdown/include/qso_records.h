// QSO records: the reading of a log yields one record per countable QSO line
// or ADIF record (its day, hour, minute, band, marks and line number), in
// file order, handed
// out in batches. The tally is one consumer of this stream; anything that
// needs the QSOs of a log (rates, off-times, comparisons) reads it the same
// way, so that it sees exactly the lines the chart counts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "hx_util2.h"

namespace hx {

// How the days of a log are read: by calendar date when the first countable
// QSO line has a valid one, else by day of month.
enum class Tday_mode { day_of_month, calendar };

struct Tqso_record {
    // Calendar mode: days since 1970-01-01; day-of-month mode: the day 1..31.
    std::int64_t day = 0;
    std::int32_t year = 0, month = 0, mday = 0;  // the date as read; year and month 0 without dates
    std::int32_t hour = 0;                       // 0..23, as written (never shifted)
    std::int32_t minute = -1;                    // 0..59; -1 when the line has no valid minute
    std::int32_t band = kOtherBand;
    bool mult1 = false, mult2 = false;  // ALL logs: a mark in the first / second mark column
    std::uint64_t line = 0;             // 1-based line number in the file

    std::int64_t abs_hour() const { return day * 24 + hour; }
};

// Why QSO lines were left out, with the first few line numbers of each kind,
// and how Cabrillo QSO lines were read.
struct Trun_audit {
    static constexpr std::size_t kFirstLines = 5;
    struct Tskips {
        std::uint64_t count = 0;
        std::vector<std::uint64_t> first_lines;  // at most kFirstLines
        void note(std::uint64_t line_no) {
            ++count;
            if (first_lines.size() < kFirstLines) first_lines.push_back(line_no);
        }
        // Adds the skips of a later part of the log, whose line numbers
        // count from `line_base` + 1.
        void merge(const Tskips& later, std::uint64_t line_base) {
            for (std::uint64_t line_no : later.first_lines)
                if (first_lines.size() < kFirstLines) first_lines.push_back(line_base + line_no);
            count += later.count;
        }
    };
    Tskips no_hour;    // hour field not 0..23 (ADIF: no valid TIME_ON)
    Tskips no_day;     // day field not 1..31, or no valid date in calendar mode (ADIF: no valid QSO_DATE)
    Tskips beyond;     // would open a fourth chart day
    // ADIF records only (their line is that of the record's first tag):
    Tskips no_band;     // neither a BAND nor a FREQ that names a band
    Tskips unreadable;  // a tag that does not close, or a length of more digits than fit
    Tskips truncated;   // the file ends inside the record
    std::uint64_t adif_cuts = 0;  // values cut short at a tag inside them (see Tadif_reader)
    std::uint64_t cabrillo_by_fields = 0;   // QSO lines read by their blank-separated fields
    std::uint64_t cabrillo_by_columns = 0;  // QSO lines read by the template columns
    bool reread = false;                    // the log was out of time order and read twice
    bool log_read = false;                  // the log was opened and read to its end
    std::uint64_t skipped() const {
        return no_hour.count + no_day.count + beyond.count + no_band.count + unreadable.count + truncated.count;
    }
    // Adds the audit of a later part of the log, whose line numbers count
    // from `line_base` + 1.
    void merge(const Trun_audit& later, std::uint64_t line_base) {
        no_hour.merge(later.no_hour, line_base);
        no_day.merge(later.no_day, line_base);
        beyond.merge(later.beyond, line_base);
        no_band.merge(later.no_band, line_base);
        unreadable.merge(later.unreadable, line_base);
        truncated.merge(later.truncated, line_base);
        adif_cuts += later.adif_cuts;
        cabrillo_by_fields += later.cabrillo_by_fields;
        cabrillo_by_columns += later.cabrillo_by_columns;
    }
};

using Trecord_sink = std::function<void(std::span<const Tqso_record>)>;

// Reads the QSO records of the ALL, Cabrillo or ADIF log at `path` (of `type`,
// as detection gave it): every line after the first that is a QSO line with an
// hour 0..23 and a valid day, every ADIF record with a valid date, time and
// band (audited in `audit` otherwise), in file order,
// in batches handed to `sink`. Returns false, with the reason in `why`, when
// the log cannot be opened; throws Thx_io_error when a read fails. Returns
// the day mode through `mode`.
// `id`, when given, receives the identity of the file read.
bool read_qso_records(const std::string& path, Tlog_type type, const Trecord_sink& sink, Trun_audit& audit,
                      Tday_mode& mode, std::string& why, Tfile_id* id = nullptr);

}  // namespace hx
