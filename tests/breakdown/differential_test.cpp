// The run against the plain reference reading, on generated logs of every
// shape the run reads differently: ALL; Cabrillo in the template's columns,
// mixed, in any columns and out of time order; and logs the run does not
// count. Counts, chart start and report must agree exactly. And a log
// counted in two halves at once against the same log counted in one pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "loggen.h"
#include "reference_reading.h"
#include "testsupport.h"
#include "u_hx300.h"

namespace {

using hx::loggen::Tstyle;

// The QSO lines of a generated log in reverse order, its header kept first.
std::string reversed(const std::string& text, std::size_t header_lines) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    std::reverse(lines.begin() + static_cast<std::ptrdiff_t>(header_lines), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

TEST(Differential, RunAgreesWithThePlainReading) {
    auto log = [](bool all, Tstyle style, std::uint64_t seed) {
        hx::loggen::Toptions o;
        o.all = all;
        o.style = style;
        o.lines = 3000;
        o.seed = seed;
        return hx::loggen::log_text(o);
    };
    const std::string cabrillo_any = log(false, Tstyle::any, 3);
    hx::loggen::Toptions export_options;
    export_options.adif = true;
    export_options.lines = 3000;
    export_options.seed = 5;
    const std::string adif = hx::loggen::log_text(export_options);
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
    } cases[] = {
        {"ALL", "a.ALL", log(true, Tstyle::mixed, 1)},
        {"Cabrillo, template columns", "t.cbr", log(false, Tstyle::columns, 2)},
        {"Cabrillo, mixed columns", "m.cbr", log(false, Tstyle::mixed, 2)},
        {"Cabrillo, any columns", "y.cbr", cabrillo_any},
        {"Cabrillo, out of time order", "o.cbr", reversed(cabrillo_any, 10)},
        {"ALL, out of time order", "o.ALL", reversed(log(true, Tstyle::mixed, 4), 1)},
        {"TXT listing", "l.txt", hx::test::read_file(HX_EXAMPLES "/contest.txt")},
        {"ADIF export (one in twenty records with FREQ and no BAND)", "e.adi", adif},
        {"ADIF export, out of time order", "o.adi", reversed(adif, 4)},
    };
    hx::test::Ttemp_dir dir;
    for (const auto& c : cases) {
        for (std::int32_t shift : {0, -5, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", shift " + std::to_string(shift));
            const std::string path = dir.write_file(c.file, c.bytes);
            const hx::test::Treference want = hx::test::reference_reading(path, shift);
            const hx::Trun_result got = hx::run_log(path, shift);
            ASSERT_FALSE(got.error) << got.error->message();
            EXPECT_EQ(got.type, want.type);
            EXPECT_EQ(got.qsos, want.counted);
            EXPECT_EQ(got.start_hour, want.start_hour);
            EXPECT_EQ(got.days, want.days);
            EXPECT_EQ(std::memcmp(&got.tally, &want.tally, sizeof want.tally), 0);
            EXPECT_TRUE(hx::test::same_bytes(want.report, got.report));
        }
    }
}

// An ALL log of `n` QSO lines, 20 a minute from 2008/01/05 00:00 (so that
// it runs over four days), each line given by `line(i, text)` a chance to
// change; ended by CR LF.
std::string all_lines(int n, const std::function<void(int, std::string&)>& line) {
    std::string s = "Mivo for Windows \r\n";
    for (int i = 0; i < n; ++i) {
        const int minutes = i / 20;
        char date[16], time[8];
        std::snprintf(date, sizeof date, "2008/01/%02d", 5 + minutes / 1440);
        std::snprintf(time, sizeof time, "%02d:%02d", minutes / 60 % 24, minutes % 60);
        std::string l = hx::test::all_line(date, time, i % 3 == 0 ? "14 " : "7  ");
        line(i, l);
        s += l + "\r\n";
    }
    return s;
}

void expect_same_skips(const hx::Trun_audit::Tskips& want, const hx::Trun_audit::Tskips& got, const char* what) {
    EXPECT_EQ(got.count, want.count) << what;
    EXPECT_EQ(got.first_lines, want.first_lines) << what;
}

// A consumer's copy of the QSOs a run hands out, and how often it was told
// to start again.
struct Tkept_qsos : hx::Tqso_consumer {
    void take(std::span<const hx::Tchart_qso> qsos) override { kept.insert(kept.end(), qsos.begin(), qsos.end()); }
    void restart() override {
        kept.clear();
        ++restarts;
    }
    std::vector<hx::Tchart_qso> kept;
    int restarts = 0;
};

// A consumer that needs no order: the records as a sorted multiset, a later
// half taken apart on its own thread and merged.
struct Tunordered_qsos : Tkept_qsos {
    std::unique_ptr<hx::Tqso_consumer> for_later_part() const override { return std::make_unique<Tunordered_qsos>(); }
    void merge_later(hx::Tqso_consumer& later) override {
        const auto& more = static_cast<Tunordered_qsos&>(later).kept;
        kept.insert(kept.end(), more.begin(), more.end());
        ++merges;
    }
    int merges = 0;
};

// The records sorted, as a multiset is compared.
std::vector<hx::Tchart_qso> sorted(std::vector<hx::Tchart_qso> v) {
    std::sort(v.begin(), v.end(), [](const hx::Tchart_qso& a, const hx::Tchart_qso& b) {
        return std::tie(a.log_hour, a.chart_day, a.hour, a.minute, a.band, a.marks) <
               std::tie(b.log_hour, b.chart_day, b.hour, b.minute, b.band, b.marks);
    });
    return v;
}

// The halves meet at a line start (ADIF: after an <EOR>) near the middle
// byte; whatever lies on
// either side of it (skipped lines, a Ctrl-Z, a long line, records out of
// order or past the third day) the result is that of one pass, and so are
// the QSOs a consumer is handed: each record of the log, in log order,
// placed on the chart the report is drawn from.
TEST(Differential, LogCountedInHalvesAgreesWithOnePass) {
    const int n = 120 * 24 * 4;  // four days, the last one beyond the chart
    auto bad_hours = [](int i, std::string& l) {
        if (i % 997 == 5) l.replace(11, 2, "24");
        if (i % 1499 == 7) l.replace(8, 2, "32");
    };
    std::string ctrl_z_first = all_lines(n, bad_hours), ctrl_z_second = ctrl_z_first;
    ctrl_z_first.insert(ctrl_z_first.find("\r\n", ctrl_z_first.size() / 3) + 2, "\x1a ends here\r\n");
    ctrl_z_second.insert(ctrl_z_second.find("\r\n", ctrl_z_second.size() * 3 / 4) + 2, "\x1a ends here\r\n");
    std::string long_middle = all_lines(n / 4, [](int, std::string&) {});
    long_middle.insert(long_middle.find("\r\n", long_middle.size() / 4) + 2, std::string(long_middle.size(), 'x') + "\r\n");
    std::string late_first = all_lines(n / 4, [&](int i, std::string& l) {
        if (i < n / 4 * 3 / 4) l.replace(11, 2, "99");
    });
    hx::loggen::Toptions cabrillo;
    cabrillo.all = false;
    cabrillo.style = Tstyle::any;
    cabrillo.lines = 6000;
    cabrillo.seed = 5;
    const std::string cabrillo_any = hx::loggen::log_text(cabrillo);
    // ADIF: one record a line after a 4-line header; records without a valid
    // TIME_ON in the second half only, so that their line numbers are moved
    // past the first half's; "<eor>" inside a value in every record, where the
    // halves may not meet.
    hx::loggen::Toptions adif_options;
    adif_options.all = false;
    adif_options.adif = true;
    adif_options.lines = 6000;
    const std::string adif = hx::loggen::log_text(adif_options);
    std::string adif_late_skips = adif;
    for (std::size_t at = adif.size() * 3 / 4, k = 0; (at = adif_late_skips.find("<TIME_ON:6>", at)) != std::string::npos; ++k)
        if ((at += 11) && k % 50 == 0) adif_late_skips.replace(at, 2, "25");
    std::string adif_eor_text = adif;
    for (std::size_t at = 0; (at = adif_eor_text.find(" <EOR>", at)) != std::string::npos; at += 30)
        adif_eor_text.insert(at + 1, "<COMMENT:20>not an <eor> at all.");
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        // The halves meet at "<eor>" text inside a value: the log is counted
        // again in one pass, and a consumer starts again once more.
        bool meet_in_a_value = false;
    } cases[] = {
        {"ADIF, skipped records in the second half", "s.adi", adif_late_skips},
        {"ADIF, <eor> inside values", "e.adi", adif_eor_text, true},
        {"ADIF, out of time order", "o.adi", reversed(adif, 4)},
        {"ALL, skipped lines in both halves and a fourth day", "a.ALL", all_lines(n, bad_hours)},
        {"ALL, days of the month", "d.ALL",
         all_lines(n, [](int, std::string& l) { l.replace(0, 7, "2008/13"); })},
        {"ALL, Ctrl-Z line in the first half", "z1.ALL", ctrl_z_first},
        {"ALL, Ctrl-Z line in the second half", "z2.ALL", ctrl_z_second},
        {"ALL, a long line across the middle", "l.ALL", long_middle},
        {"ALL, first record after the middle", "f.ALL", late_first},
        {"ALL, out of time order", "o.ALL", reversed(all_lines(n / 4, bad_hours), 1)},
        {"Cabrillo, any columns", "y.cbr", cabrillo_any},
        {"Cabrillo, out of time order", "o.cbr", reversed(cabrillo_any, 10)},
    };
    const std::uint64_t saved = hx::count_in_halves_from;
    int halves_merged = 0;  // later halves taken by a consumer of their own
    hx::test::Ttemp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write_file(c.file, c.bytes);
        Tkept_qsos one_pass, halves;
        Tunordered_qsos unordered;
        hx::Trun_options options;
        options.time_shift = 3;
        options.threads = 2;
        options.consumer = &one_pass;
        hx::count_in_halves_from = UINT64_MAX;
        const hx::Trun_result want = hx::run_log(path, options);
        hx::count_in_halves_from = 0;
        options.consumer = &halves;
        const hx::Trun_result got = hx::run_log(path, options);
        options.consumer = &unordered;
        (void)hx::run_log(path, options);
        hx::count_in_halves_from = saved;
        ASSERT_FALSE(want.error) << want.error->message();
        ASSERT_FALSE(got.error) << got.error->message();
        ASSERT_GT(want.qsos, 0);
        EXPECT_EQ(got.qsos, want.qsos);
        EXPECT_EQ(got.start_abs_hour, want.start_abs_hour);
        EXPECT_EQ(got.days, want.days);
        EXPECT_EQ(std::memcmp(&got.tally, &want.tally, sizeof want.tally), 0);
        expect_same_skips(want.audit.no_hour, got.audit.no_hour, "no hour");
        expect_same_skips(want.audit.no_day, got.audit.no_day, "no day");
        expect_same_skips(want.audit.beyond, got.audit.beyond, "beyond");
        expect_same_skips(want.audit.no_band, got.audit.no_band, "no band");
        expect_same_skips(want.audit.unreadable, got.audit.unreadable, "unreadable");
        expect_same_skips(want.audit.truncated, got.audit.truncated, "truncated");
        EXPECT_EQ(got.audit.adif_cuts, want.audit.adif_cuts);
        EXPECT_EQ(got.audit.cabrillo_by_fields, want.audit.cabrillo_by_fields);
        EXPECT_EQ(got.audit.cabrillo_by_columns, want.audit.cabrillo_by_columns);
        EXPECT_EQ(got.audit.reread, want.audit.reread);
        EXPECT_TRUE(hx::test::same_bytes(want.report, got.report));

        // The records as the plain reading gives them, placed on the run's chart.
        std::vector<hx::Tchart_qso> records;
        hx::Trun_audit audit;
        hx::Tday_mode mode;
        std::string why;
        ASSERT_TRUE(hx::read_qso_records(
            path, want.type,
            [&](std::span<const hx::Tqso_record> batch) {
                for (const hx::Tqso_record& r : batch)
                    records.push_back({r.abs_hour(), static_cast<std::int32_t>(want.chart.chart_day(r.abs_hour())),
                                       static_cast<std::int8_t>(r.hour), static_cast<std::int8_t>(r.minute),
                                       static_cast<std::int8_t>(r.band),
                                       static_cast<std::uint8_t>(r.mult1 | (r.mult2 << 1))});
            },
            audit, mode, why));
        EXPECT_EQ(want.mode, mode);
        EXPECT_EQ(got.mode, mode);
        EXPECT_TRUE(one_pass.kept == records);
        EXPECT_TRUE(halves.kept == records);
        EXPECT_TRUE(sorted(unordered.kept) == sorted(records)) << "a consumer that needs no order";
        halves_merged += unordered.merges;
        EXPECT_EQ(one_pass.restarts, want.audit.reread ? 1 : 0);
        EXPECT_EQ(halves.restarts, (got.audit.reread ? 1 : 0) + (c.meet_in_a_value ? 1 : 0));
        const auto on_chart = std::count_if(records.begin(), records.end(), [](const hx::Tchart_qso& q) { return q.on_chart(); });
        EXPECT_EQ(on_chart, want.qsos);
    }
    EXPECT_GT(halves_merged, 0);
}

}  // namespace
