// How the report replaces the earlier one: the temporary file is made
// exclusively in the report's own folder, a name already taken there is never
// opened through, the replacement keeps the earlier file's permissions (and,
// for root, its owner), it takes the report's name by a rename, so the
// earlier report's bytes never change in place, and SIGINT, SIGTERM or SIGHUP
// while it is written leave no temporary file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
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

private:
    mode_t umask_ = 022;
};
using FaultReportFile = Treport_file_fixture;

TEST_F(FaultReportFile, TemporaryFileIsMadeInTheReportsFolderAndGone) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", kLog);
    ASSERT_EQ(run(log), (Toutcome{2, lt_all}));
    ASSERT_EQ(watch.names.size(), 1u);
    EXPECT_TRUE(watch.names[0].starts_with(".c.hx.") && watch.names[0].size() == 12) << watch.names[0];
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"c.ALL", "c.hx"}));
}

TEST_F(FaultReportFile, NameTakenByAPlantedLinkIsNeverOpenedThrough) {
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

TEST_F(FaultReportFile, ReplacementKeepsThePermissionsANewFileGetsTheUmasks) {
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
TEST_F(FaultReportFile, ReplacedByRootKeepsItsOwnerAndGroup) {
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

TEST_F(FaultReportFile, EarlierReportLinkedElsewhereKeepsItsBytes) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", kLog);
    dir.write_file("c.hx", kEarlier);
    ASSERT_EQ(::link(dir.file("c.hx").c_str(), dir.file("saved.hx").c_str()), 0);
    EXPECT_EQ(run(log), (Toutcome{2, lt_all}));
    EXPECT_EQ(dir.read_file("saved.hx"), kEarlier);
    EXPECT_EQ(dir.read_file("c.hx"), report_of("c.ALL", kLog));
}

TEST_F(FaultReportFile, LinkAtTheReportPathIsReplacedNeverWrittenThrough) {
    struct Tcase {
        const char* name;
        const char* target;
        unsigned target_mode;  // 0: the target does not exist
        Toutcome want;
        unsigned want_mode;  // of the new report
    } cases[] = {
        {"link to a file", "victim", 0640, {2, lt_all}, 0640},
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

// A report path that exists and is not a regular file is neither replaced nor
// opened; a FIFO with no reader would block an open forever (the watchdog
// turns that into a failure).
TEST_F(FaultReportFile, NonRegularFileAtTheReportPathIsLeftAlone) {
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

TEST_F(FaultReportFile, SignalWhileWritingRemovesTheTemporaryFileAndEndsTheRun) {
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
        {"an ignored SIGHUP stays ignored", SIGHUP, true, 1},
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
