// The minute facts as pure functions: best stretches, clock hours and
// off-times of QSO times, the minute as text and the contest period.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "minute_facts.h"

namespace {

using hx::cli::Tqso_time;
using hx::cli::Tstretch;

// The tests depend only on differences between minutes, so every expected value is built from kDay
// through at() and minute(), never written as a raw number.
constexpr std::int64_t kDay = 19000;  // 2022-01-08, any calendar day

// A QSO on day kDay + `day` at hh:mm on band 2 (7 MHz).
Tqso_time at(int day, int hh, int mm, int band = 2) { return {(kDay + day) * 24 + hh, mm, band}; }
// The absolute minute that at() gives the same QSO: at() stores the hour count and the minute
// apart, and here they are joined as hours times 60 plus mm, so minute(1, 0, 10) is 10 minutes
// after minute(0, 23, 60).
std::int64_t minute(int day, int hh, int mm) { return ((kDay + day) * 24 + hh) * 60 + mm; }

// Days since 1970-01-01 for a civil date, through chrono's sys_days; times 1440 it gives the
// absolute minute of that day's midnight.
std::int64_t days_of(int y, unsigned m, unsigned d) {
    return std::chrono::sys_days{std::chrono::year{y} / m / d}.time_since_epoch().count();
}

TEST(MinuteFacts, BestStretchesOfAllQsos) {
    struct Case {
        const char* name;
        std::vector<Tqso_time> qsos;
        // Each expected Tstretch is {first minute, length in minutes, QSO count}: the best
        // 60-minute window, the best whole clock hour and the best 10-minute window.
        Tstretch best60, clock_hour, best10;
    } cases[] = {
        {"a window that crosses an hour and a day",
         {at(0, 23, 30), at(0, 23, 50), at(1, 0, 10), at(1, 0, 29), at(1, 1, 0)},
         {minute(0, 23, 30), 60, 4}, {minute(0, 23, 0), 60, 2}, {minute(0, 23, 30), 10, 1}},
        {"a log out of time order gives the same",
         {at(1, 1, 0), at(1, 0, 29), at(0, 23, 50), at(1, 0, 10), at(0, 23, 30)},
         {minute(0, 23, 30), 60, 4}, {minute(0, 23, 0), 60, 2}, {minute(0, 23, 30), 10, 1}},
        {"ties: the earliest wins", {at(0, 10, 0), at(0, 10, 5), at(0, 12, 0), at(0, 12, 5)},
         {minute(0, 10, 0), 60, 2}, {minute(0, 10, 0), 60, 2}, {minute(0, 10, 0), 10, 2}},
        {"a single QSO", {at(0, 14, 37)}, {minute(0, 14, 37), 60, 1}, {minute(0, 14, 0), 60, 1},
         {minute(0, 14, 37), 10, 1}},
        {"QSOs in the same minute", {at(0, 8, 15), at(0, 8, 15), at(0, 8, 15), at(0, 8, 25)},
         {minute(0, 8, 15), 60, 4}, {minute(0, 8, 0), 60, 4}, {minute(0, 8, 15), 10, 3}},
        {"60 minutes end at the 59th: 11:00 is out of the 10:00 window",
         {at(0, 10, 0), at(0, 10, 59), at(0, 11, 0), at(0, 11, 30), at(0, 12, 30)},
         {minute(0, 10, 59), 60, 3}, {minute(0, 10, 0), 60, 2}, {minute(0, 10, 59), 10, 2}},
        {"the later, denser stretch wins over an earlier one",
         {at(0, 9, 0), at(0, 9, 58), at(0, 10, 30), at(0, 10, 31), at(0, 10, 32)},
         {minute(0, 9, 58), 60, 4}, {minute(0, 10, 0), 60, 3}, {minute(0, 10, 30), 10, 3}},
    };
    // Traced for the first case: the window from 23:30 holds 23:30, 23:50, 00:10 and 00:29, which
    // makes 4, while 01:00 falls outside it. The clock hours 23 and 0 hold 2 QSOs each, and the
    // tie goes to the earlier hour, 23:00.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 30 is the shortest gap that counts as an off-time; nullopt means no contest period.
        // Neither one changes the best stretches.
        const auto f = hx::cli::minute_facts(c.qsos, 30, std::nullopt);
        ASSERT_FALSE(f.best.empty());
        const auto& all = f.best.front();
        // The first entry of best always covers every band and carries band -1.
        EXPECT_EQ(all.band, -1);
        EXPECT_EQ(all.best60, c.best60);
        EXPECT_EQ(all.clock_hour, c.clock_hour);
        EXPECT_EQ(all.best10, c.best10);
    }
}

TEST(MinuteFacts, PerBandInTableOrderAndQsosWithoutMinute) {
    // 21 MHz (band 4) before 3.5 MHz (band 1) in the log; one 7 MHz QSO without a minute.
    const std::vector<Tqso_time> qsos = {at(0, 9, 10, 4), at(0, 9, 19, 4), at(0, 9, 40, 1),
                                         {(kDay)*24 + 9, -1, 2}};
    const auto f = hx::cli::minute_facts(qsos, 30, std::nullopt);
    EXPECT_EQ(f.without_minute, 1);
    // There are four entries: all bands, then bands 1, 2 and 4 in ascending order. This is not the
    // order in which they first appear in the log.
    ASSERT_EQ(f.best.size(), 4u);
    // The all-band best60 counts 3 because the QSO without a minute cannot be placed in a minute
    // window. Its hour is known, so the clock hour still counts 4.
    EXPECT_EQ(f.best[0].best60, (Tstretch{minute(0, 9, 10), 60, 3}));
    EXPECT_EQ(f.best[0].clock_hour, (Tstretch{minute(0, 9, 0), 60, 4})) << "the clock hour counts every QSO";
    EXPECT_EQ(f.best[1].band, 1);
    EXPECT_EQ(f.best[1].best10, (Tstretch{minute(0, 9, 40), 10, 1}));
    EXPECT_EQ(f.best[2].band, 2);
    // Band 2 has only the QSO without a minute, so its best60 is empty, yet its clock hour still
    // counts that QSO.
    EXPECT_FALSE(f.best[2].best60) << "no QSO of the band has a minute";
    EXPECT_EQ(f.best[2].clock_hour, (Tstretch{minute(0, 9, 0), 60, 1}));
    EXPECT_EQ(f.best[3].band, 4);
    EXPECT_EQ(f.best[3].best10, (Tstretch{minute(0, 9, 10), 10, 2}));
    // Measured runs from the first timed QSO at 9:10 through the last at 9:40, both included: 31
    // minutes.
    EXPECT_EQ(f.measured, (Tstretch{minute(0, 9, 10), 31, 3}));

    const auto rows = hx::cli::fact_rows(f);
    std::vector<std::string> kinds;
    for (const auto& r : rows) kinds.push_back(std::string(r.kind) + ":" + std::to_string(r.band));
    // fact_rows leaves out empty stretches. Band 2 therefore shows up only among the clock-hour
    // rows.
    EXPECT_EQ(kinds, (std::vector<std::string>{"best60:-1", "best60:1", "best60:4", "best_clock_hour:-1",
                                               "best_clock_hour:1", "best_clock_hour:2", "best_clock_hour:4",
                                               "best10:-1", "best10:1", "best10:4"}));
}

TEST(MinuteFacts, OffTimes) {
    using hx::cli::Tperiod;
    struct Case {
        const char* name;
        std::vector<Tqso_time> qsos;
        std::int64_t min_off;
        std::optional<Tperiod> period;
        std::vector<Tstretch> off;
        // on_minutes is measured minus the off minutes. In the first case 10:00..10:31 is 32
        // minutes and the off-time 10:01..10:30 is 30 of them, which leaves 2.
        std::int64_t on, measured, outside;
    } cases[] = {
        {"a gap of exactly N minutes is an off-time", {at(0, 10, 0), at(0, 10, 31)}, 30, {},
         {{minute(0, 10, 1), 30, 0}}, 2, 32, 0},
        {"a gap of N-1 minutes is not", {at(0, 10, 0), at(0, 10, 30)}, 30, {}, {}, 31, 31, 0},
        {"QSOs in the same minute leave no gap", {at(0, 10, 0), at(0, 10, 0), at(0, 10, 2)}, 1, {},
         {{minute(0, 10, 1), 1, 0}}, 2, 3, 0},
        {"across midnight, out of time order", {at(1, 0, 40), at(0, 23, 50)}, 30, {},
         {{minute(0, 23, 51), 49, 0}}, 2, 51, 0},
        {"a period that starts before the first QSO and ends after the last",
         {at(0, 10, 0), at(0, 10, 10)}, 30, Tperiod{minute(0, 9, 0), minute(0, 11, 0)},
         {{minute(0, 9, 0), 60, 0}, {minute(0, 10, 11), 49, 0}}, 11, 120, 0},
        {"QSOs outside the period are left out of it",
         {at(0, 8, 59), at(0, 9, 0), at(0, 9, 59), at(0, 10, 0)}, 30, Tperiod{minute(0, 9, 0), minute(0, 10, 0)},
         {{minute(0, 9, 1), 58, 0}}, 2, 60, 2},
        {"a period without a QSO is all off", {at(0, 8, 0)}, 30, Tperiod{minute(0, 9, 0), minute(0, 10, 0)},
         {{minute(0, 9, 0), 60, 0}}, 0, 60, 1},
        {"no QSO with a minute and no period: nothing measured", {{kDay * 24, -1, 2}}, 30, {}, {}, 0, 0, 0},
    };
    // With a period, measured is its length, and its end is exclusive. For 9:00..11:00 that is 120
    // minutes: the off-times 9:00..9:59 and 10:11..10:59 cover 109 of them, leaving 11 on. QSOs at
    // 8:59 and at 10:00 lie outside a 9:00..10:00 period.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = hx::cli::minute_facts(c.qsos, c.min_off, c.period);
        EXPECT_EQ(f.off, c.off);
        std::int64_t total = 0;
        // off_minutes must equal the sum of the lengths of the listed off-times.
        for (const auto& o : c.off) total += o.minutes;
        EXPECT_EQ(f.off_minutes, total);
        EXPECT_EQ(f.on_minutes, c.on);
        EXPECT_EQ(f.measured.minutes, c.measured);
        EXPECT_EQ(f.outside_period, c.outside);
    }
}

TEST(MinuteFacts, MinuteAsTextAndAcrossAMonthEnd) {
    using hx::Tday_mode;
    const std::int64_t jan31 = days_of(2024, 1, 31);
    struct Case {
        std::int64_t abs;
        Tday_mode mode;
        const char* text;
    } cases[] = {
        {0, Tday_mode::calendar, "1970-01-01 00:00"},
        {jan31 * 1440 + 23 * 60 + 59, Tday_mode::calendar, "2024-01-31 23:59"},
        {(jan31 + 1) * 1440, Tday_mode::calendar, "2024-02-01 00:00"},
        {days_of(2024, 2, 29) * 1440 + 61, Tday_mode::calendar, "2024-02-29 01:01"},
        {5 * 1440 + 21 * 60 + 2, Tday_mode::day_of_month, "05 21:02"},
        {31 * 1440 + 23 * 60 + 59, Tday_mode::day_of_month, "31 23:59"},
    };
    // day_of_month text takes the day straight from abs / 1440 and pads it to two digits, with no
    // month or year.
    for (const auto& c : cases) EXPECT_EQ(hx::cli::minute_text(c.abs, c.mode), c.text);

    // An off-time from the last day of a month into the next.
    const std::vector<Tqso_time> qsos = {{jan31 * 24 + 23, 50, 2}, {(jan31 + 1) * 24 + 0, 40, 2}};
    // The off-time starts at 23:51 on Jan 31 and ends at 00:39 on Feb 1: 49 minutes. last() is its
    // final minute, one before the QSO at 00:40.
    const auto f = hx::cli::minute_facts(qsos, 30, std::nullopt);
    ASSERT_EQ(f.off.size(), 1u);
    EXPECT_EQ(hx::cli::minute_text(f.off[0].start, Tday_mode::calendar), "2024-01-31 23:51");
    EXPECT_EQ(hx::cli::minute_text(f.off[0].last(), Tday_mode::calendar), "2024-02-01 00:39");
}

TEST(MinuteFacts, ContestPeriod) {
    using hx::Tday_mode;
    const char* bad[] = {
        "",
        "2024-06-15T09:00",
        "2024-06-15T09:00/",
        "2024-06-15T09:00/2024-06-15T09:00",  // empty
        "2024-06-16T09:00/2024-06-15T09:00",  // backwards
        "2024-02-30T09:00/2024-03-01T09:00",
        "2024-06-15T24:00/2024-06-16T09:00",
        "2024-06-15T09:60/2024-06-16T09:00",
        "2024-6-15T09:00/2024-06-16T09:00",
        "2024-06-15 09:00/2024-06-16 09:00",
        "2024-06-15T09:00/2024-06-16T09:00x",
    };
    // Rejected inputs include one with no end, one where the end is not after the start, an
    // impossible date, 24:00, minute 60, unpadded fields, a space in place of T and trailing text.
    for (const char* text : bad) EXPECT_FALSE(hx::cli::parse_period(text)) << text;

    const auto p = hx::cli::parse_period("2024-06-15T09:00/2024-06-16T09:00");
    ASSERT_TRUE(p);
    const auto cal = hx::cli::period_in_log(*p, Tday_mode::calendar);
    ASSERT_TRUE(cal);
    // 540 is 9 * 60, the minute of 09:00. The end is exactly one day of 1440 minutes later.
    EXPECT_EQ(cal->start, days_of(2024, 6, 15) * 1440 + 540);
    EXPECT_EQ(cal->end - cal->start, 1440);
    const auto dom = hx::cli::period_in_log(*p, Tday_mode::day_of_month);
    ASSERT_TRUE(dom);
    // In day-of-month mode the day number itself is multiplied by 1440, which matches
    // minute_text's numbering, so day 15 starts at 15 * 1440.
    EXPECT_EQ(dom->start, 15 * 1440 + 540);
    // A log without dates cannot place a period that crosses a month end.
    const auto month_end = hx::cli::parse_period("2024-06-30T21:00/2024-07-01T21:00");
    ASSERT_TRUE(month_end);
    EXPECT_TRUE(hx::cli::period_in_log(*month_end, Tday_mode::calendar));
    // Calendar mode places a period across a month end. Day-of-month mode gives no value for it.
    EXPECT_FALSE(hx::cli::period_in_log(*month_end, Tday_mode::day_of_month));
    // Nor one whose end falls on a later day of the next month: days of the
    // month would measure it as one day.
    const auto month_and_a_day = hx::cli::parse_period("2024-06-15T09:00/2024-07-16T09:00");
    ASSERT_TRUE(month_and_a_day);
    EXPECT_TRUE(hx::cli::period_in_log(*month_and_a_day, Tday_mode::calendar));
    EXPECT_FALSE(hx::cli::period_in_log(*month_and_a_day, Tday_mode::day_of_month));
}

}  // namespace
