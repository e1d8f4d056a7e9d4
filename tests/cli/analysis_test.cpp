// hxchart --analysis and --analysis-csv: the facts held against a plain
// minute-by-minute reading of the example log, the text of a log without
// dates, a log across a month end, the options' errors, and the reports, CSV
// and pictures that stay byte for byte what they were, and a log that changes
// while it is read.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>

#include "posix_calls.h"

#include "hxchart.h"
#include "readers.h"
#include "cli_run.h"
#include "testsupport.h"
#include "u_hx300.h"

namespace {

using namespace hx::test;  // hxchart(), example(), csv_rows() and the temporary folders

using hx::test::Ttemp_dir;

// The example ALL log read the plain way: "YYYY/MM/DD HH:MM CALL ... BAND MODE".
struct Tplain_qso {
    // Minutes since 1970-01-01 00:00: the civil day number times 1440 plus the clock minute.
    std::int64_t minute;
    // The ninth whitespace-separated word of the line, kept as written and matched as text against
    // the band names in plain_rows.
    std::string band;
};
// Splits each line after the first on whitespace and skips lines with fewer than ten words. A date
// or time word that does not start with digits makes std::stoi throw, so the test ends with an
// exception rather than a skipped line.
std::vector<Tplain_qso> plain_reading(const std::string& text) {
    std::vector<Tplain_qso> qsos;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the identifying line
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string t; f >> t;) w.push_back(t);
        if (w.size() < 10) continue;
        // Fixed positions in "YYYY/MM/DD": characters 0-3, 5-6 and 8-9, so "2024/06/16" gives
        // 2024, 6 and 16.
        const int y = std::stoi(w[0].substr(0, 4)), mo = std::stoi(w[0].substr(5, 2)), d = std::stoi(w[0].substr(8, 2));
        // Days since 1970-01-01 on the proleptic civil calendar: 1970/01/02 gives 1.
        const auto days = std::chrono::sys_days{std::chrono::year{y} / mo / d}.time_since_epoch().count();
        // The time word is "HH:MM", so day 1 at 00:05 gives 1 * 1440 + 0 * 60 + 5 = 1445.
        qsos.push_back({days * 1440 + std::stoi(w[1].substr(0, 2)) * 60 + std::stoi(w[1].substr(3, 2)), w[8]});
    }
    return qsos;
}

// Turns a minute count back into the CSV's "YYYY-MM-DD HH:MM". The division and remainder give the
// right day and clock only for counts from 1970 on, which are never negative.
std::string when(std::int64_t m) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{m / 1440}}};
    char buf[32];
    // Worked case: 1445 gives day 1, which is 1970-01-02, and 1445 % 1440 = 5, so the result is
    // "1970-01-02 00:05".
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(m % 1440 / 60), int(m % 60));
    return buf;
}

// The rows the analysis must give, counted minute by minute: every start
// minute of a QSO tried, every clock hour, every gap.
Trows plain_rows(const std::string& log, const std::vector<Tplain_qso>& qsos, int min_off) {
    // "all" comes first, then each band of this fixed list that at least one QSO uses. Rows
    // therefore follow this order and not the order of the log.
    std::vector<std::string> bands = {"all"};
    for (const char* b : {"1.9", "3.5", "7", "14", "21", "28", "50", "144", "430", "120", "up"})
        for (const auto& q : qsos)
            if (q.band == b) {
                bands.push_back(b);
                // Stops at the first QSO on the band, so each band is listed once however many
                // QSOs it has.
                break;
            }
    // Returns the sorted start minutes of the band's QSOs, or of every QSO for "all".
    auto of = [&](const std::string& band) {
        std::vector<std::int64_t> m;
        for (const auto& q : qsos)
            if (band == "all" || q.band == band) m.push_back(q.minute);
        std::sort(m.begin(), m.end());
        return m;
    };
    Trows rows;
    // For each band, tries every QSO's start minute as the first minute of a window [start, start
    // + width). When `clock` is set, the start is first floored to its clock hour. QSOs inside the
    // window are counted, and the largest count wins; on a tie the earliest start wins.
    auto best = [&](const std::string& kind, int width, bool clock) {
        for (const auto& band : bands) {
            const auto m = of(band);
            // best_n starts below any count, so the first start tried is always taken. Every
            // listed band has at least one QSO, so the loop always runs.
            std::int64_t best_start = 0, best_n = -1;
            for (std::int64_t start : m) {
                // Floors to the clock hour: a QSO at 23:58 tries the window 23:00 to 23:59.
                if (clock) start -= start % 60;
                std::int64_t n = 0;
                for (std::int64_t x : m) n += x >= start && x < start + width;
                if (n > best_n || (n == best_n && start < best_start)) best_start = start, best_n = n;
            }
            // The end is the window's last minute, inclusive: a 60-minute window from 10:00 ends
            // at 10:59.
            rows.push_back({log, kind, band, when(best_start), when(best_start + width - 1), std::to_string(width),
                            std::to_string(best_n)});
        }
    };
    // The rows come in the order best60, best_clock_hour, best10, each across the band list, and
    // the CSV must match that order.
    best("best60", 60, false);
    best("best_clock_hour", 60, true);
    best("best10", 10, false);
    // Off rows come from the idle minutes strictly between consecutive start minutes of all QSOs.
    // QSOs at 10:00 and 10:31 leave 30 idle minutes, 10:01 to 10:30, which are listed when min_off
    // is 30. Two QSOs in one minute give -1 and are never listed.
    const auto m = of("all");
    for (std::size_t i = 1; i < m.size(); ++i)
        if (m[i] - m[i - 1] - 1 >= min_off)
            rows.push_back({log, "off", "all", when(m[i - 1] + 1), when(m[i] - 1), std::to_string(m[i] - m[i - 1] - 1),
                            "0"});
    return rows;
}

// The expected rows use the log's times unshifted, so the test holds that --shift -7 leaves the
// analysis in the log's own time.
TEST(HxchartAnalysis, CsvHoldsWhatAPlainReadingGives) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("contest.ALL", example("contest.ALL"));
    const auto qsos = plain_reading(example("contest.ALL"));
    // Guards the plain reading itself: every QSO line of the example must have been kept.
    ASSERT_EQ(qsos.size(), 175u);
    for (int min_off : {30, 5}) {
        SCOPED_TRACE(min_off);
        Tresult r = hxchart({"--analysis-csv", "-", "--off-time", std::to_string(min_off), "--shift", "-7", log});
        EXPECT_EQ(r.status, 0) << r.err;
        // The header row, followed by the rows plain_rows gives for this min_off.
        Trows expected = {{"log", "kind", "band", "start", "end", "minutes", "qsos"}};
        for (auto& row : plain_rows(log, qsos, min_off)) expected.push_back(row);
        EXPECT_EQ(csv_rows(r.out), expected);
    }
}

// One run asks for the report, picture and counts CSV alone. The other adds the analysis, the page
// and a comparison. The outputs both runs share must come out identical.
TEST(HxchartAnalysis, EarlierOutputsStayByteForByte) {
    Ttemp_dir plain, extras;
    const std::string a = plain.write_file("contest.ALL", example("contest.ALL"));
    const std::string b = extras.write_file("contest.ALL", example("contest.ALL"));
    extras.write_file("other.cbr", example("contest.cbr"));
    ASSERT_EQ(hxchart({"--svg", "--csv", plain.file("counts.csv"), a}).status, 0);
    Tresult r = hxchart({"--svg", "--csv", extras.file("counts.csv"), "--analysis", "--html", "--compare",
                         extras.file("other.cbr"), "--analysis-csv", extras.file("rates.csv"), b});
    ASSERT_EQ(r.status, 0) << r.err;
    // The report is held against a stored file, not against the plain run's report.
    EXPECT_TRUE(hx::test::same_bytes(hx::test::read_file(HX_TEST_DATA "/worked_example.hx"), extras.read_file("contest.hx")));
    EXPECT_EQ(extras.read_file("contest.svg"), plain.read_file("contest.svg"));
    std::string counts = plain.read_file("counts.csv");
    // counts.csv names the log's path, and the two logs sit in different folders, so each path of
    // a is replaced by b before comparing.
    for (std::size_t at; (at = counts.find(a)) != std::string::npos;) counts.replace(at, a.size(), b);
    EXPECT_EQ(extras.read_file("counts.csv"), counts);
    // The log's line and audit come first, as before; the new lines follow.
    EXPECT_TRUE(r.out.starts_with(b + ": MIVO (ALL), 175 QSOs, report " + extras.file("contest.hx") + ", picture " +
                                  extras.file("contest.svg") + "\n" + b + ": page " + extras.file("contest.html") +
                                  "\n" + b + ": comparison picture " + extras.file("contest.compare.svg") + "\n" + b +
                                  ": best rates and off-times, in the log's own time\n"))
        << r.out;
    // The batch summary still closes the output after the new lines.
    EXPECT_TRUE(r.out.ends_with("1 log: 1 counted (175 QSOs), 0 not recognised, 0 not counted, 0 failed\n"));
}

TEST(HxchartAnalysis, TextOfALogWithoutDates) {
    Ttemp_dir dir;
    // Year 0000: no calendar date, so days are days of the month. Line 5 has
    // no valid minute; the 31st runs into the 1st only as a later day number.
    const std::string log = dir.write_file(
        "nodate.ALL",
        "Mivo for Windows \n"
        "0000/01/30 23:58 JA1AAA       599         599 10M     -     -     7    CW\n"
        "0000/01/31 00:05 JA1AAB       599         599 10M     -     -     7    CW\n"
        "0000/01/31 00:06 JA1AAC       599         599 10M     -     -     3.5  CW\n"
        "0000/01/31 00:xx JA1AAD       599         599 10M     -     -     3.5  CW\n"
        "0000/01/31 01:06 JA1AAE       599         599 10M     -     -     7    CW\n");
    // The line with "00:xx" has a valid hour but no minute. It counts in the best clock hours
    // only, so the 3.5 clock hour shows 2 QSOs while the 3.5 best 60 minutes shows 1. The off-time
    // is 00:07 to 01:05, 59 minutes. The span 23:58 to 01:06 is 69 minutes inclusive, so the
    // on-time is 69 - 59 = 10. Per hour for 3 QSOs in 10 minutes is 3 * 60 / 10 = 18.
    Tresult r = hxchart({"--analysis", "--off-time", "30", log});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              log + ": MIVO (ALL), 5 QSOs, report " + dir.file("nodate.hx") + "\n" + log +
                  ": best rates and off-times, in the log's own time\n" + log +
                  ": the log has no dates; days are days of the month\n" + log +
                  ": 1 QSO without a valid minute count in the best clock hours only\n"
                  "  what              band  from      to        minutes   QSOs  per hour\n"
                  "  best 60 minutes   all   30 23:58  31 00:57       60      3         3\n"
                  "  best 60 minutes   3.5   31 00:06  31 01:05       60      1         1\n"
                  "  best 60 minutes   7     30 23:58  31 00:57       60      2         2\n"
                  "  best clock hour   all   31 00:00  31 00:59       60      3         3\n"
                  "  best clock hour   3.5   31 00:00  31 00:59       60      2         2\n"
                  "  best clock hour   7     30 23:00  30 23:59       60      1         1\n"
                  "  best 10 minutes   all   30 23:58  31 00:07       10      3        18\n"
                  "  best 10 minutes   3.5   31 00:06  31 00:15       10      1         6\n"
                  "  best 10 minutes   7     30 23:58  31 00:07       10      2        12\n"
                  "  off-time                31 00:07  31 01:05       59      0\n"
                  "  off-times of 30 minutes or more: 1, 59 min in all; on-time 10 min of 1 h 09 min from the first "
                  "to the last QSO\n"
                  "1 log: 1 counted (5 QSOs), 0 not recognised, 0 not counted, 0 failed\n");
}

TEST(HxchartAnalysis, LinesTheChartSkipsStaySkipped) {
    Ttemp_dir dir;
    // Line 4 lies beyond the third chart day, line 5 has no valid hour.
    const std::string log = dir.write_file(
        "skips.ALL",
        "Mivo for Windows \n"
        "2024/05/10 10:00 JA1AAA       599         599 10M     -     -     7    CW\n"
        "2024/05/10 10:20 JA1AAB       599         599 10M     -     -     7    CW\n"
        "2024/05/14 10:05 JA1AAC       599         599 10M     -     -     7    CW\n"
        "2024/05/10 25:05 JA1AAD       599         599 10M     -     -     7    CW\n");
    // Only the 10:00 and 10:20 QSOs reach the analysis. No off row appears for the 19 idle minutes
    // between them, so the default --off-time is more than 19.
    Tresult r = hxchart({"--analysis-csv", "-", log});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each best-10 window holds one QSO, since 10:00 and 10:20 are 20 minutes apart.
    EXPECT_EQ(csv_rows(r.out), (Trows{{"log", "kind", "band", "start", "end", "minutes", "qsos"},
                                      {log, "best60", "all", "2024-05-10 10:00", "2024-05-10 10:59", "60", "2"},
                                      {log, "best60", "7", "2024-05-10 10:00", "2024-05-10 10:59", "60", "2"},
                                      {log, "best_clock_hour", "all", "2024-05-10 10:00", "2024-05-10 10:59", "60", "2"},
                                      {log, "best_clock_hour", "7", "2024-05-10 10:00", "2024-05-10 10:59", "60", "2"},
                                      {log, "best10", "all", "2024-05-10 10:00", "2024-05-10 10:09", "10", "1"},
                                      {log, "best10", "7", "2024-05-10 10:00", "2024-05-10 10:09", "10", "1"}}));
}

TEST(HxchartAnalysis, LogAcrossAMonthEndOverAPeriod) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("m.cbr", hx::test::read_file(HX_TEST_DATA "/month_end.cbr"));
    // The period opens an hour before the first QSO (2024-01-31 21:23) and
    // closes at the end of 1 February.
    Tresult r = hxchart({"--analysis-csv", "-", "--off-time", "60", "--period", "2024-01-31T20:23/2024-02-02T00:00", log});
    // The first off row runs from the period's start, 20:23, to 21:22: 60 minutes, just meeting
    // --off-time 60. The last one runs to 23:59, the minute before the period ends at
    // 2024-02-02T00:00.
    ASSERT_EQ(r.status, 0) << r.err;
    Trows off;
    // Keeps only the off rows' start, end and minutes columns.
    for (auto& row : csv_rows(r.out))
        if (row[1] == "off") off.push_back({row[3], row[4], row[5]});
    EXPECT_EQ(off, (Trows{{"2024-01-31 20:23", "2024-01-31 21:22", "60"},
                          {"2024-01-31 23:05", "2024-02-01 00:15", "71"},
                          {"2024-02-01 00:34", "2024-02-01 03:08", "155"},
                          {"2024-02-01 03:46", "2024-02-01 09:12", "327"},
                          {"2024-02-01 09:34", "2024-02-01 15:27", "354"},
                          {"2024-02-01 15:29", "2024-02-01 20:25", "297"},
                          {"2024-02-01 22:45", "2024-02-01 23:59", "75"}}));
}

TEST(HxchartAnalysis, UsageErrors) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
    const std::string txt = dir.write_file("l.txt", example("contest.txt"));
    const std::string empty = dir.write_file("empty.cbr", "");
#ifdef _WIN32
    // A named pipe plays the FIFO's part, the null device the device's.
    const std::string fifo = "\\\\.\\pipe\\hx-compare", device = "NUL";
#else
    const std::string fifo = dir.file("fifo"), device = "/dev/zero";
    // mkfifo fails if the path already exists; each Ttemp_dir gives a fresh folder, so the path is
    // new here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
#endif
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"off-time of 0", {"--analysis", "--off-time", "0", log}, "hxchart: --off-time needs a number of minutes from 1 to 1440\n"},
        {"off-time not a number", {"--analysis", "--off-time=1h", log}, "hxchart: --off-time needs a number of minutes from 1 to 1440\n"},
        {"off-time below 0", {"--analysis", "--off-time", "-30", log}, "hxchart: --off-time needs a number of minutes from 1 to 1440\n"},
        {"off-time of a sign alone", {"--analysis", "--off-time", "+", log}, "hxchart: --off-time needs a number of minutes from 1 to 1440\n"},
        {"period backwards", {"--analysis", "--period", "2024-06-16T09:00/2024-06-15T09:00", log},
         "hxchart: --period needs YYYY-MM-DDTHH:MM/YYYY-MM-DDTHH:MM, the end after the start\n"},
        {"comparison CSV without a log to compare", {"--compare-csv", "-", log}, "hxchart: --compare-csv needs --compare OTHER\n"},
        {"two CSV files on standard output", {"--csv", "-", "--analysis-csv", "-", log},
         "hxchart: only one of --print, --csv -, --analysis-csv - and --compare-csv - can write to standard output\n"},
        {"a log to compare with that is missing", {"--compare", dir.file("none.cbr"), log},
         "hxchart: " + dir.file("none.cbr") + ": cannot compare with it: No such file or directory\n"},
        {"a FIFO to compare with, as <(...) gives", {"--compare", fifo, log},
         "hxchart: " + fifo + ": cannot compare with it: is a FIFO or a pipe; a log is read from a regular file\n"},
        {"a device to compare with", {"--compare", device, log},
         "hxchart: " + device + ": cannot compare with it: is not a regular file; a log is read from a regular file\n"},
        {"a folder to compare with", {"--compare", dir.path(), log},
         "hxchart: " + dir.path() + ": cannot compare with it: is a directory\n"},
        {"an empty file to compare with", {"--compare", empty, log},
         "hxchart: " + empty + ": cannot compare with it: not a recognised log (empty file)\n"},
        {"a listing to compare with", {"--compare", txt, log},
         "hxchart: " + txt + ": cannot compare with it: a MIVO (TXT) listing cannot be compared\n"},
        {"the analysis CSV file is the log", {"--analysis-csv", log, log},
         "hxchart: " + log + ": the analysis CSV file is also a log\n"},
        {"the comparison CSV file is the log compared with", {"--compare", log, "--compare-csv", log, log},
         "hxchart: " + log + ": the comparison CSV file is also a log\n"},
        {"the analysis and comparison CSV files are one", {"--compare", log, "--analysis-csv", dir.file("x.csv"),
                                                            "--compare-csv", dir.file("x.csv"), log},
         "hxchart: " + dir.file("x.csv") + ": the comparison CSV file is also the analysis CSV file\n"},
    };
    // Every usage error exits with status 2. The report c.hx must still be absent, which shows the
    // options are checked before any log is counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tresult r = hxchart(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(hx::test::file_exists(dir.file("c.hx"))) << "nothing is written";
    }
}

// --off-time takes a number as --shift does, with or without its '+'; a
// dateless log's period across a month end is said to be unusable, not
// measured as the days of the month make it.
TEST(HxchartAnalysis, OptionsTakenAsTheyAreWritten) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
    const std::string plain = hxchart({"--analysis-csv", "-", "--off-time", "30", log}).out;
    // Each form must give byte for byte the output of plain "30".
    for (const char* form : {"+30", "030", "+0030"}) {
        SCOPED_TRACE(form);
        Tresult r = hxchart({"--analysis-csv", "-", "--off-time", form, log});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, plain);
    }
    const std::string dateless = dir.write_file(
        "nodate.ALL",
        "Mivo for Windows \n"
        "0000/01/15 10:00 JA1AAA       599         599 10M     -     -     7    CW\n"
        "0000/01/15 12:00 JA1AAB       599         599 10M     -     -     7    CW\n");
    // Status 0: the unusable period is reported in the output and the run goes on, measuring
    // off-times from the first QSO to the last.
    Tresult r = hxchart({"--analysis", "--period", "2024-06-15T09:00/2024-07-16T09:00", dateless});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(dateless + ": the log has no dates and the period 2024-06-15T09:00/2024-07-16T09:00 crosses a "
                               "month end; off-times are measured from the first to the last QSO\n"),
              std::string::npos)
        << r.out;
}

TEST(HxchartAnalysis, PageThatCannotBeWrittenFailsTheLog) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
    ::mkdir(dir.file("c.html").c_str(), 0755);
    Tresult r = hxchart({"--html", log});
    // Status 1, and the log is counted as failed. Yet the report c.hx exists, so the report is
    // written before the page is tried.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hxchart: " + log + ": cannot write the page " + dir.file("c.html") + ": is a directory\n");
    EXPECT_TRUE(r.out.ends_with("1 log: 0 counted (0 QSOs), 0 not recognised, 0 not counted, 1 failed\n"));
    EXPECT_TRUE(hx::test::file_exists(dir.file("c.hx")));
}

// What the run's seam does to the log once its type is known, before it is
// counted: rename another file over it, or append QSO lines to it.
std::string g_log, g_other;
// rename replaces g_log with g_other in one step, so a reader holding the old file keeps the old
// bytes.
void replace_log() { ::rename(g_other.c_str(), g_log.c_str()); }
// Appends 40 CW QSO lines on 21 MHz with CRLF endings. The hour is "0" followed by m / 10 and the
// minute is 10 + m, so m = 5 gives 00:15 and m = 39 gives 03:49.
void grow_log() {
    std::string more;
    for (int m = 0; m < 40; ++m)
        more += "2024/06/16 0" + std::to_string(m / 10) + ":" + std::to_string(10 + m) +
                " JA1ZZZ       59  12M      59  13M      -     -     21    CW  1\r\n";
    // Reads the whole log and writes it back with the new lines at its end.
    hx::test::write_file(g_log, hx::test::read_file(g_log) + more);
}

// Every output of one run comes from the bytes its count read: the report,
// the picture, the analysis and the page of a log renamed over or grown
// while the run reads it are those of a quiet run over the bytes it counted.
TEST(HxchartAnalysis, OneRunOneReadingOfALogThatChanges) {
    struct Case {
        const char* name;
        void (*change)();
        bool counted_bytes_are_new;  // the count sees the file after the change
    } cases[] = {
        {"renamed over by another log", replace_log, false},
        {"grown by QSO lines", grow_log, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string log = dir.write_file("c.ALL", example("contest.ALL"));
        g_log = log;
        g_other = dir.write_file("other.ALL", hx::test::read_file(HX_TEST_DATA "/three_days.ALL"));
        const std::vector<std::string> args = {"--analysis", "--html", "--svg", log};

        // The hook runs once the log's type is known and before it is counted. It is cleared right
        // after, so the quiet run below sees no change.
        hx::after_detection = c.change;
        const Tresult changed = hxchart(args);
        hx::after_detection = nullptr;
        const std::string report = dir.read_file("c.hx"), page = dir.read_file("c.html"),
                          picture = dir.read_file("c.svg");

        // After the rename, c.ALL holds the other log, yet the run counted the original. Writing
        // the original back lets the quiet run read the bytes the changed run counted. For the
        // grown log, the file as it now stands is what the count read.
        if (!c.counted_bytes_are_new) dir.write_file("c.ALL", example("contest.ALL"));
        const Tresult quiet = hxchart(args);
        ASSERT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(changed.status, 0) << changed.err;
        // The changed run's messages and every file it wrote must equal those of the quiet run.
        EXPECT_EQ(changed.out, quiet.out);
        EXPECT_EQ(report, dir.read_file("c.hx"));
        EXPECT_EQ(page, dir.read_file("c.html"));
        EXPECT_EQ(picture, dir.read_file("c.svg"));
    }
}

}  // namespace
