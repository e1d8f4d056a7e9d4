// Best rates and off-times of a log's QSO times.
#include "minute_facts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "band_table.h"

namespace hx::cli {
namespace {

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && (a < 0)); }

// Minutes with QSOs, ascending, each with its QSOs.
using Tminutes = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The best stretch of `width` minutes starting at the minute of a QSO; the
// earliest of equals.
std::optional<Tstretch> best_window(const Tminutes& minutes, std::int64_t width) {
    // Slides a window over the QSO minutes with two indexes: i is the window's first minute and j
    // is one past its last, so the window holds the minutes in [minutes[i].first, minutes[i].first
    // + width). Neither index moves back, so each minute enters and leaves the running sum once.
    // The input must be ascending.
    std::optional<Tstretch> best;
    std::size_t j = 0;
    std::int64_t in = 0;  // QSOs in minutes [i, j)
    for (std::size_t i = 0; i < minutes.size(); ++i) {
        // With a positive width, j always moves past i, so this reset is reached only when the
        // width is zero or less.
        if (j < i) j = i, in = 0;
        while (j < minutes.size() && minutes[j].first < minutes[i].first + width) in += minutes[j++].second;
        // The strict comparison keeps the earliest of equal windows. For example, with QSOs at
        // minutes 100 (3), 130 (2) and 165 (4) and a width of 60, the sums are 5, 6 and 4, so the
        // best window starts at 130 with 6 QSOs.
        if (!best || in > best->qsos) best = Tstretch{minutes[i].first, width, in};
        in -= minutes[i].second;
    }
    // An empty list of minutes gives nullopt.
    return best;
}

// The clock hour with the most QSOs, over hours ascending with their QSOs;
// the earliest of equals.
std::optional<Tstretch> best_hour(const Tminutes& hours) {
    // Hours with no QSOs are skipped. A stretch starts at the hour's first minute, hour * 60, and
    // is 60 minutes wide; the strict comparison keeps the earliest of equal hours.
    std::optional<Tstretch> best;
    for (const auto& [hour, n] : hours)
        if (n > 0 && (!best || n > best->qsos)) best = Tstretch{hour * 60, 60, n};
    return best;
}

}  // namespace

// The record of the last hour is kept, so a run of QSOs in the same hour looks the hour up only
// once.
void Tminute_counts::add(std::int64_t hour, std::int32_t minute, std::int32_t band) {
    if (last_ == nullptr || hour != last_hour_) {
        last_ = &hours_[hour];
        last_hour_ = hour;
    }
    // A band outside 0 to kBands - 1 is counted under kOtherBand.
    const std::int32_t b = band >= 0 && band < kBands ? band : kOtherBand;
    // Slot 0 holds QSOs whose minute is not between 0 and 59. Minutes 0 to 59 go to slots 1 to 60,
    // so minute 0 lands in slot 1, and minutes -1 or 60 land in slot 0.
    ++last_->n[b][minute >= 0 && minute <= 59 ? minute + 1 : 0];
}

// Adds every band and all 61 slots of each hour, including the slot for an unknown minute,
// creating any hour that is missing here.
void Tminute_counts::add(const Tminute_counts& other) {
    for (const auto& [hour, c] : other.hours_) {
        Thour& to = hours_[hour];
        for (std::int32_t b = 0; b < kBands; ++b)
            for (int m = 0; m < 61; ++m) to.n[b][m] += c.n[b][m];
    }
}

// Counts first and then uses the counting overload, so a list of QSOs and its counts give the same
// facts.
Tminute_facts minute_facts(std::span<const Tqso_time> qsos, std::int64_t min_off, const std::optional<Tperiod>& period) {
    Tminute_counts counts;
    for (const Tqso_time& q : qsos) counts.add(q.hour, q.minute, q.band);
    return minute_facts(counts, min_off, period);
}

// The lists are filled in the order hours() yields its hours, minute by minute within each hour;
// best_window needs them ascending.
Tminute_facts minute_facts(const Tminute_counts& counts, std::int64_t min_off, const std::optional<Tperiod>& period) {
    Tminute_facts f;
    // Per band (kBands: all of them): minutes and clock hours with their QSOs.
    Tminutes minutes[kBands + 1], hours[kBands + 1];
    for (const auto& [hour, c] : counts.hours()) {
        // Sums each minute over all bands, for the all-band list.
        std::int64_t all_minutes[60] = {}, all_hour = 0;
        for (std::int32_t b = 0; b < kBands; ++b) {
            // QSOs without a minute count toward their clock hour and the total, but never toward
            // a minute, a window or an off-time.
            std::int64_t in_hour = c.n[b][0];
            f.without_minute += c.n[b][0];
            for (int m = 0; m < 60; ++m) {
                const std::int64_t n = c.n[b][m + 1];
                if (n == 0) continue;
                minutes[b].emplace_back(hour * 60 + m, n);
                all_minutes[m] += n;
                in_hour += n;
            }
            // A band gets an hour only when it has QSOs in it. A band with no hours gets no Tbest
            // below.
            if (in_hour > 0) hours[b].emplace_back(hour, in_hour);
            all_hour += in_hour;
        }
        for (int m = 0; m < 60; ++m)
            if (all_minutes[m] > 0) minutes[kBands].emplace_back(hour * 60 + m, all_minutes[m]);
        if (all_hour > 0) hours[kBands].emplace_back(hour, all_hour);
        // The total includes the QSOs without a minute.
        f.qsos += all_hour;
    }
    // The band -1 stands for all bands, which are kept in the lists at index kBands.
    auto best_of = [&](std::int32_t band, std::size_t at) {
        return Tbest{band, best_window(minutes[at], 60), best_hour(hours[at]), best_window(minutes[at], 10)};
    };
    // The all-band entry always comes first, even for an empty log, whose three stretches are then
    // nullopt.
    f.best.push_back(best_of(-1, kBands));
    for (std::int32_t b = 0; b < kBands; ++b)
        if (!hours[b].empty()) f.best.push_back(best_of(b, static_cast<std::size_t>(b)));

    // Off-times: runs of minutes without a QSO over the measured stretch.
    const Tminutes& all = minutes[kBands];
    // A minimum below one minute is raised to 1, so an empty run of zero minutes is never an
    // off-time.
    min_off = std::max<std::int64_t>(min_off, 1);
    // A period measures end - start minutes from its start. Without one, the stretch runs from the
    // first to the last QSO minute inclusive: QSOs at minutes 100 and 104 measure 5 minutes.
    if (period) {
        f.measured = {period->start, period->end - period->start, 0};
    } else if (!all.empty()) {
        f.measured = {all.front().first, all.back().first - all.front().first + 1, 0};
    }
    // Nothing is measured for an empty log without a period, or for a period of no length; the
    // off-times then stay empty.
    if (f.measured.minutes <= 0) return f;
    std::int64_t next_empty = f.measured.start;  // first minute not yet known to hold a QSO
    auto gap_until = [&](std::int64_t end) {     // the minutes [next_empty, end) are empty
        // Empty runs shorter than min_off are dropped and count as on-time. For example, with QSOs
        // at minutes 101 and 140 and a min_off of 30, the run from 102 is 38 minutes long and is
        // kept.
        if (end - next_empty >= min_off) {
            f.off.push_back({next_empty, end - next_empty, 0});
            f.off_minutes += end - next_empty;
        }
    };
    for (const auto& [m, n] : all) {
        // QSOs outside the period are only tallied. They neither close nor split an off-time.
        if (m < f.measured.start || m > f.measured.last()) {
            f.outside_period += n;
            continue;
        }
        f.measured.qsos += n;
        // Each QSO minute ends the empty run before it. The next empty minute is the one after it.
        gap_until(m);
        next_empty = m + 1;
    }
    // Closes the run between the last QSO and the end of the measured stretch.
    gap_until(f.measured.last() + 1);
    // The on-time includes the short empty runs that were dropped.
    f.on_minutes = f.measured.minutes - f.off_minutes;
    return f;
}

// Rows are grouped by kind: every best60 row, then every clock hour, then every best10 row, then
// the off-times. Within each kind they follow f.best, so all bands come before single bands.
// Off-times carry band -1.
std::vector<Tfact_row> fact_rows(const Tminute_facts& f) {
    std::vector<Tfact_row> rows;
    for (const Tbest& b : f.best)
        if (b.best60) rows.push_back({"best60", b.band, *b.best60});
    for (const Tbest& b : f.best)
        if (b.clock_hour) rows.push_back({"best_clock_hour", b.band, *b.clock_hour});
    for (const Tbest& b : f.best)
        if (b.best10) rows.push_back({"best10", b.band, *b.best10});
    for (const Tstretch& s : f.off) rows.push_back({"off", -1, s});
    return rows;
}

// For example, 45 gives "45 min" and 125 gives "2 h 05 min". A negative count takes the first
// branch.
std::string duration_text(std::int64_t minutes) {
    char buf[48];
    if (minutes < 60) {
        std::snprintf(buf, sizeof buf, "%lld min", static_cast<long long>(minutes));
    } else {
        std::snprintf(buf, sizeof buf, "%lld h %02lld min", static_cast<long long>(minutes / 60),
                      static_cast<long long>(minutes % 60));
    }
    return buf;
}

// floor_div keeps in_day within 0 to 1439 for negative minutes: -1 gives day -1 at 23:59. In
// calendar mode, day counts from the system clock's epoch, so day 0 prints as 1970-01-01. The
// other mode prints the day number itself.
std::string minute_text(std::int64_t abs, Tday_mode mode) {
    const std::int64_t day = floor_div(abs, 1440);
    const std::int64_t in_day = abs - day * 1440;
    char buf[48];
    const int hh = static_cast<int>(in_day / 60), mm = static_cast<int>(in_day % 60);
    if (mode == Tday_mode::calendar) {
        const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hh, mm);
    } else {
        std::snprintf(buf, sizeof buf, "%02lld %02d:%02d", static_cast<long long>(day), hh, mm);
    }
    return buf;
}

namespace {

// Reads exactly n decimal digits starting at `at`. It fails when they run past the end or one is
// not a digit, and v may then be partly written.
bool digits(std::string_view s, std::size_t at, std::size_t n, std::int32_t& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

// Counts days from 1970-01-01, which is day 0. Gives nullopt for a day the month does not have,
// such as the 30th of February, and for years before 1.
std::optional<std::int64_t> days_of(std::int32_t y, std::int32_t m, std::int32_t d) {
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (y < 1 || !ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

// "YYYY-MM-DDTHH:MM", exactly.
std::optional<Tmoment> parse_moment(std::string_view s) {
    // Every separator has a fixed place, so a one-digit month or a seconds field fails the size
    // check.
    Tmoment m;
    if (s.size() != 16 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':') return std::nullopt;
    if (!digits(s, 0, 4, m.year) || !digits(s, 5, 2, m.month) || !digits(s, 8, 2, m.day) ||
        !digits(s, 11, 2, m.hour) || !digits(s, 14, 2, m.minute))
        return std::nullopt;
    // Hour 24 is rejected. The day is checked against its month and year through days_of.
    if (m.month < 1 || m.month > 12 || m.hour > 23 || m.minute > 59 || !days_of(m.year, m.month, m.day))
        return std::nullopt;
    return m;
}

// Calendar mode needs a real date, as parse_moment ensures; the dereference rests on that. The
// other mode uses the day of the month as the day number.
std::int64_t minute_of(const Tmoment& m, Tday_mode mode) {
    const std::int64_t day = mode == Tday_mode::calendar ? *days_of(m.year, m.month, m.day) : m.day;
    return day * 1440 + m.hour * 60 + m.minute;
}

}  // namespace

// Splits at the first slash. The second moment must be strictly later than the first in calendar
// minutes, so equal moments are rejected.
std::optional<std::pair<Tmoment, Tmoment>> parse_period(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto a = parse_moment(text.substr(0, slash)), b = parse_moment(text.substr(slash + 1));
    if (!a || !b || minute_of(*b, Tday_mode::calendar) <= minute_of(*a, Tday_mode::calendar)) return std::nullopt;
    return std::pair{*a, *b};
}

std::optional<Tperiod> period_in_log(const std::pair<Tmoment, Tmoment>& p, Tday_mode mode) {
    // Days of the month cannot measure across a month end: 06-15 to 07-16 would be one day.
    if (mode == Tday_mode::day_of_month && (p.first.year != p.second.year || p.first.month != p.second.month))
        return std::nullopt;
    // minute_facts measures end - start minutes from start, so the minute of the second moment
    // itself is not measured.
    const Tperiod t{minute_of(p.first, mode), minute_of(p.second, mode)};
    // Rejects a period that converts to no length or runs backwards.
    if (t.end <= t.start) return std::nullopt;
    return t;
}

}  // namespace hx::cli
