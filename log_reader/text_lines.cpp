// The text-line reader: buffered reads, line ends marked a block at a time,
// ordinary CR LF lines handed out without a copy, and the rare lines (a lone
// CR, a Ctrl-Z, a line longer than the buffer) read byte by byte.
#include "text_lines.h"

#include <cstring>

#include "detail/line_scan.h"

namespace hx {

namespace {

// 256 KiB stays in the second-level cache between the read that fills it and
// the scan and the line work that follow; larger buffers measured slower.
constexpr std::size_t kReadBuffer = 256 << 10;
// The first read is short: detection mostly needs only the first lines.
constexpr std::size_t kFirstRead = 16 << 10;
// Bytes after the data that the scan may read: one 64-byte word and the sentinel.
constexpr std::size_t kScanPad = 128;
// The scan marks the buffer a block at a time, just before its lines are
// read, so that they are read while the block is still in the first-level
// cache.
constexpr std::size_t kScanBlockWords = (16 << 10) / 64;

}  // namespace

int open_log(const std::string& path, std::string* why, Tfile_id* id, std::uint64_t* size) {
    std::string reason;
    os::Tinfo info;
    const int fd = path.empty() ? (reason = "no file named", -1) : os::open_for_reading(path, reason, &info);
    if (fd < 0) {
        if (why != nullptr) *why = std::move(reason);
        return -1;
    }
    if (id != nullptr) *id = info.id;
    if (size != nullptr) *size = info.size;
    return fd;
}

std::size_t read_at(int fd, const std::string& path, char* buf, std::size_t n, std::uint64_t offset) {
    std::string why;
    const std::int64_t got = os::read_at(fd, buf, n, offset, why);
    if (got < 0) throw Thx_io_error("read", path, why);
    return static_cast<std::size_t>(got);
}

// ---------------------------------------------------------------------------
// Tline_reader

Tline_reader::Tline_reader(int fd, std::string path, std::size_t keep, std::uint64_t begin, std::uint64_t end)
    : fd_(fd), path_(std::move(path)), keep_(keep < 1 ? 1 : keep), buf_off_(begin), read_off_(begin), end_off_(end) {
    cap_ = kReadBuffer > keep_ * 2 ? kReadBuffer : (keep_ * 2 + 63) / 64 * 64;
    // Left uninitialised: only bytes that a read has filled are ever looked at,
    // and the scan's pad is written before each scan.
    buf_.reset(new char[1 + cap_ + kScanPad]);
    buf_[0] = '\n';
    data_ = buf_.get() + 1;
    lf_.reset(new std::uint64_t[cap_ / 64 + 1]);
}

bool Tline_reader::fill() {
    if (eof_) return false;
    if (cursor_.pos > 0) {
        std::memmove(data_, data_ + cursor_.pos, end_ - cursor_.pos);
        buf_off_ += cursor_.pos;
        end_ -= cursor_.pos;
        cursor_.pos = 0;
    }
    std::size_t room = cap_ - end_;
    if (first_read_ && room > kFirstRead) room = kFirstRead;
    if (room > end_off_ - read_off_) room = static_cast<std::size_t>(end_off_ - read_off_);
    const std::size_t n = room == 0 ? 0 : read_at(fd_, path_, data_ + end_, room, read_off_);
    if (n == 0) {
        eof_ = true;
        scan();
        return false;
    }
    first_read_ = false;
    read_off_ += n;
    end_ += n;
    scan();
    return true;
}

void Tline_reader::scan() {
    const std::size_t words = (end_ + 63) / 64;
    // LF bytes after the data: the last word's marks beyond end_ are cleared
    // in scan_more, and a CR that ends the data does not count as stray, since
    // its line is never taken from the marks before more data or the end is known.
    std::memset(data_ + end_, '\n', words * 64 + 1 - end_);
    lf_words_ = 0;
    unclean_ = 0;
    clean_until_ = end_;
    scan_more();
}

void Tline_reader::scan_more() {
    const std::size_t words = (end_ + 63) / 64;
    const std::size_t from = lf_words_;
    const std::size_t to = words - from > kScanBlockWords ? from + kScanBlockWords : words;
    unsigned found = detail::scan_lines(data_ + from * 64, to - from, lf_.get() + from);
    // The first line of the buffer begins after an LF that is no longer there.
    if (from == 0 && end_ > 0 && data_[0] == kCtrlZ) found |= detail::kLineCtrlZ;
    if (to == words && end_ % 64 != 0) lf_[words - 1] &= ~std::uint64_t{0} >> (64 - end_ % 64);
    lf_words_ = to;
    if (found != 0) {
        unclean_ |= found;
        clean_until_ = next_unclean(cursor_.pos);
    }
}

// The first place at or after the line start `from` that the marked lines
// must not pass: a CR that is not followed by an LF in the buffer, or a
// Ctrl-Z that begins a line; end_ when there is none.
std::size_t Tline_reader::next_unclean(std::size_t from) const {
    const char* p = data_;
    std::size_t until = end_;
    if (unclean_ & detail::kLineCtrlZ) {
        for (std::size_t at = from; at < until;) {
            // Position 0 begins a line (see scan); p[at - 1] would wrap the index there.
            if (p[at] == kCtrlZ && (at == 0 || p[at - 1] == '\n')) {
                until = at;
                break;
            }
            const void* z = std::memchr(p + at + 1, kCtrlZ, until - at - 1);
            if (z == nullptr) break;
            at = static_cast<const char*>(z) - p;
        }
    }
    if (unclean_ & detail::kStrayCr) {
        for (std::size_t at = from; at < until;) {
            const void* cr = std::memchr(p + at, '\r', until - at);
            if (cr == nullptr) break;
            at = static_cast<const char*>(cr) - p;
            if (at + 1 == end_ || p[at + 1] != '\n') return at;
            at += 2;
        }
    }
    return until;
}

void Tline_reader::resync() {
    if (cursor_.pos >= end_) {
        cursor_.word = lf_words_;
        cursor_.bits = 0;
        return;
    }
    cursor_.word = cursor_.pos / 64;
    cursor_.bits = cursor_.word < lf_words_ ? lf_[cursor_.word] & (~std::uint64_t{0} << (cursor_.pos % 64)) : 0;
    if (clean_until_ < cursor_.pos) clean_until_ = next_unclean(cursor_.pos);
}

bool Tline_reader::next_slow(std::string_view& line) {
    // The marks ran out before the data did: mark the next block and go on.
    while (cursor_.word >= lf_words_ && lf_words_ * 64 < end_) {
        scan_more();
        resync();
        if (take_marked(marks(), cursor_, line)) {
            line_off_ = buf_off_ + static_cast<std::size_t>(line.data() - data_);
            cut_ = false;
            return true;
        }
    }
    const bool got = next_any(line);
    resync();
    return got;
}

// The CR-free text of the raw bytes [p, p+n), at most keep_ bytes; sets cut_
// when more than keep_ CR-free bytes stand there.
std::string_view Tline_reader::clean(const char* p, std::size_t n) {
    while (n > 0 && p[n - 1] == '\r') --n;  // the usual CR LF end, without a copy
    // From here p[n - 1] is no CR: bytes left over after keep_ kept ones include
    // at least that one.
    std::size_t look = n < keep_ ? n : keep_;
    if (std::memchr(p, '\r', look) == nullptr) {
        cut_ = n > keep_;
        return {p, look};
    }
    scratch_.clear();
    std::size_t i = 0;
    for (; i < n && scratch_.size() < keep_; ++i)
        if (p[i] != '\r') scratch_.push_back(p[i]);
    cut_ = i < n;
    return scratch_;
}

bool Tline_reader::next_any(std::string_view& line) {
    if (done_) return false;
    cut_ = false;
    for (;;) {
        if (cursor_.pos == end_ && !fill()) {
            done_ = true;
            if (cursor_.line_no > 0) return false;
            // A file without any line reads as one empty line.
            cursor_.line_no = 1;
            line_off_ = buf_off_ + cursor_.pos;
            line = {};
            return true;
        }
        if (data_[cursor_.pos] == kCtrlZ) {  // Ctrl-Z where a line begins ends the file
            eof_ = ctrl_z_ = true;
            end_ = cursor_.pos;
            continue;
        }
        break;
    }
    line_off_ = buf_off_ + cursor_.pos;
    ++cursor_.line_no;
    for (;;) {
        const char* start = data_ + cursor_.pos;
        const void* lf = std::memchr(start, '\n', end_ - cursor_.pos);
        if (lf != nullptr) {
            std::size_t n = static_cast<const char*>(lf) - start;
            line = clean(start, n);
            cursor_.pos += n + 1;
            return true;
        }
        if (cursor_.pos > 0 || end_ < cap_) {
            if (fill()) continue;
            // Last line without a final LF.
            line = clean(start = data_ + cursor_.pos, end_ - cursor_.pos);
            cursor_.pos = end_;
            return true;
        }
        // The line fills the whole buffer: keep its first keep_ CR-free bytes
        // and skip the rest up to its LF, noting whether any CR-free byte is
        // left over.
        std::string_view head = clean(data_, end_);
        if (head.data() != scratch_.data()) scratch_.assign(head);
        std::string kept = scratch_;
        bool more = cut_;
        for (;;) {
            cursor_.pos = end_;
            if (!fill()) break;
            const char* s = data_ + cursor_.pos;
            const void* lf2 = std::memchr(s, '\n', end_ - cursor_.pos);
            std::size_t upto = lf2 ? static_cast<const char*>(lf2) - s : end_ - cursor_.pos;
            for (std::size_t i = 0; i < upto && !more; ++i) {
                if (s[i] == '\r') continue;
                if (kept.size() < keep_) kept.push_back(s[i]);
                else more = true;
            }
            if (lf2 != nullptr) {
                cursor_.pos += upto + 1;
                break;
            }
        }
        scratch_ = std::move(kept);
        line = scratch_;
        cut_ = more;
        return true;
    }
}

}  // namespace hx
