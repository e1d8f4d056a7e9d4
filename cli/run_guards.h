// Checks that keep a run's outputs from being lost, misdirected or written
// over one another: standard output as a checked stream, logs named twice,
// and output paths that are another output or a log of the same run.
#pragma once

#include <optional>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "outputs.h"
#include "hx_util2.h"

namespace hx::cli {

// A buffered stream over a file descriptor that remembers why a write failed
// (a full device, a closed descriptor, a reader that has gone).
class Tfd_output : public std::ostream {
public:
    explicit Tfd_output(int fd);
    ~Tfd_output() override;
    // errno of the first failed write, 0 when none failed.
    int error() const { return buf_.error; }
    int fd() const { return buf_.fd; }

private:
    struct Tbuf : std::streambuf {
        explicit Tbuf(int fd);
        int_type overflow(int_type c) override;
        int sync() override;
        bool drain();
        int fd;
        int error = 0;
        char space[1 << 16];
    } buf_;
};

// Makes sure descriptors 0, 1 and 2 are open, so that no file the run opens
// takes the number of a closed standard stream and receives its output: a
// closed one is taken by /dev/null opened for reading, on which every write
// fails (EBADF) as it would on the closed descriptor. On Windows the streams
// pass bytes through unchanged ("\n" is never turned into CR LF).
void reserve_standard_descriptors();

// Flushes `out` and says why not everything written to it arrived: empty when
// all did, else the system's reason (for a Tfd_output) or "write error".
std::string output_error(std::ostream& out);

// The identity of the file that `out` writes to, when it is a Tfd_output on
// a regular file, a FIFO or a socket (a device, such as a terminal or
// /dev/null, can take any number of writers and is left out).
std::optional<Tfile_id> standard_output_file(const std::ostream& out);

// Whether `out` is a Tfd_output on a terminal.
bool is_terminal(const std::ostream& out);

// `text` with every control character (C0, DEL and C1) shown as '?', as ls
// shows a file name on a terminal: a name can then neither move the cursor,
// retitle or clear the terminal, nor print a line of its own.
std::string shown_name(std::string_view text);

// A stream that shows everything written to it on `to` through shown_name,
// except line ends: messages on a terminal.
class Tterminal_output : public std::ostream {
public:
    explicit Tterminal_output(std::ostream& to);
    ~Tterminal_output() override;

private:
    struct Tbuf : std::streambuf {
        explicit Tbuf(std::ostream& to) : to(to) {}
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;
        std::ostream& to;
    } buf_;
};

// `logs` without the later mentions of a log already named, by the same path
// or by another path or link to the same file; each dropped mention is named
// on `err` as "hxchart: PATH: the same log as FIRST; counted once".
// The identities of files and folders, each looked up once for a run.
class Tfile_ids {
public:
    // What `path` leads to, followed through links; nullopt when nothing.
    std::optional<Tfile_id> file(const std::string& path);
    // The directory entry a rename to `path` replaces: its folder's identity
    // and its name; the path itself when the folder cannot be looked at.
    std::string entry(const std::string& path);

private:
    std::unordered_map<std::string, std::optional<Tfile_id>> files_, folders_;
};

std::vector<std::string> distinct_logs(const std::vector<std::string>& logs, std::ostream& err, Tfile_ids& ids);

// The first output that is another output of the run or one of its logs, by
// the directory entry a replacement takes or by the file it leads to, as a
// usage message ("hxchart: PATH: the CSV file is also the report of LOG");
// empty when there is none. Reports (or pictures) of logs that share a
// report name are the run's known case of a later report replacing an
// earlier one, named while the run goes, and are not counted as clashes.
// A file written through a link (the CSV files) is checked at the file the
// link names (written_path), also when that does not exist yet. An output
// that is `stdout_file`, the file standard output is open on, clashes with
// it: that file is never replaced.
std::string output_clash(const std::vector<Toutput>& outputs, const std::vector<std::string>& logs, Tfile_ids& ids,
                         const std::optional<Tfile_id>& stdout_file = std::nullopt);

// The check of output_clash made again for `file`, one of `outputs`, just
// before it is written: a link it goes through may have changed, or the
// file it names may have come to be, since the run began.
std::string recheck_clash(const Toutput& file, const std::vector<Toutput>& outputs, const std::vector<std::string>& logs,
                          const std::optional<Tfile_id>& stdout_file);

}  // namespace hx::cli
