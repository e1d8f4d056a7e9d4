// Batches of logs counted on several threads: the same lines, files and exit
// status as one at a time, outputs that a kill at any moment leaves either
// as they were or whole and new, and -j N spent as N busy threads.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch.h"
#include "hxchart.h"
#include "loggen.h"
#include "cli_run.h"
#include "testsupport.h"

// Allocations of at least kLarge bytes counted; the one whose count is
// `refuse_large` is refused with std::bad_alloc, as a system out of memory
// (or under a limit) refuses it. 0: none is refused.
constexpr std::size_t kLarge = 200 << 10;
std::atomic<int> refuse_large{0};
std::atomic<int> large_seen{0};

void* operator new(std::size_t n) {
    if (n >= kLarge && refuse_large.load() != 0 && ++large_seen == refuse_large.load()) throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Every other form of plain new and delete is replaced too, each over
// malloc and free, so that a sanitizer sees every pair match.
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
// Not inlined: the compiler would see free() meet a pointer from new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace hx::test;  // hxchart(), example(), csv_rows() and the temporary folders

namespace fs = std::filesystem;
using hx::test::Ttemp_dir;

// A committee's folder in small: logs of every kind the run tells apart, in
// three folders, among them two that share a report name, a TXT listing, a
// file that is no log, an empty one and one whose report cannot be created.
void make_tree(const std::string& root) {
    auto log = [](bool all, hx::loggen::Tstyle style, std::uint64_t seed, std::uint64_t lines) {
        hx::loggen::Toptions o;
        o.all = all, o.style = style, o.seed = seed, o.lines = lines;
        return hx::loggen::log_text(o);
    };
    for (int f = 0; f < 3; ++f) fs::create_directories(root + "/club" + std::to_string(f));
    for (int i = 0; i < 24; ++i) {
        const std::string folder = root + "/club" + std::to_string(i % 3) + "/";
        const bool all = i % 2 == 0;
        const auto style = static_cast<hx::loggen::Tstyle>(i % 3);
        hx::test::write_file(folder + "op" + std::to_string(i) + (all ? ".ALL" : ".cbr"),
                             log(all, style, 100 + static_cast<std::uint64_t>(i), 200 + 37 * static_cast<std::uint64_t>(i)));
    }
    hx::test::write_file(root + "/club0/twin.ALL", log(true, hx::loggen::Tstyle::mixed, 7, 300));
    hx::test::write_file(root + "/club0/twin.cbr", log(false, hx::loggen::Tstyle::any, 7, 300));
    hx::test::write_file(root + "/club1/notes.log", hx::test::read_file(HX_EXAMPLES "/contest.txt"));
    hx::test::write_file(root + "/club1/readme.log", "not a log\n");
    hx::test::write_file(root + "/club2/empty.cbr", "");
    hx::test::write_file(root + "/club2/blocked.ALL", hx::test::read_file(HX_EXAMPLES "/contest.ALL"));
    fs::create_directory(root + "/club2/blocked.hx");
}

// Every output of a run under `root` (reports, pictures, the CSV file), by
// path relative to it, with its bytes; temporary files show as such.
std::map<std::string, std::string> outputs(const std::string& root) {
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".hx" && ext != ".svg" && ext != ".csv" && ext != ".html" && name[0] != '.'))
            continue;
        t[fs::relative(e.path(), root).string()] = hx::test::read_file(e.path().string());
    }
    return t;
}

void remove_outputs(const std::string& root) {
    for (const auto& [rel, bytes] : outputs(root)) fs::remove(root + "/" + rel);
}

TEST(Batch, ManyJobsGiveWhatOneJobGives) {
    Ttemp_dir dir;
    make_tree(dir.path());
    const std::string csv = dir.file("counts.csv");
    // Every output a log can have: the analysis and the comparison run on
    // the same threads as the count.
    const std::string other = dir.write_file("other.cbr", hx::test::read_file(HX_EXAMPLES "/contest.cbr"));
    const std::vector<std::string> common = {"--svg", "--csv", csv, "--html", "--analysis", "--analysis-csv",
                                             dir.file("rates.csv"), "--compare", other, "--compare-csv",
                                             dir.file("vs.csv"), "--recursive", dir.path() + "/club0",
                                             "--recursive", dir.path() + "/club1", "--recursive", dir.path() + "/club2"};
    auto with_jobs = [&](const char* jobs) {
        std::vector<std::string> args = {"-j", jobs};
        args.insert(args.end(), common.begin(), common.end());
        return args;
    };
    const Tresult one = hxchart(with_jobs("1"));
    const auto files_one = outputs(dir.path());
    ASSERT_GE(files_one.size(), 100u);  // reports, pictures, pages, comparisons and the CSV files
    for (const char* jobs : {"4", "2", "16"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        remove_outputs(dir.path());
        const Tresult many = hxchart(with_jobs(jobs));
        EXPECT_EQ(many.status, one.status);
        EXPECT_TRUE(hx::test::same_bytes(one.out, many.out));
        EXPECT_TRUE(hx::test::same_bytes(one.err, many.err));
        const auto files_many = outputs(dir.path());
        ASSERT_EQ(files_many.size(), files_one.size());
        for (const auto& [rel, bytes] : files_one) EXPECT_TRUE(hx::test::same_bytes(bytes, files_many.at(rel))) << rel;
    }
    EXPECT_EQ(one.status, 1);  // the logs that are not counted
    EXPECT_NE(one.err.find("twin.cbr: its report"), std::string::npos);
    EXPECT_NE(one.err.find("blocked.ALL: cannot create the report"), std::string::npos);
}

// A kill at any moment of a batch: each output is the earlier file or the
// new one, whole, never a part of either. Temporary files may be left, as a
// kill leaves them; nothing else.
TEST(Batch, KilledAtAnyMomentLeavesEachOutputOldOrNewAndWhole) {
    Ttemp_dir dir;
    make_tree(dir.path());
    fs::remove(dir.path() + "/club2/blocked.hx");
    // Two logs that share their outputs' names pass through the first log's
    // outputs on the way: whole, but neither earlier nor final.
    fs::remove(dir.path() + "/club0/twin.cbr");
    const std::string csv = dir.file("counts.csv");
    const std::vector<std::string> args = {"-j", "2", "--svg", "--csv", csv, "--recursive", dir.path()};
    ASSERT_EQ(hxchart(args).status, 1);
    const auto fresh = outputs(dir.path());
    std::mt19937 random(20261212);
    int mixed = 0;  // rounds killed while some outputs were new and some not yet
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& [rel, bytes] : fresh) hx::test::write_file(dir.path() + "/" + rel, "earlier " + rel + "\n");
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::ostringstream out, err;
            hx::cli::run(args, out, err, false);
            ::_exit(0);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        int earlier = 0, fresh_ones = 0;
        for (const auto& [rel, bytes] : outputs(dir.path())) {
            if (fs::path(rel).filename().string()[0] == '.') continue;  // a temporary file
            ASSERT_TRUE(fresh.count(rel)) << rel;
            EXPECT_TRUE(bytes == fresh.at(rel) || bytes == "earlier " + rel + "\n") << rel << " is a part";
            (bytes == fresh.at(rel) ? fresh_ones : earlier) += 1;
        }
        mixed += earlier > 0 && fresh_ones > 0;
    }
    std::printf("kills between the first and the last output replaced: %d of 40\n", mixed);
    // The temporary files the killed runs left are removed by the next run.
    ASSERT_EQ(hxchart(args).status, 1);
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " stays";
}

// Memory refused while a batch counts one of its logs fails that log, with
// a message naming it; the others are counted and their outputs written, and
// no temporary file stays.
TEST(Batch, MemoryRefusedFailsTheOneLog) {
    Ttemp_dir dir;
    std::vector<std::string> args = {"-j", "1", "--svg", "--html"};
    for (const char* name : {"a.ALL", "b.ALL", "c.ALL"}) args.push_back(dir.write_file(name, example("contest.ALL")));
    large_seen = 0;
    refuse_large = 2;
    Tresult r = hxchart(args);
    refuse_large = 0;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": not enough memory to count it\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.ends_with("3 logs: 2 counted (350 QSOs), 0 not recognised, 0 not counted, 1 failed\n")) << r.out;
    for (const std::string& name : dir.list()) EXPECT_NE(name[0], '.') << name << " stays";
}

// Two logs that share their outputs' names (twin.ALL and twin.cbr): the
// later log's outputs, at every run, whatever the earlier run left and
// however many jobs.
TEST(Batch, SharedOutputNamesGoToTheLaterLogAtEveryRun) {
    Ttemp_dir alone, dir;
    hx::loggen::Toptions o;
    o.all = false, o.style = hx::loggen::Tstyle::any, o.seed = 7, o.lines = 300;
    const std::string cbr = hx::loggen::log_text(o);
    o.all = true, o.style = hx::loggen::Tstyle::mixed;
    hx::test::write_file(dir.file("twin.ALL"), hx::loggen::log_text(o));
    hx::test::write_file(dir.file("twin.cbr"), cbr);
    hx::test::write_file(alone.file("twin.cbr"), cbr);
    ASSERT_EQ(hxchart({"--svg", "--html", alone.file("twin.cbr")}).status, 0);
    for (const char* jobs : {"1", "2", "1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        Tresult r = hxchart({"-j", jobs, "--svg", "--html", dir.file("twin.ALL"), dir.file("twin.cbr")});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* ext : {".hx", ".svg", ".html"}) {
            const std::string want = hx::test::read_file(alone.file(std::string("twin") + ext));
            std::string got = dir.read_file(std::string("twin") + ext);
            if (std::string(ext) != ".svg") {  // the page and the report name the log's folder
                for (std::size_t at; (at = got.find(dir.path())) != std::string::npos;)
                    got.replace(at, dir.path().size(), alone.path());
            }
            EXPECT_TRUE(hx::test::same_bytes(want, got)) << ext;
        }
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"twin.ALL", "twin.cbr", "twin.html", "twin.hx", "twin.svg"}));
    }
}

// -j N is the whole run's budget: workers times the threads of each log's
// count never exceed it, and what the workers leave goes to the count.
TEST(Batch, ThreadPlanSpendsTheBudgetOnce) {
    struct Case {
        const char* name;
        unsigned busy;
        std::size_t logs;
        unsigned workers, per_log;
        std::size_t rename_lanes;
    } cases[] = {
        {"one large log on two threads: counted in halves", 2, 1, 1, 2, 16},
        {"a batch on two threads: two logs at once, each in one pass", 2, 3000, 2, 1, 16},
        {"four threads, two logs: each log gets two", 4, 2, 2, 2, 16},
        {"four threads, three logs: the odd thread stays idle", 4, 3, 3, 1, 16},
        {"one thread: one log at a time in one pass, eight rename lanes", 1, 10, 1, 1, 8},
        {"no log", 2, 0, 1, 2, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hx::cli::Tthread_plan p = hx::cli::plan_threads(c.busy, c.logs);
        EXPECT_EQ(p.workers, c.workers);
        EXPECT_EQ(p.per_log, c.per_log);
        EXPECT_EQ(p.rename_lanes, c.rename_lanes);
        EXPECT_LE(p.workers * p.per_log, c.busy);
    }
}

}  // namespace
