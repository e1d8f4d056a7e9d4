// Log reader (module hx_util2), public interface: recognising a log's format,
// the column layout of its QSO lines, which lines are QSO lines and which band
// they belong to, and the file name of a path. Standard library only; every
// text is 8-bit bytes, never decoded.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "band_table.h"

namespace hx {

using Tlog_type = std::int32_t;
inline constexpr Tlog_type lt_all = 1;
inline constexpr Tlog_type lt_cabrillo = 2;
inline constexpr Tlog_type lt_txt = 3;
inline constexpr Tlog_type lt_adif = 4;
inline constexpr Tlog_type lt_unknown = -1;

// Whether a run counts logs of this type and writes their report: ALL,
// Cabrillo and ADIF logs; a TXT listing is recognised but never counted.
constexpr bool is_counted_type(Tlog_type type) { return type == lt_all || type == lt_cabrillo || type == lt_adif; }

// A log type's name as every front end shows it: "MIVO (ALL)", "Cabrilo",
// "MIVO (TXT)", "ADIF", "Unknown" for anything else.
std::string_view log_type_name(Tlog_type type);

// One field of a QSO line: 1-based start and length; an absent column is -1 / 0.
struct Tcolumn {
    std::int32_t start = -1;
    std::int32_t length = 0;
    friend bool operator==(const Tcolumn&, const Tcolumn&) = default;
};

// Where the 13 fields of a QSO line lie. Plain data, copied whole.
struct Tlayout {
    Tcolumn col_band, col_call, col_day, col_hour, col_mult1, col_mult2, col_date,
        col_mode, col_sent, col_rcvd, col_time, col_month, col_rcvd_exch;
    friend bool operator==(const Tlayout&, const Tlayout&) = default;
};

// An input/output error on a file that was opened: the message names the
// file ("cannot read PATH: REASON"); reason() is the system's words alone.
class Thx_io_error : public std::runtime_error {
public:
    Thx_io_error(const std::string& doing, const std::string& path, const std::string& reason)
        : std::runtime_error("cannot " + doing + " " + path + ": " + reason), reason_(reason) {}
    explicit Thx_io_error(const std::string& message) : std::runtime_error(message), reason_(message) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// A file by its identity, as stat() gives it.
struct Tfile_id {
    std::uint64_t device = 0, inode = 0;
    friend bool operator==(const Tfile_id&, const Tfile_id&) = default;
};

// Module variables shared by the subsystems.
extern std::string log_path;     // the log chosen by the user; empty when none
extern std::string out_path;     // the report path of the last run
extern std::string header_line;  // identifying line of the last recognising detection

// Log format detection: lt_adif for a file that begins as an ADIF log (an
// optional header, then a field), unless a line before its first "<" is an
// identifying line; else the type given by the first identifying line of the
// file, or lt_unknown when there is none or the file cannot be opened. A
// recognising detection stores the identifying line, as read, in header_line
// (empty for an ADIF log, which has none). Throws Thx_io_error when a read
// fails after the file was opened.
Tlog_type check_log_type(const std::string& path);

// Fills `layout` for a log type (1, 2; 3 from header_line); any other type
// leaves it untouched.
void set_layout(Tlog_type type, Tlayout& layout);

// Fills all 13 columns of `layout` from a TXT listing's header line.
void layout_from_header(std::string_view header, Tlayout& layout);

// P + length(name) - 1, where P is the 1-based position of the first
// occurrence of `name` in `line`, or 0 when it does not occur; at most INT32_MAX.
std::int32_t column_end(std::string_view line, std::string_view name);

// The field of `line` at 1-based `start`, `length` bytes: a start below 1
// counts as 1, a field past the end of the line is cut there, and a start past
// the end or a length of 0 or less gives empty text. Never reads outside `line`.
inline std::string_view take_field(std::string_view line, std::int32_t start, std::int32_t length) {
    if (length <= 0) return {};
    const std::int64_t first = start < 1 ? 0 : static_cast<std::int64_t>(start) - 1;
    if (first >= static_cast<std::int64_t>(line.size())) return {};
    const std::size_t left = line.size() - static_cast<std::size_t>(first);
    const std::size_t n = static_cast<std::size_t>(length) < left ? static_cast<std::size_t>(length) : left;
    return std::string_view(line.data() + first, n);
}

// Whether `line` is a QSO line of a log of `type`: every line of an ALL or TXT
// log; a Cabrillo line that begins with "QSO:", its letters in any case.
inline bool is_qso_line(Tlog_type type, std::string_view line) {
    if (type == lt_all || type == lt_txt) return true;
    if (type != lt_cabrillo || line.size() < 4) return false;
    // Setting bit 0x20 folds only 'Q'/'q', 'S'/'s' and 'O'/'o' onto "qso".
    return (line[0] | 0x20) == 'q' && (line[1] | 0x20) == 's' && (line[2] | 0x20) == 'o' && line[3] == ':';
}

// The band index 0..kOtherBand of the band field at `start`/`length` of `line`
// in a log of `type`; kOtherBand for any type but ALL, Cabrillo and TXT.
std::int32_t band_index_of(Tlog_type type, std::string_view line, std::int32_t start, std::int32_t length);

// The file name of a path: what follows its last "\", ":" or "/", where a "\"
// that is the second byte of a Shift-JIS double-byte character is no separator.
std::string file_name_of(std::string_view path);

}  // namespace hx
