// ADIF logs through the whole run: the report of a small export (golden file),
// the same export after its line ends were converted, every skipped record
// named by reason, and the ADIF group's own test file when it is at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "testsupport.h"
#include "u_hx300.h"

namespace {

using hx::test::Ttemp_dir;

std::string small_adi() { return hx::test::read_file(std::string(HX_TEST_DATA) + "/small.adi"); }

TEST(AdifRun, SmallExportGivesTheGoldenReport) {
    Ttemp_dir dir;
    const std::string log = dir.write_file("small.adi", small_adi());
    const hx::Trun_result r = hx::run_log(log, 0);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.type, hx::lt_adif);
    EXPECT_EQ(r.qsos, 8);
    EXPECT_EQ(r.days, 2);
    EXPECT_EQ(r.start_hour, 21);
    EXPECT_TRUE(hx::test::same_bytes(hx::test::read_file(std::string(HX_TEST_DATA) + "/small.hx"),
                                     dir.read_file("small.hx")));
    // Every record left out, by reason, at the line of its first tag.
    EXPECT_EQ(r.audit.no_day.first_lines, std::vector<std::uint64_t>{16});
    EXPECT_EQ(r.audit.no_band.first_lines, std::vector<std::uint64_t>{17});
    EXPECT_EQ(r.audit.no_hour.first_lines, std::vector<std::uint64_t>{18});
    EXPECT_EQ(r.audit.truncated.first_lines, std::vector<std::uint64_t>{20});
    EXPECT_EQ(r.audit.skipped(), 4u);
    EXPECT_EQ(r.audit.adif_cuts, 0u);
}

TEST(AdifRun, ConvertedLineEndsGiveTheSameChart) {
    // CR LF turned into LF after writing: the multi-line comment's length now
    // runs one byte into the next field, which is cut there, once.
    std::string lf = small_adi();
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    Ttemp_dir dir;
    const hx::Trun_result r = hx::run_log(dir.write_file("small.adi", lf), 0);
    EXPECT_EQ(r.qsos, 8);
    EXPECT_EQ(r.audit.adif_cuts, 1u);
    EXPECT_TRUE(hx::test::same_bytes(hx::test::read_file(std::string(HX_TEST_DATA) + "/small.hx"),
                                     dir.read_file("small.hx")));
}

TEST(AdifRun, RecordsAreChartedLikeCabrilloQsos) {
    Ttemp_dir dir;
    auto rec = [](std::string_view date, std::string_view time, std::string_view band) {
        return "<QSO_DATE:8>" + std::string(date) + "<TIME_ON:" + std::to_string(time.size()) + ">" +
               std::string(time) + "<BAND:" + std::to_string(band.size()) + ">" + std::string(band) + "<EOR>\n";
    };
    // Out of time order: anchored at the earliest QSO; the fourth day is left out.
    const std::string log = dir.write_file(
        "order.adi", rec("20240602", "0100", "40m") + rec("20240601", "2359", "40m") +
                         rec("20240603", "0959", "20m") + rec("20240605", "0000", "20m") + rec("20240531", "1200", "6m"));
    hx::Trun_result r = hx::run_log(log, 0);
    EXPECT_EQ(r.qsos, 4);
    EXPECT_TRUE(r.audit.reread);
    EXPECT_EQ(r.start_hour, 12);
    EXPECT_EQ(r.tally.at(1, 12, 6, 0), 1);
    EXPECT_EQ(r.tally.at(2, 23, 2, 0), 1);
    EXPECT_EQ(r.tally.at(2, 1, 2, 0), 1);
    EXPECT_EQ(r.tally.at(3, 9, 3, 0), 1);
    EXPECT_EQ(r.audit.beyond.first_lines, std::vector<std::uint64_t>{4});
    // The time shift moves where chart days begin, as for Cabrillo.
    r = hx::run_log(log, -3);
    EXPECT_EQ(r.start_hour, 9);
}

// The ADIF group's generated test file: 6,191 records of every band and field,
// four of whose values declare more bytes than their LF-only copy holds.
TEST(AdifRun, AdifGroupTestFileIsReadWhole) {
    const std::string shared = HX_SHARED_DATA "/adif/ADIF_316_test_QSOs_2025_08_27.adi";
    if (!hx::test::file_exists(shared)) GTEST_SKIP() << shared << " is not at hand";
    Ttemp_dir dir;
    const std::string log = dir.write_file("test.adi", hx::test::read_file(shared));
    ASSERT_EQ(hx::check_log_type(log), hx::lt_adif);

    // Every record is a QSO the chart can place: read without the three-day limit.
    hx::Trun_audit audit;
    hx::Tday_mode mode;
    std::string why;
    std::map<std::int32_t, std::int64_t> per_band;
    std::int64_t records = 0;
    ASSERT_TRUE(hx::read_qso_records(
        log, hx::lt_adif,
        [&](std::span<const hx::Tqso_record> qs) {
            for (const auto& q : qs) ++per_band[q.band], ++records;
        },
        audit, mode, why));
    EXPECT_EQ(records, 6191);
    EXPECT_EQ(audit.skipped(), 0u);
    EXPECT_EQ(audit.adif_cuts, 4u);
    EXPECT_EQ(mode, hx::Tday_mode::calendar);
    // Bands by BAND in any case: 20m 403 times, 6m 241, 23cm 162 (counted by
    // hand from the file); the 23 bands outside the chart's rows share its last.
    EXPECT_EQ(per_band[3], 403);
    EXPECT_EQ(per_band[6], 241);
    EXPECT_EQ(per_band[9], 162);

    // Charted: the earliest QSO (1970) anchors the chart, so all but two lie
    // beyond its third day, and the audit says so for each of them.
    const hx::Trun_result r = hx::run_log(log, 0);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.qsos + static_cast<std::int64_t>(r.audit.skipped()), 6191);
    EXPECT_EQ(r.audit.beyond.count, r.audit.skipped());
    EXPECT_EQ(r.qsos, 2);
}

}  // namespace
