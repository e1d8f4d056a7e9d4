// Checks that keep a run's outputs from being lost, misdirected or written
// over one another.
#include "run_guards.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::cli {

Tfd_output::Tbuf::Tbuf(int fd_) : fd(fd_) { setp(space, space + sizeof space); }

bool Tfd_output::Tbuf::drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(space, space + sizeof space);
    if (error != 0) return false;  // later bytes would leave a hole in the output
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

Tfd_output::Tbuf::int_type Tfd_output::Tbuf::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int Tfd_output::Tbuf::sync() { return drain() ? 0 : -1; }

Tfd_output::Tfd_output(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }

Tfd_output::~Tfd_output() { buf_.pubsync(); }

void reserve_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

std::string output_error(std::ostream& out) {
    out.flush();
    if (const auto* fd_out = dynamic_cast<const Tfd_output*>(&out); fd_out != nullptr && fd_out->error() != 0)
        return std::strerror(fd_out->error());
    return out ? std::string() : "write error";
}

namespace {

// What a path leads to, followed through links.
std::optional<std::pair<dev_t, ino_t>> file_of(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// The directory entry a rename to `path` replaces: its folder's identity and
// its name; the path itself when the folder cannot be looked at.
std::string entry_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto f = file_of(folder);
    if (!f || name.empty() || name == "." || name == "..") return "path:" + path;
    return std::to_string(f->first) + ":" + std::to_string(f->second) + "/" + name;
}

struct Tpath_key {
    std::string entry;
    std::optional<std::pair<dev_t, ino_t>> file;
    explicit Tpath_key(const std::string& path) : entry(entry_of(path)), file(file_of(path)) {}
    bool same(const Tpath_key& o) const { return entry == o.entry || (file && o.file && *file == *o.file); }
};

std::string role(const Toutput& o) {
    switch (o.kind) {
        case Toutput::report: return "the report of " + o.log;
        case Toutput::picture: return "the picture of " + o.log;
        case Toutput::page: return "the page of " + o.log;
        case Toutput::comparison_picture: return "the comparison picture of " + o.log;
        case Toutput::analysis_csv: return "the analysis CSV file";
        case Toutput::comparison_csv: return "the comparison CSV file";
        case Toutput::csv: break;
    }
    return "the CSV file";
}

}  // namespace

std::vector<std::string> distinct_logs(const std::vector<std::string>& logs, std::ostream& err) {
    std::vector<std::string> kept;
    std::vector<std::optional<std::pair<dev_t, ino_t>>> files;
    for (const std::string& log : logs) {
        const auto file = file_of(log);
        std::size_t i = 0;
        while (i < kept.size() && kept[i] != log && !(file && files[i] && *file == *files[i])) ++i;
        if (i < kept.size()) {
            err << "hxchart: " << log << ": the same log as " << kept[i] << "; counted once\n";
            continue;
        }
        kept.push_back(log);
        files.push_back(file);
    }
    return kept;
}

std::string output_clash(const std::vector<Toutput>& outputs, const std::vector<std::string>& logs) {
    std::vector<Tpath_key> log_keys;
    log_keys.reserve(logs.size());
    for (const std::string& log : logs) log_keys.emplace_back(log);
    std::vector<Tpath_key> keys;
    keys.reserve(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Toutput& o = outputs[i];
        keys.emplace_back(o.path);
        for (std::size_t j = 0; j < logs.size(); ++j) {
            if (!keys[i].same(log_keys[j])) continue;
            return "hxchart: " + o.path + ": " + role(o) + " is also " +
                   (logs[j] == o.path ? std::string("a log") : "the log " + logs[j]);
        }
        for (std::size_t j = 0; j < i; ++j) {
            const Toutput& e = outputs[j];
            if ((e.kind == o.kind && o.per_log()) || !keys[i].same(keys[j])) continue;
            return "hxchart: " + o.path + ": " + role(o) + " is also " + role(e) +
                   (e.path == o.path ? std::string() : " (" + e.path + ")");
        }
    }
    return {};
}

}  // namespace hx::cli
