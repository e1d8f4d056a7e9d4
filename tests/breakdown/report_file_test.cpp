// The report file, the one place its replacement is tested: the temporary
// file is made exclusively in the report's own folder, a name already taken
// there is never opened through, the replacement keeps the earlier file's
// permissions (and, for root, its owner) and takes the report's name by a
// rename, so the earlier report's bytes never change in place (a report that
// holds the new bytes already is left as it is); a report that
// cannot be created or a write that fails half-way leaves the folder as it
// was, and SIGINT, SIGTERM or SIGHUP while it is written leave no temporary
// file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "fault_support.h"
#include "testsupport.h"
#include "u_hx300.h"

namespace hx::fault {
namespace {

using test::Ttemp_dir;

const std::string kLog = all_log({all_line("2008/01/05", "21:02", "3.5"), all_line("2008/01/05", "22:04", "7  ")});
const std::string kEarlier = "earlier report\r\n";
const std::string kData = HX_TEST_DATA;

// What the temporary-name seam saw, and the name it hands out instead of a
// random one when `fixed` is set.
struct Tname_watch {
    std::vector<std::string> names;
    const char* fixed = nullptr;
} watch;

void watch_name(std::string& name) {
    if (watch.fixed != nullptr) name = watch.fixed;
    watch.names.push_back(name);
}

class Treport_file_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        umask_ = ::umask(022);
        watch = {};
        hx::on_temporary_name = watch_name;
    }
    void TearDown() override {
        ::umask(umask_);
        hx::on_temporary_name = nullptr;
        hx::while_temporary_is_live = nullptr;
    }
    Twatchdog watchdog;

private:
    mode_t umask_ = 022;
};
using ReportFile = Treport_file_fixture;

TEST_F(ReportFile, TemporaryFileIsMadeInTheReportsFolderAndGone) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", kLog);
    ASSERT_EQ(run(log), (Toutcome{2, lt_all}));
    ASSERT_EQ(watch.names.size(), 1u);
    const std::string stem = ".c.hx.hxtmp-" + std::to_string(::getpid()) + "-";
    EXPECT_TRUE(watch.names[0].starts_with(stem) && watch.names[0].size() == stem.size() + 6) << watch.names[0];
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"c.ALL", "c.hx"}));
}

TEST_F(ReportFile, NameTakenByAPlantedLinkIsNeverOpenedThrough) {
    for (const char* target : {"victim", "absent"}) {
        SCOPED_TRACE(std::string("link to ") + (std::strcmp(target, "victim") == 0 ? "a file" : "nothing"));
        Ttemp_dir dir;
        const std::string log = dir.write_file("c.ALL", kLog);
        dir.write_file("c.hx", kEarlier);
        dir.write_file("victim", "not to be touched");
        ASSERT_EQ(::symlink(dir.file(target).c_str(), dir.file(".c.hx.PLANTD").c_str()), 0);
        const Tsnapshot before = snapshot(dir.path());

        watch.fixed = ".c.hx.PLANTD";
        EXPECT_EQ(run(log), (Toutcome{-1, lt_all}));
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_GT(watch.names.size(), 1u) << "a taken name is given up for another";
    }
}

TEST_F(ReportFile, ReplacementKeepsThePermissionsANewFileGetsTheUmasks) {
    struct Tcase {
        const char* name;
        mode_t umask;
        int earlier_mode;  // -1: no earlier report
        unsigned want;
    } cases[] = {
        {"umask 022, no earlier report", 022, -1, 0644},
        {"umask 077, no earlier report", 077, -1, 0600},
        {"umask 077, earlier report 0644", 077, 0644, 0644},
        {"umask 002, earlier report private 0600", 002, 0600, 0600},
        {"umask 000, earlier report 0755", 000, 0755, 0755},
        {"umask 022, earlier report 0620", 022, 0620, 0620},
        {"set-ID and sticky bits are not carried to new bytes", 027, 07755, 0755},
    };
    const std::string report = report_of("c.ALL", kLog);
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string log = dir.write_file("c.ALL", kLog);
        if (c.earlier_mode >= 0) {
            dir.write_file("c.hx", kEarlier);
            ::chmod(dir.file("c.hx").c_str(), static_cast<mode_t>(c.earlier_mode));
        }
        Tsnapshot want = snapshot(dir.path());
        want["c.hx"] = file_entry(c.want, report);

        ::umask(c.umask);
        const Toutcome got = run(log);
        ::umask(022);
        EXPECT_EQ(got, (Toutcome{2, lt_all}));
        EXPECT_EQ(snapshot(dir.path()), want);
    }
}

// Root replaces a report that another user owns: the report stays that
// user's, so the user's own next run can replace it again.
TEST_F(ReportFile, ReplacedByRootKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to replace the report of another user";
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", kLog);
    dir.write_file("c.hx", kEarlier);
    ::chmod(dir.file("c.hx").c_str(), 0640);
    ASSERT_EQ(::chown(dir.file("c.hx").c_str(), kNobody, kNobody), 0);
    ::chmod(dir.path().c_str(), 0777);

    EXPECT_EQ(in_child({}, [&] { return run(log); }), (Toutcome{2, lt_all}));
    struct stat st{};
    ASSERT_EQ(::stat(dir.file("c.hx").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.read_file("c.hx"), report_of("c.ALL", kLog));
    // The owner's next run replaces it.
    EXPECT_EQ(in_child({.as_nobody = true}, [&] { return run(log); }), (Toutcome{2, lt_all}));
}

TEST_F(ReportFile, EarlierReportLinkedElsewhereKeepsItsBytes) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", kLog);
    dir.write_file("c.hx", kEarlier);
    ASSERT_EQ(::link(dir.file("c.hx").c_str(), dir.file("saved.hx").c_str()), 0);
    EXPECT_EQ(run(log), (Toutcome{2, lt_all}));
    EXPECT_EQ(dir.read_file("saved.hx"), kEarlier);
    EXPECT_EQ(dir.read_file("c.hx"), report_of("c.ALL", kLog));
}

TEST_F(ReportFile, LinkAtTheReportPathIsReplacedNeverWrittenThrough) {
    struct Tcase {
        const char* name;
        const char* target;
        unsigned target_mode;  // 0: the target does not exist
        Toutcome want;
        unsigned want_mode;  // of the new report
    } cases[] = {
        {"link to a file", "victim", 0640, {2, lt_all}, 0640},
        {"link to a file of the umask's mode", "victim", 0644, {2, lt_all}, 0644},
        {"dangling link", "absent", 0, {2, lt_all}, 0644},
        {"link to a read-only file", "victim", 0444, {-1, lt_all}, 0},
    };
    const std::string report = report_of("c.ALL", kLog);
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string log = dir.write_file("c.ALL", kLog);
        if (c.target_mode != 0) {
            dir.write_file(c.target, "not to be touched");
            ::chmod(dir.file(c.target).c_str(), c.target_mode);
        }
        ASSERT_EQ(::symlink(dir.file(c.target).c_str(), dir.file("c.hx").c_str()), 0);
        Tsnapshot want = snapshot(dir.path());
        if (c.want.result > 0) want["c.hx"] = file_entry(c.want_mode, report);

        EXPECT_EQ(run(log), c.want);
        EXPECT_EQ(snapshot(dir.path()), want);
    }
}

// The earlier report, private to its owner, is replaced by the whole new
// report, twice over, keeping its permissions and leaving no other file.
TEST_F(ReportFile, ReplacesTheEarlierReportWholeKeepingItsPermissions) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", test::read_file(HX_EXAMPLES "/contest.ALL"));
    dir.write_file("c.hx", "earlier report");
    ::chmod(dir.file("c.hx").c_str(), 0600);
    EXPECT_EQ(run(log), (Toutcome{175, lt_all}));
    EXPECT_EQ(run(log), (Toutcome{175, lt_all}));  // twice: the same report again
    EXPECT_TRUE(test::same_bytes(test::read_file(kData + "/worked_example.hx").substr(0, 60),
                                 dir.read_file("c.hx").substr(0, 60)));
    struct stat st{};
    ::stat(dir.file("c.hx").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"c.ALL", "c.hx"}));
}

// A report file that holds the new bytes already is left in place: the same
// file, its permissions, its links, its bytes, and a modification time of
// now, with no temporary file made. As many bytes with one of them different
// are replaced as always; a read-only file is refused as always.
TEST_F(ReportFile, FileHoldingTheNewBytesAlreadyIsLeftInPlaceWithANewTime) {
    const std::string text = "report\r\n  1  2\r\n", other = "report\r\n  1  3\r\n";
    struct Tcase {
        const char* name;
        const std::string& earlier;
        unsigned mode;
        bool group;  // through a Treplace_group, else a Treport_file
        int want;
        bool in_place;
    } cases[] = {
        {"the same bytes", text, 0640, false, 0, true},
        {"the same bytes, in a group", text, 0640, true, 0, true},
        {"one byte differs", other, 0640, false, 0, false},
        {"one byte differs, in a group", other, 0640, true, 0, false},
        {"the same bytes in a read-only file", text, 0444, false, -1, true},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        watch = {};
        Ttemp_dir dir;
        const std::string path = dir.write_file("c.hx", c.earlier);
        ::chmod(path.c_str(), c.mode);
        const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
        struct stat before{}, after{};
        ::stat(path.c_str(), &before);

        int got;
        if (c.group) {
            Treplace_group group;
            std::string failure;
            got = group.stage(path, text, 0, failure);
            EXPECT_TRUE(group.commit().empty());
        } else {
            Treport_file file;
            file.write(text);
            got = file.commit(path);
        }
        EXPECT_EQ(got, c.want);
        ::stat(path.c_str(), &after);
        EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        EXPECT_EQ(dir.read_file("c.hx"), c.want == 0 ? text : c.earlier);
        EXPECT_EQ(after.st_mode & 0777, c.mode);
        EXPECT_EQ(after.st_mtime > before.st_mtime, c.want == 0);
        // A group links the file that holds the bytes, to keep them until it commits.
        EXPECT_EQ(watch.names.empty(), c.in_place && !c.group) << "a temporary file was made";
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"c.hx"}));
    }
}

// Two logs that share an output name stage it twice in one group: the
// staging of the later log wins whatever order the threads stage in, and
// whatever the file held before, so every run leaves the same file; the
// staging that loses leaves no temporary file.
TEST_F(ReportFile, PathStagedTwiceInAGroupGetsTheLaterOrdersBytesEveryTime) {
    const std::string a = "report of x.ALL\r\n", b = "report of x.cbr\r\n";
    struct Tstage {
        std::uint64_t order;
        const std::string& text;
    };
    struct Tcase {
        const char* name;
        const std::string* earlier;  // nullptr: no file yet
        std::vector<Tstage> stages;
        bool in_place;  // the earlier file stays, as it holds the later bytes
        bool replaced_meanwhile = false;  // another file is renamed over the path before the commit
    } cases[] = {
        {"later order staged last, no file yet", nullptr, {{0, a}, {1, b}}, false},
        {"later order staged first, no file yet", nullptr, {{1, b}, {0, a}}, false},
        {"file holds the later log's bytes (the second run)", &b, {{0, a}, {1, b}}, true},
        {"file holds the later log's bytes, staged first", &b, {{1, b}, {0, a}}, true},
        {"file holds the earlier log's bytes", &a, {{0, a}, {1, b}}, false},
        {"file holds the later log's bytes, replaced before the commit", &b, {{1, b}}, true, true},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string path = dir.file("x.hx");
        if (c.earlier != nullptr) dir.write_file("x.hx", *c.earlier);
        struct stat before{}, after{};
        ::stat(path.c_str(), &before);
        {
            Treplace_group group;
            std::string failure;
            for (const Tstage& st : c.stages) ASSERT_EQ(group.stage(path, st.text, st.order, failure), 0) << failure;
            if (c.replaced_meanwhile) {
                dir.write_file("other", a);
                ASSERT_EQ(::rename(dir.file("other").c_str(), path.c_str()), 0);
            }
            EXPECT_TRUE(group.commit().empty());
        }
        EXPECT_EQ(dir.read_file("x.hx"), b);
        ::stat(path.c_str(), &after);
        EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"x.hx"}));
    }
}

// A process number that no process has: a child's, once it is reaped.
pid_t ended_process() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Temporary files that killed runs left beside a run's outputs are removed;
// those of a live writer, of a file the run does not write, or written since
// the run began, are not.
TEST_F(ReportFile, StaleTemporaryFilesOfTheOutputsAreRemoved) {
    const std::string ended = std::to_string(ended_process()), live = std::to_string(::getppid());
    const std::string long_name = std::string(251, 'l') + ".hx";
    // The temporary name of a 254-byte output name keeps as much of it as fits.
    const std::string long_temp = "." + long_name.substr(0, 254 - 8 - ended.size() - 6) + ".hxtmp-" + ended + "-Abc123";
    struct Tcase {
        const char* name;
        std::string entry;
        bool old;  // last written before the run
        bool removed;
    } cases[] = {
        {"an output's, its writer ended", ".c.hx.hxtmp-" + ended + "-Abc123", true, true},
        {"a picture's, its writer ended", ".c.svg.hxtmp-" + ended + "-zzzzzz", true, true},
        {"a shortened long output name's", long_temp, true, true},
        {"an output's, its writer alive", ".c.hx.hxtmp-" + live + "-Abc123", true, false},
        {"an output's, written since the run began", ".c.hx.hxtmp-" + ended + "-Xyz789", false, false},
        {"another file's", ".d.hx.hxtmp-" + ended + "-Abc123", true, false},
        {"no process number", ".c.hx.hxtmp--Abc123", true, false},
        {"not six characters at the end", ".c.hx.hxtmp-" + ended + "-Abc12", true, false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        dir.write_file("c.hx", kEarlier);
        const std::string path = dir.write_file(c.entry, "partial");
        const struct timespec when[2] = {{1000000000, 0}, {c.old ? 1000000000 : std::time(nullptr) + 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
        const std::vector<std::string> outputs = {dir.file("c.hx"), dir.file("c.svg"), dir.file(long_name)};
        EXPECT_EQ(remove_stale_temporaries(outputs), c.removed ? 1u : 0u);
        EXPECT_EQ(::access(path.c_str(), F_OK) != 0, c.removed);
        EXPECT_EQ(dir.read_file("c.hx"), kEarlier);
    }
}

// Makes the report step fail as `make` prepares the folder, with the run by
// the unprivileged user when `as_user`, and checks that nothing changed.
void expect_report_refused(const std::function<void(const Ttemp_dir&)>& make, bool as_user) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", kLog);
    make(dir);
    const Tsnapshot before = snapshot(dir.path());

    const Toutcome got = as_user ? in_child({.as_nobody = true}, [&] { return run(log); }) : run(log);
    EXPECT_EQ(got, (Toutcome{-1, lt_all}));
    if (!as_user) {
        EXPECT_EQ(hx::out_path, dir.file("c.hx")) << "the refused report is still named";
    }
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(ReportFile, ReportThatCannotBeCreatedLeavesEverythingAsItWas) {
    struct Tcase {
        const char* name;
        std::function<void(const Ttemp_dir&)> make;
        bool as_user;
    } cases[] = {
        {"report path is an empty folder", [](auto& d) { ::mkdir(d.file("c.hx").c_str(), 0755); }, false},
        {"report path is a folder holding a file",
         [](auto& d) {
             ::mkdir(d.file("c.hx").c_str(), 0755);
             d.write_file("c.hx/inside", "kept");
         },
         false},
        {"earlier report is read-only",
         [](auto& d) {
             d.write_file("c.hx", kEarlier);
             ::chmod(d.file("c.hx").c_str(), 0444);
         },
         false},
        {"folder not writable, no earlier report", [](auto& d) { ::chmod(d.path().c_str(), 0555); }, true},
        {"folder not writable, earlier report writable by the user",
         [](auto& d) {
             d.write_file("c.hx", kEarlier);
             give_to_unprivileged_user(d.file("c.hx"));
             ::chmod(d.path().c_str(), 0555);
         },
         true},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_report_refused(c.make, c.as_user);
    }
}

TEST_F(ReportFile, ReportOfAnotherUserIsNeverReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the files of two users";
    struct Tcase {
        const char* name;
        std::function<void(const Ttemp_dir&)> make;
    } cases[] = {
        {"read-only for the user, in the user's own folder",
         [](auto& d) {
             d.write_file("c.hx", kEarlier);
             give_to_unprivileged_user(d.path());
             ::chmod(d.path().c_str(), 0755);
         }},
        {"writable by all, in a sticky folder",
         [](auto& d) {
             d.write_file("c.hx", kEarlier);
             ::chmod(d.file("c.hx").c_str(), 0666);
             ::chmod(d.path().c_str(), 01777);
         }},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_report_refused(c.make, true);
    }
}

TEST_F(ReportFile, WriteFailingHalfWayKeepsTheEarlierReportAndLeavesNoTemporaryFile) {
    const std::string report = report_of("c.ALL", kLog);
    ASSERT_GT(report.size(), 1000u);
    struct Tcase {
        const char* name;
        rlim_t limit;
        bool written;
    } cases[] = {
        {"no byte can be written", 0, false},
        {"a hundred bytes can be written", 100, false},
        {"all but the last byte can be written", report.size() - 1, false},
        {"exactly the report can be written", report.size(), true},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string log = dir.write_file("c.ALL", kLog);
        dir.write_file("c.hx", kEarlier);
        Tsnapshot want = snapshot(dir.path());

        const Toutcome got = in_child({.file_size_limit = c.limit}, [&] { return run(log); });
        if (c.written) {
            EXPECT_EQ(got, (Toutcome{2, lt_all}));
            want["c.hx"] = file_entry(0644, report);
        } else {
            EXPECT_EQ(got, (Toutcome{Toutcome::kThrew, lt_all, "cannot write " + dir.file("c.hx") + ": File too large"}));
        }
        EXPECT_EQ(snapshot(dir.path()), want);
    }
}

// "." + name + ".XXXXXX" once passed NAME_MAX for a report name of 248 to 255
// bytes, so a log whose name was 249 to 255 bytes long got -1 although its
// report could be written.
TEST_F(ReportFile, LogWithANameOfUpTo255BytesGetsItsReport) {
    for (std::size_t length : {248u, 249u, 255u}) {
        SCOPED_TRACE(std::to_string(length) + "-byte log name");
        Ttemp_dir dir;
        const std::string name = std::string(length - 4, 'a') + ".ALL";
        const std::string log = dir.write_file(name, all_log({all_line("2008/01/05", "21:02")}));
        EXPECT_EQ(run(log), (Toutcome{1, hx::lt_all}));
        EXPECT_EQ(dir.list(), (std::vector<std::string>{name, name.substr(0, length - 4) + ".hx"}));
    }
}

TEST_F(ReportFile, LogWhoseNameIsItsOwnReportNameIsNeverOverwritten) {
    Ttemp_dir dir;
    const std::string log = all_log({all_line("2024/03/15", "12:00", "7  ")});
    const std::string p = dir.write_file(".hx", log);
    EXPECT_EQ(run(p).result, -1);
    EXPECT_EQ(dir.read_file(".hx"), log);
}

// A report path that exists and is not a regular file is neither replaced nor
// opened; a FIFO with no reader would block an open forever (the watchdog
// turns that into a failure).
TEST_F(ReportFile, NonRegularFileAtTheReportPathIsLeftAlone) {
    Twatchdog watchdog(60);
    struct Tcase {
        const char* name;
        void (*make)(const Ttemp_dir&);
    } cases[] = {
        {"FIFO", [](const Ttemp_dir& d) { ::mkfifo(d.file("c.hx").c_str(), 0666); }},
        {"link to a FIFO",
         [](const Ttemp_dir& d) {
             ::mkfifo(d.file("pipe").c_str(), 0666);
             ::symlink("pipe", d.file("c.hx").c_str());
         }},
        {"link to a character device", [](const Ttemp_dir& d) { ::symlink("/dev/null", d.file("c.hx").c_str()); }},
        {"socket", [](const Ttemp_dir& d) { ::close(test::bind_socket(d.file("c.hx"))); }},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string log = dir.write_file("c.ALL", kLog);
        c.make(dir);
        const Tsnapshot before = snapshot(dir.path());
        EXPECT_EQ(run(log), (Toutcome{-1, lt_all}));
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_TRUE(watch.names.empty()) << "no temporary file is made";
    }
}

// ---------------------------------------------------------------------------
// Signals while a temporary file is live

int signal_to_raise = 0;
int raise_at_commit = 0;  // 1-based: which commit of the child raises it
int commits_seen = 0;
void raise_signal() {
    if (++commits_seen == raise_at_commit) ::raise(signal_to_raise);
}

TEST_F(ReportFile, SignalWhileWritingRemovesTheTemporaryFileAndEndsTheRun) {
    struct Tcase {
        const char* name;
        int sig;
        bool ignored;    // the signal was ignored before the run began
        int raise_at;    // the report being written when it comes (of two)
    } cases[] = {
        {"SIGINT during the first report", SIGINT, false, 1},
        {"SIGTERM during the first report", SIGTERM, false, 1},
        {"SIGHUP during the first report", SIGHUP, false, 1},
        {"SIGTERM during the second report; the first stays written", SIGTERM, false, 2},
        {"SIGPIPE during the first report", SIGPIPE, false, 1},
        {"SIGXFSZ during the second report; the first stays written", SIGXFSZ, false, 2},
        {"an ignored SIGHUP stays ignored", SIGHUP, true, 1},
        {"an ignored SIGPIPE stays ignored", SIGPIPE, true, 1},
    };
    const std::string report_a = report_of("a.ALL", kLog), report_b = report_of("b.ALL", kLog);
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string a = dir.write_file("a.ALL", kLog);
        const std::string b = dir.write_file("b.ALL", kLog);
        dir.write_file("a.hx", kEarlier);
        dir.write_file("b.hx", kEarlier);
        Tsnapshot want = snapshot(dir.path());
        if (c.ignored || c.raise_at == 2) want["a.hx"] = file_entry(0644, report_a);
        if (c.ignored) want["b.hx"] = file_entry(0644, report_b);

        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c.ignored) ::signal(c.sig, SIG_IGN);
            signal_to_raise = c.sig;
            raise_at_commit = c.raise_at;
            hx::on_temporary_name = nullptr;
            hx::while_temporary_is_live = raise_signal;
            run(a);
            run(b);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), c.sig);
        }
        EXPECT_EQ(snapshot(dir.path()), want);
    }
}

}  // namespace
}  // namespace hx::fault
