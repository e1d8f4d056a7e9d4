// Atomic replacement of a report file: written whole to a temporary file in
// the report's folder, then renamed over the report; the live temporary files
// on a list that the early-end handlers read and remove. The system's calls
// are those of os_files.h.
#include "report_file.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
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

constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomChars = 6;

std::string random_suffix() {
    thread_local std::mt19937_64 engine{std::random_device{}() ^ (os::process_id() << 32)};
    std::string s(kRandomChars, ' ');
    for (char& c : s) c = kNameChars[engine() % (sizeof kNameChars - 1)];
    return s;
}

// What every temporary name carries between its file's name and the writer's
// process number.
constexpr std::string_view kTemporaryMark = ".hxtmp-";

// The part of a temporary name that its file's name and the writing process
// give: "." + name + ".hxtmp-" + PID + "-", the name shortened (at a whole
// character on Windows) so that the random characters after it still fit in
// the system's longest name.
std::string temporary_stem(const std::string& name, std::uint64_t pid) {
    const std::string tail = std::string(kTemporaryMark) + std::to_string(pid) + "-";
    return "." + os::name_head(name, 1 + tail.size() + kRandomChars) + tail;
}

// How many taken names are tried before giving up.
constexpr int kNameTries = 100;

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

// Removes a listed temporary file and takes it off the list, as one step for
// the early-end handlers.
void remove_listed(const os::Tfolder& folder, const std::string& temp, void* listed) {
    os::Tcleanup_hold held;
    os::remove_entry(folder, temp);
    os::unlist_temporary(listed);
}

// A temporary file written whole beside the file it is to replace; no
// temporary file (`temp` empty) when the file holds the new bytes already.
// For a group, a file that holds the new bytes already gets a second link
// as its temporary file (`linked`): whatever the group renames over the file
// meanwhile, those bytes are still there to be put back when it commits.
struct Tprepared {
    const os::Tfolder* folder = nullptr;  // borrowed: open while the temporary file exists
    std::string temp, name, path;
    void* listed = nullptr;
    bool linked = false;
};

// Creates and lists a temporary file beside `name` in `folder` by `make`,
// which is handed each name tried and returns a descriptor (0 where there is
// none), -2 when the name is taken (another is tried) or -1 with the reason
// in `failure`.
int make_temporary(const os::Tfolder& folder, const std::string& name, std::string& temp, void*& listed,
                   std::string& failure, const std::function<int(const std::string&, std::string&)>& make) {
    const std::string stem = temporary_stem(name, os::process_id());
    for (int i = 0; i < kNameTries; ++i) {
        temp = stem + random_suffix();
        if (on_temporary_name != nullptr) on_temporary_name(temp);
        os::Tcleanup_hold held;
        const int fd = make(temp, failure);
        if (fd >= 0) {
            listed = os::list_temporary(folder, temp);
            return fd;
        }
        if (fd == -1) return -1;
    }
    failure = "File exists";
    return -1;
}

// A second link, as a listed temporary file, to the regular file `name` in
// `folder`, which was found as `st` holding the new bytes; false (nothing
// left behind) when the file system or the system's rules give none, or the
// file changed meanwhile.
bool link_holding_file(const os::Tfolder& folder, const std::string& name, const os::Tentry& st, Tprepared& out) {
    std::string temp, failure;
    void* listed = nullptr;
    const int got = make_temporary(folder, name, temp, listed, failure, [&](const std::string& t, std::string& why) {
        return os::link_entry(folder, name, t, why);
    });
    if (got < 0) return false;
    os::Tentry now;
    if (!os::entry_at(folder, temp, now, false) || now.info.id != st.info.id || now.info.size != st.info.size ||
        now.modified_ns != st.modified_ns) {
        remove_listed(folder, temp, listed);
        return false;
    }
    out.temp = std::move(temp);
    out.listed = listed;
    out.linked = true;
    return true;
}

// Whether `name` in `folder` may be replaced: 0, with `replacing` telling
// whether a file is there (found as `st`); -1 with the reason in `failure`.
// Never `keep`, a directory, a FIFO, device or socket (none of them opened:
// opening a FIFO could block forever), nor a read-only file.
int check_replaceable(const os::Tfolder& folder, const std::string& name, const Tfile_id* keep, os::Tentry& st,
                      bool& replacing, std::string& failure) {
    auto refuse = [&](std::string why) {
        failure = std::move(why);
        return -1;
    };
    if (name.empty() || name == "." || name == "..") return refuse("is a directory");
    replacing = os::entry_at(folder, name, st);
    if (!replacing) return 0;
    if (keep != nullptr && st.info.id == *keep) return refuse("it is the log itself");
    if (st.info.kind == os::Tkind::directory) return refuse("is a directory");
    if (st.info.kind != os::Tkind::regular) return refuse("is not a regular file");
    // A read-only file stays as it is, for root as for anyone.
    if (st.read_only) return refuse("is read-only");
    return 0;
}

// Creates and lists the temporary file that replaces `name` in `folder`
// (the earlier file found as `st` when `replacing`), with the earlier
// file's owner, group and permissions as far as they can be given. The
// descriptor, or -1 with the reason in `failure`; throws Thx_io_error
// naming `path` when the permissions cannot be set (the file removed).
int open_temporary(const os::Tfolder& folder, const std::string& path, const std::string& name, bool replacing,
                   const os::Tentry& st, std::string& temp, void*& listed, std::string& failure) {
    os::install_cleanup();
    // Created exclusively and without following links: a link planted at the
    // name is never opened through. A new file is created with the mode it
    // keeps (0666 & ~umask); a replacement starts private and takes the
    // earlier file's mode below.
    const int fd = make_temporary(folder, name, temp, listed, failure, [&](const std::string& t, std::string& why) {
        return os::create_exclusive(folder, t, replacing, why);
    });
    if (fd < 0 || !replacing) return fd;
    if (std::string why = os::take_permissions(fd, st); !why.empty()) {
        (void)os::close_written(fd);
        remove_listed(folder, temp, listed);
        throw Thx_io_error("write", path, why);
    }
    return fd;
}

int prepare(const os::Tfolder& folder, const std::string& path, const std::string& name, std::string_view text,
            bool sync, const Tfile_id* keep, std::string& failure, Tprepared& out, bool grouped = false) {
    os::Tentry st;
    bool replacing = false;
    if (check_replaceable(folder, name, keep, st, replacing, failure) != 0) return -1;
    // A file that holds the new bytes already is what a replacement would
    // leave, without a new file, a rename, or the freeing of the earlier
    // file's blocks, which a file system mounted with online discard pays
    // for at once.
    if (replacing) {
        if (!grouped && os::holds_already(folder, name, st, text, sync)) {
            out = {&folder, {}, name, path, nullptr};
            return 0;
        }
        if (grouped && os::holds_already(folder, name, st, text, false, false)) {
            os::install_cleanup();
            out = {&folder, {}, name, path, nullptr};
            if (link_holding_file(folder, name, st, out)) return 0;
        }
    }

    std::string temp;
    void* listed = nullptr;
    const int fd = open_temporary(folder, path, name, replacing, st, temp, listed, failure);
    if (fd < 0) return -1;

    auto fail = [&](const std::string& why) {
        (void)os::close_written(fd);
        remove_listed(folder, temp, listed);
        throw Thx_io_error("write", path, why);
    };
    if (std::string why = os::write_all(fd, text); !why.empty()) fail(why);
    if (sync) {
        if (std::string why = os::sync_file(fd); !why.empty()) fail(why);
    }
    if (std::string why = os::close_written(fd); !why.empty()) {
        remove_listed(folder, temp, listed);
        throw Thx_io_error("write", path, why);
    }
    out = {&folder, std::move(temp), name, path, listed};
    return 0;
}

// Renames a prepared file over its path. 0, or -1 with the reason (the
// temporary file is then removed). A second link to the file at the path is
// removed instead (rename would leave both names), the file's modification
// time set to now, as a replacement would set it.
int rename_prepared(Tprepared& f, std::string& failure) {
    if (f.temp.empty()) return 0;  // the file holds its new bytes already
    os::Tcleanup_hold held;
    if (f.linked) {
        os::touch_entry(*f.folder, f.temp);
        if (os::same_file(*f.folder, f.name, f.temp)) {
            os::remove_entry(*f.folder, f.temp);
            os::unlist_temporary(f.listed);
            f.listed = nullptr;
            return 0;
        }
    }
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

// Closes an open folder when it goes.
struct Tfolder_closer {
    os::Tfolder& f;
    ~Tfolder_closer() { os::close_folder(f); }
};

}  // namespace

int Treport_file::commit(const std::string& path, const Tfile_id* keep) {
    if (path.empty()) {
        failure_ = "no file named";
        return -1;
    }
    const Tplace at = place_of(path);
    os::Tfolder folder;
    if (!os::open_folder(at.folder, folder, failure_)) return -1;
    Tfolder_closer closer{folder};
    Tprepared f;
    if (prepare(folder, path, at.name, text_, true, keep, failure_, f) != 0) return -1;
    if (while_temporary_is_live != nullptr) while_temporary_is_live();
    return rename_prepared(f, failure_);
}

Tstreamed_file::~Tstreamed_file() {
    if (fd_ >= 0) (void)os::close_written(fd_);
    if (!temp_.empty()) remove_listed(folder_, temp_, listed_);
    os::close_folder(folder_);
}

int Tstreamed_file::open(const std::string& path) {
    path_ = path;
    if (path.empty()) {
        failure_ = "no file named";
        return -1;
    }
    const Tplace at = place_of(path);
    if (!os::open_folder(at.folder, folder_, failure_)) return -1;
    name_ = at.name;
    os::Tentry st;
    bool replacing = false;
    if (check_replaceable(folder_, name_, nullptr, st, replacing, failure_) != 0) return -1;
    void* listed = nullptr;
    try {
        fd_ = open_temporary(folder_, path, name_, replacing, st, temp_, listed, failure_);
    } catch (const Thx_io_error& e) {
        failure_ = e.reason();
        temp_.clear();
        return -1;
    }
    if (fd_ < 0) {
        temp_.clear();
        return -1;
    }
    listed_ = listed;
    return 0;
}

bool Tstreamed_file::write(std::string_view text) {
    if (fd_ < 0) return false;
    if (std::string why = os::write_all(fd_, text); !why.empty()) {
        failure_ = std::move(why);
        (void)os::close_written(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

int Tstreamed_file::commit() {
    if (fd_ < 0) return -1;  // never opened, or a write failed: the destructor removes it
    std::string why = os::sync_file(fd_);
    std::string closed = os::close_written(fd_);
    fd_ = -1;
    if (!why.empty() || !closed.empty()) {
        failure_ = !why.empty() ? why : closed;
        return -1;
    }
    Tprepared f{&folder_, std::move(temp_), name_, path_, listed_};
    temp_.clear();
    listed_ = nullptr;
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
// stable storage; on Windows each fresh file is flushed, FlushFileBuffers),
// and only then renames (on Windows written through). So at any moment of a crash or a
// power loss each output's name refers either to its earlier file, untouched,
// or to a new file whose bytes were all on stable storage before the name
// could refer to it: never to a part (the renames run on several threads, and
// their order across different paths does not matter to that). A second
// syncfs() after the renames makes the renames themselves durable, so that
// when commit() returns, every output is the new one on stable storage. A
// crash can leave temporary files behind (as a crash of any writer can),
// never a damaged output. A path staged twice keeps only the staging of
// the higher order, so "the later log's report replaces the earlier one's"
// when two logs share a report name, at every run.
// An output whose file holds its new bytes already is never written: it is
// staged as a second link to that file, and at commit that link is removed
// when the file is still at the path (its modification time set to now), or
// renamed back over the path when an earlier commit of the group replaced
// the file. The file system is synced with the others, so the file, bytes
// and new modification time, is on stable storage when commit() returns, as
// a replacement would be.

Treplace_group::Treplace_group(std::size_t rename_lanes) : lanes_(std::max<std::size_t>(1, rename_lanes)) {}

Treplace_group::~Treplace_group() {
    // Outputs never committed: their earlier files stay, their temporaries go.
    for (Tstaged& s : staged_) drop(s);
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
    if (prepare(*folder, path, at.name, text, false, keep, failure, f, true) != 0) return -1;
    Tstaged fresh{order, f.folder, std::move(f.temp), std::move(f.name), std::move(f.path), f.listed, f.linked};
    std::lock_guard<std::mutex> lock(m_);
    // One staging per file: of two for the same name in the same folder, the
    // one of the later order (of equal orders, the later call) stays and the
    // other's temporary file goes, whatever order the threads staged them in.
    const auto [it, first] = index_.try_emplace(key_of(fresh), staged_.size());
    if (first) {
        staged_.push_back(std::move(fresh));
    } else if (Tstaged& s = staged_[it->second]; fresh.order < s.order) {
        drop(fresh);
    } else {
        drop(s);
        s = std::move(fresh);
    }
    return 0;
}

std::string Treplace_group::key_of(const Tstaged& s) {
    return std::to_string(s.folder->device) + ':' + std::to_string(s.folder->index) + '/' + s.name;
}

void Treplace_group::drop(Tstaged& s) {
    if (s.temp.empty()) return;
    remove_listed(*s.folder, s.temp, s.listed);
    s.temp.clear();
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
    index_.clear();
    for (std::size_t i = 0; i < staged_.size(); ++i) index_.emplace(key_of(staged_[i]), i);
    std::vector<Tfailed> failed;
    if (now.empty()) return failed;
    std::stable_sort(now.begin(), now.end(), [](const Tstaged& a, const Tstaged& b) { return a.order < b.order; });
    // What is synced before the renames: each temporary file (a second link
    // to a file that held its bytes already is not fresh: it has only a new
    // time to keep), and after them each name.
    std::vector<os::Tstaged_name> written, names;
    for (const Tstaged& s : now) {
        written.push_back({s.folder, s.temp.empty() ? &s.name : &s.temp, !s.temp.empty() && !s.linked});
        names.push_back({s.folder, &s.name});
    }
    os::sync_before_renames(written);
    // The renames run on several threads, each file's on the thread of its
    // name, so that two outputs of one path are still renamed in their order.
    // Each rename over an earlier file frees that file, and where the file
    // system discards freed blocks at once the rename waits for the device:
    // many waits at a time, not one after another.
    const std::size_t lanes = std::min(lanes_, now.size());
    // Why each rename failed (empty when it did not), written by its lane only.
    std::vector<std::string> why(now.size());
    std::vector<std::size_t> lane_of(now.size());
    for (std::size_t i = 0; i < now.size(); ++i) lane_of[i] = std::hash<std::string>{}(now[i].name) % lanes;
    auto rename_lane = [&](std::size_t lane) {
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (lane_of[i] != lane) continue;
            Tstaged& s = now[i];
            // The name stays in `s` for the sync after the renames.
            Tprepared f{s.folder, std::move(s.temp), s.name, s.path, s.listed, s.linked};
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

namespace {

// The process number in `entry` when it is a temporary name this program
// gives (see temporary_stem): the name's stem up to it in `stem`; 0 when not.
std::uint64_t temporary_writer(std::string_view entry, std::string_view& stem) {
    if (entry.size() < 1 + kTemporaryMark.size() + 2 + kRandomChars || entry[0] != '.') return 0;
    for (char c : entry.substr(entry.size() - kRandomChars))
        if (std::strchr(kNameChars, c) == nullptr) return 0;
    std::string_view rest = entry.substr(0, entry.size() - kRandomChars);
    if (rest.back() != '-') return 0;
    rest.remove_suffix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 10 && rest[rest.size() - 1 - digits] >= '0' &&
           rest[rest.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0) return 0;
    long long pid = 0;
    for (char c : rest.substr(rest.size() - digits)) pid = pid * 10 + (c - '0');
    rest.remove_suffix(digits);
    if (!rest.ends_with(kTemporaryMark) || pid <= 0 || pid > INT_MAX) return 0;
    stem = entry.substr(0, rest.size() + digits + 1);
    return static_cast<std::uint64_t>(pid);
}

}  // namespace

std::size_t remove_stale_temporaries(const std::vector<std::string>& paths) {
    const std::int64_t started = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    std::map<std::string, std::vector<std::string>> by_folder;
    for (const std::string& path : paths) {
        Tplace at = place_of(path);
        if (!at.name.empty()) by_folder[at.folder].push_back(std::move(at.name));
    }
    const std::uint64_t self = os::process_id();
    std::size_t removed = 0;
    for (auto& [folder_path, names] : by_folder) {
        std::sort(names.begin(), names.end());
        std::vector<os::Tfolder_item> items;
        std::string why;
        (void)os::read_folder(folder_path, items, why);  // the entries read are looked at, whatever came after
        if (items.empty()) continue;
        os::Tfolder folder;
        if (!os::open_folder(folder_path, folder, why)) continue;
        Tfolder_closer closer{folder};
        for (const os::Tfolder_item& e : items) {
            std::string_view stem;
            const std::uint64_t pid = temporary_writer(e.name, stem);
            if (pid == 0 || pid == self) continue;
            // The output it was for: one of `names`, by the stem that name gives.
            const std::string_view shown = stem.substr(1, stem.rfind(kTemporaryMark) - 1);
            auto it = std::lower_bound(names.begin(), names.end(), shown);
            bool ours = false;
            for (; it != names.end() && std::string_view(*it).starts_with(shown) && !ours; ++it)
                ours = temporary_stem(*it, pid) == stem;
            if (!ours) continue;
            // Its writer has ended (a live one, of any user, is left alone), and
            // it was there before this run began.
            if (!os::process_ended(pid)) continue;
            os::Tentry st;
            if (!os::entry_at(folder, e.name, st, false) || st.info.kind != os::Tkind::regular ||
                st.modified_ns >= started)
                continue;
            os::remove_entry(folder, e.name);
            if (os::Tentry gone; !os::entry_at(folder, e.name, gone, false)) ++removed;
        }
    }
    return removed;
}

bool is_stream_file(const std::string& path) { return os::is_stream(path); }

int open_stream(const std::string& path, std::string& why) { return os::open_stream(path, why); }

std::string write_stream(int fd, std::string_view text) { return os::write_all(fd, text); }

std::string write_to_stream(const std::string& path, std::string_view text) {
    std::string problem;
    const int fd = os::open_stream(path, problem);
    if (fd < 0) return problem;
    problem = os::write_all(fd, text);
    if (std::string closed = os::close_stream(fd); problem.empty()) problem = std::move(closed);
    return problem;
}

}  // namespace hx
