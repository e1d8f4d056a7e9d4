// Atomic replacement of a report file: written whole to a temporary file in
// the report's folder, then renamed over the report; the live temporary files
// on a list that the early-end handlers read and remove. The system's calls
// are those of os_files.h.
#include "report_file.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <map>
#include <random>
#include <system_error>
#include <thread>

#include "hx_util2.h"
#include "os_files.h"

namespace hx {

void (*on_temporary_name)(std::string& name) = nullptr;
void (*while_temporary_is_live)() = nullptr;

namespace {

std::string random_suffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}() ^ (os::process_id() << 32)};
    std::string s(6, ' ');
    for (char& c : s) c = kChars[engine() % (sizeof kChars - 1)];
    return s;
}

// How many taken names are tried before giving up.
constexpr int kNameTries = 100;

// Threads that rename a group's files at once (see Treplace_group::commit).
constexpr std::size_t kRenameLanes = 16;

}  // namespace

namespace {

// The folder and file name of a path.
struct Tplace {
    std::string folder, name;
};
Tplace place_of(const std::string& path) {
    const std::size_t slash = path.find_last_of(os::kSeparators);
    if (slash == std::string::npos) return {".", path};
    // The root keeps its separator ("/", "C:\\"), or it would name another folder.
    const bool root = slash == 0 || path[slash - 1] == ':';
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

// A temporary file written whole beside the file it is to replace; no
// temporary file (`temp` empty) when the file holds the new bytes already.
struct Tprepared {
    const os::Tfolder* folder = nullptr;  // borrowed: open while the temporary file exists
    std::string temp, name, path;
    void* listed = nullptr;
};

// Creates a temporary file for `path` (whose name in `folder` is `name`),
// writes `text` to it and, when `sync`, makes it durable. Returns 0 with
// `out` filled; -1 with the reason in `failure` when the path cannot be
// replaced (nothing is left behind); throws Thx_io_error naming the path when
// a write fails (the temporary file is removed). Not `keep`: a file that is
// this one (the log itself) is never replaced. A file that holds the new
// bytes already is left in place (os::holds_already): it is then what a
// replacement would have left, without a new file, a rename, or the freeing
// of the earlier file's blocks, which a file system mounted with online
// discard pays for at once.
int prepare(const os::Tfolder& folder, const std::string& path, const std::string& name, std::string_view text,
            bool sync, const Tfile_id* keep, std::string& failure, Tprepared& out) {
    auto refuse = [&](std::string why) {
        failure = std::move(why);
        return -1;
    };
    if (name.empty() || name == "." || name == "..") return refuse("is a directory");
    os::Tentry st;
    const bool replacing = os::entry_at(folder, name, st);
    if (replacing) {
        if (keep != nullptr && st.info.id.device == keep->device && st.info.id.inode == keep->inode)
            return refuse("it is the log itself");
        // A directory, FIFO, device or socket is never replaced, nor opened:
        // opening a FIFO could block forever.
        if (st.info.kind == os::Tkind::directory) return refuse("is a directory");
        if (st.info.kind != os::Tkind::regular) return refuse("is not a regular file");
        // A read-only report stays as it is, for root as for anyone.
        if (st.read_only) return refuse("is read-only");
        if (os::holds_already(folder, name, st, text, sync)) {
            out = {&folder, {}, name, path, nullptr};
            return 0;
        }
    }

    os::install_cleanup();
    // "." and ".XXXXXX" must not push the temporary name past the longest name
    // when the report's own name is just within it.
    std::string stem = ".";
    stem += os::name_head(name, 8);
    stem += '.';
    std::string temp;
    int fd = -1;
    void* listed = nullptr;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
        temp = stem + random_suffix();
        if (on_temporary_name != nullptr) on_temporary_name(temp);
        os::Tcleanup_hold held;
        // Created exclusively and without following links: a link planted at
        // the name is never opened through. A new file is created with the
        // mode it keeps; a replacement starts private and takes the earlier
        // file's permissions below.
        std::string why;
        fd = os::create_exclusive(folder, temp, replacing, why);
        if (fd >= 0) listed = os::list_temporary(folder, temp);
        else if (fd == -1) return refuse(why);
    }
    if (fd < 0) return refuse("File exists");

    auto remove_temporary = [&] {
        os::Tcleanup_hold held;
        os::remove_entry(folder, temp);
        os::unlist_temporary(listed);
    };
    auto fail = [&](const std::string& why) {
        (void)os::close_written(fd);
        remove_temporary();
        throw Thx_io_error("write", path, why);
    };
    std::string why;
    if (replacing && !(why = os::take_permissions(fd, st)).empty()) fail(why);
    if (!(why = os::write_all(fd, text)).empty()) fail(why);
    if (sync && !(why = os::sync_file(fd)).empty()) fail(why);
    if (!(why = os::close_written(fd)).empty()) {
        remove_temporary();
        throw Thx_io_error("write", path, why);
    }
    out = {&folder, std::move(temp), name, path, listed};
    return 0;
}

// Renames a prepared file over its path. 0, or -1 with the reason (the
// temporary file is then removed).
int rename_prepared(Tprepared& f, std::string& failure) {
    if (f.temp.empty()) return 0;  // the file holds its new bytes already
    os::Tcleanup_hold held;
    std::string why = os::rename_entry(*f.folder, f.temp, f.name);
    const bool done = why.empty();
    if (!done) {
        failure = std::move(why);
        os::remove_entry(*f.folder, f.temp);
    }
    os::unlist_temporary(f.listed);
    f.listed = nullptr;
    return done ? 0 : -1;
}

}  // namespace

int Treport_file::commit(const std::string& path, const Tfile_id* keep) {
    if (path.empty()) {
        failure_ = "no file named";
        return -1;
    }
    const Tplace at = place_of(path);
    os::Tfolder folder;
    if (!os::open_folder(at.folder, folder, failure_)) return -1;
    struct Tclose {
        os::Tfolder& f;
        ~Tclose() { os::close_folder(f); }
    } close{folder};
    Tprepared f;
    if (prepare(folder, path, at.name, text_, true, keep, failure_, f) != 0) return -1;
    if (while_temporary_is_live != nullptr) while_temporary_is_live();
    return rename_prepared(f, failure_);
}

// ---------------------------------------------------------------------------
// Treplace_group
//
// Why no crash can expose a partly written file. Every output is written
// whole to a temporary file of its own, beside it, under a name that nothing
// else reads; the output's own name is touched only by rename(), which the
// file system carries out whole or not at all, also across a crash. commit()
// syncs the temporary files' data first (one syncfs() per file system, which
// returns only when every dirty page and inode of that file system is on
// stable storage), and only then renames. So at any moment of a crash or a
// power loss each output's name refers either to its earlier file, untouched,
// or to a new file whose bytes were all on stable storage before the name
// could refer to it: never to a part (the renames run on several threads, and
// their order across different paths does not matter to that). A second
// syncfs() after the renames makes the renames themselves durable, so that
// when commit() returns, every output is the new one on stable storage. A
// crash can leave temporary files behind (as a crash of any writer can),
// never a damaged output. Renaming the
// outputs of one name in the order they were staged in, on one thread, keeps
// "the later log's report replaces the earlier one's" when two logs share a
// report name.
// An output whose file holds its new bytes already is never written: it stays
// staged without a temporary file, so that its file system is synced with the
// others and the file, bytes and new modification time, is on stable storage
// when commit() returns, as a replacement would be.

Treplace_group::Treplace_group() = default;

Treplace_group::~Treplace_group() {
    // Outputs never committed: their earlier files stay, their temporaries go.
    for (Tstaged& s : staged_) {
        if (s.temp.empty()) continue;  // nothing was written for it
        os::Tcleanup_hold held;
        os::remove_entry(*s.folder, s.temp);
        os::unlist_temporary(s.listed);
    }
    for (auto& [path, folder] : folders_) os::close_folder(folder);
}

int Treplace_group::stage(const std::string& path, std::string_view text, std::uint64_t order, std::string& failure,
                          const Tfile_id* keep) {
    if (path.empty()) {
        failure = "no file named";
        return -1;
    }
    const Tplace at = place_of(path);
    const os::Tfolder* folder = nullptr;
    {
        // Each folder is opened and looked at once for the whole group; the
        // map's entries stay where they are while the group lives.
        std::lock_guard<std::mutex> lock(m_);
        auto it = folders_.find(at.folder);
        if (it == folders_.end()) {
            os::Tfolder opened;
            if (!os::open_folder(at.folder, opened, failure)) return -1;
            it = folders_.emplace(at.folder, opened).first;
        }
        folder = &it->second;
    }
    Tprepared f;
    if (prepare(*folder, path, at.name, text, false, keep, failure, f) != 0) return -1;
    std::lock_guard<std::mutex> lock(m_);
    staged_.push_back({order, f.folder, std::move(f.temp), std::move(f.name), std::move(f.path), f.listed});
    return 0;
}

std::size_t Treplace_group::staged() const {
    std::lock_guard<std::mutex> lock(m_);
    return staged_.size();
}

std::vector<Treplace_group::Tfailed> Treplace_group::commit(std::uint64_t before) {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<Tstaged> now;
    std::vector<Tstaged> later;
    for (Tstaged& s : staged_) (s.order < before ? now : later).push_back(std::move(s));
    staged_ = std::move(later);
    std::vector<Tfailed> failed;
    if (now.empty()) return failed;
    std::stable_sort(now.begin(), now.end(), [](const Tstaged& a, const Tstaged& b) { return a.order < b.order; });
    // What is synced before the renames: each temporary file, and each file
    // that holds its new bytes already (for its new time).
    std::vector<os::Tstaged_name> written, names;
    for (const Tstaged& s : now) {
        written.push_back({s.folder, s.temp.empty() ? &s.name : &s.temp, !s.temp.empty()});
        names.push_back({s.folder, &s.name});
    }
    os::sync_before_renames(written);
    // The renames run on several threads, each file's on the thread of its
    // name, so that two outputs of one path are still renamed in their order.
    // Each rename over an earlier file frees that file, and where the file
    // system discards freed blocks at once the rename waits for the device:
    // many waits at a time, not one after another.
    const std::size_t lanes = std::min(kRenameLanes, now.size());
    // Why each rename failed (empty when it did not), written by its lane only.
    std::vector<std::string> why(now.size());
    std::vector<std::size_t> lane_of(now.size());
    for (std::size_t i = 0; i < now.size(); ++i) lane_of[i] = std::hash<std::string>{}(now[i].name) % lanes;
    auto rename_lane = [&](std::size_t lane) {
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (lane_of[i] != lane) continue;
            Tstaged& s = now[i];
            Tprepared f{s.folder, s.temp, s.name, s.path, s.listed};
            (void)rename_prepared(f, why[i]);
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t lane = 1; lane < lanes; ++lane) {
            try {
                helpers.emplace_back(rename_lane, lane);
            } catch (const std::system_error&) {
                rename_lane(lane);  // no thread to be had: this one does it
            }
        }
        rename_lane(0);
    }
    for (std::size_t i = 0; i < now.size(); ++i)
        if (!why[i].empty()) failed.push_back({now[i].path, std::move(why[i])});
    os::sync_after_renames(names);
    return failed;
}

bool is_stream_file(const std::string& path) { return os::is_stream(path); }

std::string write_to_stream(const std::string& path, std::string_view text) { return os::write_stream(path, text); }

}  // namespace hx
