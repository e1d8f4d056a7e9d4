// Breakdown engine (module u_hx300), public interface: one run over a log
// that fills the tally, and the time-chart report it writes next to the log.
// run_log is the run with a typed result; break_down is the window's routine
// over the module variables. Standard library only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chart_qso.h"
#include "chart_start.h"
#include "hx_util2.h"
#include "qso_records.h"
#include "report_file.h"

namespace hx {

inline constexpr int kKinds = 3;  // 0 a QSO, 1 a mark in col_mult1, 2 a mark in col_mult2

// The counters of one run, [chart day 1..3][hour 0..23][band][kind 0..2].
struct Ttally {
    std::int64_t c[kChartDays][kHours][kBands][kKinds];  // 64 bits: no log can make one wrap
    std::int64_t& at(int day, int hour, int band, int kind) { return c[day - 1][hour][band][kind]; }
    std::int64_t at(int day, int hour, int band, int kind) const { return c[day - 1][hour][band][kind]; }
};

// Which step of a run failed, and the system's reason.
struct Trun_error {
    enum class Tstep {
        open_log,       // the log could not be opened for counting
        read_log,       // a read failed after the log was opened
        create_report,  // the report could not be created
        write_report,   // a write failed half-way; the earlier report is untouched
    };
    Tstep step;
    std::string path;    // the file concerned: the log or the report
    std::string reason;  // the system's words, e.g. "No space left on device"

    // "cannot open PATH: REASON", "cannot create the report PATH: REASON", ...
    std::string message() const;
};

// The outcome of one run over one log.
struct Trun_result {
    Tlog_type type = lt_unknown;  // as detection gave it
    std::string header;           // the identifying line, when the log was recognised
    bool empty_log = false;       // not recognised: the file holds no byte
    std::int64_t qsos = 0;        // QSOs counted
    Tchart_start chart;           // where chart days begin, once a QSO was counted
    Tday_mode mode = Tday_mode::day_of_month;  // how the log's days were read
    // chart.start_day, chart.start_hour and chart.start_abs_hour, for the
    // callers that read them here.
    std::int32_t start_day = 0;
    std::int32_t start_hour = 0;
    std::int64_t start_abs_hour = 0;
    std::int32_t days = 0;        // chart days 1..3 counted into
    Ttally tally{};
    Trun_audit audit;
    std::string report_path;      // set once the run reached its report step
    std::string report;           // the report's text, from the report step on
    bool report_written = false;
    std::optional<Trun_error> error;

    bool counted() const { return is_counted_type(type) && !error && qsos > 0; }
};

// What a run does besides counting its log.
struct Trun_options {
    std::int32_t time_shift = 0;        // -24..24 hours
    Treplace_group* group = nullptr;    // the report is staged in it (at `order`) instead of replaced at once
    std::uint64_t order = 0;
    Tqso_consumer* consumer = nullptr;  // handed the log's QSOs in the counting pass
    bool report = true;                 // false: the log is counted, no report is made or written
    // Busy threads the run may use: with 2 or more a large log is counted in
    // two halves at once; 0 means as many as the machine has processors.
    unsigned threads = 0;
};

// One run over the log at `path`: detects its type, counts an ALL, Cabrillo
// or ADIF log and, when it holds a countable QSO, replaces its report atomically.
// Touches no module variable. A log of any other type gives its type and 0
// QSOs (lt_unknown with an open_log error when it cannot be opened at all);
// every failure is in `error`, and an earlier report is then left as it was.
// With a `group`, the report is staged in it (at `order`) and replaced when
// the group commits; without, it is replaced and synced before run_log
// returns. The log is opened once: the consumer's QSOs, the tally and the
// report come from the same bytes, also when the log grows or is replaced
// while it is read.
// Thread-safe: runs over different logs may go on at the same time.
Trun_result run_log(const std::string& path, const Trun_options& options);

inline Trun_result run_log(const std::string& path, std::int32_t time_shift, Treplace_group* group = nullptr,
                           std::uint64_t order = 0) {
    return run_log(path, Trun_options{time_shift, group, order});
}

// Module variables of the window's run; break_down overwrites them.
extern Ttally tally;
extern std::string log_base;
extern Tlog_type log_type;
extern Tlayout layout;
extern std::int32_t qso_count;
extern std::int32_t day_index;
extern std::int32_t start_day;
extern std::int32_t start_hour;
extern std::int64_t start_abs_hour;
extern Trun_audit run_audit;
// The whole result of the window's last run: counts, audit, report path and
// the failed step with the system's reason, for the window to show.
extern Trun_result run_result;

// Test seam: when set, a run calls it right after detecting the log's type
// and before it opens the log to count it, so that a test can change the log
// in between. nullptr (never called) outside tests.
extern void (*after_detection)();

// Logs of at least this many bytes are counted in two halves at once when
// the run may use two threads (64 MiB). A test may lower it: the
// threshold changes the speed of a run, never its result.
extern std::uint64_t count_in_halves_from;

// The window's run: run_log, its result copied into the module variables.
// Returns the number of QSOs counted (a report was written), 0 when the log is
// not of a counted type (ALL, Cabrillo, ADIF) or holds no countable QSO (no
// report written), -1 when the log cannot be opened for counting or the report
// cannot be created. `log_type_out` is the type for those logs, -1 for any
// other. Throws Thx_io_error when a read or write fails on an open file; an
// earlier report is then left as it was. A `consumer` is handed the log's
// QSOs in the counting pass, as run_log hands them.
std::int32_t break_down(const std::string& path, std::int32_t& log_type_out, std::int32_t time_shift,
                        Tqso_consumer* consumer = nullptr);

// The path less its last four characters, never cut past its last "/".
std::string base_name(std::string_view path);

// The field at start/length as a 32-bit number after trimming bytes <= 32;
// -1 for empty text or anything but an optional sign and decimal digits in range.
std::int32_t field_int(std::string_view line, std::int32_t start, std::int32_t length);

// The 3-character row label of a band index.
std::string_view band_label(std::int32_t band);

// Sum of the QSO counters of `band` on chart day `day` (1..3) over 24 hours.
std::int64_t band_day_total(const Ttally& t, std::int32_t day, std::int32_t band);

// The whole report of a counted log: the title, the "logfile = " line, the
// QSO section and, for an ALL log, the Multi. section, with CR LF line ends.
std::string report_text(std::string_view log_path, Tlog_type type, const Ttally& t, std::int32_t first_hour,
                        std::int32_t days);

// The log's file name on the "logfile = " line of the report at
// `report_path`: what a report says it was made from. nullopt when the file
// cannot be read or holds no such line in its first two lines.
std::optional<std::string> report_logfile(const std::string& report_path);

extern Treport_file report_file;

// The two section writers of the window's run; they append to report_file.
// Days beyond 3 and start hours outside 0..23 are never read from the tally.
void chart_qso(const Ttally& t, std::int32_t first_hour, std::int32_t days);
void chart_multi(const Ttally& t, std::int32_t first_hour, std::int32_t days);

}  // namespace hx
