// hxchart's outputs are never lost, misdirected or written over one another:
// standard output is checked, outputs that are another output or a log are
// refused before anything is written, streams are written in place, a log
// named twice is counted once, and paths at the system's limit get theirs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "hxchart.h"
#include "report_file.h"
#include "run_guards.h"
#include "cli_run.h"
#include "testsupport.h"

namespace {

using namespace hx::test;  // hxchart(), example(), csv_rows() and the temporary folders

using hx::test::Ttemp_dir;

// Reads until read() reports end of file, retrying reads that a signal interrupted; any other read
// error ends the loop, and the bytes gathered so far are returned.
std::string read_all(int fd) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Runs `body` in a forked child; its wait status, and what it wrote to the
// pipe it was handed.
std::pair<int, std::string> in_child(const std::function<void(int report)>& body) {
    // Flushes every stdio stream before forking so that text still buffered in the parent is not
    // copied into the child and written twice.
    std::fflush(nullptr);
    int fds[2];
    // Without a pipe there is no child: the caller gets status -1 and a text that none of its
    // expectations hold.
    if (::pipe(fds) != 0) return {-1, "no pipe"};
    const pid_t pid = ::fork();
    // The child closes its copy of the read end, runs body with the write end, and leaves through
    // _exit so that no atexit handlers run and no copied stdio buffer is flushed a second time; a
    // body may end the child itself with its own status.
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end is closed first, so read_all sees end of file once the child's copy
    // closes at exit; reading before waitpid keeps a child that writes more than the pipe holds
    // from blocking forever.
    std::string text = read_all(fds[0]);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The status is waitpid's raw value, which callers decode with WIFEXITED, WEXITSTATUS or
    // WIFSIGNALED.
    return {status, text};
}

// Every entry under `folder` (paths relative to it), with a regular file's bytes.
std::map<std::string, std::string> tree(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> t;
    // recursive_directory_iterator does not descend through linked folders by default; is_symlink
    // is tested first because is_regular_file follows the link, so a link to a file is recorded as
    // "link" rather than as its target's bytes.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), folder).string();
        // Folders, FIFOs and sockets become "other", so two trees compare equal only if no entry
        // was added, removed, retyped or rewritten, hidden temporary files included.
        t[rel] = it->is_symlink() ? "link" : it->is_regular_file() ? hx::test::read_file(it->path()) : "other";
    }
    return t;
}

// Each failing standard output makes run return 1 with an error that ends with "hxchart: standard
// output: " and the system's text for the failure.
TEST(HxchartOutputs, StandardOutputThatFailsIsAnErrorNamingIt) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("contest.ALL", example("contest.ALL"));
    const std::string named = "hxchart: standard output: ";
    struct Tcase {
        const char* name;
        std::vector<std::string> args;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        int (*open_stdout)();  // the descriptor standard output writes to
        const char* why;
    } cases[] = {
        {"the CSV into a full device", {"--csv", "-", log}, [] { return ::open("/dev/full", O_WRONLY); },
         "No space left on device"},
        {"the per-log lines into a full device", {log}, [] { return ::open("/dev/full", O_WRONLY); },
         "No space left on device"},
        {"reports into a pipe whose reader has gone, SIGPIPE ignored", {"--print", log},
         [] {
             // A pipe whose read end is closed at once: a write to p[1] fails with EPIPE and,
             // unless SIGPIPE is ignored, raises that signal.
             int p[2];
             if (::pipe(p) != 0) return -1;
             ::close(p[0]);
             return p[1];
         },
         "Broken pipe"},
    };
    // SIGPIPE is ignored for the loop so that the write into the broken pipe returns "Broken pipe"
    // instead of ending the test process; the old handler is put back after it.
    const auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = c.open_stdout();
        ASSERT_GE(fd, 0);
        std::ostringstream err;
        int status = 0;
        {
            // The inner block ends the Tfd_output's lifetime before its descriptor is closed
            // below.
            hx::cli::Tfd_output out(fd);
            status = hx::cli::run(c.args, out, err, false);
        }
        ::close(fd);
        EXPECT_EQ(status, 1);
        // ends_with, because the standard-output error may follow other lines on the error stream.
        EXPECT_TRUE(err.str().ends_with(named + c.why + "\n")) << err.str();
    }
    ::signal(SIGPIPE, old_pipe);
    // Although every write to standard output failed, the log's report was still written, byte for
    // byte the worked example.
    EXPECT_TRUE(hx::test::same_bytes(hx::test::read_file(HX_TEST_DATA "/worked_example.hx"), dir.read_file("contest.hx")));

    // A closed standard output: the run opens files, yet none takes its
    // descriptor, and every write to it fails.
    auto [closed, closed_err] = in_child([&](int report) {
        ::close(1);
        // open() returns the lowest free descriptor, so without this call the first file the run
        // opened would take descriptor 1 and receive standard output's text; the expectation below
        // is a write that fails with EBADF instead.
        hx::cli::reserve_standard_descriptors();
        std::ostringstream err;
        int status = 0;
        {
            hx::cli::Tfd_output out(1);
            status = hx::cli::run({"--svg", log}, out, err, false);
        }
        // The child's standard output is closed, so its status and error text travel back through
        // the report pipe.
        const std::string text = std::to_string(status) + "\n" + err.str();
        (void)!::write(report, text.data(), text.size());
    });
    // Compared whole: status 1 and a single error line.
    EXPECT_EQ(closed_err, "1\n" + named + "Bad file descriptor\n");
    EXPECT_TRUE(hx::test::same_bytes(hx::test::read_file(HX_TEST_DATA "/worked_example.hx"), dir.read_file("contest.hx")));

    // SIGPIPE not ignored ends the run as it ends any writer to a broken pipe
    // (`hxchart --print ... | head -1`), and takes the batch's live temporary
    // files with it: the reports fill the output's buffer half-way through.
    Ttemp_dir batch;
    // Twenty copies of the log, so that the --print output fills the pipe before the batch has
    // finished.
    std::vector<std::string> args = {"-j", "1", "--print", "--svg"};
    for (int i = 0; i < 20; ++i) args.push_back(batch.write_file(std::to_string(i) + ".ALL", example("contest.ALL")));
    // The child sets SIGPIPE back to its default action and writes into a pipe with no reader; the
    // final flush pushes out anything still held in the buffer.
    auto [piped, piped_err] = in_child([&](int) {
        ::signal(SIGPIPE, SIG_DFL);
        int p[2];
        // Exit code 3 keeps a missing pipe apart from the SIGPIPE death expected below.
        if (::pipe(p) != 0) ::_exit(3);
        ::close(p[0]);
        std::ostringstream err;
        hx::cli::Tfd_output out(p[1]);
        hx::cli::run(args, out, err, false);
        out.flush();
    });
    EXPECT_TRUE(WIFSIGNALED(piped) && WTERMSIG(piped) == SIGPIPE) << "status " << piped;
    // Temporary names begin with '.', as ".b.hx." in block_report_at_next_staging shows, so any
    // entry starting with one is a temporary file left by the killed run.
    for (const auto& [name, bytes] : tree(batch.path())) EXPECT_NE(name[0], '.') << name << " stays";
}

// Each refused case exits with 2, prints one error line and nothing on standard output, and leaves
// the folder exactly as it was.
TEST(HxchartOutputs, OutputThatIsAnotherOutputOrALogIsAUsageError) {
    Ttemp_dir dir;
    ::mkdir(dir.file("sub").c_str(), 0755);
    const std::string a = dir.write_file("sub/a.ALL", example("contest.ALL"));
    // An earlier report, whose bytes must survive the refused runs.
    const std::string a_hx = dir.write_file("sub/a.hx", "earlier report\r\n");
    // p.svg holds a Cabrillo log, so with --svg its picture path is its own path.
    const std::string p_svg = dir.write_file("p.svg", example("contest.cbr"));
    ASSERT_EQ(::symlink("sub", dir.file("alias").c_str()), 0);
    ASSERT_EQ(::symlink("sub/a.ALL", dir.file("link.csv").c_str()), 0);
    const std::string x = dir.write_file("x.ALL", example("contest.ALL"));
    // x.hx holds a log, so it is at once a log argument and the report path of x.ALL.
    const std::string x_hx = dir.write_file("x.hx", example("contest.ALL"));  // a log named like a report
    // Links that dangle until the run writes what they name.
    const std::string b = dir.write_file("sub/b.ALL", example("contest.ALL"));
    for (const char* link : {"l.csv", "p.csv", "q.csv"}) {
        // Relative targets resolve inside sub: l.csv leads to b.hx, p.csv to b.html and q.csv to
        // b.svg; none exist yet, so the run has to see where a dangling link would land.
        const char* target = link[0] == 'l' ? "b.hx" : link[0] == 'p' ? "b.html" : "b.svg";
        ASSERT_EQ(::symlink(target, dir.file(std::string("sub/") + link).c_str()), 0);
    }
    struct Tcase {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"CSV is the report", {"--csv", a_hx, a}, a_hx + ": the CSV file is also the report of " + a},
        {"CSV is the picture", {"--svg", "--csv", dir.file("sub/a.svg"), a},
         dir.file("sub/a.svg") + ": the CSV file is also the picture of " + a},
        {"CSV is the report by another path", {"--csv", dir.file("alias/a.hx"), a},
         dir.file("alias/a.hx") + ": the CSV file is also the report of " + a + " (" + a_hx + ")"},
        {"CSV is a log through a link", {"--csv", dir.file("link.csv"), a},
         dir.file("link.csv") + ": the CSV file is also the log " + a},
        {"CSV through a dangling link to the report", {"--csv", dir.file("sub/l.csv"), b},
         dir.file("sub/l.csv") + ": the CSV file is also the report of " + b + " (" + dir.file("sub/b.hx") + ")"},
        {"analysis CSV through a dangling link to the page", {"--html", "--analysis-csv", dir.file("sub/p.csv"), b},
         dir.file("sub/p.csv") + ": the analysis CSV file is also the page of " + b + " (" + dir.file("sub/b.html") +
             ")"},
        {"comparison CSV through a dangling link to the picture",
         {"--svg", "--compare", a, "--compare-csv", dir.file("sub/q.csv"), b},
         dir.file("sub/q.csv") + ": the comparison CSV file is also the picture of " + b + " (" +
             dir.file("sub/b.svg") + ")"},
        {"a report is another log", {x, x_hx}, x_hx + ": the report of " + x + " is also a log"},
        {"a picture is its own log", {"--svg", p_svg}, p_svg + ": the picture of " + p_svg + " is also a log"},
    };
    // One snapshot for all cases: a case that wrote anything fails its own check at once.
    const auto before = tree(dir.path());
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Tresult r = hxchart(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "hxchart: " + c.err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(tree(dir.path()), before) << "nothing is written";
    }
}

TEST(HxchartOutputs, CsvIntoAStreamIsWrittenInPlace) {
    ::alarm(60);  // a FIFO with no reader, or one never written, ends as a failure
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
    // The CSV as written to standard output, the bytes every stream must receive.
    const std::string csv = hxchart({"--csv", "-", log}).out;
    ASSERT_FALSE(csv.empty());
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", dir.file("fifo-link").c_str()), 0);
    // The listening descriptor the socket case accepts on; it is closed after the loop.
    const int listening = hx::test::bind_socket(dir.file("sock"));
    ASSERT_GE(listening, 0);
    struct Tcase {
        const char* name;
        std::string path;
        std::function<int()> open_reader;  // -1: nothing to read back
        mode_t kind;
    } cases[] = {
        {"FIFO", dir.file("fifo"), [&] { return ::open(dir.file("fifo").c_str(), O_RDONLY); }, S_IFIFO},
        {"link to a FIFO", dir.file("fifo-link"), [&] { return ::open(dir.file("fifo").c_str(), O_RDONLY); },
         S_IFLNK},
        {"socket", dir.file("sock"), [&] { return ::accept(listening, nullptr, nullptr); }, S_IFSOCK},
        {"character device", "/dev/null", [] { return -1; }, S_IFCHR},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        // Started before the run because opening a FIFO for reading blocks until a writer opens
        // it, and accept blocks until a connection arrives; run on this thread, either would
        // deadlock.
        std::thread reader([&] {
            const int fd = c.open_reader();
            if (fd < 0) return;
            got = read_all(fd);
            ::close(fd);
        });
        Tresult r = hxchart({"--csv", c.path, log});
        reader.join();
        EXPECT_EQ(r.status, 0) << r.err;
        // /dev/null keeps nothing, so only the exit status and the file kind are checked there.
        if (c.kind != S_IFCHR) {
            EXPECT_EQ(got, csv);
        }
        struct stat st{};
        // lstat rather than stat, so the link case checks the link itself: each path keeps its
        // kind, FIFO, link, socket or device, and is never replaced by a regular file.
        ASSERT_EQ(::lstat(c.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << "never replaced";
    }
    ::close(listening);

    // /dev/stdout onto a pipe, and onto a file: the CSV arrives there and the
    // link in /dev stays (as root it could be replaced by a file).
    for (bool onto_file : {false, true}) {
        SCOPED_TRACE(onto_file ? "/dev/stdout onto a file" : "/dev/stdout onto a pipe");
        const std::string file = dir.write_file("stdout.txt", "");
        auto [status, got] = in_child([&](int report) {
            // Onto a pipe the CSV goes through the report pipe and comes back as got; onto a file
            // it lands in stdout.txt, emptied for each case.
            const int fd = onto_file ? ::open(file.c_str(), O_WRONLY) : report;
            ::dup2(fd, 1);
            std::ostringstream err;
            int status = 0;
            {
                hx::cli::Tfd_output out(1);
                status = hx::cli::run({"--csv", "/dev/stdout", log}, out, err, false);
            }
            ::_exit(status);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(onto_file ? dir.read_file("stdout.txt") : got, csv);
        struct stat st{};
        ASSERT_EQ(::lstat("/dev/stdout", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    ::alarm(0);
}

// A path that names the file standard output is open on is standard output:
// written through it, in place (after what the file held), and counted as
// standard output; that file is never replaced by an output.
TEST(HxchartOutputs, PathNamingStandardOutputsFileIsStandardOutput) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("a.ALL", example("contest.ALL"));
    const std::string csv = hxchart({"--csv", "-", log}).out;
    const std::string history = dir.file("history.txt");
    ASSERT_EQ(::symlink("history.txt", dir.file("h.csv").c_str()), 0);
    // With standard output taken by a CSV, the per-log line is expected at the start of the error
    // stream instead.
    const std::string line = log + ": MIVO (ALL), 175 QSOs, report " + dir.file("a.hx") + "\n";
    struct Tcase {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string history_after;  // "earlier\n" was in it
        std::string err_start;
    } cases[] = {
        {"hxchart --csv /dev/stdout a.ALL >> history.txt", {"--csv", "/dev/stdout", log}, 0,
         "earlier\n" + csv, line},
        {"the file by its own name, through a link", {"--csv", dir.file("h.csv"), log}, 0, "earlier\n" + csv, line},
        {"the analysis CSV into it", {"--analysis-csv", "/proc/self/fd/1", log}, 0,
         "earlier\n" + hxchart({"--analysis-csv", "-", log}).out, line},
        {"with --print, two on standard output", {"--print", "--csv", "/dev/stdout", log}, 2, "earlier\n",
         "hxchart: --print and --csv - cannot both write to standard output\n"},
        {"two CSV files into it", {"--csv", "/dev/stdout", "--analysis-csv", history, log}, 2, "earlier\n",
         "hxchart: only one of"},
        {"the report is the file: hxchart a.ALL >> a.hx", {log}, 2, "earlier\n",
         "hxchart: " + dir.file("a.hx") + ": the report of " + log + " is also the file standard output writes to\n"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case has a single argument; it appends to a.hx, the others to history.txt.
        const bool into_report = c.args.size() == 1;
        const std::string target = into_report ? dir.file("a.hx") : history;
        hx::test::write_file(target, "earlier\n");
        struct stat before{}, after{};
        ::stat(target.c_str(), &before);
        auto [status, err] = in_child([&](int report) {
            // O_APPEND, as the shell's >> opens the file, so the CSV must land after "earlier\n".
            const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND);
            ::dup2(fd, 1);
            std::ostringstream err;
            int st = 0;
            {
                hx::cli::Tfd_output out(1);
                st = hx::cli::run(c.args, out, err, false);
            }
            // Status and error text go back through the report pipe, since the child's standard
            // output is the file under test.
            const std::string text = std::to_string(st) + "\n" + err.str();
            (void)!::write(report, text.data(), text.size());
        });
        EXPECT_TRUE(err.starts_with(std::to_string(c.status) + "\n" + c.err_start)) << err;
        EXPECT_EQ(hx::test::read_file(target), c.history_after);
        ::stat(target.c_str(), &after);
        // An unchanged inode shows the file was written in place; a new file renamed over it would
        // get another inode even with the same bytes.
        EXPECT_EQ(after.st_ino, before.st_ino) << "never replaced";
        ::unlink(target.c_str());
    }
}

// The folder whose report path becomes a folder once the next log's report
// is staged, so that the batch's rename of it fails at commit.
std::string blocked_report;
// Hook for each temporary name: when b's report is staged (a name beginning ".b.hx."), a folder
// holding a file is made at a.hx, and blocked_report is cleared so it happens only once.
void block_report_at_next_staging(std::string& name) {
    if (!blocked_report.empty() && name.starts_with(".b.hx.")) {
        ::mkdir(blocked_report.c_str(), 0755);
        hx::test::write_file(blocked_report + "/inside", "kept");
        blocked_report.clear();
    }
}

// A batch's output whose rename fails when the batch commits: the log's
// line does not name it, the log fails in the summary and the exit status.
TEST(HxchartOutputs, RenameThatFailsAtCommitFailsItsLogEverywhere) {
    Ttemp_dir dir;
    const std::string a = dir.write_file("a.ALL", example("contest.ALL"));
    const std::string b = dir.write_file("b.ALL", example("contest.ALL"));
    blocked_report = dir.file("a.hx");
    // With -j 1, a is staged before b; the folder made during b's staging is in place when the
    // batch renames a's report onto a.hx, which then fails with "Is a directory".
    hx::on_temporary_name = block_report_at_next_staging;
    Tresult r = hxchart({"-j", "1", "--svg", a, b});
    // Reset so no later test runs the hook.
    hx::on_temporary_name = nullptr;
    EXPECT_EQ(r.status, 1);
    // a's line names only its picture, b's names both outputs, and the summary counts a as failed,
    // giving status 1.
    EXPECT_EQ(r.out, a + ": MIVO (ALL), 175 QSOs, picture " + dir.file("a.svg") + "\n" + b +
                         ": MIVO (ALL), 175 QSOs, report " + dir.file("b.hx") + ", picture " + dir.file("b.svg") +
                         "\n2 logs: 1 counted (175 QSOs), 0 not recognised, 0 not counted, 1 failed\n");
    EXPECT_EQ(r.err, "hxchart: " + a + ": cannot replace " + dir.file("a.hx") + ": Is a directory\n");
    // The folder stays at a.hx and no temporary file is left.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.ALL", "a.hx", "a.svg", "b.ALL", "b.hx", "b.svg"}));
}

// Names with control characters: shown as '?' on a terminal, so that a name
// can neither drive the terminal nor fake a line; as they are elsewhere.
TEST(HxchartOutputs, ControlCharactersInNamesAreShownAsLsShowsThem) {
    // Each control byte, and the two-byte UTF-8 C1 case, shows as one '?'; printable multi-byte
    // UTF-8 is kept.
    struct Tcase {
        const char* name;
        std::string text, shown;
    } cases[] = {
        {"escape sequence that clears the screen", "a\x1b[2Jb", "a?[2Jb"},
        {"window title and bell", "\x1b]0;owned\x07", "?]0;owned?"},
        {"line end and carriage return faking a summary", "x\n1 log: 1 counted\r", "x?1 log: 1 counted?"},
        {"tab and delete", "a\tb\x7f", "a?b?"},
        {"C1 control sequence introducer, as UTF-8", "a\xc2\x9b" "2J", "a?2J"},
        {"printable UTF-8 stays", "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hx::cli::shown_name(c.text), c.shown);
    }

    Ttemp_dir dir;
    // A file named with an escape sequence and a line end, holding no log.
    const std::string odd = dir.write_file("x\x1b[2J\n1 log.ALL", "not a log\n");
    const std::string shown = dir.file("x?[2J?1 log.ALL");
    const std::string want = "hxchart: " + shown + ": not a recognised log (no identifying line)\n";
    // With the second argument true the name is shown with '?'; with false the same name comes out
    // as its bytes.
    Tresult on_terminal = hxchart({"--quiet", odd}, true);
    EXPECT_EQ(on_terminal.status, 1);
    EXPECT_TRUE(on_terminal.err.starts_with(want)) << on_terminal.err;
    // No escape byte anywhere in the error text, not only on the first line.
    EXPECT_EQ(on_terminal.err.find('\x1b'), std::string::npos);
    Tresult elsewhere = hxchart({"--quiet", odd}, false);
    EXPECT_TRUE(elsewhere.err.starts_with("hxchart: " + odd + ": not a recognised log")) << "bytes as they are";
}

TEST(HxchartOutputs, CsvThroughALinkReplacesTheFileItLeadsTo) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
    // The CSV must replace these bytes in counts.csv, while latest.csv stays a link.
    dir.write_file("counts.csv", "earlier\r\n");
    ASSERT_EQ(::symlink("counts.csv", dir.file("latest.csv").c_str()), 0);
    EXPECT_EQ(hxchart({"--csv", dir.file("latest.csv"), log}).status, 0);
    EXPECT_EQ(dir.read_file("counts.csv"), hxchart({"--csv", "-", log}).out);
    struct stat st{};
    ASSERT_EQ(::lstat(dir.file("latest.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(HxchartOutputs, LogNamedTwiceIsCountedOnce) {
    Ttemp_dir dir;
    ::mkdir(dir.file("dup").c_str(), 0755);
    const std::string a = dir.write_file("dup/a.ALL", example("contest.ALL"));
    ASSERT_EQ(::symlink("a.ALL", dir.file("dup/l.ALL").c_str()), 0);
    // The CSV for the log named once, which every case must reproduce.
    const std::string once = hxchart({"--csv", "-", a}).out;
    struct Tcase {
        const char* name;
        std::vector<std::string> args;
        std::string second;
    } cases[] = {
        {"the same path twice", {a, a}, a},
        {"another path to it", {a, dir.path() + "/./dup/a.ALL"}, dir.path() + "/./dup/a.ALL"},
        {"a link to it", {a, dir.file("dup/l.ALL")}, dir.file("dup/l.ALL")},
        {"named and found under a folder", {a, "--recursive", dir.file("dup")}, a},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        // The CSV goes to standard output, so notices and the summary are read from the error
        // stream.
        std::vector<std::string> args = {"--csv", "-"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Tresult r = hxchart(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, once) << "rows not doubled";
        EXPECT_TRUE(r.err.starts_with("hxchart: " + c.second + ": the same log as " + a + "; counted once\n"))
            << r.err;
        // The summary counts one log whichever way it was named twice.
        EXPECT_TRUE(r.err.ends_with("1 log: 1 counted (175 QSOs), 0 not recognised, 0 not counted, 0 failed\n"))
            << r.err;
    }
}

// The report path is one byte shorter than its log's, the picture's as long:
// logs of 4,088 to 4,095 bytes (PATH_MAX less its NUL) and a file name of
// NAME_MAX bytes get both.
TEST(HxchartOutputs, PathsAtTheSystemsLimitsGetTheirReportAndPicture) {
    Ttemp_dir dir;
    std::string deep = dir.path();
    // Nests folders of at most 200 'd' bytes, well under NAME_MAX, until the path is exactly 3950
    // bytes: from 3800 the step is min(200, 149) = 149, and the slash makes 3950.
    while (deep.size() < 3950) {
        const std::size_t n = std::min<std::size_t>(200, 3950 - deep.size() - 1);
        deep += '/';
        deep.append(n, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep.size();
    }
    const std::string log = example("contest.ALL");
    std::vector<std::string> logs;
    // Lengths PATH_MAX-8 to PATH_MAX-1; a file name of length - 3950 - 1 bytes, 137 for 4088, is
    // that many less four 'x' plus ".ALL".
    for (std::size_t length = PATH_MAX - 8; length < PATH_MAX; ++length) {
        const std::size_t name = length - deep.size() - 1;
        logs.push_back(deep + "/" + std::string(name - 4, 'x') + ".ALL");
        ASSERT_EQ(logs.back().size(), length);
        hx::test::write_file(logs.back(), log);
    }
    // A name of NAME_MAX bytes in the temporary folder itself.
    logs.push_back(dir.write_file(std::string(NAME_MAX - 4, 'n') + ".ALL", log));
    std::vector<std::string> args = {"--svg", "--quiet"};
    args.insert(args.end(), logs.begin(), logs.end());
    Tresult r = hxchart(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& l : logs) {
        SCOPED_TRACE(l.size());
        const std::string base = l.substr(0, l.size() - 4);
        // Only the first 50 bytes of each report are compared with the worked example.
        EXPECT_TRUE(hx::test::same_bytes(hx::test::read_file(HX_TEST_DATA "/worked_example.hx").substr(0, 50),
                                         hx::test::read_file(base + ".hx").substr(0, 50)));
        EXPECT_TRUE(hx::test::file_exists(base + ".svg"));
    }
    // Eight deep logs, each with its report and picture, are the folder's only 24 entries, so no
    // temporary file stayed.
    EXPECT_EQ(tree(deep).size(), 3 * 8u) << "no temporary file stays";
}

}  // namespace
