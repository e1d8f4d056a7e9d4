// The operating system's file services, as HX uses them: one interface with a
// POSIX side (os_files_posix.cpp) and a Win32 side (os_files_win32.cpp). No
// other file of the core or the command line reaches the system's headers.
// Paths are byte strings: the system's own bytes on POSIX, UTF-8 on Windows
// (converted to UTF-16 for the wide calls). Descriptors are C runtime file
// numbers on both sides; -1 holds nothing. Failures come back as the reason
// in words, in the wording the POSIX side's strerror() uses where one fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hx_util2.h"

namespace hx::os {

// What a path or a descriptor leads to.
enum class Tkind { missing, regular, directory, stream, other };

struct Tinfo {
    Tkind kind = Tkind::missing;
    // POSIX: device and inode; Windows: volume serial number and 64-bit file index.
    Tfile_id id;
    std::uint64_t size = 0;
    // A FIFO or a pipe (POSIX, Windows); a character device such as a
    // terminal or the null device (POSIX), a console or NUL (Windows).
    bool pipe = false, device = false;
};

// The characters that end a folder's part of a path ("/"; on Windows also "\").
extern const std::string_view kSeparators;
// The longest file name (one path component) the system accepts: 255 bytes
// (POSIX) or 255 UTF-16 units (Windows).
inline constexpr std::size_t kNameMax = 255;
// The longest head of the file name `name` that leaves room for `room` more
// ASCII characters within kNameMax; on Windows never a part of a character.
std::string name_head(std::string_view name, std::size_t room);

// ---- Reading

// Opens `path` for reading when it names a regular file (after symbolic
// links); returns the descriptor, or -1 for anything else (missing, refused,
// a directory, a FIFO, a device) with the reason in `why`. A FIFO never
// blocks the open. A file of 1 MiB or more is hinted to the system as read
// sequentially.
int open_for_reading(const std::string& path, std::string& why, Tinfo* info);
void close_file(int fd);
// Reads up to `n` bytes at `offset` without moving any file position, so
// several readers may share a descriptor. The bytes read (0 at the end of the
// file), or -1 with the reason in `why`. Offsets are 64-bit everywhere.
std::int64_t read_at(int fd, void* buf, std::size_t n, std::uint64_t offset, std::string& why);
// What the open descriptor leads to; kind missing when that cannot be told.
Tinfo info_of(int fd);
// What `path` leads to, followed through links; kind missing when nothing.
Tinfo info_at(const std::string& path);
// The reason the last info_at() found nothing, in words.
std::string last_error();
// A path as the standard library's file system calls take it, and back: the
// same bytes on POSIX; UTF-8 on Windows, whatever the process's code page.
std::filesystem::path fs_path(const std::string& path);
std::string path_text(const std::filesystem::path& path);
// One entry of a folder, as a walk for logs needs it: a link counts only by
// what it leads to when that is a regular file; a folder reached through a
// link is never entered.
struct Tfolder_item {
    std::string path, name;
    bool link = false;
    // link: regular when it leads to a regular file, else other;
    // otherwise: directory, or other for anything else.
    Tkind kind = Tkind::other;
};
// Appends the entries of `folder` (not "." or ".."), in no set order. False
// with the reason when the folder, or a part of it, cannot be read; the
// entries read before are kept.
bool read_folder(const std::string& folder, std::vector<Tfolder_item>& items, std::string& why);
// The path a file written at `path` takes: links are followed to the file
// they lead to (its absolute path), and a dangling link by its text, to the
// file the write creates (through up to 40 links; beyond that, `path`
// itself). Windows: `path` itself.
std::string written_path(const std::string& path);

// ---- Standard streams

// Prepares descriptors 0, 1 and 2 before a run: each is open (POSIX: a closed
// one is taken by /dev/null opened for reading, so no file the run opens
// takes its number and receives its output), and on Windows they pass bytes
// through unchanged (binary mode: "\n" stays one byte).
void prepare_standard_streams();
// Writes some of [p, p+n) to the descriptor: the bytes written, or -1 with
// errno set (EINTR: try again).
std::int64_t write_some(int fd, const void* p, std::size_t n);
// Whether the descriptor is a terminal (a console).
bool is_terminal(int fd);
// Lets a write to a reader that has gone, or past a file-size limit, fail as
// that one write (EPIPE, EFBIG) instead of ending the process (POSIX:
// SIGPIPE and SIGXFSZ ignored; Windows has neither).
void ignore_write_signals();
// The process's id, for seeding.
std::uint64_t process_id();

// ---- The report's view of a log's name

// The log's file name as the report's "logfile = " line gives it: POSIX, the
// path's bytes after its last separator; Windows, the name as a program of
// the Japanese ANSI code page (932, Shift_JIS) sees it, the code page the
// logs themselves are written in; a character it lacks becomes "?".
std::string name_for_report(std::string_view path);

// ---- Atomic replacement

// An open folder that files are created in and renamed within.
struct Tfolder {
    int fd = -1;            // POSIX: a path descriptor
    std::string path;       // Windows: the folder's path, ending in a separator or empty
    std::uint64_t device = 0;  // its file system (for one sync per file system)
    std::uint64_t index = 0;   // and its identity there
};
bool open_folder(const std::string& path, Tfolder& folder, std::string& why);
void close_folder(Tfolder& folder);

// A directory entry that a report would replace.
struct Tentry {
    Tinfo info;
    bool read_only = false;  // no write permission bit, or the process may not write it
    std::uint32_t mode = 0, owner = 0, group = 0;  // POSIX only
    std::int64_t modified_ns = 0;  // last written, in nanoseconds since 1970 (UTC)
};
// The entry `name` in `folder`, followed through links unless not `follow`;
// false when there is none.
bool entry_at(const Tfolder& folder, const std::string& name, Tentry& entry, bool follow = true);

// Whether the regular file `name` in `folder`, found as `entry`, holds
// exactly `text`. If so (and `touch`) its modification time becomes now, as
// if it had been written again, and, when `sync`, it is made durable. False
// whenever that cannot be shown.
bool holds_already(const Tfolder& folder, const std::string& name, const Tentry& entry, std::string_view text,
                   bool sync, bool touch = true);
// A second name `link` in `folder` for the file `name` there (a hard link),
// never replacing an entry: 0; -2 when `link` is taken; -1 with the reason
// when the file system or its rules give none.
int link_entry(const Tfolder& folder, const std::string& name, const std::string& link, std::string& why);
// Whether the names `a` and `b` in `folder` are one file (links not followed).
bool same_file(const Tfolder& folder, const std::string& a, const std::string& b);
// Sets the modification time of `name` in `folder` to now.
void touch_entry(const Tfolder& folder, const std::string& name);

// Creates `name` in `folder` exclusively, never through a link planted at
// the name, for writing: a new file gets 0666 & ~umask, a replacement
// (`replacing`) starts private. The descriptor; -1 with `why` set; -2 when
// the name is taken.
int create_exclusive(const Tfolder& folder, const std::string& name, bool replacing, std::string& why);
// Gives the new file at `fd` the owner, group and permission bits of the
// entry it replaces, as far as the process may (POSIX; nothing on Windows).
// Empty, or the reason it could not.
std::string take_permissions(int fd, const Tentry& replaced);
// Writes all of `text`; empty, or the reason.
std::string write_all(int fd, std::string_view text);
// Makes the file's bytes durable; empty, or the reason.
std::string sync_file(int fd);
// Closes a file that was written; empty, or the reason (a write that failed late).
std::string close_written(int fd);
void remove_entry(const Tfolder& folder, const std::string& name);
// Renames `from` over `to`, both in `folder`, at once: `to` names its earlier
// file or the new one, never neither. On Windows the rename is written
// through. Empty, or the reason in plain words (a file held open by another
// program says so).
std::string rename_entry(const Tfolder& folder, const std::string& from, const std::string& to);

// A staged file of a group: its folder and its name there; `fresh` for a
// temporary file just written, not for a file that held its bytes already.
struct Tstaged_name {
    const Tfolder* folder;
    const std::string* name;
    bool fresh = true;
};
// Makes the staged files durable before their renames (POSIX: one syncfs()
// per file system; Windows: each fresh file's buffers flushed, several at
// once; a file that held its bytes already has only a new time, which is not
// worth a flush of its own).
void sync_before_renames(const std::vector<Tstaged_name>& files);
// Makes the renames durable (POSIX: one more syncfs() per file system;
// Windows: nothing, the renames were written through).
void sync_after_renames(const std::vector<Tstaged_name>& files);

// ---- Live temporary files
//
// A temporary file is listed from its creation to its rename or removal; when
// the process is ended early (POSIX: SIGINT, SIGTERM, SIGHUP that still have
// their default action; Windows: Ctrl-C, Ctrl-Break, closing the console,
// logging off, shutting down) every listed file is removed first.

// Sets the handlers, once.
void install_cleanup();
// Holds the early end back for its lifetime, so that creating a file and
// listing it (or renaming it and taking it off the list) are one step for
// the cleanup.
class Tcleanup_hold {
public:
    Tcleanup_hold();
    ~Tcleanup_hold();
    Tcleanup_hold(const Tcleanup_hold&) = delete;
    Tcleanup_hold& operator=(const Tcleanup_hold&) = delete;

private:
    alignas(8) unsigned char state_[128];
};
// Lists `name` in `folder`; nullptr only for a name too long to list.
void* list_temporary(const Tfolder& folder, const std::string& name);
void unlist_temporary(void* listed);
// Whether the process `pid` has ended: false for a live one of any user, and
// whenever that cannot be told.
bool process_ended(std::uint64_t pid);

// ---- Streams

// Whether `path`, followed through links, is written in place as a stream,
// never replaced: POSIX, a FIFO, a character device or a socket; Windows, a
// device (NUL, CON) or a named pipe.
bool is_stream(const std::string& path);
// Opens the stream at `path` for writing (POSIX: a UNIX stream socket is
// connected to); blocks, as any writer does, until a FIFO has a reader. The
// descriptor, or -1 with the reason in `why`. Refuses a regular file or a
// folder found at `path` when it is opened. Written with write_all().
int open_stream(const std::string& path, std::string& why);
// Closes a stream: empty, or the reason (a write that failed late).
std::string close_stream(int fd);

}  // namespace hx::os
