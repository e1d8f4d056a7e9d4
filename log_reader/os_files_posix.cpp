// The POSIX side of the file services (os_files.h): descriptors, the *at()
// calls relative to an open folder, syncfs(), and signal handlers that remove
// the live temporary files.
#include "os_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hx::os {

const std::string_view kSeparators = "/";
static_assert(kNameMax == NAME_MAX);

namespace {

// Files of this many bytes or more are opened with a sequential read-ahead hint.
constexpr off_t kAdviseFrom = off_t{1} << 20;

Tkind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return Tkind::regular;
    if (S_ISDIR(mode)) return Tkind::directory;
    if (S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode)) return Tkind::stream;
    return Tkind::other;
}

Tinfo info_from(const struct stat& st) {
    return {kind_of(st.st_mode), {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
            static_cast<std::uint64_t>(st.st_size), S_ISFIFO(st.st_mode), S_ISCHR(st.st_mode)};
}

thread_local int last_errno = 0;

}  // namespace

int open_for_reading(const std::string& path, std::string& why, Tinfo* info) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        why = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
        return -1;
    }
    if (info != nullptr) *info = info_from(st);
    // Only a hint, for the read-ahead of a large log that is not in memory
    // yet; smaller files are read ahead well enough without it.
    if (st.st_size >= kAdviseFrom) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // O_NONBLOCK stays: it changes nothing for a regular file's reads.
    return fd;
}

void close_file(int fd) {
    if (fd >= 0) ::close(fd);
}

std::int64_t read_at(int fd, void* buf, std::size_t n, std::uint64_t offset, std::string& why) {
    for (;;) {
        const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        why = std::strerror(errno);
        return -1;
    }
}

Tinfo info_of(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? info_from(st) : Tinfo{};
}

Tinfo info_at(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return info_from(st);
    last_errno = errno;
    return {};
}

std::string last_error() { return std::strerror(last_errno); }

std::string name_head(std::string_view name, std::size_t room) {
    return std::string(name.substr(0, kNameMax - room));
}

std::filesystem::path fs_path(const std::string& path) { return path; }
std::string path_text(const std::filesystem::path& path) { return path.string(); }

bool read_folder(const std::string& folder, std::vector<Tfolder_item>& items, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs_path(folder), ec), end;
    if (ec) {
        why = ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code ec2;
        Tfolder_item item{path_text(e.path()), path_text(e.path().filename())};
        item.link = e.is_symlink(ec2);
        if (item.link) item.kind = e.is_regular_file(ec2) ? Tkind::regular : Tkind::other;
        else item.kind = e.is_directory(ec2) ? Tkind::directory : Tkind::other;
        items.push_back(std::move(item));
    }
    if (ec) {
        why = ec.message();
        return false;
    }
    return true;
}

std::string written_path(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        // The links lead to a file: its own path (the text of a link in /proc
        // need not be one; realpath reads those as the system does).
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return path;
        std::string target = real;
        std::free(real);
        return target;
    }
    // A dangling link: the file its text names, which the write creates.
    std::string at = path;
    for (int links = 0; links < 40; ++links) {
        struct stat st{};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) >= text.size()) return at;
        text.resize(static_cast<std::size_t>(n));
        const std::size_t slash = at.rfind('/');
        at = text.starts_with('/') || slash == std::string::npos ? text : at.substr(0, slash + 1) + text;
    }
    return path;
}

// ---------------------------------------------------------------------------
// Standard streams

void prepare_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

std::int64_t write_some(int fd, const void* p, std::size_t n) { return ::write(fd, p, n); }

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

void ignore_write_signals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::string name_for_report(std::string_view path) { return file_name_of(path); }

// ---------------------------------------------------------------------------
// Atomic replacement

bool open_folder(const std::string& path, Tfolder& folder, std::string& why) {
#ifdef O_PATH
    constexpr int kFolderOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
    constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int fd = ::open(path.c_str(), kFolderOpen);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st{};
    (void)::fstat(fd, &st);
    folder = {fd, path, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

void close_folder(Tfolder& folder) {
    if (folder.fd >= 0) ::close(folder.fd);
    folder.fd = -1;
}

bool entry_at(const Tfolder& folder, const std::string& name, Tentry& entry, bool follow) {
    struct stat st{};
    if (::fstatat(folder.fd, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
    entry.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entry.info = info_from(st);
    // A read-only report stays as it is, for root as for anyone.
    entry.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                      ::faccessat(folder.fd, name.c_str(), W_OK, 0) != 0;
    entry.mode = static_cast<std::uint32_t>(st.st_mode);
    entry.owner = static_cast<std::uint32_t>(st.st_uid);
    entry.group = static_cast<std::uint32_t>(st.st_gid);
    return true;
}

bool holds_already(const Tfolder& folder, const std::string& name, const Tentry& entry, std::string_view text,
                   bool sync, bool touch) {
    if (entry.info.size != text.size()) return false;
    const int fd = ::openat(folder.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat now{};
    bool same = ::fstat(fd, &now) == 0 && static_cast<std::uint64_t>(now.st_dev) == entry.info.id.device &&
                static_cast<std::uint64_t>(now.st_ino) == entry.info.id.inode && S_ISREG(now.st_mode) &&
                static_cast<std::uint64_t>(now.st_size) == entry.info.size;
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

int link_entry(const Tfolder& folder, const std::string& name, const std::string& link, std::string& why) {
    if (::linkat(folder.fd, name.c_str(), folder.fd, link.c_str(), 0) == 0) return 0;
    if (errno == EEXIST) return -2;
    why = std::strerror(errno);
    return -1;
}

bool same_file(const Tfolder& folder, const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    return ::fstatat(folder.fd, a.c_str(), &sa, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(folder.fd, b.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void touch_entry(const Tfolder& folder, const std::string& name) {
    (void)::utimensat(folder.fd, name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

int create_exclusive(const Tfolder& folder, const std::string& name, bool replacing, std::string& why) {
    const int fd = ::openat(folder.fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            replacing ? 0600 : 0666);
    if (fd >= 0) return fd;
    if (errno == EEXIST) return -2;
    why = std::strerror(errno);
    return -1;
}

std::string take_permissions(int fd, const Tentry& replaced) {
    // Owner and group first: a change of owner clears set-ID bits, and the
    // mode is set after it. Only root may give a file away; anyone else
    // keeps the group when a member of it, and owns the new file.
    const auto uid = static_cast<uid_t>(replaced.owner);
    const auto gid = static_cast<gid_t>(replaced.group);
    if (uid != ::geteuid() || gid != ::getegid()) {
        // When neither works, the new file keeps the process's own owner and group.
        if (::fchown(fd, uid, gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
        }
    }
    if (::fchmod(fd, static_cast<mode_t>(replaced.mode & 0777)) != 0) return std::strerror(errno);
    return {};
}

std::string write_all(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::strerror(errno);
        }
        if (n == 0) return std::strerror(EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::string sync_file(int fd) { return ::fsync(fd) == 0 ? std::string() : std::strerror(errno); }

std::string close_written(int fd) { return ::close(fd) == 0 ? std::string() : std::strerror(errno); }

void remove_entry(const Tfolder& folder, const std::string& name) { ::unlinkat(folder.fd, name.c_str(), 0); }

std::string rename_entry(const Tfolder& folder, const std::string& from, const std::string& to) {
    if (::renameat(folder.fd, from.c_str(), folder.fd, to.c_str()) == 0) return {};
    return std::strerror(errno);
}

namespace {

// One syncfs() on each file system that holds one of the files, through the
// file's folder.
void sync_file_systems(const std::vector<Tstaged_name>& files) {
    std::vector<std::uint64_t> done;
    for (const Tstaged_name& f : files) {
        bool seen = false;
        for (std::uint64_t d : done) seen = seen || d == f.folder->device;
        if (seen) continue;
        done.push_back(f.folder->device);
        // syncfs() wants a descriptor that was opened for reading; the
        // folder's is a path descriptor, so open "." through it.
        const int fd = ::openat(f.folder->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0) ::sync();  // the whole system, where a folder cannot be read
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace

void sync_before_renames(const std::vector<Tstaged_name>& files) { sync_file_systems(files); }
void sync_after_renames(const std::vector<Tstaged_name>& files) { sync_file_systems(files); }

// ---------------------------------------------------------------------------
// Live temporary files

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

}  // namespace

void install_cleanup() {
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

// Blocks the cleanup signals: the old mask is kept in state_.
static_assert(sizeof(sigset_t) <= 128, "Tcleanup_hold keeps a sigset_t");

Tcleanup_hold::Tcleanup_hold() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(state_));
}

Tcleanup_hold::~Tcleanup_hold() { ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(state_), nullptr); }

void* list_temporary(const Tfolder& folder, const std::string& name) {
    if (name.size() > NAME_MAX) return nullptr;
    for (Tlive_chunk* c = &live;;) {
        for (Tlive_temporary& t : c->slot) {
            int free_slot = -1;
            if (!t.folder.compare_exchange_strong(free_slot, -2, std::memory_order_acq_rel)) continue;
            std::memcpy(t.name, name.c_str(), name.size() + 1);
            t.folder.store(folder.fd, std::memory_order_release);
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

void unlist_temporary(void* listed) {
    if (listed != nullptr) static_cast<Tlive_temporary*>(listed)->folder.store(-1, std::memory_order_release);
}

bool process_ended(std::uint64_t pid) {
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// ---------------------------------------------------------------------------
// Streams

bool is_stream(const std::string& path) {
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

std::string close_stream(int fd) {
    if (::close(fd) != 0 && errno != EINTR) return std::strerror(errno);
    return {};
}

}  // namespace hx::os
