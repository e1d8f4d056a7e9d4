// Counting a log: one pass over its records, or two halves at once.
//
// The halves meet at a line start: the second half begins right after the
// first LF at or after the middle byte. Everything the tally does with a
// record depends on the record and on two facts settled by the log's first
// record, its day mode and the hour that anchors the chart; read those first
// (a few lines) and each half counts on its own into its own counter. The
// first half's counts then take the second's, with the second's line numbers
// moved past the first half's lines, unless the first half ends at a Ctrl-Z
// line, which ends the file there. The result is that of one pass.
//
// What it buys: on a 1 GB log the wall time of a count drops to about half
// on two processors. Below count_in_halves_from a second thread costs more
// than it saves.
#include "count.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "os_files.h"

#include "record_parts.h"

namespace hx {

std::uint64_t count_in_halves_from = std::uint64_t{64} << 20;

namespace {

// How far past the middle byte the halves' meeting line start is looked for.
// A log whose middle lies in a longer line is counted in one pass: its lines
// are mostly that line, which the reader skips anyway.
constexpr std::uint64_t kMeetWithin = std::uint64_t{1} << 20;

// The offset right after the first LF at or after `from` and before
// `from` + kMeetWithin (and `size`); UINT64_MAX when there is none.
std::uint64_t line_start_after(int fd, const std::string& path, std::uint64_t from, std::uint64_t size) {
    char chunk[65536];
    if (size - from > kMeetWithin) size = from + kMeetWithin;
    std::string why;
    while (from < size) {
        const std::int64_t n = os::read_at(fd, chunk, sizeof chunk, from, why);
        if (n < 0) throw Thx_io_error("read", path, why);
        if (n == 0) break;
        if (const void* lf = std::memchr(chunk, '\n', static_cast<std::size_t>(std::min<std::uint64_t>(n, size - from))))
            return from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - chunk) + 1;
        from += static_cast<std::uint64_t>(n);
    }
    return UINT64_MAX;
}

Tpart_end count_part(int fd, const std::string& path, Tlog_type type, const Trecord_part& part,
                     Ttally_counter& counter, Trun_audit& audit) {
    return read_record_part(
        fd, path, type, part, [&](std::span<const Tqso_record> records) { counter.take(records); }, audit);
}

}  // namespace

void count_log(int fd, const std::string& path, Tlog_type type, std::uint64_t size, Ttally_counter& counter,
               Trun_audit& audit) {
    if (size < count_in_halves_from || std::thread::hardware_concurrency() < 2) {
        count_part(fd, path, type, Trecord_part{}, counter, audit);
        return;
    }
    const std::uint64_t middle = line_start_after(fd, path, size / 2, size);
    Tday_mode mode = Tday_mode::day_of_month;
    std::optional<Tqso_record> first;
    if (middle < size) first = first_record(fd, path, type, middle, mode);
    if (!first) {
        // No line start near the middle, or no record before it to settle the day mode.
        count_part(fd, path, type, Trecord_part{}, counter, audit);
        return;
    }

    Ttally_counter later = counter.for_later_part(first->abs_hour());
    Trun_audit later_audit;
    std::exception_ptr later_error;
    Tpart_end end;
    {
        // Joined when the block ends, also when the first half throws.
        std::jthread second([&] {
            try {
                count_part(fd, path, type, Trecord_part{middle, size, mode}, later, later_audit);
            } catch (...) {
                later_error = std::current_exception();
            }
        });
        end = count_part(fd, path, type, Trecord_part{0, middle, mode}, counter, audit);
    }
    if (end.ctrl_z) return;  // the file ends in the first half
    if (later_error) std::rethrow_exception(later_error);
    counter.merge(later, end.lines);
    audit.merge(later_audit, end.lines);
}

}  // namespace hx
