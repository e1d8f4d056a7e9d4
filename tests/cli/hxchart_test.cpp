// hxchart run in-process: exit codes and the exact lines it prints, for one
// log and for batches, with the parse audit, --quiet, --print and progress.
#include <gtest/gtest.h>

#include <sstream>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "posix_calls.h"

#include "hxchart.h"
#include "cli_run.h"
#include "testsupport.h"
#include "u_hx300.h"

namespace {

using namespace hx::test;  // hxchart(), example(), csv_rows() and the temporary folders

using hx::test::Ttemp_dir;

// The per-log lines of `out`: "PATH: TYPE, N QSOs...".
[[maybe_unused]] std::vector<std::string> log_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        for (const char* type : {": MIVO (", ": Cabrilo, ", ": ADIF, ", ": Unknown, "})
            if (l.find(type) != std::string::npos) lines.push_back(l);
    return lines;
}

// Runs one ALL log and one Cabrillo log together; each gets a line with its type, QSO count and a
// report named after the log with .hx, the Cabrillo log also gets a line on how its QSO lines were
// read, and the summary adds 175 + 44 = 219 QSOs.
TEST(Hxchart, CountsEachLogAndWritesItsReport) {
    Ttemp_dir dir;
    std::string all = dir.write_file("contest.ALL", example("contest.ALL"));
    std::string cbr = dir.write_file("contest2.cbr", example("contest.cbr"));
    Tresult r = hxchart({all, cbr});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, all + ": MIVO (ALL), 175 QSOs, report " + dir.file("contest.hx") + "\n" + cbr +
                         ": Cabrilo, 44 QSOs, report " + dir.file("contest2.hx") + "\n" + cbr +
                         ": read 44 QSO lines by their fields, 0 by the template columns\n"
                         "2 logs: 2 counted (219 QSOs), 0 not recognised, 0 not counted, 0 failed\n");
    EXPECT_EQ(r.err, "");
    // The ALL log's report must match the stored worked example byte for byte, CR and LF included.
    EXPECT_TRUE(hx::test::same_bytes(hx::test::read_file(HX_TEST_DATA "/worked_example.hx"),
                                     dir.read_file("contest.hx")));
}

// An ADIF export: its type, each skipped record by reason at its line, the
// values cut after its line ends were converted, and *.adi under --recursive.
TEST(Hxchart, AdifExportAndItsAudit) {
    // The same export is written twice: x.ADI keeps its CRLF line ends and is found only through
    // --recursive, with its extension in upper case; lf.adi is named on its own as well.
    Ttemp_dir dir;
    const std::string crlf = hx::test::read_file(HX_TEST_DATA "/small.adi");
    std::string lf = crlf;
    // Dropping every CR shortens the file while each tag keeps its old length, so only this copy
    // gets the line about values cut short at a tag.
    std::erase(lf, '\r');
    dir.write_file("x.ADI", crlf);
    const std::string converted = dir.write_file("lf.adi", lf);
    // The folder holds both files and lf.adi is also named, yet the summary counts 2 logs, and
    // lf.adi comes out before x.ADI.
    Tresult r = hxchart({"--recursive", dir.path(), converted});
    EXPECT_EQ(r.status, 0) << r.err;
    // Removing the CRs leaves the line numbers unchanged, so both copies share this list of
    // skipped records, one per reason, each with its line.
    const std::string skips = ": skipped 4 records: 1 cut off by the end of the file (line 20); 1 without a valid "
                              "QSO_DATE (line 16); 1 without a valid TIME_ON (line 18); 1 without a BAND or FREQ "
                              "that names a band (line 17)\n";
    const std::string adi = dir.file("x.ADI");
    EXPECT_EQ(r.out, converted + ": ADIF, 8 QSOs, report " + dir.file("lf.hx") + "\n" + converted + skips + converted +
                         ": cut 1 value short at a tag inside them (a length past the value, as after converting "
                         "line ends)\n" +
                         adi + ": ADIF, 8 QSOs, report " + dir.file("x.hx") + "\n" + adi + skips +
                         "2 logs: 2 counted (16 QSOs), 0 not recognised, 0 not counted, 0 failed\n");
}

// Each case exits with 1, prints the log's line and the summary on stdout, and prints one
// "hxchart: PATH" reason on stderr. A missing file or a folder counts as failed, an empty or
// unidentified file as not recognised, and a TXT listing or a log with no countable line as not
// counted.
TEST(Hxchart, LogsThatFailOrAreNotCounted) {
    Ttemp_dir dir;
    struct Case {
        const char* name;
        std::string path;
        std::string out, err, summary;
    } cases[] = {
        {"missing", dir.file("none.ALL"), ": Unknown, 0 QSOs\n", ": cannot open the log: No such file or directory\n",
         "1 log: 0 counted (0 QSOs), 0 not recognised, 0 not counted, 1 failed\n"},
        {"directory", dir.path(), ": Unknown, 0 QSOs\n", ": cannot open the log: is a directory\n",
         "1 log: 0 counted (0 QSOs), 0 not recognised, 0 not counted, 1 failed\n"},
        {"not a log", dir.write_file("notes.log", "hello\n"), ": Unknown, 0 QSOs\n",
         ": not a recognised log (no identifying line)\n",
         "1 log: 0 counted (0 QSOs), 1 not recognised, 0 not counted, 0 failed\n"},
        {"empty file", dir.write_file("empty.ALL", ""), ": Unknown, 0 QSOs\n", ": not a recognised log (empty file)\n",
         "1 log: 0 counted (0 QSOs), 1 not recognised, 0 not counted, 0 failed\n"},
        {"TXT listing", dir.write_file("l.txt", "mon day time\n"), ": MIVO (TXT), 0 QSOs\n",
         ": a MIVO (TXT) listing is recognised but not counted\n",
         "1 log: 0 counted (0 QSOs), 0 not recognised, 1 not counted, 0 failed\n"},
        {"nothing countable", dir.write_file("e.ALL", "Mivo for Windows \r\n\r\n"),
         ": MIVO (ALL), 0 QSOs\n" + dir.file("e.ALL") + ": skipped 1 QSO line: 1 without a valid hour (line 2)\n",
         ": no countable QSO line; no report written\n",
         "1 log: 0 counted (0 QSOs), 0 not recognised, 1 not counted, 0 failed\n"},
    };
    // SCOPED_TRACE names the case in any failure inside this loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tresult r = hxchart({c.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.path + c.out + c.summary);
        EXPECT_EQ(r.err, "hxchart: " + c.path + c.err);
    }
}

// The log was counted, its report could not be made: the count is the log's,
// never a -1 code, and the failure names the report and the reason.
TEST(Hxchart, ReportThatCannotBeWritten) {
    // A folder already stands where c.hx would go, so the log is read and counted but its report
    // cannot be created.
    Ttemp_dir dir;
    std::string all = dir.write_file("c.ALL", example("contest.ALL"));
    ::mkdir(dir.file("c.hx").c_str(), 0755);
    Tresult r = hxchart({all});
    EXPECT_EQ(r.status, 1);
    // The log's line still shows its 175 QSOs but has no report part, and the summary files it
    // under failed, not counted.
    EXPECT_EQ(r.out, all + ": MIVO (ALL), 175 QSOs\n1 log: 0 counted (0 QSOs), 0 not recognised, 0 not counted, 1 failed\n");
    EXPECT_EQ(r.err, "hxchart: " + all + ": cannot create the report " + dir.file("c.hx") + ": is a directory\n");
}

#ifndef _WIN32  // /proc/self/mem, and a report naming the log by its raw bytes
// Each bad input gets one line naming it and the reason; the logs after it
// are counted all the same.
TEST(Hxchart, BadInputNeverStopsTheOthers) {
    // Non-ASCII folder and file names with spaces check that paths pass through unchanged, both in
    // messages and in the name of the report.
    Ttemp_dir dir;
    ::mkdir(dir.file("大会 logs").c_str(), 0755);
    const std::string good1 = dir.write_file("first log.ALL", example("contest.ALL"));
    const std::string good2 = dir.write_file("大会 logs/コンテスト 1.cbr", example("contest.cbr"));
    const std::string missing = dir.file("none.cbr");
    const std::string empty = dir.write_file("empty.log", "");
    const std::string io_error = "/proc/self/mem";  // a regular file whose first read fails with EIO
    // The failing inputs come before, between and after the two good logs, so a failure cannot
    // stop the logs that follow it.
    Tresult r = hxchart({missing, good1, dir.path(), io_error, empty, good2});
    EXPECT_EQ(r.status, 1);
    // The reasons appear on stderr in the order the inputs were given. Without --recursive the
    // folder is a failed log, and the empty file is not recognised rather than failed.
    EXPECT_EQ(r.err, "hxchart: " + missing + ": cannot open the log: No such file or directory\n"
                     "hxchart: " + dir.path() + ": cannot open the log: is a directory\n"
                     "hxchart: " + io_error + ": cannot read the log: Input/output error\n"
                     "hxchart: " + empty + ": not a recognised log (empty file)\n");
    EXPECT_NE(r.out.find(good1 + ": MIVO (ALL), 175 QSOs, report " + dir.file("first log.hx") + "\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find(good2 + ": Cabrilo, 44 QSOs, report " + dir.file("大会 logs/コンテスト 1.hx") + "\n"),
              std::string::npos) << r.out;
    // 6 inputs: the two good logs are counted (175 + 44), the empty file is not recognised, and
    // the missing file, the folder and the unreadable file are failed.
    EXPECT_TRUE(r.out.ends_with("6 logs: 2 counted (219 QSOs), 1 not recognised, 0 not counted, 3 failed\n")) << r.out;
    // The report names the log by its file name, bytes as they are.
    std::string expected = hx::test::read_file(HX_TEST_DATA "/contest_cbr.hx");
    // 11 is the length of "contest.cbr", the name the stored report carries; it is swapped for the
    // new log's file name.
    expected.replace(expected.find("contest.cbr"), 11, "コンテスト 1.cbr");
    EXPECT_TRUE(hx::test::same_bytes(expected, dir.read_file("大会 logs/コンテスト 1.hx")));
}

#endif

// Root reads every file and folder, so the run goes to a child without
// privileges.
#ifndef _WIN32  // the POSIX process model
TEST(Hxchart, UnreadableLogAndFolderAreNamedWithTheirReason) {
    // Opening the folder to everyone lets the child, under other ids, write good.hx into it.
    Ttemp_dir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string locked = dir.write_file("locked.ALL", example("contest.ALL"));
    const std::string good = dir.write_file("good.ALL", example("contest.ALL"));
    const std::string folder = dir.file("locked");
    ::mkdir(folder.c_str(), 0755);
    dir.write_file("locked/hidden.ALL", example("contest.ALL"));
    ::chmod(locked.c_str(), 0);
    ::chmod(folder.c_str(), 0);
    // The child sends its exit status and everything it printed back through this pipe, since its
    // memory is lost when it exits.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        // When running as root, the child switches to the ids 65534 before the run; if the switch
        // fails it exits with 99, which fails the parent's status check.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        Tresult r = hxchart({"--quiet", "--recursive", dir.path()});
        // One message: the status on its own line, then stdout, then stderr.
        const std::string msg = std::to_string(r.status) + "\n" + r.out + r.err;
        ssize_t n = ::write(fds[1], msg.data(), msg.size());
        ::_exit(n == static_cast<ssize_t>(msg.size()) ? 0 : 98);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    // Reads until end of file, which comes once the child has exited and the parent has closed its
    // own write end.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // Exit code 0 means the child dropped its ids if needed and wrote its whole message.
    ASSERT_TRUE(WIFEXITED(wstatus));
    ASSERT_EQ(WEXITSTATUS(wstatus), 0);
    // With --quiet, stdout holds only the summary. The folder that cannot be read is not a log in
    // the count, so hidden.ALL inside it is never seen.
    EXPECT_EQ(got, "1\n"
                   "2 logs: 1 counted (175 QSOs), 0 not recognised, 0 not counted, 1 failed\n"
                   "hxchart: " + folder + ": cannot read the folder: Permission denied\n"
                   "hxchart: " + locked + ": cannot open the log: Permission denied\n");
    EXPECT_TRUE(hx::test::file_exists(dir.file("good.hx")));
}

#endif

#ifndef _WIN32  // the POSIX process model
// Extensions match in any case, and the order is byte order: "B.cbr" sorts before "a.ALL" because
// upper-case letters come first.
TEST(Hxchart, RecursiveFindsLogsInAnyCaseInSortedOrder) {
    Ttemp_dir dir;
    const std::string top = dir.file("logs");
    ::mkdir(top.c_str(), 0755);
    ::mkdir((top + "/sub").c_str(), 0755);
    dir.write_file("logs/a.ALL", example("contest.ALL"));
    dir.write_file("logs/B.cbr", example("contest.cbr"));
    dir.write_file("logs/sub/c.Log", hx::test::read_file(HX_TEST_DATA "/three_days.ALL"));
    dir.write_file("logs/sub/notes.LOG", "not a log\n");
    dir.write_file("logs/readme.txt", "Mivo for Windows \r\n");  // not a log's name: left alone
    // old.hx is a report, not a log name, so it is never read.
    dir.write_file("logs/old.hx", "");
    dir.write_file("outside.ALL", example("contest.ALL"));
    // A link to a file outside the tree is followed, and the report is named after the link, not
    // after its target.
    ASSERT_EQ(::symlink("../outside.ALL", (top + "/link.all").c_str()), 0);
    ASSERT_EQ(::symlink("..", (top + "/sub/up").c_str()), 0);  // a cycle, never followed

    Tresult r = hxchart({"--recursive", top});
    EXPECT_EQ(r.status, 1);
    // log_lines keeps the printed order, so this also checks the order in which the logs are
    // found.
    EXPECT_EQ(log_lines(r.out), (std::vector<std::string>{
                                    top + "/B.cbr: Cabrilo, 44 QSOs, report " + top + "/B.hx",
                                    top + "/a.ALL: MIVO (ALL), 175 QSOs, report " + top + "/a.hx",
                                    top + "/link.all: MIVO (ALL), 175 QSOs, report " + top + "/link.hx",
                                    top + "/sub/c.Log: MIVO (ALL), 110 QSOs, report " + top + "/sub/c.hx",
                                    top + "/sub/notes.LOG: Unknown, 0 QSOs",
                                }));
    EXPECT_EQ(r.err, "hxchart: " + top + "/sub/notes.LOG: not a recognised log (no identifying line)\n");
    // 175 + 44 + 175 + 110 = 504 over the four counted logs; notes.LOG is not recognised, which
    // sets the exit status to 1.
    EXPECT_TRUE(r.out.ends_with("5 logs: 4 counted (504 QSOs), 1 not recognised, 0 not counted, 0 failed\n"))
        << r.out;
}

#endif

// Uses the "--recursive=FOLDER" form; each folder problem gives exit status 1 and one reason on
// stderr.
TEST(Hxchart, RecursiveFolderProblems) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
    ::mkdir(dir.file("none").c_str(), 0755);
    dir.write_file("none/x.txt", "");
    struct Case {
        const char* name;
        std::string folder, err;
    } cases[] = {
        {"missing folder", dir.file("gone"), ": cannot read the folder: No such file or directory\n"},
        {"a file, not a folder", log, ": cannot read the folder: not a folder\n"},
        {"no logs under it", dir.file("none"), ": no *.ALL, *.cbr, *.log or *.adi file under it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log named besides the folder is still counted.
        Tresult r = hxchart({"--recursive=" + c.folder, log});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hxchart: " + c.folder + c.err);
        EXPECT_TRUE(r.out.ends_with("1 log: 1 counted (175 QSOs), 0 not recognised, 0 not counted, 0 failed\n"))
            << r.out;
    }
}

// --quiet leaves out the per-log lines and the audit lines; s.ALL has one countable QSO and a
// skipped blank line, so 44 + 1 = 45 QSOs, and only the unrecognised log appears on stderr.
TEST(Hxchart, QuietPrintsOnlyFailuresAndTheSummary) {
    Ttemp_dir dir;
    const std::string cbr = dir.write_file("c.cbr", example("contest.cbr"));
    const std::string bad = dir.write_file("bad.ALL", "x\n");
    const std::string skips = dir.write_file("s.ALL", "Mivo for Windows \r\n2024/03/15 12:00\r\n\r\n");
    Tresult r = hxchart({"--quiet", cbr, bad, skips});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "3 logs: 2 counted (45 QSOs), 1 not recognised, 0 not counted, 0 failed\n");
    EXPECT_EQ(r.err, "hxchart: " + bad + ": not a recognised log (no identifying line)\n");
}

// Stdout must be exactly the two reports joined in the order the logs were given, with their CRLF
// line ends kept.
TEST(Hxchart, PrintWritesEachReportUnchanged) {
    Ttemp_dir dir;
    const std::string all = dir.write_file("contest.ALL", example("contest.ALL"));
    const std::string cbr = dir.write_file("other.cbr", example("contest.cbr"));
    Tresult r = hxchart({"--print", all, cbr});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hx::test::same_bytes(dir.read_file("contest.hx") + dir.read_file("other.hx"), r.out));
    EXPECT_NE(r.out.find("\r\n"), std::string::npos);
    // With the reports on stdout, the per-log lines and the summary move to stderr.
    EXPECT_NE(r.err.find(all + ": MIVO (ALL), 175 QSOs, report "), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("2 logs: 2 counted (219 QSOs), 0 not recognised, 0 not counted, 0 failed\n"));
}

// Removes what a progress display writes: "\rTEXT" to show a line and
// "\r<blanks>\r" to erase it. Text that follows a shown line without an
// erase in between is removed with it, up to its LF.
std::string without_progress(const std::string& err) {
    // For example, "\rhxchart: 1/2 a\r    \rhxchart: x: msg\n" becomes "hxchart: x: msg\n". The
    // shown text stops at the next CR and is dropped, the blank run and its closing CR are
    // dropped, and the message is kept.
    std::string s;
    for (std::size_t i = 0; i < err.size();) {
        if (err[i] != '\r') {
            s += err[i++];
            continue;
        }
        // b marks where the text after the CR begins; i moves to the next CR or LF, or to the end
        // of the input.
        const std::size_t b = ++i;
        while (i < err.size() && err[i] != '\r' && err[i] != '\n') ++i;
        // True when the whole stretch is spaces or empty, so find_first_not_of lands at or past
        // its end.
        const bool blanks = err.find_first_not_of(' ', b) >= i;
        // Only an erase eats its closing CR; a shown line stops at that CR, which then starts the
        // next pass through the loop.
        if (blanks && i < err.size() && err[i] == '\r') ++i;
    }
    return s;
}

// The same arguments run again with no terminal give the baseline: stdout must not change, and
// stderr differs only by the progress.
TEST(Hxchart, ProgressOnlyOnATerminalWithMoreThanOneLog) {
    Ttemp_dir dir;
    const std::string a = dir.write_file("a.ALL", example("contest.ALL"));
    const std::string bad = dir.write_file("b.ALL", "");
    struct Case {
        const char* name;
        bool terminal;
        std::vector<std::string> args;
        bool progress;
    } cases[] = {
        {"terminal, two logs", true, {a, bad}, true},
        {"terminal, two logs, quiet", true, {"--quiet", a, bad}, true},
        {"terminal, one log", true, {a}, false},
        {"no terminal, two logs", false, {a, bad}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tresult r = hxchart(c.args, c.terminal);
        Tresult plain = hxchart(c.args, false);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err.find('\r') != std::string::npos, c.progress);
        // Progress is erased before each message, so the messages read the same.
        EXPECT_EQ(without_progress(r.err), plain.err);
        if (c.progress) {
            // Each log is announced as "N/TOTAL PATH", both the good log and the bad one.
            EXPECT_NE(r.err.find("\rhxchart: 1/2 " + a), std::string::npos);
            EXPECT_NE(r.err.find("\rhxchart: 2/2 " + bad), std::string::npos);
        }
    }
}

TEST(Hxchart, ParseAudit) {
    Ttemp_dir dir;
    const std::string cbr = dir.write_file("audit.cbr",
                                           "START-OF-LOG: 3.0\n"
                                           "QSO:  7000 CW 2024-06-15 1200 JA9XXZ 599 JA1ZZA 599\n"   // by fields
                                           "QSO:  7000 CW 2024/06/15 1300 JA9XXZ 599 JA1ZZA 599\n"   // by columns
                                           "QSO:  7000 CW 2024-06-15 xx00 JA9XXZ 599 JA1ZZA 599\n"   // no hour
                                           "QSO:  7000 CW 2024-06-15 2500 JA9XXZ 599 JA1ZZA 599\n"   // no hour
                                           "QSO:  7000 CW 2024-02-30 1400 JA9XXZ 599 JA1ZZA 599\n"   // no date
                                           "QSO:  7000 CW 2024-06-19 1400 JA9XXZ 599 JA1ZZA 599\n"   // fourth day
                                           "QSO:  7000 CW 2024-06-14 2300 JA9XXZ 599 JA1ZZA 599\n"); // earlier
    Tresult r = hxchart({cbr});
    // Skipped lines and an out-of-order QSO do not change the exit status, because three QSOs are
    // counted.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, cbr + ": Cabrilo, 3 QSOs, report " + dir.file("audit.hx") + "\n" + cbr +
                         ": skipped 4 QSO lines: 2 without a valid hour (lines 4, 5); 1 without a valid day or date "
                         "(line 6); 1 beyond the third chart day (line 7)\n" +
                         cbr + ": read 5 QSO lines by their fields, 2 by the template columns\n" + cbr +
                         ": out of time order; counted again from its earliest QSO\n"
                         "1 log: 1 counted (3 QSOs), 0 not recognised, 0 not counted, 0 failed\n");
}

TEST(Hxchart, SkippedLinesBeyondTheFirstFewAreElided) {
    Ttemp_dir dir;
    std::string log = "Mivo for Windows \r\n2024/03/15 12:00\r\n";
    for (int i = 0; i < 7; ++i) log += "2024/03/15 xx:00\r\n";
    Tresult r = hxchart({dir.write_file("s.ALL", log)});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("s.ALL: skipped 7 QSO lines: 7 without a valid hour (lines 3, 4, 5, 6, 7, ...)\n"),
              std::string::npos)
        << r.out;
}

// contest.ALL and contest.cbr both map to contest.hx, so the second report replaces the first;
// this is a warning on stderr and the exit status stays 0.
TEST(Hxchart, LogsSharingAReportNameAreFlagged) {
    Ttemp_dir dir;
    const std::string all = dir.write_file("contest.ALL", example("contest.ALL"));
    const std::string cbr = dir.write_file("contest.cbr", example("contest.cbr"));
    Tresult r = hxchart({all, cbr});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "hxchart: " + cbr + ": its report " + dir.file("contest.hx") + " replaces the one of " + all + "\n");
}

// Every usage error exits with 2 and writes nothing on stdout. The last case names a log as the
// CSV file, and the checks after the loop show the log is unchanged and no report was made.
TEST(Hxchart, Usage) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{}, "hxchart: no log given (see hxchart --help)\n"},
        {{"--quiet", "--svg"}, "hxchart: no log given (see hxchart --help)\n"},
        {{"--shift", "25", "x"}, "hxchart: --shift: '25' is not a whole number from -24 to 24\n"},
        {{"--shift=abc", "x"}, "hxchart: --shift: 'abc' is not a whole number from -24 to 24\n"},
        {{"--shift"}, "hxchart: --shift needs a value from -24 to 24\n"},
        {{"--bogus", "x"}, "hxchart: unknown option '--bogus' (see hxchart --help)\n"},
        {{"x", "--recursive"}, "hxchart: --recursive needs a folder\n"},
        {{"x", "--csv"}, "hxchart: --csv needs a file name, or - for standard output\n"},
        {{"--csv=", "x"}, "hxchart: --csv needs a file name, or - for standard output\n"},
        {{"--print", "--csv", "-", "x"}, "hxchart: --print and --csv - cannot both write to standard output\n"},
        {{"--csv", log, log}, nullptr},
    };
    for (const auto& c : cases) {
        Tresult r = hxchart(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err ? c.err : "hxchart: " + log + ": the CSV file is also a log\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir.read_file("c.ALL"), example("contest.ALL"));
    EXPECT_FALSE(hx::test::file_exists(dir.file("c.hx")));

    // "--" ends the options: what follows is a log even when it begins with "-".
    EXPECT_EQ(hxchart({"--quiet", "--", "-x"}).err, "hxchart: -x: cannot open the log: No such file or directory\n");

    Tresult help = hxchart({"--help"});
    EXPECT_EQ(help.status, 0);
    // Each option's help runs from its line to the next line starting with "  --", or to the end
    // for the last option, and must contain an example.
    for (const char* option : {"--shift N", "--recursive DIR", "--quiet", "--print", "--csv FILE", "--svg",
                               "--help", "--version"}) {
        SCOPED_TRACE(option);
        const std::size_t at = help.out.find("  " + std::string(option));
        ASSERT_NE(at, std::string::npos);
        const std::size_t next = help.out.find("\n  --", at + 1);
        EXPECT_NE(help.out.substr(at, next - at).find("example: hxchart"), std::string::npos)
            << "one example per option";
    }
    EXPECT_EQ(hxchart({"--version"}).out, "hxchart (HX) 4.0\n");
}

// The report of a run with --shift -3 must equal the stored report for that shift.
TEST(Hxchart, ShiftIsHandedToTheRun) {
    Ttemp_dir dir;
    std::string all = dir.write_file("three_days.ALL", hx::test::read_file(HX_TEST_DATA "/three_days.ALL"));
    EXPECT_EQ(hxchart({"--shift", "-3", all}).status, 0);
    EXPECT_TRUE(hx::test::same_bytes(hx::test::read_file(HX_TEST_DATA "/three_days_m3.hx"), dir.read_file("three_days.hx")));
}

}  // namespace
