// Test support: temporary folders, whole-file reading and writing, the
// byte-for-byte comparison of a report with its golden file, and the text of
// small ALL and Cabrillo logs. Standard library and GoogleTest only, so the
// log reader's tests link it without the run.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace hx::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class Ttemp_dir {
public:
    Ttemp_dir();
    ~Ttemp_dir();
    Ttemp_dir(const Ttemp_dir&) = delete;
    Ttemp_dir& operator=(const Ttemp_dir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(std::string_view name) const;
    // Writes `bytes` to path()/name and returns that path.
    std::string write_file(std::string_view name, std::string_view bytes) const;
    std::string read_file(std::string_view name) const;
    // Names in the folder, sorted, without "." and "..".
    std::vector<std::string> list() const;

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool file_exists(const std::string& path);

// A UNIX stream socket bound to `path` and listening; its descriptor, or -1.
int bind_socket(const std::string& path);

// Joins lines with CR LF after each one, as the report is written.
std::string crlf(std::initializer_list<std::string_view> lines);

// Success when `actual` equals `expected` byte for byte; otherwise a failure
// that names the first differing line (1-based) and shows both versions of it.
::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual);

// A Mivo ALL QSO line: date (yyyy/mm/dd) in 1-10, time in 12-16, marks in 55
// and 61, band in 67-69.
std::string all_line(std::string_view date, std::string_view time, std::string_view band = "7  ",
                     std::string_view call = "JA1ZZZ");
// "Mivo for Windows " and the lines, each ended by CR LF.
std::string all_log(std::initializer_list<std::string> lines);
// A Cabrillo log holding the QSO lines.
std::string cabrillo_log(std::initializer_list<std::string> qsos);

}  // namespace hx::test
