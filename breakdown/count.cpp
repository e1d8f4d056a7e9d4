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
// An ADIF log's halves meet right after the first <EOR> at or after the
// middle byte. Text that looks like <EOR> may stand inside a value; then the
// first half does not end right after a record, and the log is counted again
// in one pass (a consumer is told to start again).
//
// What it buys: on a 1 GB log the wall time of a count drops to about half
// on two processors. Below count_in_halves_from a second thread costs more
// than it saves.
//
// A consumer gets the records of both halves in log order: the first half's
// as they are read, the second half's held (16 bytes each) until the first
// half is done; or, when it needs no order (Tqso_consumer::for_later_part),
// a consumer of its own takes the second half's as they are read, and the
// two are merged.
#include "count.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "os_files.h"

#include "record_parts.h"
#include "text_lines.h"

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

// The offset right after the first "<EOR>" (in any case) that begins at or
// after `from` and before `from` + kMeetWithin (and `size`); UINT64_MAX when
// there is none.
std::uint64_t record_start_after(int fd, const std::string& path, std::uint64_t from, std::uint64_t size) {
    char chunk[65536];
    const std::uint64_t stop = size - from > kMeetWithin ? from + kMeetWithin : size;
    for (std::uint64_t at = from; at < stop;) {
        const std::size_t n = read_at(fd, path, chunk, sizeof chunk, at);
        if (n < 5) break;
        for (std::size_t i = 0; i + 5 <= n && at + i < stop; ++i)
            if (chunk[i] == '<' && (chunk[i + 1] | 0x20) == 'e' && (chunk[i + 2] | 0x20) == 'o' &&
                (chunk[i + 3] | 0x20) == 'r' && chunk[i + 4] == '>')
                return at + i + 5;
        at += n - 4;  // a tag across the chunk's end is found in the next one
    }
    return UINT64_MAX;
}

// A record placed on the chart of `start`.
Tchart_qso placed(const Tqso_record& r, const Tchart_start& start) {
    Tchart_qso q;
    q.log_hour = r.abs_hour();
    q.chart_day = static_cast<std::int32_t>(std::min<std::int64_t>(start.chart_day(q.log_hour), INT32_MAX));
    q.hour = static_cast<std::int8_t>(r.hour);
    q.minute = static_cast<std::int8_t>(r.minute);
    q.band = static_cast<std::int8_t>(r.band);
    q.marks = static_cast<std::uint8_t>((r.mult1 ? 1 : 0) | (r.mult2 ? 2 : 0));
    return q;
}

// Counts a part into `counter`; its records, placed on the counter's chart,
// go to `consumer` at once or, with `held`, into `held` for later.
Tpart_end count_part(int fd, const std::string& path, Tlog_type type, const Trecord_part& part,
                     Ttally_counter& counter, Trun_audit& audit, Tqso_consumer* consumer,
                     std::vector<Tchart_qso>* held = nullptr) {
    if (consumer == nullptr)
        return read_record_part(
            fd, path, type, part, [&](std::span<const Tqso_record> records) { counter.take(records); }, audit);
    std::vector<Tchart_qso> batch;
    return read_record_part(
        fd, path, type, part,
        [&](std::span<const Tqso_record> records) {
            counter.take(records);
            std::vector<Tchart_qso>& to = held != nullptr ? *held : batch;
            for (const Tqso_record& r : records) to.push_back(placed(r, counter.start));
            if (held == nullptr) {
                consumer->take(batch);
                batch.clear();
            }
        },
        audit);
}

}  // namespace

Tday_mode count_log(int fd, const std::string& path, Tlog_type type, std::uint64_t size, unsigned threads,
                    Ttally_counter& counter, Trun_audit& audit, Tqso_consumer* consumer) {
    if (threads == 0) threads = std::thread::hardware_concurrency();
    if (size < count_in_halves_from || threads < 2)
        return count_part(fd, path, type, Trecord_part{}, counter, audit, consumer).mode;
    const bool adif = type == lt_adif;
    const std::uint64_t middle =
        adif ? record_start_after(fd, path, size / 2, size) : line_start_after(fd, path, size / 2, size);
    Tday_mode mode = adif ? Tday_mode::calendar : Tday_mode::day_of_month;
    std::optional<Tqso_record> first;
    if (middle < size) first = adif ? first_adif_record(fd, path, middle) : first_record(fd, path, type, middle, mode);
    if (!first) {
        // No line start near the middle, or no record before it to settle the day mode.
        return count_part(fd, path, type, Trecord_part{}, counter, audit, consumer).mode;
    }

    const Ttally_counter before = counter;
    Ttally_counter later = counter.for_later_part(first->abs_hour());
    Trun_audit later_audit;
    std::vector<Tchart_qso> later_qsos;
    const std::unique_ptr<Tqso_consumer> later_consumer = consumer != nullptr ? consumer->for_later_part() : nullptr;
    std::exception_ptr later_error;
    Tpart_end end;
    {
        // Joined when the block ends, also when the first half throws.
        std::jthread second([&] {
            try {
                if (later_consumer)
                    count_part(fd, path, type, Trecord_part{middle, size, mode}, later, later_audit,
                               later_consumer.get());
                else
                    count_part(fd, path, type, Trecord_part{middle, size, mode}, later, later_audit, consumer,
                               &later_qsos);
            } catch (...) {
                later_error = std::current_exception();
            }
        });
        end = count_part(fd, path, type, Trecord_part{0, middle, mode}, counter, audit, consumer);
    }
    if (end.unfinished) {
        // The first half did not end right after a record: the halves do not
        // add up to the log.
        counter = before;
        audit = Trun_audit{};
        if (consumer != nullptr) consumer->restart();
        return count_part(fd, path, type, Trecord_part{}, counter, audit, consumer).mode;
    }
    if (end.ctrl_z) return mode;  // the file ends in the first half
    if (later_error) std::rethrow_exception(later_error);
    counter.merge(later, end.lines);
    audit.merge(later_audit, end.lines);
    if (later_consumer) consumer->merge_later(*later_consumer);
    else if (consumer != nullptr && !later_qsos.empty()) consumer->take(later_qsos);
    return mode;
}

}  // namespace hx
