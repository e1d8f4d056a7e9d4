// Reading a part of an open log as QSO records, for the counting of a large
// log in parts at once. Internal to the breakdown engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qso_records.h"

namespace hx {

// A part of a log: the bytes [begin, end). A part that begins at 0 begins
// with the file's first line, which is never a QSO line, and settles the day
// mode itself; any other part begins right after an LF and is read in the
// day mode of the log's first record, given in `mode`.
struct Trecord_part {
    std::uint64_t begin = 0, end = UINT64_MAX;
    Tday_mode mode = Tday_mode::day_of_month;
};

// How the reading of a part ended.
struct Tpart_end {
    std::uint64_t lines = 0;  // lines read in the part
    bool ctrl_z = false;      // the part ends at a Ctrl-Z that begins a line: so does the file
    Tday_mode mode = Tday_mode::day_of_month;  // the day mode the part was read in
};

// Reads the QSO records of a part of the log open at `fd` (of `type`). The
// line numbers in its records and in `audit` count from the part's first
// line. Throws Thx_io_error when a read fails.
Tpart_end read_record_part(int fd, const std::string& path, Tlog_type type, const Trecord_part& part,
                           const Trecord_sink& sink, Trun_audit& audit);

// The first record of the log open at `fd` that begins before `end`, or none.
std::optional<Tqso_record> first_record(int fd, const std::string& path, Tlog_type type, std::uint64_t end,
                                        Tday_mode& mode);

}  // namespace hx
