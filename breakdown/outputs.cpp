// The names of a run's outputs and the one choice between staging an output
// in a batch and replacing it at once.
#include "outputs.h"

#include "os_files.h"
#include "u_hx300.h"

namespace hx {

// Each output sits beside its log, named from base_name, which drops the path's last four
// characters: "logs/ab.txt" gives "logs/ab.hx". The CSV kinds fall through to an empty name.
std::string output_path(Toutput::Tkind kind, std::string_view log) {
    switch (kind) {
        case Toutput::report: return base_name(log) + ".hx";
        case Toutput::picture: return base_name(log) + ".svg";
        case Toutput::page: return base_name(log) + ".html";
        case Toutput::comparison_picture: return base_name(log) + ".compare.svg";
        case Toutput::csv:
        case Toutput::analysis_csv:
        case Toutput::comparison_csv: break;
    }
    return {};
}

// Either way the caller gets 0 or -1 with the reason in `failure`. With a group, the file is only
// staged, and it replaces its path when the group commits. Without one, it is replaced and synced
// here.
int write_output(const std::string& path, std::string_view text, Treplace_group* group, std::uint64_t order,
                 std::string& failure, const Tfile_id* keep) {
    if (group != nullptr) return group->stage(path, text, order, failure, keep);
    Treport_file file;
    file.write(text);
    const int done = file.commit(path, keep);
    failure = file.failure();
    return done;
}

// This form turns both a -1 and a Thx_io_error thrown by a half-way write into a reason. It
// returns an empty string on success.
std::string write_output(const std::string& path, std::string_view text, Treplace_group* group, std::uint64_t order) {
    try {
        std::string failure;
        return write_output(path, text, group, order, failure) == 0 ? std::string() : failure;
    } catch (const Thx_io_error& e) {
        return e.reason();
    }
}

std::string written_path(const std::string& path) { return os::written_path(path); }

Tcsv_output::~Tcsv_output() {
    if (stream_ >= 0) (void)os::close_stream(stream_);
}

// A FIFO, device or socket is written in place. Any other path gets a Tstreamed_file, whose
// earlier file stays until finish().
std::string Tcsv_output::open(const std::string& path) {
    if (is_stream_file(path)) {
        stream_ = open_stream(path, failure_);
        return stream_ >= 0 ? std::string() : failure_;
    }
    if (file_.open(written_path(path)) != 0) failure_ = file_.failure();
    return failure_;
}

// The first failure is kept, and every later write is dropped.
void Tcsv_output::write(std::string_view rows) {
    if (!failure_.empty() || rows.empty()) return;
    if (stream_ >= 0) failure_ = write_stream(stream_, rows);
    else if (!file_.write(rows)) failure_ = file_.failure();
}

// A close error is reported only when nothing failed earlier. A file that saw a failed write is
// never committed, so its path keeps its earlier file.
std::string Tcsv_output::finish() {
    if (stream_ >= 0) {
        if (std::string closed = os::close_stream(stream_); failure_.empty()) failure_ = std::move(closed);
        stream_ = -1;
        return failure_;
    }
    if (failure_.empty() && file_.commit() != 0) failure_ = file_.failure();
    return failure_;
}

}  // namespace hx
