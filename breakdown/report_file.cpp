// Atomic replacement of a report file: written whole to a temporary file in
// the report's folder, then renamed over the report; the live temporary files
// on a list that the signal handlers can read and remove.
#include "report_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <map>
#include <random>
#include <signal.h>
#include <system_error>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "hx_util2.h"

namespace hx {

void (*on_temporary_name)(std::string& name) = nullptr;
void (*while_temporary_is_live)() = nullptr;

namespace {

// The signals that end a run early and must not leave a temporary file: the
// user's and the system's requests to stop, a reader that has gone (SIGPIPE)
// and a file-size limit reached (SIGXFSZ).
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// One live temporary file: the folder it is in (an open descriptor, so that
// the name stays short whatever the length of the folder's path) and its name.
// `folder` is -1 for a free slot and -2 while a slot is being filled; a
// handler reads only slots whose folder is a descriptor, and those never
// change while signals are blocked around them.
struct Tlive_temporary {
    std::atomic<int> folder{-1};
    char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// The list of live temporary files: chunks of slots, linked, allocated as
// more are needed and never freed, so that a handler can walk them at any
// moment. Threads list and unlist files at the same time.
struct Tlive_chunk {
    Tlive_temporary slot[64];
    std::atomic<Tlive_chunk*> next{nullptr};
};
Tlive_chunk live;

extern "C" void remove_live_temporaries(int sig) {
    const int saved = errno;
    for (Tlive_chunk* c = &live; c != nullptr; c = c->next.load(std::memory_order_acquire)) {
        for (Tlive_temporary& t : c->slot) {
            const int folder = t.folder.load(std::memory_order_acquire);
            if (folder >= 0) ::unlinkat(folder, t.name, 0);
        }
    }
    // The signal is blocked while its handler runs: it ends the process with
    // its usual status as soon as the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

void install_cleanup_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : kCleanupSignals) {
            struct sigaction old{};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
                (old.sa_flags & SA_SIGINFO) != 0)
                continue;  // ignored or handled by the program: left as it is
            struct sigaction sa{};
            sa.sa_handler = remove_live_temporaries;
            sigemptyset(&sa.sa_mask);
            for (int s : kCleanupSignals) sigaddset(&sa.sa_mask, s);
            ::sigaction(sig, &sa, nullptr);
        }
    });
}

// Blocks the cleanup signals for its lifetime, so that creating a temporary
// file and listing it (or renaming it and taking it off the list) happen as
// one step for the handlers.
class Tsignals_held {
public:
    Tsignals_held() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCleanupSignals) sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~Tsignals_held() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    Tsignals_held(const Tsignals_held&) = delete;
    Tsignals_held& operator=(const Tsignals_held&) = delete;

private:
    sigset_t old_;
};

// Lists `name` in `folder`; nullptr only for a name too long to list.
Tlive_temporary* list_temporary(int folder, const std::string& name) {
    if (name.size() > NAME_MAX) return nullptr;
    for (Tlive_chunk* c = &live;;) {
        for (Tlive_temporary& t : c->slot) {
            int free_slot = -1;
            if (!t.folder.compare_exchange_strong(free_slot, -2, std::memory_order_acq_rel)) continue;
            std::memcpy(t.name, name.c_str(), name.size() + 1);
            t.folder.store(folder, std::memory_order_release);
            return &t;
        }
        Tlive_chunk* next = c->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            // Every slot is taken: one more chunk, unless another thread adds it first.
            auto* fresh = new Tlive_chunk;
            if (c->next.compare_exchange_strong(next, fresh, std::memory_order_acq_rel)) next = fresh;
            else delete fresh;
        }
        c = next;
    }
}

void unlist_temporary(Tlive_temporary* t) {
    if (t != nullptr) t->folder.store(-1, std::memory_order_release);
}

// An open folder, closed when it goes.
struct Tfolder {
    int fd = -1;
    ~Tfolder() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomChars = 6;

std::string random_suffix() {
    thread_local std::mt19937_64 engine{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
    std::string s(kRandomChars, ' ');
    for (char& c : s) c = kNameChars[engine() % (sizeof kNameChars - 1)];
    return s;
}

// What every temporary name carries between its file's name and the writer's
// process number.
constexpr std::string_view kTemporaryMark = ".hxtmp-";

// The part of a temporary name that its file's name and the writing process
// give: "." + name + ".hxtmp-" + PID + "-", the name shortened so that the
// random characters after it still fit in NAME_MAX.
std::string temporary_stem(const std::string& name, pid_t pid) {
    const std::string tail = std::string(kTemporaryMark) + std::to_string(pid) + "-";
    std::string stem = ".";
    stem.append(name, 0, NAME_MAX - 1 - tail.size() - kRandomChars);
    return stem + tail;
}

// How many taken names are tried before giving up.
constexpr int kNameTries = 100;

#ifdef O_PATH
constexpr int kFolderOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

namespace {

// The folder and file name of a path.
struct Tplace {
    std::string folder, name;
};
Tplace place_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// A temporary file written whole beside the file it is to replace; no
// temporary file (`temp` empty) when the file holds the new bytes already.
// For a group, a file that holds the new bytes already gets a second link
// as its temporary file (`linked`): whatever the group renames over the file
// meanwhile, those bytes are still there to be put back when it commits.
struct Tprepared {
    int folder = -1;  // borrowed: open while the temporary file exists
    std::string temp, name, path;
    Tlive_temporary* listed = nullptr;
    bool linked = false;
};

// Whether the regular file `name` in `folder`, which fstatat found as `st`,
// holds exactly `text`. If so its modification time becomes now, as if it
// had been written again, and, when `sync`, it is made durable: it is then
// what a replacement would have left, without a new file, a rename, or the
// freeing of the earlier file's blocks, which a file system mounted with
// online discard pays for at once. False whenever that cannot be shown.
bool holds_already(int folder, const std::string& name, const struct stat& st, std::string_view text, bool sync,
                   bool touch = true) {
    if (static_cast<std::uint64_t>(st.st_size) != text.size()) return false;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat now{};
    bool same = ::fstat(fd, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
                S_ISREG(now.st_mode) && now.st_size == st.st_size;
    // One byte more than the text, so that a file that grew meanwhile differs.
    std::string bytes(text.size() + 1, '\0');
    std::size_t got = 0;
    while (same && got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    same = same && got == text.size() && std::string_view(bytes.data(), got) == text &&
           (!touch || ::futimens(fd, nullptr) == 0) && (!sync || ::fsync(fd) == 0);
    ::close(fd);
    return same;
}

// Creates and lists a temporary file beside `name` in `folder` by `make`,
// which is handed each name tried and returns a descriptor (or -1 with errno
// set; EEXIST tries another name). The descriptor, or -1 with the reason in
// `failure`.
int make_temporary(int folder, const std::string& name, std::string& temp, Tlive_temporary*& listed,
                   std::string& failure, const std::function<int(const std::string&)>& make) {
    const std::string stem = temporary_stem(name, ::getpid());
    for (int i = 0; i < kNameTries; ++i) {
        temp = stem + random_suffix();
        if (on_temporary_name != nullptr) on_temporary_name(temp);
        Tsignals_held held;
        const int fd = make(temp);
        if (fd >= 0) {
            listed = list_temporary(folder, temp);
            return fd;
        }
        if (errno != EEXIST) {
            failure = std::strerror(errno);
            return -1;
        }
    }
    failure = std::strerror(EEXIST);
    return -1;
}

// A second link, as a listed temporary file, to the regular file `name` in
// `folder`, which was found as `st` holding the new bytes; false (nothing
// left behind) when the file system or the system's rules give none, or the
// file changed meanwhile.
bool link_holding_file(int folder, const std::string& name, const struct stat& st, Tprepared& out) {
    std::string temp, failure;
    Tlive_temporary* listed = nullptr;
    const int got = make_temporary(folder, name, temp, listed, failure, [&](const std::string& t) {
        return ::linkat(folder, name.c_str(), folder, t.c_str(), 0) == 0 ? 0 : -1;
    });
    if (got < 0) return false;
    struct stat now{};
    if (::fstatat(folder, temp.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino || now.st_size != st.st_size || now.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != st.st_mtim.tv_nsec) {
        Tsignals_held held;
        ::unlinkat(folder, temp.c_str(), 0);
        unlist_temporary(listed);
        return false;
    }
    out.temp = std::move(temp);
    out.listed = listed;
    out.linked = true;
    return true;
}

// Creates a temporary file for `path` (whose name in `folder` is `name`),
// writes `text` to it and, when `sync`, makes it durable. Returns 0 with
// `out` filled; -1 with the reason in `failure` when the path cannot be
// replaced (nothing is left behind); throws Thx_io_error naming the path when
// a write fails (the temporary file is removed). Not `keep`: a file that is
// this one (the log itself) is never replaced. For a group (`grouped`), a
// file that holds the new bytes already is linked, not left as it is (see
// Tprepared).
// Writes all of `text` to `fd`: 0, or the errno of the write that failed
// (EIO for a write that wrote nothing).
int write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Whether `name` in `folder` may be replaced: 0, with `replacing` telling
// whether a file is there (found as `st`); -1 with the reason in `failure`.
// Never `keep`, a directory, a FIFO, device or socket (none of them opened:
// opening a FIFO could block forever), nor a read-only file.
int check_replaceable(int folder, const std::string& name, const Tfile_id* keep, struct stat& st, bool& replacing,
                      std::string& failure) {
    auto refuse = [&](std::string why) {
        failure = std::move(why);
        return -1;
    };
    if (name.empty() || name == "." || name == "..") return refuse("is a directory");
    replacing = ::fstatat(folder, name.c_str(), &st, 0) == 0;
    if (!replacing) return 0;
    if (keep != nullptr && st.st_dev == keep->device && st.st_ino == keep->inode) return refuse("it is the log itself");
    if (S_ISDIR(st.st_mode)) return refuse("is a directory");
    if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
    // A read-only file stays as it is, for root as for anyone.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::faccessat(folder, name.c_str(), W_OK, 0) != 0)
        return refuse("is read-only");
    return 0;
}

// Creates and lists the temporary file that replaces `name` in `folder`
// (the earlier file found as `st` when `replacing`), with the earlier
// file's owner, group and permissions as far as they can be given. The
// descriptor, or -1 with the reason in `failure`; throws Thx_io_error
// naming `path` when the permissions cannot be set (the file removed).
int open_temporary(int folder, const std::string& path, const std::string& name, bool replacing,
                   const struct stat& st, std::string& temp, Tlive_temporary*& listed, std::string& failure) {
    install_cleanup_handlers();
    // Created exclusively and without following links: a link planted at the
    // name is never opened through. A new file is created with the mode it
    // keeps (0666 & ~umask); a replacement starts private and takes the
    // earlier file's mode below.
    const int fd = make_temporary(folder, name, temp, listed, failure, [&](const std::string& t) {
        return ::openat(folder, t.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacing ? 0600 : 0666);
    });
    if (fd < 0 || !replacing) return fd;
    // Owner and group first: a change of owner clears set-ID bits, and the
    // mode is set after it. Only root may give a file away; anyone else
    // keeps the group when a member of it, and owns the new file.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
        // When neither works, the new file keeps the process's own owner and group.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        }
    }
    if (::fchmod(fd, st.st_mode & 0777) != 0) {
        const int err = errno;
        ::close(fd);
        Tsignals_held held;
        ::unlinkat(folder, temp.c_str(), 0);
        unlist_temporary(listed);
        throw Thx_io_error("write", path, std::strerror(err));
    }
    return fd;
}

int prepare(int folder, const std::string& path, const std::string& name, std::string_view text, bool sync,
            const Tfile_id* keep, std::string& failure, Tprepared& out, bool grouped = false) {
    struct stat st{};
    bool replacing = false;
    if (check_replaceable(folder, name, keep, st, replacing, failure) != 0) return -1;
    if (replacing) {
        if (!grouped && holds_already(folder, name, st, text, sync)) {
            out = {folder, {}, name, path, nullptr};
            return 0;
        }
        if (grouped && holds_already(folder, name, st, text, false, false)) {
            install_cleanup_handlers();
            out = {folder, {}, name, path, nullptr};
            if (link_holding_file(folder, name, st, out)) return 0;
        }
    }

    std::string temp;
    Tlive_temporary* listed = nullptr;
    const int fd = open_temporary(folder, path, name, replacing, st, temp, listed, failure);
    if (fd < 0) return -1;

    auto remove_temporary = [&] {
        Tsignals_held held;
        ::unlinkat(folder, temp.c_str(), 0);
        unlist_temporary(listed);
    };
    auto fail = [&](int err) {
        ::close(fd);
        remove_temporary();
        throw Thx_io_error("write", path, std::strerror(err));
    };
    if (const int err = write_all(fd, text); err != 0) fail(err);
    if (sync && ::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        remove_temporary();
        throw Thx_io_error("write", path, std::strerror(err));
    }
    out = {folder, std::move(temp), name, path, listed};
    return 0;
}

// Renames a prepared file over its path. 0, or -1 with the reason (the
// temporary file is then removed). A second link to the file at the path is
// removed instead (rename would leave both names), the file's modification
// time set to now, as a replacement would set it.
int rename_prepared(Tprepared& f, std::string& failure) {
    if (f.temp.empty()) return 0;  // the file holds its new bytes already
    Tsignals_held held;
    if (f.linked) {
        (void)::utimensat(f.folder, f.temp.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
        struct stat at_path{}, temp{};
        if (::fstatat(f.folder, f.name.c_str(), &at_path, AT_SYMLINK_NOFOLLOW) == 0 &&
            ::fstatat(f.folder, f.temp.c_str(), &temp, AT_SYMLINK_NOFOLLOW) == 0 && at_path.st_dev == temp.st_dev &&
            at_path.st_ino == temp.st_ino) {
            ::unlinkat(f.folder, f.temp.c_str(), 0);
            unlist_temporary(f.listed);
            f.listed = nullptr;
            return 0;
        }
    }
    const int done = ::renameat(f.folder, f.temp.c_str(), f.folder, f.name.c_str());
    if (done != 0) {
        failure = std::strerror(errno);
        ::unlinkat(f.folder, f.temp.c_str(), 0);
    }
    unlist_temporary(f.listed);
    f.listed = nullptr;
    return done == 0 ? 0 : -1;
}

}  // namespace

int Treport_file::commit(const std::string& path, const Tfile_id* keep) {
    if (path.empty()) {
        failure_ = "no file named";
        return -1;
    }
    const Tplace at = place_of(path);
    Tfolder folder;
    folder.fd = ::open(at.folder.c_str(), kFolderOpen);
    if (folder.fd < 0) {
        failure_ = std::strerror(errno);
        return -1;
    }
    Tprepared f;
    if (prepare(folder.fd, path, at.name, text_, true, keep, failure_, f) != 0) return -1;
    if (while_temporary_is_live != nullptr) while_temporary_is_live();
    return rename_prepared(f, failure_);
}

Tstreamed_file::~Tstreamed_file() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) {
        Tsignals_held held;
        ::unlinkat(folder_, temp_.c_str(), 0);
        unlist_temporary(static_cast<Tlive_temporary*>(listed_));
    }
    if (folder_ >= 0) ::close(folder_);
}

int Tstreamed_file::open(const std::string& path) {
    path_ = path;
    if (path.empty()) {
        failure_ = "no file named";
        return -1;
    }
    const Tplace at = place_of(path);
    folder_ = ::open(at.folder.c_str(), kFolderOpen);
    if (folder_ < 0) {
        failure_ = std::strerror(errno);
        return -1;
    }
    name_ = at.name;
    struct stat st{};
    bool replacing = false;
    if (check_replaceable(folder_, name_, nullptr, st, replacing, failure_) != 0) return -1;
    Tlive_temporary* listed = nullptr;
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
    if (const int err = write_all(fd_, text); err != 0) {
        failure_ = std::strerror(err);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

int Tstreamed_file::commit() {
    if (fd_ < 0) return -1;  // never opened, or a write failed: the destructor removes it
    const int synced = ::fsync(fd_) == 0 ? 0 : errno;
    const int closed = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (synced != 0 || closed != 0) {
        failure_ = std::strerror(synced != 0 ? synced : closed);
        return -1;
    }
    Tprepared f{folder_, std::move(temp_), name_, path_, static_cast<Tlive_temporary*>(listed_)};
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
// stable storage), and only then renames. So at any moment of a crash or a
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
    for (auto& [path, folder] : folders_) ::close(folder.fd);
}

int Treplace_group::stage(const std::string& path, std::string_view text, std::uint64_t order, std::string& failure,
                          const Tfile_id* keep) {
    if (path.empty()) {
        failure = "no file named";
        return -1;
    }
    const Tplace at = place_of(path);
    Tfolder_entry folder;
    {
        // Each folder is opened and looked at once for the whole group.
        std::lock_guard<std::mutex> lock(m_);
        auto it = folders_.find(at.folder);
        if (it == folders_.end()) {
            const int fd = ::open(at.folder.c_str(), kFolderOpen);
            if (fd < 0) {
                failure = std::strerror(errno);
                return -1;
            }
            struct stat st{};
            (void)::fstat(fd, &st);
            it = folders_
                     .emplace(at.folder, Tfolder_entry{fd, static_cast<unsigned long>(st.st_dev),
                                                       static_cast<unsigned long>(st.st_ino)})
                     .first;
        }
        folder = it->second;
    }
    Tprepared f;
    if (prepare(folder.fd, path, at.name, text, false, keep, failure, f, true) != 0) return -1;
    Tstaged fresh{order, f.folder, std::move(f.temp), std::move(f.name), std::move(f.path), f.listed,
                  folder.device, folder.inode, f.linked};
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
    return std::to_string(s.device) + ':' + std::to_string(s.folder_inode) + '/' + s.name;
}

void Treplace_group::drop(Tstaged& s) {
    if (s.temp.empty()) return;
    Tsignals_held held;
    ::unlinkat(s.folder, s.temp.c_str(), 0);
    unlist_temporary(static_cast<Tlive_temporary*>(s.listed));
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
    // One descriptor on each file system that holds a staged file: its folder.
    std::map<unsigned long, int> devices;
    for (const Tstaged& s : now) devices.emplace(s.device, s.folder);
    auto sync_all = [&] {
        for (const auto& [device, folder] : devices) {
            // syncfs() wants a descriptor that was opened for reading; the
            // folder's is a path descriptor, so open "." through it.
            const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::syncfs(fd) != 0) ::sync();  // the whole system, where a folder cannot be read
            if (fd >= 0) ::close(fd);
        }
    };
    sync_all();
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
            Tprepared f{s.folder, std::move(s.temp), std::move(s.name), s.path, static_cast<Tlive_temporary*>(s.listed),
                        s.linked};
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
    sync_all();
    return failed;
}

namespace {

// The process number in `entry` when it is a temporary name this program
// gives (see temporary_stem): the name's stem up to it in `stem`; 0 when not.
pid_t temporary_writer(std::string_view entry, std::string_view& stem) {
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
    return static_cast<pid_t>(pid);
}

}  // namespace

std::size_t remove_stale_temporaries(const std::vector<std::string>& paths) {
    struct timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    std::map<std::string, std::vector<std::string>> by_folder;
    for (const std::string& path : paths) {
        Tplace at = place_of(path);
        if (!at.name.empty()) by_folder[at.folder].push_back(std::move(at.name));
    }
    std::size_t removed = 0;
    for (auto& [folder_path, names] : by_folder) {
        std::sort(names.begin(), names.end());
        const int fd = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            continue;
        }
        while (const dirent* e = ::readdir(dir)) {
            std::string_view stem;
            const pid_t pid = temporary_writer(e->d_name, stem);
            if (pid == 0 || pid == ::getpid()) continue;
            // The output it was for: one of `names`, by the stem that name gives.
            const std::string_view shown = stem.substr(1, stem.rfind(kTemporaryMark) - 1);
            auto it = std::lower_bound(names.begin(), names.end(), shown);
            bool ours = false;
            for (; it != names.end() && std::string_view(*it).starts_with(shown) && !ours; ++it)
                ours = temporary_stem(*it, pid) == stem;
            if (!ours) continue;
            // Its writer has ended (a live one, of any user, is left alone), and
            // it was there before this run began.
            if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
            struct stat st{};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_mtim.tv_sec > started.tv_sec ||
                (st.st_mtim.tv_sec == started.tv_sec && st.st_mtim.tv_nsec >= started.tv_nsec))
                continue;
            if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
        }
        ::closedir(dir);
    }
    return removed;
}

bool is_stream_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

int open_stream(const std::string& path, std::string& why) {
    auto fail = [&](std::string reason) {
        why = std::move(reason);
        return -1;
    };
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
    int fd = -1;
    if (S_ISSOCK(st.st_mode)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) return fail("the socket's path is too long to connect to");
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return fail(std::strerror(errno));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            const int err = errno;
            ::close(fd);
            return fail(std::strerror(err));
        }
        return fd;
    }
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    // What was checked may have been replaced since: a regular file found
    // here would be written over in place, never atomically.
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        return fail("is not a FIFO, a character device or a socket");
    }
    return fd;
}

std::string write_stream(int fd, std::string_view text) {
    const int err = write_all(fd, text);
    return err == 0 ? std::string() : std::strerror(err);
}

std::string write_to_stream(const std::string& path, std::string_view text) {
    std::string problem;
    const int fd = open_stream(path, problem);
    if (fd < 0) return problem;
    problem = write_stream(fd, text);
    if (::close(fd) != 0 && problem.empty() && errno != EINTR) problem = std::strerror(errno);
    return problem;
}

}  // namespace hx
