// The text-line reader that every file read of the core goes through, and its
// contract: a line ends at LF, every CR byte is dropped wherever it stands, a
// Ctrl-Z byte that begins a line ends the file, and a file without any line
// reads as one empty line. Internal to the core. Line ends are found a block
// at a time by a vector scan (detail/line_scan.h), which nothing else sees.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hx_util2.h"
#include "os_files.h"

namespace hx {

// Opens `path` for reading when it names a regular file (after symbolic
// links); returns the descriptor, or -1 for anything else (missing, refused,
// a directory, a FIFO, a device). The caller closes it.
// A file of 1 MiB or more is hinted to the system as read sequentially.
// On failure `why`, when given, receives the reason in words; on success
// `id` and `size`, when given, the file's identity and size.
int open_log(const std::string& path, std::string* why = nullptr, Tfile_id* id = nullptr,
             std::uint64_t* size = nullptr);

// Reads up to `n` bytes at file offset `offset` of the file open at `fd` into
// `buf`; returns how many were read, 0 only at the end of the file. Every read
// of a log's bytes goes through here. Throws Thx_io_error (naming `path`) when
// the read fails.
std::size_t read_at(int fd, const std::string& path, char* buf, std::size_t n, std::uint64_t offset);

// A descriptor from open_log, closed when it goes (-1 holds nothing).
class Tlog_fd {
public:
    explicit Tlog_fd(int fd) : fd_(fd) {}
    ~Tlog_fd() {
        os::close_file(fd_);
    }
    Tlog_fd(const Tlog_fd&) = delete;
    Tlog_fd& operator=(const Tlog_fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads a file as text lines: a line ends at LF, every CR byte is dropped
// wherever it stands, a Ctrl-Z byte that begins a line (at the start of the
// file or right after an LF) ends the file, and a file without any line reads
// as one empty line. At most `keep` bytes of a line are handed out; the rest of
// a longer line is skipped without being held, so memory stays bounded by the
// buffer whatever the length of a line. Throws Thx_io_error when a read fails.
// The reader reads by file offset (os::read_at), so several readers may share one
// descriptor; it reads the bytes [begin, end) of the file, as if they were
// the whole of it, which is how a part of a file that begins right after an
// LF and ends with one is read as the lines it holds.
class Tline_reader {
public:
    Tline_reader(int fd, std::string path, std::size_t keep = 4096, std::uint64_t begin = 0,
                 std::uint64_t end = UINT64_MAX);
    Tline_reader(const Tline_reader&) = delete;
    Tline_reader& operator=(const Tline_reader&) = delete;

    // The next line, CR-free, at most `keep` bytes; false at the end of the file.
    // The view is valid until the next call.
    bool next(std::string_view& line) {
        if (!take_marked(marks(), cursor_, line)) return next_slow(line);
        line_off_ = buf_off_ + static_cast<std::size_t>(line.data() - data_);
        cut_ = false;
        return true;
    }
    // Hands each remaining line to f(line, line_number), in file order, with the
    // lines that next() would give. For a run over a whole file: the common
    // lines take no call and no member update each. `f` must not use the reader;
    // afterwards line_number() is that of the last line.
    template <class F>
    void for_each(F&& f) {
        for (;;) {
            const Tmarks m = marks();
            Tcursor c = cursor_;
            std::string_view marked;
            while (take_marked(m, c, marked)) f(marked, c.line_no);
            cursor_ = c;
            std::string_view line;
            if (!next_slow(line)) return;
            f(line, cursor_.line_no);
        }
    }
    // The last line handed out was cut: without its CR bytes it is longer than
    // `keep` bytes.
    bool cut() const { return cut_; }
    // 1-based number of the last line handed out.
    std::uint64_t line_number() const { return cursor_.line_no; }
    // File offset of the first byte of the last line handed out.
    std::uint64_t line_offset() const { return line_off_; }
    // The reading ended at a Ctrl-Z that begins a line: nothing after it is
    // read, and the file's lines end there.
    bool ended_by_ctrl_z() const { return ctrl_z_; }

private:
    static constexpr char kCtrlZ = 26;

    // Where the reading stands: the next line begins at pos; bits holds the LF
    // marks of lf_[word] at or after pos.
    struct Tcursor {
        std::size_t pos = 0, word = 0;
        std::uint64_t bits = 0;
        std::uint64_t line_no = 0;  // of the last line handed out
    };
    // What the marked lines are read from; fixed between two scans.
    struct Tmarks {
        const char* buf;
        const std::uint64_t* lf;
        std::size_t words, clean_until, keep;
    };
    Tmarks marks() const { return {data_, lf_.get(), lf_words_, clean_until_, keep_}; }

    // The common line, taken without a call: its LF is marked, it ends before
    // clean_until (so it holds no CR but one right before the LF and does not
    // begin with Ctrl-Z) and it is no longer than keep. False, with the cursor
    // at the same line, for every other case, which next_slow reads byte by
    // byte by the same rules.
    static bool take_marked(const Tmarks& m, Tcursor& c, std::string_view& line) {
        while (c.bits == 0) {
            if (++c.word >= m.words) return false;
            c.bits = m.lf[c.word];
        }
        const std::size_t s = c.pos;
        const std::size_t e = c.word * 64 + static_cast<std::size_t>(std::countr_zero(c.bits));
        if (e >= m.clean_until || e - s > m.keep) return false;
        c.bits &= c.bits - 1;
        // m.buf[-1] is an LF: an empty line at the start loses nothing.
        line = std::string_view(m.buf + s, e - s - (m.buf[e - 1] == '\r'));
        ++c.line_no;
        c.pos = e + 1;
        return true;
    }

    bool next_slow(std::string_view& line);
    bool next_any(std::string_view& line);
    bool fill();  // reads more bytes after those kept; false at end of file
    void scan();       // starts marking the LF bytes of data_[0, end_) after a read
    void scan_more();  // marks the next block of them and updates clean_until_
    void resync();  // points the cursor's LF marks at its pos after next_any
    std::size_t next_unclean(std::size_t from) const;
    std::string_view clean(const char* p, std::size_t n);

    int fd_;
    std::string path_;
    std::size_t keep_;
    std::size_t cap_;                   // bytes of data_ that hold file data
    std::unique_ptr<char[]> buf_;       // an LF, then data_: cap_ bytes and room for the scan
    char* data_ = nullptr;
    std::unique_ptr<std::uint64_t[]> lf_;  // bit i of lf_[w]: data_[64 w + i] is an LF
    std::string scratch_;
    Tcursor cursor_;
    std::size_t end_ = 0;          // data_[cursor_.pos, end_) is read and not yet handed out
    std::size_t lf_words_ = 0;     // words of lf_ marked so far in this buffer
    // [cursor_.pos, clean_until_) holds no CR but before an LF and no Ctrl-Z
    // that begins a line.
    std::size_t clean_until_ = 0;
    unsigned unclean_ = 0;         // what marking this buffer found: kStrayCr | kLineCtrlZ
    std::uint64_t buf_off_ = 0;    // file offset of data_[0]
    std::uint64_t read_off_ = 0;   // file offset of the next read
    std::uint64_t end_off_;        // the reading ends here
    std::uint64_t line_off_ = 0;
    bool eof_ = false, done_ = false, cut_ = false, first_read_ = true, ctrl_z_ = false;
};

}  // namespace hx
