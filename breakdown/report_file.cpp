// Atomic replacement of a report file: written whole to a temporary file in
// the report's folder, then renamed over the report; the live temporary files
// on a list that the signal handlers can read and remove.
#include "report_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "hx_util2.h"

namespace hx {

void (*on_temporary_name)(std::string& name) = nullptr;
void (*while_temporary_is_live)() = nullptr;

namespace {

// The signals that end a run early and must not leave a temporary file.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

// More than one thread may replace files at a time; more than this many at
// once go untracked (and are then only removed by the code that made them).
Tlive_temporary live[16];

extern "C" void remove_live_temporaries(int sig) {
    const int saved = errno;
    for (Tlive_temporary& t : live) {
        const int folder = t.folder.load(std::memory_order_acquire);
        if (folder >= 0) ::unlinkat(folder, t.name, 0);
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

// Lists `name` in `folder`; nullptr when every slot is taken.
Tlive_temporary* list_temporary(int folder, const std::string& name) {
    if (name.size() > NAME_MAX) return nullptr;
    for (Tlive_temporary& t : live) {
        int free_slot = -1;
        if (!t.folder.compare_exchange_strong(free_slot, -2, std::memory_order_acq_rel)) continue;
        std::memcpy(t.name, name.c_str(), name.size() + 1);
        t.folder.store(folder, std::memory_order_release);
        return &t;
    }
    return nullptr;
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

std::string random_suffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
    std::string s(6, ' ');
    for (char& c : s) c = kChars[engine() % (sizeof kChars - 1)];
    return s;
}

// How many taken names are tried before giving up.
constexpr int kNameTries = 100;

#ifdef O_PATH
constexpr int kFolderOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

int Treport_file::commit(const std::string& path) {
    auto refuse = [&](std::string why) {
        failure_ = std::move(why);
        return -1;
    };
    if (path.empty()) return refuse("no file named");
    const std::size_t slash = path.rfind('/');
    const std::string folder_path =
        slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return refuse("is a directory");

    Tfolder folder;
    folder.fd = ::open(folder_path.c_str(), kFolderOpen);
    if (folder.fd < 0) return refuse(std::strerror(errno));

    struct stat st{};
    const bool replacing = ::fstatat(folder.fd, name.c_str(), &st, 0) == 0;
    if (replacing) {
        // A directory, FIFO, device or socket is never replaced, nor opened:
        // opening a FIFO could block forever.
        if (S_ISDIR(st.st_mode)) return refuse("is a directory");
        if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
        // A read-only report stays as it is, for root as for anyone.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::faccessat(folder.fd, name.c_str(), W_OK, 0) != 0)
            return refuse("is read-only");
    }

    install_cleanup_handlers();
    // "." and ".XXXXXX" must not push the temporary name past NAME_MAX when the
    // report's own name is just within it.
    std::string stem = ".";
    stem.append(name, 0, NAME_MAX - 8);
    stem += '.';
    std::string temp;
    int fd = -1;
    Tlive_temporary* listed = nullptr;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
        temp = stem + random_suffix();
        if (on_temporary_name != nullptr) on_temporary_name(temp);
        Tsignals_held held;
        // Created exclusively and without following links: a link planted at
        // the name is never opened through. A new file is created with the
        // mode it keeps (0666 & ~umask); a replacement starts private and
        // takes the earlier file's mode below.
        fd = ::openat(folder.fd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      replacing ? 0600 : 0666);
        if (fd >= 0) listed = list_temporary(folder.fd, temp);
        else if (errno != EEXIST) return refuse(std::strerror(errno));
    }
    if (fd < 0) return refuse(std::strerror(EEXIST));

    auto remove_temporary = [&] {
        Tsignals_held held;
        ::unlinkat(folder.fd, temp.c_str(), 0);
        unlist_temporary(listed);
    };
    auto fail = [&](int err) {
        ::close(fd);
        remove_temporary();
        throw Thx_io_error("write", path, std::strerror(err));
    };
    if (replacing) {
        // Owner and group first: a change of owner clears set-ID bits, and the
        // mode is set after it. Only root may give a file away; anyone else
        // keeps the group when a member of it, and owns the new file.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        }
        if (::fchmod(fd, st.st_mode & 0777) != 0) fail(errno);
    }
    const char* p = text_.data();
    std::size_t left = text_.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) fail(EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        remove_temporary();
        throw Thx_io_error("write", path, std::strerror(err));
    }
    if (while_temporary_is_live != nullptr) while_temporary_is_live();
    Tsignals_held held;
    if (::renameat(folder.fd, temp.c_str(), folder.fd, name.c_str()) != 0) {
        const int err = errno;
        ::unlinkat(folder.fd, temp.c_str(), 0);
        unlist_temporary(listed);
        return refuse(std::strerror(err));
    }
    unlist_temporary(listed);
    return 0;
}

bool is_stream_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

std::string write_to_stream(const std::string& path, std::string_view text) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    int fd = -1;
    if (S_ISSOCK(st.st_mode)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) return "the socket's path is too long to connect to";
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::strerror(errno);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            const int err = errno;
            ::close(fd);
            return std::strerror(err);
        }
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        // What was checked may have been replaced since: a regular file found
        // here would be written over in place, never atomically.
        if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
            ::close(fd);
            return "is not a FIFO, a character device or a socket";
        }
    }
    std::string problem;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            problem = n < 0 ? std::strerror(errno) : "nothing could be written";
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0 && problem.empty() && errno != EINTR) problem = std::strerror(errno);
    return problem;
}

}  // namespace hx
