// The report file: collects a report's text and replaces the file at a path
// with it atomically, keeping the replaced file's permissions (and, for root,
// its owner); writes a stream file (FIFO, device, socket) in place. Temporary
// files are tracked so that an early end (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
// SIGXFSZ; on Windows Ctrl-C, Ctrl-Break, closing the console) never leaves
// one behind, and named so that those of a killed run can be found. The
// system is reached through os_files.h only.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hx_util2.h"
#include "os_files.h"

namespace hx {

// Collects the report text and replaces the report file atomically: a new
// temporary file in the report's folder (created exclusively, never through a
// link planted at its name) is written whole and renamed over the report path.
// The temporary name is "." + the report's name + ".hxtmp-" + the process
// number + "-" + six random characters, made relative to the report's folder,
// so that a report path of any length the system accepts gets one; a name too
// long for the system's longest name is shortened. While it exists the
// temporary file is on a
// list that the handlers of SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ
// remove before the process ends with the signal's usual status (the
// handlers are set on first use, for each signal that still has its default
// action; an ignored signal stays ignored, so that a program that ignores
// SIGPIPE or SIGXFSZ sees EPIPE or EFBIG, a failed write, instead); on
// Windows the console control handler does the same for Ctrl-C, Ctrl-Break
// and closing the console.
class Treport_file {
public:
    void write(std::string_view text) { text_.append(text); }
    void writeln(std::string_view text = {}) { text_.append(text); text_.append("\r\n"); }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }
    // 0 when the report replaced `path`; -1 when it could not be created (the
    // path is a directory, a FIFO, a device, a socket or any other file that is
    // not regular, which is never opened; a read-only file; the folder cannot
    // be written); throws Thx_io_error naming the file when a write fails
    // half-way. On any failure the earlier file is untouched and no temporary
    // file remains. A replaced file keeps its permission bits (not set-user-ID,
    // set-group-ID or sticky: the bytes are new), and its owner and group as
    // far as the process may give them (root always can); a new file gets
    // 0666 & ~umask.
    // A file that is `keep` (the log itself) is never replaced: -1.
    // A regular file that holds exactly the new bytes already is left in
    // place, its modification time set to now and made durable: the same
    // file a replacement would give, without rewriting it.
    int commit(const std::string& path, const Tfile_id* keep = nullptr);
    // Why the last commit returned -1, in the system's words.
    const std::string& failure() const { return failure_; }

private:
    std::string text_;
    std::string failure_;
};

// A file written piece by piece and then put in place as Treport_file::commit
// puts a report, so that its text is never all in memory: the temporary file
// beside it is made at open() (refused, -1, where commit would refuse: a
// folder, a file that is not regular, a read-only one), written by write(),
// made durable and renamed over the path at commit(). Until then the path
// keeps its earlier file; the temporary file is removed when the object goes
// uncommitted, or by the signal handlers.
class Tstreamed_file {
public:
    Tstreamed_file() = default;
    ~Tstreamed_file();
    Tstreamed_file(const Tstreamed_file&) = delete;
    Tstreamed_file& operator=(const Tstreamed_file&) = delete;
    // 0, or -1 with the reason in failure().
    int open(const std::string& path);
    // False, with the reason in failure(), once a write has failed (the file
    // is then never committed).
    bool write(std::string_view text);
    // 0 when the file replaced its path; -1 with the reason in failure().
    int commit();
    const std::string& failure() const { return failure_; }

private:
    os::Tfolder folder_;
    int fd_ = -1;
    std::string path_, name_, temp_, failure_;
    void* listed_ = nullptr;  // its entry on the list of live temporary files
};

// Replaces many files at once, as Treport_file::commit replaces one, with
// the same guarantees, but paying for durability once for the group instead
// of once per file: each file is written whole to its temporary file at
// stage(); commit() makes all of them durable with one syncfs() per file
// system (Windows: each file flushed), renames each over its path (many at
// once, on several threads), and makes the renames durable with one more
// syncfs() (Windows: the renames are written through). Each file is staged once:
// a staging of a path already staged replaces the staging of lower `order`
// (of equal orders, the earlier call), whose temporary file goes, so the
// file of the highest order wins, whatever order the threads stage in. A crash at any moment
// leaves each path its earlier file or its new one, whole (the argument is
// in report_file.cpp). Folders are opened once for the group. A file that
// holds its new bytes already is left in place, as commit() leaves it, and
// is made durable by the group's sync; whether it holds them is decided at
// commit(), so that a rename of an earlier commit over the same path is
// undone by the file that was staged last. Thread-safe.
// Files still staged when the group goes are removed; their paths keep their
// earlier files.
class Treplace_group {
public:
    // `rename_lanes`: the threads, the calling one included, that commit()
    // renames on (at least 1).
    explicit Treplace_group(std::size_t rename_lanes = 16);
    ~Treplace_group();
    Treplace_group(const Treplace_group&) = delete;
    Treplace_group& operator=(const Treplace_group&) = delete;

    // As Treport_file::commit up to the rename: 0, or -1 with the reason in
    // `failure`; throws Thx_io_error naming the path when a write fails.
    // `order` places the rename among the group's.
    int stage(const std::string& path, std::string_view text, std::uint64_t order, std::string& failure,
              const Tfile_id* keep = nullptr);

    struct Tfailed {
        std::string path, reason;
    };
    // Commits the staged files of order below `before`; returns those whose
    // rename failed (their temporary files removed, their paths untouched).
    std::vector<Tfailed> commit(std::uint64_t before = UINT64_MAX);
    std::size_t staged() const;

private:
    struct Tstaged {
        std::uint64_t order;
        const os::Tfolder* folder;  // one of folders_
        std::string temp, name, path;
        void* listed;  // its entry on the list of live temporary files
        bool linked;  // `temp` is a second link to the file at the path, which held the bytes when staged
    };
    // Removes the temporary file of `s`, which is then staged no more.
    static void drop(Tstaged& s);
    // The file a staging replaces: its folder's identity and its name.
    static std::string key_of(const Tstaged& s);
    const std::size_t lanes_;
    mutable std::mutex m_;
    std::vector<Tstaged> staged_;                            // at most one per file
    std::unordered_map<std::string, std::size_t> index_;  // key_of -> its place in staged_
    std::map<std::string, os::Tfolder> folders_;  // by the folder's path, open for the group's life
};

// Removes the temporary files that writers of this program left beside
// `paths` when they were killed before they could: files named as this
// program names a temporary file of one of `paths`, whose writing process
// has ended, last written before the call. A temporary file of a live
// process (of any user) is never touched. Returns how many it removed.
std::size_t remove_stale_temporaries(const std::vector<std::string>& paths);

// Whether `path`, followed through links, is a FIFO, a character device or a
// socket: a file that is written in place as a stream, never replaced.
bool is_stream_file(const std::string& path);

// Writes `text` in place to the FIFO, character device or socket (a UNIX
// stream socket, connected to) at `path`. Returns an empty string on success,
// else the reason in words. Blocks, as any writer does, until a FIFO has a
// reader. Refuses a regular file or a folder found at `path` when it is
// opened. A reader that has gone raises SIGPIPE as on any pipe.
std::string write_to_stream(const std::string& path, std::string_view text);

// Opens the FIFO, character device or socket at `path` for writing, as
// write_to_stream does: the descriptor, or -1 with the reason in `why`.
int open_stream(const std::string& path, std::string& why);
// Writes all of `text` to the stream `fd`: empty, or the reason.
std::string write_stream(int fd, std::string_view text);

// Test seams; nullptr (never called) outside tests.
// Called with each temporary name (relative to the report's folder) before
// the file is created; a test may record it or replace it.
extern void (*on_temporary_name)(std::string& name);
// Called once the temporary file is written and synced, before the rename.
extern void (*while_temporary_is_live)();

}  // namespace hx
