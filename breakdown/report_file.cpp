// Atomic replacement of a report file: written whole to a temporary file in
// the report's folder, then renamed over the report.
#include "report_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hx_util2.h"

namespace hx {

namespace {

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

int Treport_file::commit(const std::string& path) {
    if (path.empty()) return -1;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return -1;  // a directory or a device is never replaced
        // A read-only report stays as it is, for root as for anyone.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
            return -1;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "." and ".XXXXXX" must not push the temporary name past NAME_MAX when the
    // report's own name is just within it.
    if (name.size() > NAME_MAX - 8) name.resize(NAME_MAX - 8);
    std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    // mkstemp creates exclusively (O_EXCL): a link planted at the name is never followed.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return -1;
    auto fail = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw Thx_io_error("cannot " + std::string(what) + " " + path + ": " + std::strerror(err));
    };
    if (::fchmod(fd, new_file_mode()) != 0) fail("write", errno);
    const char* p = text_.data();
    std::size_t left = text_.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        if (n == 0) fail("write", EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail("write", errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw Thx_io_error("cannot write " + path + ": " + std::strerror(err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return -1;
    }
    return 0;
}

}  // namespace hx
