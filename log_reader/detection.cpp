// Log format detection: a file that begins as an ADIF log is one, unless a
// line before its first "<" has one of the three identifying forms; in any
// other file the first line that has one gives the log's type.
#include "detection.h"

#include <cstring>

#include "adif_reader.h"
#include "os_files.h"
#include "text_lines.h"

namespace hx {

std::string log_path;
std::string out_path;
std::string header_line;

namespace {

bool is_ctl_or_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

constexpr std::string_view kAllHeader = "Mivo for Windows ";
constexpr std::string_view kCabrilloHeader = "START-OF-LOG:";
constexpr std::string_view kTxtHeader = "mon day time";

// Form 3 on a line whose kept head is all blanks and controls: reads on from
// `offset` without holding the line, skipping bytes <= 32 (CR included).
bool txt_form_far(int fd, std::uint64_t offset) {
    char chunk[4096];
    std::size_t matched = 0;
    bool leading = true;
    std::string why;
    for (;;) {
        const std::int64_t n = os::read_at(fd, chunk, sizeof chunk, offset, why);
        if (n <= 0) return false;
        offset += static_cast<std::uint64_t>(n);
        for (std::int64_t i = 0; i < n; ++i) {
            char c = chunk[i];
            if (c == '\n') return false;
            if (c == '\r') continue;
            if (leading) {
                if (is_ctl_or_blank(c)) continue;
                leading = false;
            }
            if (c != kTxtHeader[matched]) return false;
            if (++matched == kTxtHeader.size()) return true;
        }
    }
}

// The whole CR-free line starting at `offset`.
std::string whole_line_at(int fd, std::uint64_t offset, const std::string& path) {
    std::string line;
    char chunk[65536];
    std::string why;
    for (;;) {
        const std::int64_t n = os::read_at(fd, chunk, sizeof chunk, offset, why);
        if (n < 0) throw Thx_io_error("read", path, why);
        if (n == 0) return line;
        offset += static_cast<std::uint64_t>(n);
        for (std::int64_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') return line;
            if (chunk[i] != '\r') line.push_back(chunk[i]);
        }
    }
}

// How far into a file the head of an ADIF log (its BOM, header and first
// tag) is looked for: a longer header is no ADIF header.
constexpr std::uint64_t kAdifHead = 64 << 10;

// The file begins with an identifying line that needs no ADIF probe: a
// shortcut for the usual ALL and Cabrillo logs, whose first line it is.
bool begins_identified(int fd, const std::string& path) {
    char head[20];
    const std::string_view h(head, read_at(fd, path, head, sizeof head, 0));
    return h.starts_with(kCabrilloHeader) || h.starts_with("Mivo for Windows \n") ||
           h.starts_with("Mivo for Windows \r\n");
}

// The size of the open file (0 when it cannot be told).
std::uint64_t end_offset(int fd) { return os::info_of(fd).size; }

}  // namespace

Tdetection detect_log(const std::string& path) {
    Tdetection none;
    Tlog_fd fd(open_log(path, &none.open_error));
    if (fd.get() < 0) return none;
    return detect_open_log(fd.get(), path);
}

// The first identifying line among the lines of the bytes [0, end).
static Tdetection detect_lines(int fd, const std::string& path, std::uint64_t end) {
    Tdetection none;
    Tline_reader reader(fd, path, 4096, 0, end);
    std::string_view line;
    while (reader.next(line)) {
        Tlog_type type = lt_unknown;
        if (!reader.cut() && line == kAllHeader) {
            type = lt_all;
        } else if (line.substr(0, kCabrilloHeader.size()) == kCabrilloHeader) {
            type = lt_cabrillo;
        } else {
            std::size_t b = 0;
            while (b < line.size() && is_ctl_or_blank(line[b])) ++b;
            if (b < line.size() || !reader.cut()) {
                if (line.substr(b, kTxtHeader.size()) == kTxtHeader) type = lt_txt;
            } else if (txt_form_far(fd, reader.line_offset())) {
                type = lt_txt;
            }
        }
        if (type != lt_unknown)
            return {type, reader.cut() ? whole_line_at(fd, reader.line_offset(), path) : std::string(line), {}, false};
    }
    none.empty = reader.line_number() == 1 && reader.line_offset() == 0 && end_offset(fd) == 0;
    return none;
}

Tdetection detect_open_log(int fd, const std::string& path) {
    if (!begins_identified(fd, path)) {
        Tadif_reader adif(fd, path, 0, kAdifHead);
        if (const std::optional<std::uint64_t> first = adif.probe()) {
            // An identifying line that starts before the first tag decides,
            // read whole: the line may run on past that tag, and a line cut
            // there could even pass for one that it is not.
            if (detect_lines(fd, path, *first).type != lt_unknown) return detect_lines(fd, path, UINT64_MAX);
            return {lt_adif, {}, {}, false};
        }
    }
    return detect_lines(fd, path, UINT64_MAX);
}

Tlog_type check_log_type(const std::string& path) {
    Tdetection d = detect_log(path);
    if (d.type != lt_unknown) header_line = std::move(d.header);
    return d.type;
}


}  // namespace hx
