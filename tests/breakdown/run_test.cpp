// The run: which lines count, into which chart day, hour and band (Cabrillo
// lines in any columns included), what it returns, and the logs it does not
// count, which leave the folder as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "fault_support.h"
#include "testsupport.h"
#include "u_hx300.h"

namespace {

using hx::test::Ttemp_dir;

// An ALL QSO line with the date in 1-10, time in 12-16, marks in 55 and 61 and
// the band in 67-69.
std::string all_line(std::string_view date, std::string_view time, std::string_view band,
                     char m1 = '-', char m2 = '-') {
    std::string l(75, ' ');
    l.replace(0, date.size(), date);
    l.replace(11, time.size(), time);
    l.replace(17, 6, "JA1ZZZ");
    l.replace(30, 3, "599");
    l.replace(42, 3, "599");
    l[54] = m1;
    l[60] = m2;
    l.replace(66, band.size(), band);
    l.replace(71, 2, "CW");
    return l;
}

std::string all_log(std::initializer_list<std::string> qsos) {
    std::string s = "Mivo for Windows \r\n";
    for (const auto& q : qsos) s += q + "\r\n";
    return s;
}

// A Cabrillo QSO line in the template columns.
std::string cab_line(std::string_view freq5, std::string_view date, std::string_view hhmm) {
    return "QSO: " + std::string(freq5) + " CW " + std::string(date) + " " + std::string(hhmm) +
           " JA9XXZ        599 10     JA1ZZZ        599 10M";
}

std::string cab_log(std::initializer_list<std::string> qsos) {
    std::string s = "START-OF-LOG: 3.0\r\nCALLSIGN: JA9XXZ\r\n";
    for (const auto& q : qsos) s += q + "\r\n";
    return s + "END-OF-LOG:\r\n";
}

struct Trun {
    std::int32_t result;
    std::int32_t type;
};

Trun run_on(const std::string& path, std::int32_t shift = 0) {
    std::int32_t type = 0;
    std::int32_t r = hx::break_down(path, type, shift);
    return {r, type};
}

// QSO counts of (chart day, hour, band) as a short text "d/h/b=n ...", in tally order.
std::string qsos() {
    std::string s;
    for (int d = 1; d <= 3; ++d)
        for (int h = 0; h < 24; ++h)
            for (int b = 0; b < 11; ++b)
                if (int n = hx::tally.at(d, h, b, 0)) {
                    if (!s.empty()) s += ' ';
                    s.append(std::to_string(d)).append("/").append(std::to_string(h)).append("/");
                    s.append(std::to_string(b)).append("=").append(std::to_string(n));
                }
    return s;
}

TEST(Run, ChartDaysAndShifts) {
    struct Case {
        const char* name;
        std::int32_t shift;
        std::vector<std::pair<const char*, const char*>> qsos;  // date, time
        std::int32_t start_hour;
        std::string counts;
    } cases[] = {
        {"equal hour of the next day opens chart day 2", 0,
         {{"2024/03/15", "12:00"}, {"2024/03/16", "11:59"}, {"2024/03/16", "12:00"}}, 12,
         "1/11/2=1 1/12/2=1 2/12/2=1"},
        {"shift -3", -3, {{"2024/03/15", "02:00"}, {"2024/03/15", "22:59"}, {"2024/03/15", "23:00"}}, 23,
         "1/2/2=1 1/22/2=1 2/23/2=1"},
        {"shift +3 keeps 24 hours per chart day", 3,
         {{"2024/03/15", "22:00"}, {"2024/03/16", "00:30"}, {"2024/03/16", "01:00"}, {"2024/03/16", "22:00"}},
         1, "1/0/2=1 1/22/2=1 2/1/2=1 2/22/2=1"},
        {"shift -24 gives the chart of 0", -24, {{"2024/03/15", "12:00"}, {"2024/03/16", "12:00"}}, 12,
         "1/12/2=1 2/12/2=1"},
        {"shift +24 gives the chart of 0", 24, {{"2024/03/15", "12:00"}, {"2024/03/16", "12:00"}}, 12,
         "1/12/2=1 2/12/2=1"},
        {"a whole chart day without QSOs keeps its place", 0,
         {{"2024/03/15", "12:00"}, {"2024/03/15", "20:00"}, {"2024/03/17", "22:00"}, {"2024/03/17", "23:00"}},
         12, "1/12/2=1 1/20/2=1 3/22/2=1 3/23/2=1"},
        {"month end opens the next chart day", 0,
         {{"2024/01/31", "12:00"}, {"2024/02/01", "11:00"}, {"2024/02/01", "13:00"}}, 12,
         "1/11/2=1 1/12/2=1 2/13/2=1"},
        {"leap day", 0, {{"2024/02/28", "23:00"}, {"2024/02/29", "23:00"}, {"2024/03/01", "22:00"}}, 23,
         "1/23/2=1 2/22/2=1 2/23/2=1"},
        {"without a valid year the day of month is used", 0,
         {{"xxxx/03/15", "12:00"}, {"xxxx/03/16", "12:00"}, {"2024/02/16", "13:00"}}, 12,
         "1/12/2=1 2/12/2=1 2/13/2=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        std::string log = "Mivo for Windows \r\n";
        for (auto [date, time] : c.qsos) log += all_line(date, time, "7  ") + "\r\n";
        Trun r = run_on(dir.write_file("t.ALL", log), c.shift);
        EXPECT_EQ(r.result, static_cast<std::int32_t>(c.qsos.size()));
        EXPECT_EQ(r.type, hx::lt_all);
        EXPECT_EQ(hx::start_hour, c.start_hour);
        EXPECT_EQ(qsos(), c.counts);
    }
}

TEST(Run, SkipsLinesWithoutCounterAndSaysWhy) {
    Ttemp_dir dir;
    std::string log = all_log({
        "",                                      // line 2: blank, no hour
        all_line("2024/03/15", "12:00", "14 "),  // line 3: first countable
        all_line("2024/03/15", "24:00", "14 "),  // hour 24
        all_line("2024/03/15", "-1:00", "14 "),  // signed hour
        all_line("2024/03/15", "1x:00", "14 "),  // garbled
        all_line("2024/13/15", "13:00", "14 "),  // no valid date in calendar mode
        all_line("2024/03/19", "13:00", "14 "),  // fourth chart day
        all_line("2024/03/15", " 7:00", "14 "),  // blank and digit: hour 7
        "2024/03/15 8",                          // short line: hour 8, band "up"
    });
    Trun r = run_on(dir.write_file("t.ALL", log));
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(qsos(), "1/7/3=1 1/8/10=1 1/12/3=1");
    EXPECT_EQ(hx::run_audit.no_hour.count, 4u);
    EXPECT_EQ(hx::run_audit.no_hour.first_lines, (std::vector<std::uint64_t>{2, 4, 5, 6}));
    EXPECT_EQ(hx::run_audit.no_day.first_lines, (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(hx::run_audit.beyond.first_lines, (std::vector<std::uint64_t>{8}));
}

TEST(Run, MarksCountUnlessTheColumnHoldsAMinus) {
    Ttemp_dir dir;
    std::string log = all_log({all_line("2024/03/15", "10:00", "21 ", '-', '-'),
                               all_line("2024/03/15", "10:01", "21 ", ' ', '-'),
                               all_line("2024/03/15", "10:02", "21 ", '*', 'x'),
                               "2024/03/15 10:03 short line ends before the marks"});
    EXPECT_EQ(run_on(dir.write_file("t.ALL", log)).result, 4);
    EXPECT_EQ(hx::tally.at(1, 10, 4, 0), 3);
    EXPECT_EQ(hx::tally.at(1, 10, 10, 0), 1);
    EXPECT_EQ(hx::tally.at(1, 10, 4, 1), 2);
    EXPECT_EQ(hx::tally.at(1, 10, 4, 2), 1);
    EXPECT_EQ(hx::tally.at(1, 10, 10, 1) + hx::tally.at(1, 10, 10, 2), 2);
}

TEST(Run, CabrilloLines) {
    Ttemp_dir dir;
    // The first line of the file is never a QSO line, whatever it holds.
    std::string log = "QSO: 14000 CW 2024-03-15 0100 first line\r\nSTART-OF-LOG: 3.0\r\n" +
                      cab_line(" 7010", "2024-03-15", "1200") + "\r\nSOAPBOX: x\r\n" +
                      cab_line("   50", "2024-03-15", "1300") + "\r\n" +
                      cab_line(" 1.2G", "2024-03-16", "1100");  // last line, no LF
    Trun r = run_on(dir.write_file("t.cbr", log));
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(r.type, hx::lt_cabrillo);
    EXPECT_EQ(qsos(), "1/11/9=1 1/12/2=1 1/13/6=1");
    int marks = 0;
    for (int h = 0; h < 24; ++h)
        for (int b = 0; b < 11; ++b) marks += hx::tally.at(1, h, b, 1) + hx::tally.at(1, h, b, 2);
    EXPECT_EQ(marks, 0);
}

TEST(Run, OnlyQsoLineIsTheLast) {
    Ttemp_dir dir;
    Trun r = run_on(dir.write_file("t.cbr", "START-OF-LOG: 3.0\n" + cab_line("14000", "2024-03-15", "0900")));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(qsos(), "1/9/3=1");
    EXPECT_EQ(hx::day_index, 1);
}

// Logs the run does not count: not recognised, no readable regular file, or
// nothing countable in them. The run gives 0, with -1 as the type unless it
// recognised the log, and leaves the folder as it was: no report written, the
// earlier one beside the log untouched. A FIFO or an endless device that the
// run read would show as a failure through the watchdog, not as a hang.
TEST(Run, LogsThatAreNotCountedLeaveTheFolderAsItWas) {
    using hx::fault::Toutcome;
    const hx::fault::Twatchdog watchdog;
    const std::string three_qsos = hx::test::all_log({hx::test::all_line("2008/01/05", "21:02", "3.5"),
                                                      hx::test::all_line("2008/01/05", "21:03"),
                                                      hx::test::all_line("2008/01/05", "22:04")});
    const std::string ctrl_z_log =
        hx::test::all_log({hx::test::all_line("2008/01/05", "21:02")}).insert(0, 1, '\x1a');
    using Tmake = std::function<void(const Ttemp_dir&, const std::string& log)>;
    auto holding = [](std::string bytes) -> Tmake {
        return [bytes](const Ttemp_dir&, const std::string& log) { hx::test::write_file(log, bytes); };
    };
    struct Case {
        const char* name;
        const char* file;
        Tmake make;
        Toutcome want;
        bool as_nobody = false;
    } cases[] = {
        {"TXT listing", "t.txt", holding("mon day time\n 1 15 1200\n"), {0, -1}},
        {"unrecognised", "u.log", holding("hello\n"), {0, -1}},
        {"missing", "c.ALL", [](auto&, auto&) {}, {0, -1}},
        {"a folder", "c.ALL", [](auto&, auto& log) { ::mkdir(log.c_str(), 0755); }, {0, -1}},
        {"a FIFO without writer", "c.ALL", [](auto&, auto& log) { ::mkfifo(log.c_str(), 0644); }, {0, -1}},
        {"a link to an endless device", "c.ALL", [](auto&, auto& log) { ::symlink("/dev/zero", log.c_str()); },
         {0, -1}},
        {"a dangling link", "c.ALL", [](auto& d, auto& log) { ::symlink(d.file("gone.ALL").c_str(), log.c_str()); },
         {0, -1}},
        {"a file the user may not read", "c.ALL",
         [&](auto& d, auto& log) {
             d.write_file("c.ALL", three_qsos);
             ::chmod(log.c_str(), 0200);
             ::chmod(d.path().c_str(), 0755);
         },
         {0, -1}, true},
        {"ALL without a countable line", "e.ALL", holding("Mivo for Windows \r\n\r\nnothing\r\n"), {0, hx::lt_all}},
        {"ALL whose one line is no QSO", "t.ALL", holding("Mivo for Windows \r\nx\r\n"), {0, hx::lt_all}},
        {"Cabrillo without QSO lines", "e.cbr", holding("START-OF-LOG: 3.0\nEND-OF-LOG:\n"), {0, hx::lt_cabrillo}},
        // Ctrl-Z that begins the file ends it there; the line reader once read
        // before its buffer for it.
        {"Ctrl-Z before a whole ALL log", "c.ALL", holding(ctrl_z_log), {0, -1}},
        {"Ctrl-Z before bytes of 0x80 and up", "c.ALL", holding("\x1a\xff\xff\xff\n\x07\x08\x80"), {0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string log = dir.file(c.file);
        c.make(dir, log);
        dir.write_file(hx::base_name(c.file) + ".hx", "earlier report\r\n");
        const hx::fault::Tsnapshot before = hx::fault::snapshot(dir.path());

        const Toutcome got = c.as_nobody
                                 ? hx::fault::in_child({.as_nobody = true}, [&] { return hx::fault::run(log); })
                                 : hx::fault::run(log);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(hx::fault::snapshot(dir.path()), before);
    }
    // Root reads the same file: the refusal above came from the permission.
    if (::geteuid() == 0) {
        Ttemp_dir dir;
        const std::string log = dir.write_file("c.ALL", three_qsos);
        ::chmod(log.c_str(), 0200);
        EXPECT_EQ(hx::fault::run(log), (Toutcome{3, hx::lt_all}));
    }
}

TEST(Run, OutOfTimeOrderIsAnchoredAtTheEarliestQso) {
    Ttemp_dir dir;
    // Newest first, over two UTC days: read a second time from the earliest.
    std::string reverse = cab_log({cab_line("14000", "2024-03-16", "0300"), cab_line("14000", "2024-03-16", "0100"),
                                   cab_line("14000", "2024-03-15", "2300"), cab_line("14000", "2024-03-15", "0200")});
    EXPECT_EQ(run_on(dir.write_file("r.cbr", reverse)).result, 4);
    EXPECT_TRUE(hx::run_audit.reread);
    EXPECT_EQ(hx::start_hour, 2);
    EXPECT_EQ(qsos(), "1/1/3=1 1/2/3=1 1/23/3=1 2/3/3=1");

    // In time order: read once.
    std::string ordered = cab_log({cab_line("14000", "2024-03-15", "0200"), cab_line("14000", "2024-03-16", "0300")});
    EXPECT_EQ(run_on(dir.write_file("o.cbr", ordered)).result, 2);
    EXPECT_FALSE(hx::run_audit.reread);

    // A positive shift puts the chart's start before the first QSO: a QSO
    // between that start and the first QSO needs no second reading.
    std::string shifted = cab_log({cab_line("14000", "2024-03-15", "2200"), cab_line("14000", "2024-03-15", "0500")});
    EXPECT_EQ(run_on(dir.write_file("s.cbr", shifted), 3).result, 2);
    EXPECT_FALSE(hx::run_audit.reread);
    EXPECT_EQ(qsos(), "1/5/3=1 1/22/3=1");
}

TEST(Run, MergedLogLandsEachQsoInItsOwnChartDay) {
    Ttemp_dir dir;
    std::string merged = cab_log({
        cab_line(" 7010", "2024-03-15", "1200"), cab_line(" 7010", "2024-03-16", "1300"),
        cab_line("21010", "2024-03-15", "0900"),  // second computer, earlier
        cab_line("21010", "2024-03-16", "0859"), cab_line("21010", "2024-03-16", "0900"),
    });
    EXPECT_EQ(run_on(dir.write_file("m.cbr", merged)).result, 5);
    EXPECT_EQ(hx::start_hour, 9);
    EXPECT_EQ(qsos(), "1/8/4=1 1/9/4=1 1/12/2=1 2/9/4=1 2/13/2=1");
}

TEST(Run, ReportPathRules) {
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {{"C:\\logs\\contest.ALL", "C:\\logs\\contest"}, {"contest.cbr", "contest"},
                 {"C:\\logs\\contest", "C:\\logs\\con"},          {"abcd", ""},
                 {"abc", ""},                                      {"/data/x", "/data/"},
                 {"/data/abcdef", "/data/ab"},                     {"a/b.ALL", "a/b"}};
    for (const auto& c : cases) EXPECT_EQ(hx::base_name(c.path), c.base) << c.path;
}

TEST(FieldInt, Table) {
    struct Case {
        const char* line;
        int start, length, value;
    } cases[] = {
        {" 5", 1, 2, 5},           {"05", 1, 2, 5},         {"5x", 1, 2, -1},
        {"", 1, 2, -1},            {"-1", 1, 2, -1},        {"+7", 1, 2, 7},
        {"  ", 1, 2, -1},          {"1 2", 1, 3, -1},       {"\t9\x01", 1, 3, 9},
        {"2147483647", 1, 10, 2147483647}, {"2147483648", 1, 10, -1},
        {"-2147483648", 1, 11, -2147483647 - 1}, {"99999999999", 1, 11, -1},
        {"000000000000000000000000000012", 1, 30, 12}, {"123456789012345678901234567890", 1, 30, -1},
        {"- 1", 1, 3, -1},         {"+", 1, 1, -1},         {"\xA0" "1", 1, 2, -1},
        {"ab12", 3, 5, 12},        {"12", 0, 1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(hx::field_int(c.line, c.start, c.length), c.value) << c.line;
}

// A line that follows one of the same date and hour is still read by its own
// columns: each row comes after a template line of 2024-06-15 01h on 14 MHz.
TEST(RunCabrillo, LineOfTheSameHourAsTheLastIsReadByItsOwnColumns) {
    const std::string tail = " JA9XXZ        599 10     JA1ZZZ        599 10M";
    struct Case {
        const char* name;
        std::string line;
        bool by_fields;
        int band;
    } cases[] = {
        {"template", "QSO:  7012 CW 2024-06-15 0159" + tail, true, 2},
        {"tab after the time", "QSO:  7012 CW 2024-06-15 0159\t" + tail, true, 2},
        {"tab before the frequency", "QSO: \t7012 CW 2024-06-15 0159" + tail, true, 2},
        {"tab after the frequency", "QSO:  7012\tCW 2024-06-15 0159" + tail, true, 2},
        {"frequency not right-aligned", "QSO: 7012  CW 2024-06-15 0159" + tail, true, 2},
        {"one-letter mode", "QSO:  7012 C  2024-06-15 0159" + tail, true, 2},
        {"six-digit frequency", "QSO: 144050 CW 2024-06-15 0159" + tail, true, 7},
        {"letter in the minutes", "QSO:  7012 CW 2024-06-15 015x" + tail, false, 2},
        {"three-digit time", "QSO:  7012 CW 2024-06-15 015 " + tail, false, 2},
        {"five-digit time", "QSO:  7012 CW 2024-06-15 01590" + tail, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::Ttemp_dir dir;
        const std::string log = "START-OF-LOG: 3.0\nQSO: 14025 CW 2024-06-15 0102" + tail + "\n" + c.line + "\n";
        std::int32_t type = 0;
        EXPECT_EQ(hx::break_down(dir.write_file("same.cbr", log), type, 0), 2);
        EXPECT_EQ(hx::tally.at(1, 1, 3, 0), c.band == 3 ? 2 : 1);
        EXPECT_EQ(hx::tally.at(1, 1, c.band, 0), c.band == 3 ? 2 : 1);
        EXPECT_EQ(hx::run_audit.cabrillo_by_fields, c.by_fields ? 2u : 1u);
        EXPECT_EQ(hx::run_audit.cabrillo_by_columns, c.by_fields ? 0u : 1u);
    }
}

// Lines with single blanks between the fields, each after one whose fields
// stood in the same places, with the date and hour 2024-06-15 01h.
TEST(RunCabrillo, LineWithItsFieldsWhereTheLastOnesWereIsStillChecked) {
    const std::string tail = " JA9XXZ 599 10 JA1ZZZ 599 10M";
    struct Case {
        const char* name;
        std::string line;
        bool by_fields;
        int hour, band;  // hour -1: not counted
    } cases[] = {
        {"same places and hour", "QSO: 1810 CW 2024-06-15 0130" + tail, true, 1, 0},
        {"same places, next hour", "QSO: 1810 CW 2024-06-15 0230" + tail, true, 2, 0},
        {"letter in the date", "QSO: 1810 CW 2024-O6-15 0130" + tail, false, -1, 0},
        {"letter in the time", "QSO: 1810 CW 2024-06-15 01x0" + tail, false, -1, 0},
        {"tab for a blank", "QSO: 1810\tCW 2024-06-15 0130" + tail, true, 1, 0},
        {"six-digit frequency", "QSO: 144050 CW 2024-06-15 0130" + tail, true, 1, 7},
        {"designator", "QSO: 1.2G CW 2024-06-15 0130" + tail, true, 1, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::Ttemp_dir dir;
        const std::string log = "START-OF-LOG: 3.0\nQSO: 7012 CW 2024-06-15 0102" + tail + "\n" + c.line + "\n";
        std::int32_t type = 0;
        EXPECT_EQ(hx::break_down(dir.write_file("any.cbr", log), type, 0), c.hour < 0 ? 1 : 2);
        EXPECT_EQ(hx::tally.at(1, 1, 2, 0), 1);  // the first line, 7 MHz
        if (c.hour >= 0) {
            EXPECT_EQ(hx::tally.at(1, c.hour, c.band, 0), 1);
        }
        EXPECT_EQ(hx::run_audit.cabrillo_by_fields, c.by_fields ? 2u : 1u);
        EXPECT_EQ(hx::run_audit.cabrillo_by_columns, c.by_fields ? 0u : 1u);
    }
}

// Lines whose kHz frequency has more than five digits, each after one whose
// fields stood in the same places: the band still comes from the whole
// frequency, edges and letters included.
TEST(RunCabrillo, LongFrequencyWhereTheLastOneStoodGivesItsOwnBand) {
    const std::string tail = " JA9XXZ 599 10 JA1ZZZ 599 10M";
    struct Case {
        const char* name;
        std::string freq;
        int band;
    } cases[] = {
        {"144 MHz", "145990", 7},       {"upper edge of 144 MHz", "148000", 7}, {"above 144 MHz", "148001", 10},
        {"430 MHz", "432100", 8},       {"below 430 MHz", "419999", 10},        {"letter", "14405x", 10},
        {"seven digits, 1200 MHz", "1296000", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::Ttemp_dir dir;
        const std::string log = "START-OF-LOG: 3.0\nQSO: 144050 CW 2024-06-15 0102" + tail + "\nQSO: " + c.freq +
                                " CW 2024-06-15 0130" + tail + "\n";
        std::int32_t type = 0;
        EXPECT_EQ(hx::break_down(dir.write_file("long.cbr", log), type, 0), 2);
        EXPECT_EQ(hx::tally.at(1, 1, 7, 0), c.band == 7 ? 2 : 1);
        EXPECT_EQ(hx::tally.at(1, 1, c.band, 0), c.band == 7 ? 2 : 1);
        EXPECT_EQ(hx::run_audit.cabrillo_by_fields, 2u);
    }
}

TEST(RunCabrillo, LogInAnyColumnCountsLikeTheTemplate) {
    hx::test::Ttemp_dir dir;
    std::string log =
        "START-OF-LOG: 3.0\n"
        "QSO: 1800 CW 2018-11-30 2204 JA9XXZ 599 JA1ZZA 599\n"   // 1.8 MHz at 22
        "QSO: 50 DG 2018-11-30 2210 JA9XXZ 599 JA1ZZA 599\n"     // 50 MHz
        "QSO:\t1.2G\tFM\t2018-11-30\t2305\tJA9XXZ\n"           // 1200 MHz at 23
        "qso: 14000 CW    2018-11-30   2359 JA9XXZ\n"           // 14 MHz
        "X-QSO: 14000 CW 2018-11-30 2300 JA9XXZ\n"              // not a QSO line
        "QSO: 14000 CW            2300 JA9XXZ\n"                // blanked date: skipped
        "QSO: 144100 FM 2018-12-01 0005 JA9XXZ\n";              // 144 MHz at 0
    std::int32_t type = 0;
    EXPECT_EQ(hx::break_down(dir.write_file("any.cbr", log), type, 0), 5);
    EXPECT_EQ(hx::tally.at(1, 22, 0, 0), 1);
    EXPECT_EQ(hx::tally.at(1, 22, 6, 0), 1);
    EXPECT_EQ(hx::tally.at(1, 23, 9, 0), 1);
    EXPECT_EQ(hx::tally.at(1, 23, 3, 0), 1);
    EXPECT_EQ(hx::tally.at(1, 0, 7, 0), 1);
    EXPECT_EQ(hx::run_audit.cabrillo_by_fields, 5u);
    EXPECT_EQ(hx::run_audit.cabrillo_by_columns, 1u);
    EXPECT_EQ(hx::run_audit.no_day.count, 1u);
}

// Designators of the bands above 1.2G end in "G": they chart as other bands,
// never by their first characters (" 3.4G" is not a 3.5 MHz frequency), while
// kHz frequencies around them keep their rows. Each frequency is counted by a
// whole run, once in the template's columns and once with single blanks.
TEST(RunCabrillo, MicrowaveDesignatorsChartAsOtherBands) {
    struct Case {
        const char* freq;
        std::int32_t band;
    } cases[] = {
        {"2.3G", 10}, {"3.4G", 10}, {"5.7G", 10}, {"10G", 10}, {"24G", 10}, {"122G", 10},
        {"1.2G", 9},  {"3500", 1},  {"3510", 1},  {"3999", 1}, {"432", 8},  {"50", 6},
    };
    hx::test::Ttemp_dir dir;
    for (const auto& c : cases) {
        const std::string freq = c.freq;
        const std::string padded = std::string(5 - freq.size(), ' ') + freq;
        const std::pair<const char*, std::string> lines[] = {
            {"template columns", "QSO: " + padded + " PH 2018-08-05 1429 K9JK/R        EN52XC W9SNR/R       EN62AD"},
            {"single blanks", "QSO: " + freq + " PH 2018-08-05 1429 K9JK/R EN52XC W9SNR/R EN62AD"},
        };
        for (const auto& [how, line] : lines) {
            SCOPED_TRACE(std::string(c.freq) + ", " + how);
            const std::string log = dir.write_file("m.cbr", "START-OF-LOG: 3.0\r\n" + line + "\r\nEND-OF-LOG:\r\n");
            std::int32_t type = 0;
            ASSERT_EQ(hx::break_down(log, type, 0), 1);
            EXPECT_EQ(hx::tally.at(1, 14, c.band, 0), 1);
        }
        EXPECT_EQ(hx::band_index_of(hx::lt_cabrillo, lines[0].second, 6, 5), c.band) << c.freq;
    }
}

}  // namespace
