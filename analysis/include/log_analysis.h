// What a front end adds to a counted log on request: its best rates and
// off-times (--analysis, --analysis-csv), its comparison with another log
// (--compare, --compare-csv) and its HTML page (--html). One call per log,
// after the log's line; it touches no state shared between logs, so logs may
// be analysed in any order or at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compare.h"
#include "minute_facts.h"
#include "outputs.h"
#include "u_hx300.h"

namespace hx::cli {

struct Tanalysis_options {
    bool analysis = false;                 // --analysis: print best rates and off-times
    std::optional<std::string> analysis_csv;  // --analysis-csv FILE or "-"
    std::int64_t off_minutes = 30;         // --off-time N
    std::optional<std::pair<Tmoment, Tmoment>> period;  // --period
    std::string period_text;
    std::optional<std::string> compare;      // --compare OTHER
    std::optional<std::string> compare_csv;  // --compare-csv FILE or "-"
    bool html = false;                     // --html
    bool svg = false;                      // --svg was given: the comparison gets a picture too
    Tlang lang = lang_from_environment();  // --lang: the words of the page and the pictures
    std::shared_ptr<const Tother_log> other;  // the log compared against, read by prepare_analysis

    bool any() const { return analysis || analysis_csv || compare || html; }
    // How many of the CSV files go to standard output.
    int to_stdout() const { return (analysis_csv == "-") + (compare_csv == "-"); }
};

// The files the run may write for these options: per log its page and
// comparison picture, then the CSV files.
void analysis_outputs(const Tanalysis_options& o, const std::vector<std::string>& logs, std::vector<Toutput>& out);

struct Tlog_analysis {
    std::string text;             // lines for standard output, after the log's line
    std::string analysis_rows;    // rows of the analysis CSV file
    std::string comparison_rows;  // rows of the comparison CSV file
    std::vector<std::string> problems;  // "cannot write the page PATH: reason", ...
};

// The QSOs the analysis of a log needs, taken from its run's counting pass
// (run_log with this as the consumer): those the chart counts, in the log's
// own time, counted per hour, band and minute, so that the memory they take
// is bounded by the chart's hours whatever the log's length. The analysis
// then comes from the same bytes as the report.
class Tlog_qsos : public Tqso_consumer {
public:
    void take(std::span<const Tchart_qso> qsos) override;
    void restart() override { counts_.clear(); }
    // Counts need no order: a later part of a log counted on another thread
    // is counted apart and added, never held.
    std::unique_ptr<Tqso_consumer> for_later_part() const override { return std::make_unique<Tlog_qsos>(); }
    void merge_later(Tqso_consumer& later) override { counts_.add(static_cast<Tlog_qsos&>(later).counts_); }
    const Tminute_counts& counts() const { return counts_; }

private:
    Tminute_counts counts_;
};

// The analysis of a counted log from its run and the QSOs its counting pass
// handed to `qsos`: writes its page and comparison picture when asked (each
// replaced atomically), and returns what to print and the rows. With a
// `group`, the page and the comparison picture are staged in it at `order`,
// as the run's report and picture are.
Tlog_analysis analyse_log(const std::string& path, const Trun_result& r, const Tlog_qsos& qsos,
                          const Tanalysis_options& o, Treplace_group* group = nullptr, std::uint64_t order = 0);

// The CSV header of the analysis file: "log,kind,band,start,end,minutes,qsos" with CR LF.
std::string_view analysis_csv_header();

}  // namespace hx::cli
