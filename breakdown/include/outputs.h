// The files a run may write, by kind: each log's report, picture, page and
// comparison picture, and the run's CSV files.
#pragma once

#include <string>

namespace hx {

// A file a run may write.
struct Toutput {
    enum Tkind { report, picture, csv, page, comparison_picture, analysis_csv, comparison_csv } kind;
    std::string path;
    std::string log;  // the log it belongs to (report, picture, page, comparison picture)
    bool per_log() const { return kind != csv && kind != analysis_csv && kind != comparison_csv; }
};

}  // namespace hx
