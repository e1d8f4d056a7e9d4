// The report file: collects a report's text and replaces the file at a path
// with it atomically. Standard library and POSIX only.
#pragma once

#include <string>
#include <string_view>

namespace hx {

// Collects the report text and replaces the report file atomically: a new
// temporary file in the report's folder (created exclusively, never through a
// link planted at its name, with the permissions a new file gets) is written
// whole and renamed over the report path.
class Treport_file {
public:
    void write(std::string_view text) { text_.append(text); }
    void writeln(std::string_view text = {}) { text_.append(text); text_.append("\r\n"); }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }
    // 0 when the report replaced `path`; -1 when it could not be created (the
    // path is a directory or a read-only file, the folder cannot be written);
    // throws Thx_io_error naming the file when a write fails half-way. On any
    // failure the earlier file is untouched and no temporary file remains.
    int commit(const std::string& path);

private:
    std::string text_;
};

}  // namespace hx
