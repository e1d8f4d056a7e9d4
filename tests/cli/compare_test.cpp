// hxchart --compare: a log against itself, an ALL log against its Cabrillo
// twin, logs of two years, as CSV, text and picture.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <cctype>

#include "hxchart.h"
#include "readers.h"
#include "cli_run.h"
#include "testsupport.h"
#include "u_hx300.h"

namespace {

using namespace hx::test;  // hxchart(), example(), csv_rows() and the temporary folders

using hx::test::Ttemp_dir;

const std::vector<std::string> kHeader = {"log", "other", "day", "hour", "qsos", "other_qsos", "difference", "running"};

// QSOs per chart day and column of a run over `log`.
std::vector<std::int64_t> hourly(const hx::Trun_result& r) {
    std::vector<std::int64_t> v;
    for (int d = 1; d <= r.days; ++d)
        for (int k = 0; k < 24; ++k) {
            std::int64_t n = 0;
            for (int b = 0; b < hx::kBands; ++b) n += r.tally.at(d, (r.start_hour + k) % 24, b, 0);
            v.push_back(n);
        }
    return v;
}

// The QSO lines of a Cabrillo log as ADIF records, as a logger would export
// them: the frequency in MHz, every other record without a BAND, lower-case tags
// in every third.
std::string adif_twin(const std::string& cabrillo) {
    std::istringstream in(cabrillo);
    std::string out = "exported from the Cabrillo log\r\n<eoh>\r\n";
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string qso, khz, mode, date, time;
        if (!(f >> qso >> khz >> mode >> date >> time) || qso != "QSO:") continue;
        const std::string mhz = std::to_string(std::stoi(khz) / 1000) + "." + khz.substr(khz.size() - 3);
        const std::string band = khz[0] == '3' ? "80M" : khz[0] == '7' ? "40m" : "15m";
        auto field = [&](std::string name, const std::string& v) {
            if (n % 3 == 0)
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return "<" + name + ":" + std::to_string(v.size()) + ">" + v;
        };
        out += field("QSO_DATE", date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2)) + field("TIME_ON", time) +
               field("FREQ", mhz) + (n % 2 ? field("BAND", band) : "") + field("MODE", mode) + "<EOR>\r\n";
        ++n;
    }
    return out;
}

TEST(HxchartCompare, AgainstItselfAndItsTwinEveryDifferenceIsZero) {
    Ttemp_dir dir;
    const std::string all = dir.write_file("contest.ALL", example("contest.ALL"));
    const std::string twin = dir.write_file("twin.cbr", hx::test::read_file(HX_TEST_DATA "/worked_example.cbr"));
    const std::string adif = dir.write_file("twin.adi", adif_twin(hx::test::read_file(HX_TEST_DATA "/worked_example.cbr")));
    const std::string three = dir.write_file("three.ALL", hx::test::read_file(HX_TEST_DATA "/three_days.ALL"));
    struct Case {
        const char* name;
        std::string log, other;
        std::int32_t shift;
        std::size_t rows;
    } cases[] = {
        {"an ALL log against itself", all, all, 0, 24},
        {"an ALL log against its Cabrillo twin", all, twin, 0, 24},
        {"the Cabrillo twin against the ALL log, shifted", twin, all, -5, 24},
        {"an ADIF export against the Cabrillo log it was made from", adif, twin, 0, 24},
        {"the Cabrillo log against its ADIF export, shifted", twin, adif, -5, 24},
        {"three chart days against themselves, shifted", three, three, 7, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tresult r = hxchart({"--quiet", "--shift", std::to_string(c.shift), "--compare", c.other, "--compare-csv", "-", c.log});
        ASSERT_EQ(r.status, 0) << r.err;
        const Trows rows = csv_rows(r.out);
        ASSERT_EQ(rows.size(), c.rows + 1);
        EXPECT_EQ(rows[0], kHeader);
        const std::vector<std::int64_t> expected = hourly(hx::run_log(c.log, c.shift));
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][0], c.log);
            EXPECT_EQ(rows[i][1], c.other);
            EXPECT_EQ(rows[i][4], rows[i][5]) << i;
            EXPECT_EQ(rows[i][6], "0");
            EXPECT_EQ(rows[i][7], "0");
            EXPECT_EQ(std::stoll(rows[i][4]), i - 1 < expected.size() ? expected[i - 1] : 0) << i;
        }
    }
}

// A log to compare with that runs for weeks, its earliest QSO in the middle:
// only the hours a chart of it can show are kept, and the QSOs after them
// are said to lie beyond its third chart day, however late they come.
TEST(HxchartCompare, LongLogComparedWithKeepsItsChartHours) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("contest.ALL", example("contest.ALL"));
    using hx::test::all_line;
    const std::string other = dir.write_file(
        "long.ALL", hx::test::all_log({all_line("2008/01/20", "10:00"), all_line("2008/01/20", "10:01"),
                                       all_line("2008/01/20", "10:02"), all_line("2008/01/05", "22:00"),
                                       all_line("2008/01/05", "22:10"), all_line("2008/01/06", "01:00"),
                                       all_line("2008/01/08", "20:59"), all_line("2008/01/08", "21:00"),
                                       all_line("2008/02/01", "00:00"), all_line("2009/02/01", "00:00")}));
    Tresult r = hxchart({"--compare", other, "--compare-csv", "-", log});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(log + ": compared with " + other + ": 175 QSOs against 4; chart day 1 from 2008-01-05 21:00 "
                               "and 2008-01-05 21:00\n" +
                         log + ": 6 QSOs of " + other + " lie beyond its third chart day and are left out\n"),
              std::string::npos)
        << r.err;
    std::map<std::string, std::string> other_qsos;  // "day hour" -> its QSOs
    for (const auto& row : csv_rows(r.out)) other_qsos[row[2] + " " + row[3]] = row[5];
    EXPECT_EQ(other_qsos["1 22"], "2");
    EXPECT_EQ(other_qsos["1 1"], "1");
    EXPECT_EQ(other_qsos["3 20"], "1") << "the last hour of its third chart day";
}

TEST(HxchartCompare, LogsOfTwoYears) {
    Ttemp_dir dir;
    // 2008-01-05 21:02 onwards against 2024-06-15 09:05 onwards: the other
    // log's chart day 1 opens at 21:00 on 2024-06-14, as its own chart would
    // with a shift of +12 hours.
    const std::string all = dir.write_file("contest.ALL", example("contest.ALL"));
    const std::string cbr = dir.write_file("contest.cbr", example("contest.cbr"));
    Tresult r = hxchart({"--svg", "--compare", cbr, "--compare-csv", dir.file("vs.csv"), all});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(all + ": compared with " + cbr +
                         ": 175 QSOs against 44; chart day 1 from 2008-01-05 21:00 and 2024-06-14 21:00\n"
                         "  day  hour    log  other   diff  running\n"
                         "    1    21     37      0    +37      +37\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    1    12      3      6     -3     +155\n"), std::string::npos);

    const Trows rows = csv_rows(dir.read_file("vs.csv"));
    ASSERT_EQ(rows.size(), 1u + 48u) << "two chart days: the other log's second one";
    const std::vector<std::int64_t> mine = hourly(hx::run_log(all, 0));
    const std::vector<std::int64_t> other = hourly(hx::run_log(cbr, 12));
    std::int64_t running = 0;
    for (std::size_t i = 0; i < 48; ++i) {
        const auto& row = rows[i + 1];
        const std::int64_t a = i < mine.size() ? mine[i] : 0, b = i < other.size() ? other[i] : 0;
        running += a - b;
        EXPECT_EQ(row[2], std::to_string(i / 24 + 1));
        EXPECT_EQ(row[3], std::to_string((21 + i) % 24));
        EXPECT_EQ(row, (std::vector<std::string>{all, cbr, row[2], row[3], std::to_string(a), std::to_string(b),
                                                 std::to_string(a - b), std::to_string(running)}));
    }
    EXPECT_EQ(running, 175 - 44);

    // The picture: paired bars with the same values, a running line per day.
    std::string why;
    const auto svg = hx::test::parse_xml(dir.read_file("contest.compare.svg"), &why);
    ASSERT_TRUE(svg) << why;
    std::vector<std::string> log_bars, other_bars;
    for (const auto* e : svg->all("rect")) {
        auto cls = e->attrs.find("class");
        if (cls == e->attrs.end()) continue;
        (cls->second == "log" ? log_bars : other_bars).push_back(e->attrs.at("data-value"));
    }
    std::vector<std::string> want_log, want_other;
    for (std::size_t i = 1; i < rows.size(); ++i) want_log.push_back(rows[i][4]), want_other.push_back(rows[i][5]);
    EXPECT_EQ(log_bars, want_log);
    EXPECT_EQ(other_bars, want_other);
    EXPECT_EQ(svg->all("polyline").size(), 2u);
}

}  // namespace
