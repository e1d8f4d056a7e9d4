// Checks that keep a run's outputs from being lost, misdirected or written
// over one another.
#include "run_guards.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "os_files.h"

namespace hx::cli {

Tfd_output::Tbuf::Tbuf(int fd_) : fd(fd_) { setp(space, space + sizeof space); }

bool Tfd_output::Tbuf::drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(space, space + sizeof space);
    if (error != 0) return false;  // later bytes would leave a hole in the output
    while (left > 0) {
        const std::int64_t n = os::write_some(fd, p, left);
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

void reserve_standard_descriptors() { os::prepare_standard_streams(); }

std::string output_error(std::ostream& out) {
    out.flush();
    if (const auto* fd_out = dynamic_cast<const Tfd_output*>(&out); fd_out != nullptr && fd_out->error() != 0)
        return std::strerror(fd_out->error());
    return out ? std::string() : "write error";
}

namespace {

struct Tid_hash {
    std::size_t operator()(const Tfile_id& id) const {
        return std::hash<std::uint64_t>()(id.device * 0x9E3779B97F4A7C15ull ^ id.inode);
    }
};
struct Tid_equal {
    bool operator()(const Tfile_id& a, const Tfile_id& b) const { return a.device == b.device && a.inode == b.inode; }
};

// The identity of what `path` leads to; nullopt when nothing.
std::optional<Tfile_id> identity(const std::string& path) {
    const os::Tinfo info = os::info_at(path);
    if (info.kind == os::Tkind::missing) return std::nullopt;
    return info.id;
}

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

std::optional<Tfile_id> Tfile_ids::file(const std::string& path) {
    auto it = files_.find(path);
    if (it != files_.end()) return it->second;
    const std::optional<Tfile_id> id = identity(path);
    files_.emplace(path, id);
    return id;
}

std::string Tfile_ids::entry(const std::string& path) {
    const std::size_t slash = path.find_last_of(os::kSeparators);
    const bool root = slash != std::string::npos && (slash == 0 || path[slash - 1] == ':');
    const std::string folder =
        slash == std::string::npos ? "." : path.substr(0, root ? slash + 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Each folder is looked at once: the run's outputs share a few folders.
    auto it = folders_.find(folder);
    if (it == folders_.end()) it = folders_.emplace(folder, identity(folder)).first;
    if (!it->second || name.empty() || name == "." || name == "..") return "path:" + path;
    return std::to_string(it->second->device) + ":" + std::to_string(it->second->inode) + "/" + name;
}

std::vector<std::string> distinct_logs(const std::vector<std::string>& logs, std::ostream& err, Tfile_ids& ids) {
    std::vector<std::string> kept;
    std::unordered_map<std::string, std::size_t> by_path;
    std::unordered_map<Tfile_id, std::size_t, Tid_hash, Tid_equal> by_file;
    for (const std::string& log : logs) {
        std::size_t first = SIZE_MAX;
        if (auto it = by_path.find(log); it != by_path.end()) first = it->second;
        const auto file = ids.file(log);
        if (file)
            if (auto it = by_file.find(*file); it != by_file.end()) first = std::min(first, it->second);
        if (first != SIZE_MAX) {
            err << "hxchart: " << log << ": the same log as " << kept[first] << "; counted once\n";
            continue;
        }
        by_path.emplace(log, kept.size());
        if (file) by_file.emplace(*file, kept.size());
        kept.push_back(log);
    }
    return kept;
}

std::string output_clash(const std::vector<Toutput>& outputs, const std::vector<std::string>& logs, Tfile_ids& ids) {
    // The first of the logs, and of the outputs of each kind, at each
    // directory entry and at each file: every check is one look-up.
    struct Tfirsts {
        std::unordered_map<std::string, std::size_t> entry;
        std::unordered_map<Tfile_id, std::size_t, Tid_hash, Tid_equal> file;
        void add(const std::string& e, const std::optional<Tfile_id>& f, std::size_t i) {
            entry.emplace(e, i);
            if (f) file.emplace(*f, i);
        }
        std::size_t find(const std::string& e, const std::optional<Tfile_id>& f) const {
            std::size_t first = SIZE_MAX;
            if (auto it = entry.find(e); it != entry.end()) first = it->second;
            if (f)
                if (auto it = file.find(*f); it != file.end()) first = std::min(first, it->second);
            return first;
        }
    };
    Tfirsts of_logs;
    for (std::size_t j = 0; j < logs.size(); ++j) of_logs.add(ids.entry(logs[j]), ids.file(logs[j]), j);
    constexpr int kKinds = Toutput::comparison_csv + 1;
    Tfirsts of_kind[kKinds];
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Toutput& o = outputs[i];
        const std::string entry = ids.entry(o.path);
        const auto file = ids.file(o.path);
        if (const std::size_t j = of_logs.find(entry, file); j != SIZE_MAX)
            return "hxchart: " + o.path + ": " + role(o) + " is also " +
                   (logs[j] == o.path ? std::string("a log") : "the log " + logs[j]);
        // Outputs of one kind that share a path are the known case of a later
        // log's report replacing an earlier one's; any other meeting clashes.
        std::size_t j = SIZE_MAX;
        for (int k = 0; k < kKinds; ++k)
            if (k != o.kind || !o.per_log()) j = std::min(j, of_kind[k].find(entry, file));
        if (j != SIZE_MAX) {
            const Toutput& e = outputs[j];
            return "hxchart: " + o.path + ": " + role(o) + " is also " + role(e) +
                   (e.path == o.path ? std::string() : " (" + e.path + ")");
        }
        of_kind[o.kind].add(entry, file, i);
    }
    return {};
}

}  // namespace hx::cli
