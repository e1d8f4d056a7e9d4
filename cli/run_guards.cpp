// Checks that keep a run's outputs from being lost, misdirected or written
// over one another.
#include "run_guards.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "os_files.h"

namespace hx::cli {

// The put area spans all of `space`. Bytes collect there until it fills (overflow) or the stream
// is flushed (sync); nothing reaches the descriptor before then.
Tfd_output::Tbuf::Tbuf(int fd_) : fd(fd_) { setp(space, space + sizeof space); }

// drain writes the buffered bytes in as many write_some calls as the descriptor needs. It serves
// both overflow and sync, and reports whether every byte arrived.
bool Tfd_output::Tbuf::drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    // The put area is emptied before writing. On a failure the unwritten bytes are dropped rather
    // than kept, and the next character starts in an empty buffer.
    setp(space, space + sizeof space);
    if (error != 0) return false;  // later bytes would leave a hole in the output
    while (left > 0) {
        const std::int64_t n = os::write_some(fd, p, left);
        // An interrupted write is retried with the same bytes; any other failure ends the drain.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is recorded as EIO to keep error
            // nonzero. Later drains return at the check above, so error holds the first reason.
            error = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Called when the put area is full. After drain the area is empty again, so the pending character
// fits at its start. An eof return from a failed drain makes the stream set badbit.
Tfd_output::Tbuf::int_type Tfd_output::Tbuf::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    // not_eof keeps overflow(eof), a plain request to flush, from being taken as a failure.
    return traits_type::not_eof(c);
}

// The streambuf convention: 0 on success, -1 on failure, which flush turns into badbit.
int Tfd_output::Tbuf::sync() { return drain() ? 0 : -1; }

// The base is built before buf_ exists, so it starts with no buffer; rdbuf attaches buf_ once it
// is constructed.
Tfd_output::Tfd_output(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }

// What is still buffered is written here; a failure is recorded in error, but nothing can report
// it any more.
Tfd_output::~Tfd_output() { buf_.pubsync(); }

void reserve_standard_descriptors() { os::prepare_standard_streams(); }

// Flushing first makes pending bytes reach the descriptor, so a failure among them is seen. A
// Tfd_output's recorded errno gives the reason; any other stream is judged by its state alone.
std::string output_error(std::ostream& out) {
    out.flush();
    if (const auto* fd_out = dynamic_cast<const Tfd_output*>(&out); fd_out != nullptr && fd_out->error() != 0)
        return std::strerror(fd_out->error());
    return out ? std::string() : "write error";
}

std::optional<Tfile_id> standard_output_file(const std::ostream& out) {
    const auto* fd_out = dynamic_cast<const Tfd_output*>(&out);
    if (fd_out == nullptr) return std::nullopt;
    const os::Tinfo info = os::info_of(fd_out->fd());
    // A device (a terminal, the null device) is no file an output could name
    // by mistake; nor is a pipe that the system gives no identity (Windows).
    if (info.kind == os::Tkind::missing || info.kind == os::Tkind::directory || info.device ||
        info.id == Tfile_id{})
        return std::nullopt;
    return info.id;
}

bool is_terminal(const std::ostream& out) {
    const auto* fd_out = dynamic_cast<const Tfd_output*>(&out);
    return fd_out != nullptr && os::is_terminal(fd_out->fd());
}

std::string shown_name(std::string_view text) {
    std::string s(text);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // C0 controls and DEL are replaced in place, so the string keeps its length.
        if (c < 0x20 || c == 0x7F) {
            s[i] = '?';
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            // The two bytes of a C1 control become one '?', so C2 85 turns into "?". The string
            // shrinks by one, and i then points at the byte after the pair. Other bytes, including
            // invalid UTF-8, pass unchanged.
            s.replace(i, 2, "?");  // a C1 control, as UTF-8
        }
    }
    return s;
}

// As for Tfd_output, the base starts without a buffer and buf_ is attached once built.
Tterminal_output::Tterminal_output(std::ostream& to) : std::ostream(nullptr), buf_(to) { rdbuf(&buf_); }

Tterminal_output::~Tterminal_output() { buf_.pubsync(); }

// This buffer has no put area, so every single character arrives here. Each one is sent through
// xsputn to be filtered like longer writes. A flush request (eof) writes nothing and succeeds.
Tterminal_output::Tbuf::int_type Tterminal_output::Tbuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize Tterminal_output::Tbuf::xsputn(const char* s, std::streamsize n) {
    // Each write is shown as a whole, line by line; line ends pass as they are.
    std::string_view text(s, static_cast<std::size_t>(n));
    // Each piece between line ends goes through shown_name, and '\n' is written separately because
    // shown_name would turn it into '?'. For example, "a\x1B\nb" shows as "a?", a line end, then
    // "b".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        to << shown_name(text.substr(0, end));
        if (end == std::string_view::npos) break;
        to << '\n';
        text.remove_prefix(end + 1);
    }
    // When `to` has failed, returning 0 reports a short write, so the caller's stream sets badbit.
    return to ? n : 0;
}

// Forwards the flush to `to`, passing on its success or failure.
int Tterminal_output::Tbuf::sync() { return to.flush() ? 0 : -1; }

namespace {

struct Tid_hash {
    std::size_t operator()(const Tfile_id& id) const {
        // The device is multiplied by a fixed constant before the xor with the inode, so equal
        // inode numbers on different devices hash apart.
        return std::hash<std::uint64_t>()(id.device * 0x9E3779B97F4A7C15ull ^ id.inode);
    }
};
struct Tid_equal {
    // Two identities are equal only when both device and inode match.
    bool operator()(const Tfile_id& a, const Tfile_id& b) const { return a.device == b.device && a.inode == b.inode; }
};

// The identity of what `path` leads to; nullopt when nothing.
std::optional<Tfile_id> identity(const std::string& path) {
    // Any kind other than missing, a directory included, gives its identity.
    const os::Tinfo info = os::info_at(path);
    if (info.kind == os::Tkind::missing) return std::nullopt;
    return info.id;
}

// The path whose directory entry an output takes when written.
std::string written_at(const Toutput& o) { return o.per_log() ? o.path : written_path(o.path); }

// The phrase used in clash messages. The plain CSV kind, and any kind the switch leaves out, fall
// through to the CSV text.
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

// Results are cached per path, nullopt included, so a path that led nowhere stays nowhere for this
// object's life. recheck_clash builds a fresh Tfile_ids so that it looks again.
std::optional<Tfile_id> Tfile_ids::file(const std::string& path) {
    auto it = files_.find(path);
    if (it != files_.end()) return it->second;
    const std::optional<Tfile_id> id = identity(path);
    files_.emplace(path, id);
    return id;
}

std::string Tfile_ids::entry(const std::string& path) {
    // The path is split at its last separator. A root keeps its separator ("/x" gives folder "/",
    // "C:\x" gives "C:\"), and a bare name uses ".". So "./out/r" and "out/r" both give the same
    // "DEVICE:INODE/r" key.
    const std::size_t slash = path.find_last_of(os::kSeparators);
    const bool root = slash != std::string::npos && (slash == 0 || path[slash - 1] == ':');
    const std::string folder =
        slash == std::string::npos ? "." : path.substr(0, root ? slash + 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Each folder is looked at once: the run's outputs share a few folders.
    auto it = folders_.find(folder);
    if (it == folders_.end()) it = folders_.emplace(folder, identity(folder)).first;
    // When the folder cannot be looked at, or the name is empty, "." or "..", the raw path is the
    // key. Its "path:" prefix keeps it apart from identity keys, which begin with a digit.
    if (!it->second || name.empty() || name == "." || name == "..") return "path:" + path;
    return std::to_string(it->second->device) + ":" + std::to_string(it->second->inode) + "/" + name;
}

std::vector<std::string> distinct_logs(const std::vector<std::string>& logs, std::ostream& err, Tfile_ids& ids) {
    std::vector<std::string> kept;
    std::unordered_map<std::string, std::size_t> by_path;
    std::unordered_map<Tfile_id, std::size_t, Tid_hash, Tid_equal> by_file;
    for (const std::string& log : logs) {
        // first becomes the earliest kept log that matches by path or by file. A log that leads to
        // nothing can match by path only.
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

std::string output_clash(const std::vector<Toutput>& outputs, const std::vector<std::string>& logs, Tfile_ids& ids,
                         const std::optional<Tfile_id>& stdout_file) {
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
    // Each log is indexed by its directory entry and its file, under its position in `logs`.
    for (std::size_t j = 0; j < logs.size(); ++j) of_logs.add(ids.entry(logs[j]), ids.file(logs[j]), j);
    constexpr int kKinds = Toutput::comparison_csv + 1;
    // One table per output kind, indexed by the kind's value; kKinds covers every value up to
    // comparison_csv.
    Tfirsts of_kind[kKinds];
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Toutput& o = outputs[i];
        // A CSV file is written through a link; any other output replaces it.
        const std::string at = written_at(o);
        const std::string entry = ids.entry(at);
        const auto file = ids.file(at);
        // Standard output's file is checked first, then the logs, then the earlier outputs.
        if (file && stdout_file && *file == *stdout_file)
            return "hxchart: " + o.path + ": " + role(o) + " is also the file standard output writes to";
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
        // An output is added only after its checks pass, so each output is compared only with
        // earlier ones, and only the first clash is reported.
        of_kind[o.kind].add(entry, file, i);
    }
    return {};
}

}  // namespace hx::cli

namespace hx::cli {

std::string recheck_clash(const Toutput& file, const std::vector<Toutput>& outputs, const std::vector<std::string>& logs,
                          const std::optional<Tfile_id>& stdout_file) {
    // A fresh Tfile_ids looks up every link and file anew instead of reusing what was found when
    // the run began.
    Tfile_ids ids;
    const std::string at = written_at(file);
    const std::string entry = ids.entry(at);
    const auto id = ids.file(at);
    if (id && stdout_file && *id == *stdout_file)
        return "hxchart: " + file.path + ": " + role(file) + " is also the file standard output writes to";
    for (const std::string& log : logs) {
        const auto log_id = ids.file(log);
        // A log clashes with `file` by sharing its directory entry or by leading to the same file.
        if (ids.entry(log) == entry || (id && log_id && *id == *log_id))
            return "hxchart: " + file.path + ": " + role(file) + " is also " +
                   (log == file.path ? std::string("a log") : "the log " + log);
    }
    for (const Toutput& o : outputs) {
        // `file` itself, and outputs of its kind at its path, are skipped: those are the known
        // case of a later report replacing an earlier one.
        if (o.kind == file.kind && o.path == file.path) continue;
        const std::string o_at = written_at(o);
        const auto o_id = ids.file(o_at);
        if (ids.entry(o_at) == entry || (id && o_id && *id == *o_id))
            return "hxchart: " + file.path + ": " + role(file) + " is also " + role(o) +
                   (o.path == file.path ? std::string() : " (" + o.path + ")");
    }
    return {};
}

}  // namespace hx::cli
