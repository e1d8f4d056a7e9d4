// The job of one log in a run of hxchart: count it, write what was asked for
// beside it, and render what is printed about it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "options.h"
#include "u_hx300.h"

namespace hx::cli {

enum class Toutcome { counted, not_recognised, not_counted, failed };

// What the run over one log gives the printing, rendered: its lines, in the
// order they are printed, and its CSV rows. Nothing of the log's counts is
// kept once these are made.
struct Tlog_done {
    Toutcome outcome = Toutcome::failed;
    std::int64_t qsos = 0;
    std::string info;         // its line and its audit (none with --quiet)
    std::string report;       // the report's text, for --print
    std::string report_path;  // set when the log was counted
    std::string problems;     // its failures, for stderr
    std::string csv;          // its CSV rows
    std::string analysis_csv, compare_csv;  // its rows of --analysis-csv and --compare-csv
    // Its outputs staged in the run's group, as named in `info`: the log's
    // line names each one as written, which holds once the group commits.
    std::vector<std::string> staged;
};

// Takes back from `d`, the job of `log`, the claim that its output `path`
// was written, which the group could not rename into place (`why`): its
// line no longer names it, and the log failed.
void withdraw(Tlog_done& d, const std::string& log, const std::string& path, const std::string& why);

// Runs the breakdown over one log, on up to `threads` threads, and writes
// what was asked for beside the report: each output is staged in `group`
// (at `order`) when there is one, else replaced at once. Safe to call for
// several logs at a time; it touches nothing but the files of its log and
// the group.
Tlog_done count_log(const Toptions& o, const std::string& path, Treplace_group* group, std::uint64_t order,
                    unsigned threads);

}  // namespace hx::cli
