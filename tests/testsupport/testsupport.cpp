// Test support: temporary folders, golden-file comparison and small logs.
#include "testsupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <cstring>
#include <random>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace hx::test {

#ifdef _WIN32
// Windows: a fresh folder with a random name under the system's temporary
// folder, its path in UTF-8 with "/" separators (the file services take both).
Ttemp_dir::Ttemp_dir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 engine(seed());
    // Tries up to 100 random names under the temporary folder. create_directory returns false when
    // the name is taken already, so a clash just draws another name, and after 100 clashes the
    // constructor throws.
    for (int i = 0; i < 100; ++i) {
        const std::filesystem::path p = base / ("hxtest." + std::to_string(engine() % 1000000000));
        if (std::filesystem::create_directory(p)) {
            // generic_u8string gives "/" separators, and its char8_t bytes are copied one by one
            // into the std::string path_, so path_ holds UTF-8.
            const std::u8string u8 = p.generic_u8string();
            path_.assign(u8.begin(), u8.end());
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

Ttemp_dir::~Ttemp_dir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor; the
    // folder then stays.
    std::filesystem::remove_all(std::filesystem::path(std::u8string(path_.begin(), path_.end())), ec);
}
#else
Ttemp_dir::Ttemp_dir() {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hxtest.XXXXXX";
    // mkdtemp fills in the six X's in place through data() and makes the folder. On failure the
    // constructor throws, so no object exists without its folder.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Ttemp_dir::~Ttemp_dir() {
    std::error_code ec;
    // Give back any permission a test took away, so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Only real folders get 0700 back. A link is passed over because chmod follows links and
        // would change the entry it points to. With skip_permission_denied the walk passes over
        // folders it cannot open, and the first error ends it.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
}
#endif

// The name is appended as it is, so a name with "/" in it reaches a subfolder.
std::string Ttemp_dir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string Ttemp_dir::write_file(std::string_view name, std::string_view bytes) const {
    std::string p = file(name);
    // The qualified call reaches the free function, not this member of the same name.
    hx::test::write_file(p, bytes);
    return p;
}

std::string Ttemp_dir::read_file(std::string_view name) const { return hx::test::read_file(file(name)); }

std::vector<std::string> Ttemp_dir::list() const {
    std::vector<std::string> names;
#ifdef _WIN32
    for (const auto& e : std::filesystem::directory_iterator(std::u8string(path_.begin(), path_.end()))) {
        const std::u8string u8 = e.path().filename().u8string();
        names.emplace_back(u8.begin(), u8.end());
    }
#else
    // directory_iterator already leaves out "." and ".."; the sort makes the order independent of
    // the file system.
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename());
#endif
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// A path for the standard library's file streams: UTF-8 on Windows.
std::filesystem::path fs_path(const std::string& path) {
#ifdef _WIN32
    // Takes the bytes of path as UTF-8, so non-ASCII names reach the Windows file calls unchanged.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return path;
#endif
}

}  // namespace

std::string read_file(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // Reading through rdbuf in binary mode keeps every byte, CR and NUL included.
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
    // The check comes after the write, so a failed open and a failed write both throw.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
#ifdef _WIN32
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link counts as existing, as lstat does
    // on POSIX.
    return std::filesystem::exists(std::filesystem::symlink_status(fs_path(path), ec));
#else
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
#endif
}

int bind_socket(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return -1;
#else
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the closing NUL, which the memcpy of size() + 1 copies, so a path of
    // exactly sizeof sun_path bytes is refused.
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // On a failed bind or listen the descriptor is closed before -1 is returned.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#endif
}

// For example crlf({"a", "b"}) gives "a\r\nb\r\n", and an empty list gives "".
std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (auto l : lines) {
        s.append(l);
        s.append("\r\n");
    }
    return s;
}

namespace {

// Returns the line at pos with its LF and moves pos past it. For s = "ab\ncd": "ab\n" with pos 3,
// then "cd" with pos 5, then "" for good.
std::string_view line_at(std::string_view s, std::size_t& pos) {
    std::size_t e = s.find('\n', pos);
    std::string_view line = s.substr(pos, e == std::string_view::npos ? std::string_view::npos : e + 1 - pos);
    pos = e == std::string_view::npos ? s.size() : e + 1;
    return line;
}

// Escapes CR and LF so that a difference in line endings shows in the message.
std::string show(std::string_view line) {
    std::string out = "\"";
    for (char c : line) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

}  // namespace

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::size_t pe = 0, pa = 0;
    for (std::size_t n = 1;; ++n) {
        std::string_view le = line_at(expected, pe), la = line_at(actual, pa);
        // The texts differ, so some pair of lines differs. Since each line keeps its LF, "ab" and
        // "ab\n" differ too. A text that has ended shows as "".
        if (le != la || (pe >= expected.size() && pa >= actual.size())) {
            return ::testing::AssertionFailure()
                   << "first difference in line " << n << "\n  expected: " << show(le)
                   << "\n  actual:   " << show(la);
        }
    }
}

std::string all_line(std::string_view date, std::string_view time, std::string_view band, std::string_view call) {
    // Columns here are 0-based. In the reference reading a '-' at 54 clears mult1 and anything but
    // '-' at 60 sets mult2, so such a line counts for mult2 only.
    std::string l(75, ' ');
    l.replace(0, date.size(), date);
    l.replace(11, time.size(), time);
    l.replace(17, call.size(), call);
    l.replace(30, 3, "599");
    l.replace(42, 3, "599");
    l.replace(46, 3, "22M");
    l[54] = '-';
    l[60] = '*';
    l.replace(66, band.size(), band);
    l.replace(71, 2, "CW");
    return l;
}

std::string all_log(std::initializer_list<std::string> lines) {
    // The first line must be exactly "Mivo for Windows ", trailing space included, for the
    // reference reading to detect ALL; that line is never read as a QSO.
    std::string s = "Mivo for Windows \r\n";
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

std::string cabrillo_log(std::initializer_list<std::string> qsos) {
    // A line that begins "START-OF-LOG:" marks Cabrillo. Only lines that begin "QSO:" are counted,
    // so the header and END-OF-LOG lines are passed over.
    std::string s = "START-OF-LOG: 3.0\r\nCALLSIGN: JA9XXZ\r\n";
    for (const std::string& q : qsos) s += q + "\r\n";
    return s + "END-OF-LOG:\r\n";
}

}  // namespace hx::test

#ifdef _WIN32
// The mode is ignored. The result is 0 only when a new folder was made, and -1 when it existed or
// could not be made.
int mkdir(const char* path, int) {
    const std::string p = path;
    std::error_code ec;
    return std::filesystem::create_directory(std::filesystem::path(std::u8string(p.begin(), p.end())), ec) ? 0 : -1;
}
#endif
