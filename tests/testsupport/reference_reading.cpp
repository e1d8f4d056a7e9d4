// The plain reference reading.
#include "reference_reading.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

namespace hx::test {

namespace {

constexpr std::size_t kLineHead = 4096;  // the run looks at no more of a line than this

// Reads the text lines of a file: LF ends a line, CR bytes are dropped, a
// Ctrl-Z that begins a line ends the file, and a file without a line reads as
// one empty line. Calls `f(line)` until it returns false.
template <class F>
bool for_each_line(const std::string& path, F f) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string raw;
    bool any = false;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw[0] == '\x1a') break;
        any = true;
        std::string line;
        for (char c : raw)
            if (c != '\r') line.push_back(c);
        if (!f(line)) return true;
    }
    if (!any) f(std::string());
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls `f` with each record of an ADIF export, as a map from lower-case
// field names to values, read plainly: an optional header (text before the
// first "<" that does not begin the file) up to <EOH>, then fields
// <NAME:LENGTH> or <NAME:LENGTH:T> whose values are LENGTH bytes, each
// record ended by <EOR>, until `f` returns false. For well-formed exports
// only: no length that runs past its value, none counted in characters, no
// tag cut off. False when the text is no export.
template <class F>
bool each_adif_record(const std::string& text, F f) {
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const std::size_t first = text.find('<', at);
    if (first == std::string::npos) return false;
    const auto tag_at = [&](std::size_t p, std::string_view name) {
        return p + name.size() + 2 <= text.size() && text[p + name.size() + 1] == '>' &&
               lower(text.substr(p + 1, name.size())) == name;
    };
    if (text.find_first_not_of(" \t\r\n", at) != first) {  // a header
        for (at = first; at != std::string::npos && !tag_at(at, "eoh"); at = text.find('<', at + 1)) {
        }
        if (at == std::string::npos) return false;
        at += 5;
    }
    std::map<std::string, std::string> record;
    bool any = false;
    while ((at = text.find('<', at)) != std::string::npos) {
        const std::size_t close = text.find('>', at);
        if (close == std::string::npos) break;
        const std::string tag = lower(text.substr(at + 1, close - at - 1));
        at = close + 1;
        if (tag == "eor") {
            if (record.empty()) continue;
            any = true;
            if (!f(record)) return true;
            record.clear();
            continue;
        }
        const std::size_t colon = tag.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t length = std::stoull(tag.substr(colon + 1, tag.find(':', colon + 1) - colon - 1));
        record.emplace(tag.substr(0, colon), text.substr(at, length));
        at += length;
    }
    return any;
}

// The chart row of an ADIF record's BAND (any letter case), or by the ADIF
// band edges of its FREQ in MHz when it has no BAND; any other ADIF band is
// the other-bands row (for well-formed exports: every FREQ in an ADIF band).
std::int32_t adif_band(const std::map<std::string, std::string>& record) {
    if (const auto band = record.find("band"); band != record.end()) {
        for (std::int32_t b = 0; b < hx::kOtherBand; ++b)
            if (lower(band->second) == hx::kBandTable[b].adif) return b;
        return hx::kOtherBand;
    }
    const auto freq = record.find("freq");
    if (freq == record.end()) return -1;
    const double mhz = std::stod(freq->second);
    constexpr double kEdges[][2] = {{1.8, 2.0},   {3.5, 4.0},   {7.0, 7.3},   {14.0, 14.35},  {21.0, 21.45},
                                    {28.0, 29.7}, {50.0, 54.0}, {144, 148}, {420, 450}, {1240, 1300}};
    for (std::int32_t b = 0; b < hx::kOtherBand; ++b)
        if (mhz >= kEdges[b][0] && mhz <= kEdges[b][1]) return b;
    return hx::kOtherBand;
}

hx::Tlog_type detect(const std::string& path) {
    hx::Tlog_type type = hx::lt_unknown;
    for_each_line(path, [&](const std::string& line) {
        std::size_t b = 0;
        while (b < line.size() && static_cast<unsigned char>(line[b]) <= 32) ++b;
        if (line == "Mivo for Windows ") type = hx::lt_all;
        else if (line.rfind("START-OF-LOG:", 0) == 0) type = hx::lt_cabrillo;
        else if (line.compare(b, 12, "mon day time") == 0) type = hx::lt_txt;
        return type == hx::lt_unknown;
    });
    if (type == hx::lt_unknown && each_adif_record(whole_file(path), [](const auto&) { return false; }))
        type = hx::lt_adif;
    return type;
}

// The band index of a band field, by comparing it with each row's texts.
std::int32_t plain_band(hx::Tlog_type type, const std::string& f) {
    for (std::int32_t b = 0; b < hx::kOtherBand; ++b) {
        const hx::Tband& row = hx::kBandTable[b];
        if (type == hx::lt_all && !row.all.empty() && f == row.all) return b;
        if (type == hx::lt_cabrillo && !row.designator.empty() &&
            f == std::string(5 - row.designator.size(), ' ') + std::string(row.designator))
            return b;
    }
    if (type != hx::lt_cabrillo) return hx::kOtherBand;
    const std::size_t last = f.find_last_not_of(' ');
    if (last != std::string::npos && f[last] == 'G') return hx::kOtherBand;  // 2.3G, 3.4G, 10G, ...
    if (f.size() < 2) return hx::kOtherBand;
    const std::string two = f.substr(0, 2);
    for (std::int32_t b = 0; b < hx::kOtherBand; ++b) {
        const std::string lead(hx::kBandTable[b].khz_lead);
        if (lead.size() == 2 && two == lead) return b;
        if (lead.size() == 1 && (two == " " + lead || two == "0" + lead)) return b;
    }
    return hx::kOtherBand;
}

bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }
bool digits(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A Cabrillo QSO line whose first five blank- or tab-separated fields are
// "QSO:", a frequency, a mode, a date dddd-dd-dd and a four-digit time,
// rewritten into the template's columns 1-29; the line itself otherwise.
std::string plain_columns(const std::string& line) {
    std::string field[5];
    std::size_t i = 0;
    for (std::string& f : field) {
        while (i < line.size() && blank_or_tab(line[i])) ++i;
        while (i < line.size() && !blank_or_tab(line[i])) f.push_back(line[i++]);
        if (f.empty()) return line;
    }
    std::string qso = field[0];
    for (char& c : qso) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string& date = field[3];
    if (qso != "QSO:" || date.size() != 10 || date[4] != '-' || date[7] != '-' ||
        !digits(date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2)) || field[4].size() != 4 ||
        !digits(field[4]))
        return line;
    std::string freq = field[1];
    if (freq.size() > 5) {
        const long long khz = digits(freq) && freq.size() <= 12 ? std::stoll(freq) : -1;
        freq = "up";
        for (const hx::Tband& b : hx::kBandTable)
            if (b.long_khz_high != 0 && khz >= b.long_khz_low && khz <= b.long_khz_high) freq = b.designator;
    }
    std::string out = field[0] + std::string(6 - freq.size(), ' ') + freq + " " + field[2].substr(0, 2);
    out.resize(14, ' ');
    return out + date + " " + field[4];
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a valid Gregorian date from year 1 on.
std::optional<std::int64_t> calendar_day(std::int32_t y, std::int32_t m, std::int32_t d) {
    using namespace std::chrono;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    return sys_days{ymd}.time_since_epoch().count();
}

struct Tcount {
    hx::Ttally tally{};
    std::int64_t counted = 0, earliest = 0, start_abs = 0;
    std::int32_t start_hour = 0, days = 0;
    bool started = false;
};

// A QSO as its line or record gives it; a field that is not there is -1.
struct Tplain_qso {
    std::int32_t year = -1, month = -1, mday = -1, hour = -1, band = hx::kOtherBand;
    bool mult1 = false, mult2 = false;
};

// Calls `f` with each QSO line of an ALL or Cabrillo log.
template <class F>
void each_line_qso(const std::string& path, hx::Tlog_type type, F f) {
    std::uint64_t line_no = 0;
    for_each_line(path, [&](std::string line) {
        if (++line_no == 1) return true;  // the first line is never a QSO line
        if (line.size() > kLineHead) line.resize(kLineHead);
        const bool all = type == hx::lt_all;
        if (!all) {
            if (line.size() < 4 || std::toupper(static_cast<unsigned char>(line[0])) != 'Q' ||
                std::toupper(static_cast<unsigned char>(line[1])) != 'S' ||
                std::toupper(static_cast<unsigned char>(line[2])) != 'O' || line[3] != ':')
                return true;
            line = plain_columns(line);
        }
        Tplain_qso q;
        q.hour = hx::field_int(line, all ? 12 : 26, 2);
        q.mday = hx::field_int(line, all ? 9 : 23, 2);
        q.year = hx::field_int(line, all ? 1 : 15, 4);
        q.month = hx::field_int(line, all ? 6 : 20, 2);
        q.band = plain_band(type, line.size() >= (all ? 66u : 5u) ? line.substr(all ? 66 : 5, all ? 3 : 5) : "");
        q.mult1 = all && (line.size() < 55 || line.substr(54, 1) != "-");
        q.mult2 = all && (line.size() < 61 || line.substr(60, 1) != "-");
        f(q);
        return true;
    });
}

// Calls `f` with each record of an ADIF export that has a date of eight
// digits, a time of four or six and a band.
template <class F>
void each_adif_qso(const std::string& path, F f) {
    each_adif_record(whole_file(path), [&](const std::map<std::string, std::string>& record) {
        const auto date = record.find("qso_date"), time = record.find("time_on");
        if (date == record.end() || time == record.end()) return true;
        const std::string d = date->second, t = time->second;
        if (d.size() != 8 || !digits(d) || (t.size() != 4 && t.size() != 6) || !digits(t)) return true;
        if (std::stoi(t.substr(2, 2)) > 59 || (t.size() == 6 && std::stoi(t.substr(4, 2)) > 59)) return true;
        Tplain_qso q;
        q.year = std::stoi(d.substr(0, 4));
        q.month = std::stoi(d.substr(4, 2));
        q.mday = std::stoi(d.substr(6, 2));
        q.hour = std::stoi(t.substr(0, 2));
        q.band = adif_band(record);
        if (q.band >= 0) f(q);
        return true;
    });
}

// One counting pass over the QSOs `each` gives; `anchor` fixes the hour the
// chart is anchored at; `calendar_only`: a QSO without a calendar date is
// never counted (ADIF), else the first QSO decides between calendar dates
// and days of the month.
template <class Each>
Tcount count(Each each, bool calendar_only, std::int32_t shift, std::optional<std::int64_t> anchor) {
    Tcount c;
    bool calendar = calendar_only;
    each([&](const Tplain_qso& q) {
        if (q.hour < 0 || q.hour > 23) return;
        if (!c.started && !calendar_only) {
            if (q.mday < 1 || q.mday > 31) return;
            calendar = calendar_day(q.year, q.month, q.mday).has_value();
        }
        std::int64_t day = q.mday;
        if (calendar) {
            const auto cal = calendar_day(q.year, q.month, q.mday);
            if (!cal) return;
            day = *cal;
        } else if (q.mday < 1 || q.mday > 31) {
            return;
        }
        const std::int64_t abs = day * 24 + q.hour;
        if (!c.started) {
            c.started = true;
            c.earliest = abs;
            const std::int64_t first = anchor.value_or(abs);
            c.start_hour = static_cast<std::int32_t>(((first % 24 + shift) % 24 + 24) % 24);
            c.start_abs = first - (((first - c.start_hour) % 24 + 24) % 24);
        }
        c.earliest = std::min(c.earliest, abs);
        const std::int64_t chart_day = std::max<std::int64_t>(1, floor_div(abs - c.start_abs, 24) + 1);
        if (chart_day > hx::kChartDays) return;
        const int d = static_cast<int>(chart_day);
        c.days = std::max(c.days, d);
        ++c.tally.at(d, q.hour, q.band, 0);
        if (q.mult1) ++c.tally.at(d, q.hour, q.band, 1);
        if (q.mult2) ++c.tally.at(d, q.hour, q.band, 2);
        ++c.counted;
    });
    return c;
}

}  // namespace

Treference reference_reading(const std::string& path, std::int32_t shift) {
    Treference r;
    r.type = detect(path);
    if (r.type != hx::lt_all && r.type != hx::lt_cabrillo && r.type != hx::lt_adif) return r;
    const bool adif = r.type == hx::lt_adif;
    const auto each = [&](auto f) {
        if (adif) each_adif_qso(path, f);
        else each_line_qso(path, r.type, f);
    };
    Tcount c = count(each, adif, shift, std::nullopt);
    if (c.started && c.earliest < c.start_abs) c = count(each, adif, shift, c.earliest);
    r.counted = c.counted;
    r.tally = c.tally;
    r.start_hour = c.start_hour;
    r.days = c.days;
    if (c.counted > 0) r.report = hx::report_text(path, r.type, c.tally, c.start_hour, c.days);
    return r;
}

}  // namespace hx::test
