// Best rates and off-times of a log's QSO times.
#include "minute_facts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "band_table.h"

namespace hx::cli {
namespace {

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && (a < 0)); }

// The best stretch of `width` minutes starting at the minute of a QSO, over
// sorted minutes; the earliest of equals.
std::optional<Tstretch> best_window(const std::vector<std::int64_t>& minutes, std::int64_t width) {
    std::optional<Tstretch> best;
    std::size_t j = 0;
    for (std::size_t i = 0; i < minutes.size(); ++i) {
        if (i > 0 && minutes[i] == minutes[i - 1]) continue;
        j = std::max(j, i);
        while (j < minutes.size() && minutes[j] < minutes[i] + width) ++j;
        const auto n = static_cast<std::int64_t>(j - i);
        if (!best || n > best->qsos) best = Tstretch{minutes[i], width, n};
    }
    return best;
}

// The clock hour with the most QSOs over sorted log hours; the earliest of equals.
std::optional<Tstretch> best_hour(const std::vector<std::int64_t>& hours) {
    std::optional<Tstretch> best;
    for (std::size_t i = 0, j = 0; i < hours.size(); i = j) {
        while (j < hours.size() && hours[j] == hours[i]) ++j;
        const auto n = static_cast<std::int64_t>(j - i);
        if (!best || n > best->qsos) best = Tstretch{hours[i] * 60, 60, n};
    }
    return best;
}

Tbest best_of(std::int32_t band, std::vector<std::int64_t>& minutes, std::vector<std::int64_t>& hours) {
    std::sort(minutes.begin(), minutes.end());
    std::sort(hours.begin(), hours.end());
    return {band, best_window(minutes, 60), best_hour(hours), best_window(minutes, 10)};
}

}  // namespace

Tminute_facts minute_facts(std::span<const Tqso_time> qsos, std::int64_t min_off, const std::optional<Tperiod>& period) {
    Tminute_facts f;
    f.qsos = static_cast<std::int64_t>(qsos.size());
    std::vector<std::int64_t> minutes, hours;
    std::vector<std::int64_t> band_minutes[kBands], band_hours[kBands];
    for (const Tqso_time& q : qsos) {
        const std::int32_t b = q.band >= 0 && q.band < kBands ? q.band : kOtherBand;
        hours.push_back(q.hour);
        band_hours[b].push_back(q.hour);
        if (q.minute < 0 || q.minute > 59) {
            ++f.without_minute;
            continue;
        }
        minutes.push_back(q.abs_minute());
        band_minutes[b].push_back(q.abs_minute());
    }
    f.best.push_back(best_of(-1, minutes, hours));
    for (std::int32_t b = 0; b < kBands; ++b)
        if (!band_hours[b].empty()) f.best.push_back(best_of(b, band_minutes[b], band_hours[b]));

    // Off-times: runs of minutes without a QSO over the measured stretch.
    min_off = std::max<std::int64_t>(min_off, 1);
    if (period) {
        f.measured = {period->start, period->end - period->start, 0};
    } else if (!minutes.empty()) {
        f.measured = {minutes.front(), minutes.back() - minutes.front() + 1, 0};
    }
    if (f.measured.minutes <= 0) return f;
    std::int64_t next_empty = f.measured.start;  // first minute not yet known to hold a QSO
    auto gap_until = [&](std::int64_t end) {     // the minutes [next_empty, end) are empty
        if (end - next_empty >= min_off) {
            f.off.push_back({next_empty, end - next_empty, 0});
            f.off_minutes += end - next_empty;
        }
    };
    for (std::int64_t m : minutes) {
        if (m < f.measured.start || m > f.measured.last()) {
            ++f.outside_period;
            continue;
        }
        if (m < next_empty) continue;  // another QSO in the same minute
        gap_until(m);
        next_empty = m + 1;
    }
    gap_until(f.measured.last() + 1);
    f.measured.qsos = static_cast<std::int64_t>(minutes.size()) - f.outside_period;
    f.on_minutes = f.measured.minutes - f.off_minutes;
    return f;
}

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

bool digits(std::string_view s, std::size_t at, std::size_t n, std::int32_t& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

std::optional<std::int64_t> days_of(std::int32_t y, std::int32_t m, std::int32_t d) {
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (y < 1 || !ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

// "YYYY-MM-DDTHH:MM", exactly.
std::optional<Tmoment> parse_moment(std::string_view s) {
    Tmoment m;
    if (s.size() != 16 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':') return std::nullopt;
    if (!digits(s, 0, 4, m.year) || !digits(s, 5, 2, m.month) || !digits(s, 8, 2, m.day) ||
        !digits(s, 11, 2, m.hour) || !digits(s, 14, 2, m.minute))
        return std::nullopt;
    if (m.month < 1 || m.month > 12 || m.hour > 23 || m.minute > 59 || !days_of(m.year, m.month, m.day))
        return std::nullopt;
    return m;
}

std::int64_t minute_of(const Tmoment& m, Tday_mode mode) {
    const std::int64_t day = mode == Tday_mode::calendar ? *days_of(m.year, m.month, m.day) : m.day;
    return day * 1440 + m.hour * 60 + m.minute;
}

}  // namespace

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
    const Tperiod t{minute_of(p.first, mode), minute_of(p.second, mode)};
    if (t.end <= t.start) return std::nullopt;
    return t;
}

}  // namespace hx::cli
