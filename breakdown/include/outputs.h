// The files a run may write: each log's report, picture, page and comparison
// picture, and the run's CSV files. Every output's name is made here, and
// here it is decided whether an output is staged in a batch or replaced at
// once. Adding an output is one kind, one name and one call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hx_util2.h"
#include "report_file.h"

namespace hx {

// A file a run may write.
struct Toutput {
    enum Tkind { report, picture, csv, page, comparison_picture, analysis_csv, comparison_csv } kind;
    std::string path;
    std::string log;  // the log it belongs to (report, picture, page, comparison picture)
    bool per_log() const { return kind != csv && kind != analysis_csv && kind != comparison_csv; }
};

// The path of the output of `kind` that belongs to `log`: the log's path less
// its last four characters (never cut past its last "/"), plus ".hx" for the
// report, ".svg" for the picture, ".html" for the page and ".compare.svg" for
// the comparison picture. A kind of the whole run (a CSV file) has the path
// the user gave, and no name is made for it: empty.
std::string output_path(Toutput::Tkind kind, std::string_view log);

// Writes `text` as the output at `path`: staged in `group` at `order` when
// there is a group (replaced when the group commits), else replaced at once
// and synced. 0 on success, -1 with the reason in `failure` when the file
// cannot be created; throws Thx_io_error when a write fails half-way. A file
// that is `keep` (the log itself) is never replaced.
int write_output(const std::string& path, std::string_view text, Treplace_group* group, std::uint64_t order,
                 std::string& failure, const Tfile_id* keep = nullptr);

// write_output for an output whose two failures read alike: empty on
// success, else the reason.
std::string write_output(const std::string& path, std::string_view text, Treplace_group* group = nullptr,
                         std::uint64_t order = 0);

// The path a file written at `path` takes: links are followed to the file
// they lead to, and a dangling link by its text, to the file the write
// creates (through up to 40 links; beyond that, `path` itself).
std::string written_path(const std::string& path);

// A CSV file the user named, written row by row while the run goes, so
// that its rows are never all in memory: in place into a FIFO, device or
// socket (or a link to one), else into a temporary file beside the file at
// written_path, which replaces that file at finish() (with the guarantees of
// Treport_file::commit). Unfinished, the path keeps its earlier file.
class Tcsv_output {
public:
    Tcsv_output() = default;
    ~Tcsv_output();
    Tcsv_output(const Tcsv_output&) = delete;
    Tcsv_output& operator=(const Tcsv_output&) = delete;
    // Empty, or why the file cannot be written.
    std::string open(const std::string& path);
    // Appends rows; the first failure is kept for finish().
    void write(std::string_view rows);
    // Whether the file is a stream, whose rows are written as they come.
    bool stream() const { return stream_ >= 0; }
    // Puts the file in place (or closes the stream): empty, or the reason.
    std::string finish();

private:
    int stream_ = -1;
    Tstreamed_file file_;
    std::string failure_;
};

}  // namespace hx
