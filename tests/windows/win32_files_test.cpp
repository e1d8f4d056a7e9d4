// The Win32 side of the file services, through hxchart as a user runs it:
// file identity, a report another program holds open, Unicode paths, device
// streams, binary standard output and an interrupted run. Runs under wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "cli_run.h"
#include "os_files.h"
#include "report_file.h"
#include "testsupport.h"

namespace {

using namespace hx::test;

std::wstring wide(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    w.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()))));
    return w;
}

// Names in `dir` that are temporary files of a report (".NAME.hxtmp-PID-XXXXXX").
std::vector<std::string> temporaries(const Ttemp_dir& dir) {
    std::vector<std::string> found;
    for (const std::string& n : dir.list())
        if (n.starts_with(".")) found.push_back(n);
    return found;
}

TEST(Win32Files, IdentityIsTheVolumeAndFileIndex) {
    Ttemp_dir dir;
    const std::string a = dir.write_file("a.ALL", example("contest.ALL"));
    const std::string b = dir.write_file("b.ALL", example("contest.ALL"));
    const std::string link = dir.file("link.ALL");
    ASSERT_TRUE(::CreateHardLinkW(wide(link).c_str(), wide(a).c_str(), nullptr));
    const hx::os::Tinfo ia = hx::os::info_at(a), ib = hx::os::info_at(b), il = hx::os::info_at(link);
    EXPECT_EQ(ia.kind, hx::os::Tkind::regular);
    EXPECT_NE(ia.id.inode, 0u);
    EXPECT_EQ(ia.id.device, il.id.device);
    EXPECT_EQ(ia.id.inode, il.id.inode);
    EXPECT_NE(ia.id.inode, ib.id.inode);
    EXPECT_EQ(hx::os::info_at(dir.path()).kind, hx::os::Tkind::directory);
    EXPECT_EQ(hx::os::info_at(dir.file("none")).kind, hx::os::Tkind::missing);

    // Two different logs are both counted; one log by two names once; a
    // second run over a log replaces its report.
    Tresult r = hxchart({a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("2 logs: 2 counted (350 QSOs), 0 not recognised, 0 not counted, 0 failed\n")) << r.out;
    r = hxchart({a, link});
    EXPECT_EQ(r.err, "hxchart: " + link + ": the same log as " + a + "; counted once\n");
    r = hxchart({a});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST(Win32Files, ReportHeldOpenByAnotherProgramIsNamedInPlainWords) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("contest.cbr", example("contest.cbr"));
    const std::string report = dir.write_file("contest.hx", "earlier report\r\n");
    // A spreadsheet holds its file open for reading and lets others read it,
    // but not delete or replace it.
    HANDLE held = ::CreateFileW(wide(report).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Tresult r = hxchart({log});
    ::CloseHandle(held);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hxchart: " + log + ": cannot create the report " + report +
                         ": is open in another program (close it there, then run again)\n");
    EXPECT_EQ(dir.read_file("contest.hx"), "earlier report\r\n");
    EXPECT_TRUE(temporaries(dir).empty()) << temporaries(dir)[0];
    // Closed there, the next run replaces it.
    EXPECT_EQ(hxchart({log}).status, 0);
    EXPECT_TRUE(same_bytes(read_file(HX_TEST_DATA "/contest_cbr.hx"), dir.read_file("contest.hx")));
}

TEST(Win32Files, UnicodePathsAndTheReportsShiftJisName) {
    Ttemp_dir dir;
    ASSERT_TRUE(::CreateDirectoryW(wide(dir.file("山田")).c_str(), nullptr));
    const std::string log = dir.write_file("山田/コンテスト.cbr", example("contest.cbr"));
    const std::string odd = dir.write_file("山田/局한.ALL", example("contest.ALL"));
    Tresult r = hxchart({"--csv", dir.file("山田/表.csv"), log});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(log + ": Cabrilo, 44 QSOs, report " + dir.file("山田/コンテスト.hx") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(file_exists(dir.file("山田/表.csv")));
    // The logfile line gives the name as a program of the Japanese code page
    // (Shift_JIS) sees it; a character that code page lacks becomes "?".
    std::string expected = read_file(HX_TEST_DATA "/contest_cbr.hx");
    expected.replace(expected.find("contest.cbr"), 11, "\x83\x52\x83\x93\x83\x65\x83\x58\x83\x67.cbr");
    EXPECT_TRUE(same_bytes(expected, dir.read_file("山田/コンテスト.hx")));
    ASSERT_EQ(hxchart({odd}).status, 0);
    const std::string odd_report = dir.read_file("山田/局한.hx");
    EXPECT_NE(odd_report.find("logfile = \x8b\xc7?.ALL\r\n"), std::string::npos) << odd_report.substr(0, 100);
    // The folder walk finds the logs by their Unicode names.
    r = hxchart({"--quiet", "--recursive", dir.file("山田")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("2 logs: 2 counted (219 QSOs), 0 not recognised, 0 not counted, 0 failed\n")) << r.out;
}

TEST(Win32Files, DevicesAreStreamsWrittenInPlace) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
    for (const std::string& device : {std::string("NUL"), std::string("nul"), dir.file("NUL"), dir.file("nul.csv")}) {
        SCOPED_TRACE(device);
        EXPECT_TRUE(hx::os::is_stream(device));
        Tresult r = hxchart({"--csv", device, log});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_FALSE(hx::os::is_stream(log));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"c.ALL", "c.hx"}));
    // A device is never read as a log.
    Tresult r = hxchart({"NUL"});
    EXPECT_EQ(r.err, "hxchart: NUL: cannot open the log: is not a regular file\n");
}

// hxchart.exe started as a user starts it, standard output into `out`;
// its exit status, or -1 when it could not be started.
struct Tchild {
    PROCESS_INFORMATION pi{};
    bool started = false;
};
Tchild start_hxchart(const std::string& args, const std::string& out, DWORD flags = 0) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = ::CreateFileW(wide(out).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = file;
    si.hStdError = file;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = wide("\"" HX_CHART_EXE "\" " + args);
    Tchild c;
    c.started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &c.pi);
    ::CloseHandle(file);
    return c;
}
DWORD wait_for(const Tchild& c) {
    ::WaitForSingleObject(c.pi.hProcess, 60000);
    DWORD status = 0;
    ::GetExitCodeProcess(c.pi.hProcess, &status);
    ::CloseHandle(c.pi.hProcess);
    ::CloseHandle(c.pi.hThread);
    return status;
}

TEST(Win32Files, StandardOutputKeepsItsBytesAndUnicodeArguments) {
    Ttemp_dir dir;
    ASSERT_TRUE(::CreateDirectoryW(wide(dir.file("山田")).c_str(), nullptr));
    const std::string log = dir.write_file("山田/コンテスト.ALL", example("contest.ALL"));
    Tchild c = start_hxchart("--quiet --print \"" + log + "\"", dir.file("out.txt"));
    ASSERT_TRUE(c.started);
    EXPECT_EQ(wait_for(c), 0u) << dir.read_file("out.txt");
    const std::string out = dir.read_file("out.txt");
    // The report's own CR LF lines, never CR CR LF.
    EXPECT_EQ(out.find("\r\r\n"), std::string::npos);
    EXPECT_NE(out.find(dir.read_file("山田/コンテスト.hx")), std::string::npos);
}

// A batch over two logs of one report name leaves the later log's report,
// also when the file holds those bytes already (staged as a second name of
// it, a hard link, then dropped).
TEST(Win32Files, BatchOfOneReportNameLeavesTheLaterLogs) {
    Ttemp_dir dir;
    const std::string all = dir.write_file("c.ALL", example("contest.ALL"));
    const std::string cbr = dir.write_file("c.cbr", example("contest.cbr"));
    ASSERT_EQ(hxchart({cbr}).status, 0);
    const std::string later = dir.read_file("c.hx");
    for (int run = 0; run < 2; ++run) {
        hxchart({"-j", "2", all, cbr});
        EXPECT_EQ(dir.read_file("c.hx"), later) << "run " << run;
        EXPECT_TRUE(temporaries(dir).empty());
    }
}

// A temporary file whose writer has ended is swept before a run; a live
// writer's (a process started suspended) is left alone.
TEST(Win32Files, StaleTemporariesOfEndedWritersAreSwept) {
    Ttemp_dir dir;
    auto started = [](bool suspended) {
        std::wstring line = wide("\"" HX_CHART_EXE "\" --version");
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                                     suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &si, &pi));
        if (!suspended) ::WaitForSingleObject(pi.hProcess, 60000);
        return pi;
    };
    const PROCESS_INFORMATION ended = started(false), live = started(true);
    ::CloseHandle(ended.hProcess);
    ::CloseHandle(ended.hThread);
    const std::string gone = ".c.hx.hxtmp-" + std::to_string(ended.dwProcessId) + "-AbCd09";
    const std::string kept = ".c.hx.hxtmp-" + std::to_string(live.dwProcessId) + "-AbCd09";
    dir.write_file(gone, "half");
    dir.write_file(kept, "half");
    EXPECT_EQ(hx::remove_stale_temporaries({dir.file("c.hx")}), 1u);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{kept});
    ::TerminateProcess(live.hProcess, 0);
    ::CloseHandle(live.hProcess);
    ::CloseHandle(live.hThread);
}

TEST(Win32Files, InterruptedRunLeavesNoTemporaryFile) {
    Ttemp_dir dir;
    // The probe holds its temporary file until Ctrl-C ends it: no race with
    // a run that might finish first.
    const std::string report = dir.write_file("r.hx", "earlier\r\n");
    const std::string ready = dir.file("ready");
    std::wstring line = wide("\"" HX_INTERRUPT_PROBE "\" \"" + report + "\" \"" + ready + "\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                                 &si, &pi));
    ASSERT_EQ(::WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 0;
    ::GetExitCodeProcess(pi.hProcess, &status);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    ASSERT_TRUE(file_exists(ready)) << "the probe never got its temporary file";
    if (status == 3) GTEST_SKIP() << "no console here to press Ctrl-C on";
    // Ended by Ctrl-C (Windows gives STATUS_CONTROL_C_EXIT, wine 0), never
    // after a commit of its own (10 or 11).
    EXPECT_TRUE(status == STATUS_CONTROL_C_EXIT || status == 0) << status;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"r.hx", "ready"}));
    EXPECT_EQ(dir.read_file("r.hx"), "earlier\r\n");
}

}  // namespace
