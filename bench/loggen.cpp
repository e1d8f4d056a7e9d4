// Deterministic synthetic contest logs, for the benchmark and the tests.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "loggen.h"

namespace hx::loggen {

namespace {


// splitmix64: small, fast and the same everywhere.
class Trandom {
public:
    // The whole output follows from this seed: each draw advances the state, so adding, removing
    // or reordering any draw below changes every later byte.
    explicit Trandom(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((next() >> 32) * n >> 32); }
    // True with probability 1 / n.
    bool one_in(std::uint32_t n) { return below(n) == 0; }

private:
    std::uint64_t s_;
};

struct Tdate {
    int y, m, d;
};

// Counts days from 1970-01-01 with March as the first month, so a leap day ends its year, and in
// 400-year eras of 146097 days. Example 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
// 135080, and 4*146097+135080 = 719468, which the last step subtracts to give 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reverses days_from_civil: adds back 719468, splits off whole eras, then moves January and
// February into the next calendar year.
Tdate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// One QSO's time as minutes since 1970-01-01 00:00.
struct Tstamp {
    Tdate date;
    int hour, minute;
};

Tstamp stamp_of(std::int64_t minutes) {
    return {civil_from_days(minutes / 1440), static_cast<int>(minutes % 1440 / 60),
            static_cast<int>(minutes % 60)};
}

// Appends `v` as exactly `width` decimal digits.
void put_digits(std::string& out, unsigned v, int width) {
    // Fills from the right, so 7 at width 2 gives 07 and digits beyond width are dropped; width
    // must not exceed the 12 places of d.
    char d[12];
    for (int i = width - 1; i >= 0; --i, v /= 10) d[i] = static_cast<char>('0' + v % 10);
    out.append(d, static_cast<std::size_t>(width));
}

// A line already at or past the column gets one blank, so a long field shifts the later fields
// instead of running into them. Example: a line at 25 with column 30 gets 5 blanks; a line at 31
// gets 1.
void pad_to(std::string& out, std::size_t line_start, std::size_t column) {
    const std::size_t at = out.size() - line_start;
    out.append(at < column ? column - at : 1, ' ');
}

// A Japanese-looking call sign.
void put_call(std::string& out, Trandom& r) {
    static constexpr const char* kPrefix[] = {"JA", "JE", "JF", "JG", "JH", "JI", "JJ", "JK",
                                              "JL", "JM", "JN", "JO", "JP", "JQ", "JR", "JS",
                                              "7K", "7L", "7M", "7N", "8J", "8N"};
    out.append(kPrefix[r.below(sizeof kPrefix / sizeof kPrefix[0])]);
    out.push_back(static_cast<char>('0' + r.below(10)));
    const unsigned letters = r.one_in(4) ? 2 : 3;
    for (unsigned i = 0; i < letters; ++i) out.push_back(static_cast<char>('A' + r.below(26)));
}

// Band index 0..10 with a plausible mix: mostly HF, some VHF/UHF, a few others.
unsigned pick_band(Trandom& r) {
    static constexpr unsigned kWeights[11] = {3, 10, 18, 14, 16, 9, 12, 8, 5, 2, 3};
    // The weights sum to 100: x of 0..2 gives band 0, 3..12 band 1, 13..30 band 2, and so on.
    unsigned x = r.below(100);
    for (unsigned b = 0; b < 11; ++b) {
        if (x < kWeights[b]) return b;
        x -= kWeights[b];
    }
    return 2;
}

bool phone_band(unsigned band) { return band >= 6; }

void all_line(std::string& out, Trandom& r, const Tstamp& t) {
    static constexpr const char* kBand[11] = {"1.9", "3.5", "7  ", "14 ", "21 ", "28 ",
                                              "50 ", "144", "430", "120", "2.4"};
    const std::size_t s = out.size();
    put_digits(out, static_cast<unsigned>(t.date.y), 4);
    out.push_back('/');
    put_digits(out, static_cast<unsigned>(t.date.m), 2);
    out.push_back('/');
    put_digits(out, static_cast<unsigned>(t.date.d), 2);
    out.push_back(' ');
    put_digits(out, static_cast<unsigned>(t.hour), 2);
    out.push_back(':');
    put_digits(out, static_cast<unsigned>(t.minute), 2);
    out.push_back(' ');
    put_call(out, r);
    const unsigned band = pick_band(r);
    // Bands from index 6 up are phone four times in five, the lower bands one time in four.
    const bool phone = phone_band(band) ? !r.one_in(5) : r.one_in(4);
    // The sent report starts at column 30, the received report with its number and letter at 42,
    // two marks at 54 and 60, and the band at 66. An earlier field running past a column moves the
    // rest.
    pad_to(out, s, 30);
    out.append(phone ? "59 " : "599");
    pad_to(out, s, 42);
    out.append(phone ? "59 " : "599");
    out.push_back(' ');
    put_digits(out, 1 + r.below(50), 2);
    out.push_back("MHPL"[r.below(4)]);
    pad_to(out, s, 54);
    out.push_back(r.one_in(12) ? '*' : (r.one_in(2000) ? ' ' : '-'));
    pad_to(out, s, 60);
    out.push_back(r.one_in(30) ? '*' : '-');
    pad_to(out, s, 66);
    out.append(kBand[band]);
    out.append("  ");
    out.append(phone ? (band >= 7 && r.one_in(2) ? "FM" : "SSB") : (r.one_in(20) ? "RTTY" : "CW"));
    out.append("\r\n");
}

// Bands 0..6 give kLow plus 0..kSpan-1; for example, band 3 gives 14010..14309. Band 6 instead
// writes 50 one time in three. Bands 7 and 8 write a fixed text or, one time in four, a six-digit
// number; bands 9 and 10 write only fixed texts.
void cabrillo_frequency(std::string& out, Trandom& r, unsigned band, bool compact) {
    static constexpr unsigned kLow[7] = {1810, 3510, 7010, 14010, 21010, 28010, 50010};
    static constexpr unsigned kSpan[7] = {100, 90, 60, 300, 400, 900, 800};
    std::string f;
    if (band < 7 && !(band == 6 && r.one_in(3))) {
        f = std::to_string(kLow[band] + r.below(kSpan[band]));
    } else if (band == 6) {
        f = "50";
    } else if (band == 7) {
        f = r.one_in(4) ? std::to_string(144000 + r.below(4000)) : "144";
    } else if (band == 8) {
        f = r.one_in(4) ? std::to_string(430000 + r.below(10000)) : "432";
    } else if (band == 9) {
        f = "1.2G";
    } else {
        f = r.one_in(2) ? "10120" : "2.3G";
    }
    // Non-compact lines right-align short texts in five characters, so 50 gets three blanks; a
    // longer text such as 144123 pushes the line right.
    if (!compact && f.size() < 5) out.append(5 - f.size(), ' ');
    out.append(f);
}


void cabrillo_line(std::string& out, Trandom& r, const Tstamp& t, Tstyle layout) {
    // Mixed: most lines keep the template's columns; some have single blanks
    // or tabs between the fields, or "qso:" in small letters. Columns: all in
    // the template. Any: as loggers write them today, half with single
    // blanks, half with the frequency right-aligned in seven characters
    // ("QSO:   14025 CW ..."), the other fields separated by single blanks.
    const unsigned style = layout == Tstyle::mixed ? r.below(100) : layout == Tstyle::columns ? 0 : 92;
    // Mixed draws 0..99, and 92..99 are compact, with 98 also writing qso: and 99 using tabs.
    // Columns always takes 0 and any always 92, so every any line is compact with blanks.
    const bool compact = style >= 92;
    const bool wide = layout == Tstyle::any && r.one_in(2);
    const char sep = style == 99 ? '\t' : ' ';
    const std::size_t s = out.size();
    out.append(style == 98 ? "qso:" : "QSO:");
    out.push_back(sep);
    const unsigned band = pick_band(r);
    const std::size_t freq_at = out.size();
    cabrillo_frequency(out, r, band, compact);
    // Wide lines get blanks before the frequency until it takes seven characters: 14025 gets two.
    if (wide && out.size() - freq_at < 7) out.insert(freq_at, 7 - (out.size() - freq_at), ' ');
    const bool phone = phone_band(band) ? !r.one_in(5) : r.one_in(4);
    out.push_back(sep);
    out.append(phone ? (band >= 7 && r.one_in(2) ? "FM" : "PH") : (r.one_in(20) ? "RY" : "CW"));
    out.push_back(sep);
    put_digits(out, static_cast<unsigned>(t.date.y), 4);
    out.push_back('-');
    put_digits(out, static_cast<unsigned>(t.date.m), 2);
    out.push_back('-');
    put_digits(out, static_cast<unsigned>(t.date.d), 2);
    out.push_back(sep);
    put_digits(out, static_cast<unsigned>(t.hour), 2);
    put_digits(out, static_cast<unsigned>(t.minute), 2);
    out.push_back(sep);
    out.append("JA9XXZ");
    // Template lines start the sent report at column 44, the received call at 55 and its report at
    // 69. Example: QSO:, a five-character frequency, CW, the date, 0102 and JA9XXZ, with their
    // blanks, end at 36, so 8 blanks follow.
    if (compact) out.push_back(sep); else pad_to(out, s, 44);
    out.append(phone ? "59 " : "599");
    out.append(" 10");
    if (compact) out.push_back(sep); else pad_to(out, s, 55);
    put_call(out, r);
    if (compact) out.push_back(sep); else pad_to(out, s, 69);
    out.append(phone ? "59 " : "599");
    out.push_back(' ');
    put_digits(out, 1 + r.below(50), 2);
    out.push_back("MHPL"[r.below(4)]);
    out.append("\r\n");
}

// One ADIF record on one line, as loggers export them; one in twenty has a
// FREQ and no BAND.
void adif_record(std::string& out, Trandom& r, const Tstamp& t) {
    static constexpr const char* kBand[11] = {"160m", "80m", "40m", "20m", "15m", "10m",
                                              "6m",   "2m",  "70cm", "23cm", "13cm"};
    static constexpr const char* kFreq[11] = {"1.812", "3.525", "7.012", "14.025", "21.025", "28.025",
                                              "50.150", "144.100", "430.100", "1294.1", "2401.2"};
    // Each field is <NAME:length>value and a blank, the length being the value's byte count, e.g.
    // <MODE:2>CW.
    auto field = [&](std::string_view name, std::string_view value) {
        out.push_back('<');
        out.append(name);
        out.push_back(':');
        out.append(std::to_string(value.size()));
        out.push_back('>');
        out.append(value);
        out.push_back(' ');
    };
    std::string call;
    put_call(call, r);
    field("CALL", call);
    std::string v;
    put_digits(v, static_cast<unsigned>(t.date.y), 4);
    put_digits(v, static_cast<unsigned>(t.date.m), 2);
    put_digits(v, static_cast<unsigned>(t.date.d), 2);
    field("QSO_DATE", v);
    v.clear();
    put_digits(v, static_cast<unsigned>(t.hour), 2);
    put_digits(v, static_cast<unsigned>(t.minute), 2);
    put_digits(v, r.below(60), 2);
    field("TIME_ON", v);
    field("TIME_OFF", v);
    const unsigned band = pick_band(r);
    if (!r.one_in(20)) field("BAND", kBand[band]);
    field("FREQ", kFreq[band]);
    const bool phone = phone_band(band) ? !r.one_in(5) : r.one_in(4);
    field("MODE", phone ? "SSB" : "CW");
    field("RST_SENT", phone ? "59" : "599");
    field("RST_RCVD", phone ? "59" : "599");
    v = std::to_string(1 + r.below(50)) + "MHPL"[r.below(4)];
    field("SRX_STRING", v);
    field("STATION_CALLSIGN", "JA9XXZ");
    out.append("<EOR>\r\n");
}

void header(std::string& out, bool all, bool adif) {
    if (adif) {
        out.append("hxbench_gen ADIF export\r\n<ADIF_VER:5>3.1.6\r\n<PROGRAMID:11>hxbench_gen\r\n<EOH>\r\n");
        return;
    }
    if (all) {
        out.append("Mivo for Windows \r\n");
        return;
    }
    out.append(
        "START-OF-LOG: 3.0\r\n"
        "CONTEST: HX-BENCH\r\n"
        "CALLSIGN: JA9XXZ\r\n"
        "CATEGORY-OPERATOR: SINGLE-OP\r\n"
        "CATEGORY-BAND: ALL\r\n"
        "CATEGORY-MODE: MIXED\r\n"
        "CREATED-BY: hxbench_gen\r\n"
        "NAME: Benchmark Operator\r\n"
        "ADDRESS: 1-2-3 Example\r\n"
        "SOAPBOX: synthetic log for timing runs\r\n");
}


// Collects the text and, with a file, writes it out a few MiB at a time.
class Twriter {
public:
    explicit Twriter(std::FILE* f) : f_(f) {}
    std::string& text() { return text_; }
    // Writes once the buffer holds 4 MiB (4,194,304 bytes). With no file it never writes, and the
    // whole log stays in text_.
    bool flush_if_full() { return f_ == nullptr || text_.size() < (4u << 20) || flush(); }
    bool flush() {
        if (f_ == nullptr) return true;
        const bool ok = std::fwrite(text_.data(), 1, text_.size(), f_) == text_.size();
        text_.clear();
        return ok;
    }

private:
    std::FILE* f_;
    std::string text_;
};

// write_log passes a file and no text, log_text the reverse. One of o.lines and o.bytes must be
// non-zero: with lines at 0, only the byte check ends the loop.
bool generate(const Toptions& o, std::FILE* f, std::string* text) {
    Twriter w(f);
    Trandom r(o.seed);
    header(w.text(), o.all, o.adif);
    std::uint64_t written = w.text().size();

    // Lines are spread evenly over the span; a size target is turned into an
    // expected line count from the average line length.
    const std::uint64_t expected = o.lines > 0 ? o.lines : o.bytes / (o.adif ? 205 : o.all ? 76 : 80) + 1;
    // The first QSO is at 21:00 on 2024-06-29, and the 3960-minute span ends at 15:00 on
    // 2024-07-02, across the end of June.
    const std::int64_t first = days_from_civil(2024, 6, 29) * 1440 + 21 * 60;
    const std::int64_t span = 66 * 60;
    bool ok = true;
    std::string line;
    for (std::uint64_t i = 0; o.lines == 0 || i < o.lines; ++i) {
        std::int64_t minute = static_cast<std::int64_t>(i * static_cast<std::uint64_t>(span) / expected);
        if (minute > span) minute = span;
        // A little disorder, as when two operators' logs are merged, never
        // earlier than the first QSO.
        if (r.one_in(40)) minute = minute >= 3 ? minute - 1 - r.below(3) : minute;
        line.clear();
        const Tstamp t = stamp_of(first + minute);
        if (o.adif) {
            adif_record(line, r, t);
        } else if (o.all) {
            if (r.one_in(1000000)) line.append("\r\n");  // an empty line, skipped by the count
            all_line(line, r, t);
        } else {
            if (r.one_in(1000000)) line.append("X-QSO: 14000 CW 2024-06-30 0102 JA9XXZ 599 10 JA1ZZZ 599 10M\r\n");
            cabrillo_line(line, r, t, o.style);
        }
        // Only the first QSO line becomes the long one, and only when the request exceeds that
        // line with its CRLF. It skips the byte check below.
        if (i == 0 && o.long_line > line.size()) {
            // The long second line: a QSO line whose tail of letters and
            // blanks (and the odd CR) runs to the requested length.
            line.resize(line.size() - 2);
            std::string& out = w.text();
            // The result is exactly long_line bytes: for 1000, an 80-byte line is cut to 78, 920
            // filler bytes follow and the CRLF makes 1000.
            std::uint64_t left = o.long_line - 2 - line.size();
            out.append(line);
            while (left > 0) {
                const std::size_t n = left < 65536 ? static_cast<std::size_t>(left) : 65536;
                // Bytes 60, 121 and so on of each 64 KiB chunk are bare CRs; the rest cycle
                // through eight letters and a blank.
                for (std::size_t k = 0; k < n; ++k) out.push_back(k % 61 == 60 ? '\r' : "abcdefgh "[k % 9]);
                left -= n;
                written += n;
                if (!(ok = w.flush_if_full())) break;
            }
            out.append("\r\n");
            written += line.size() + 2;
            continue;
        }
        // The first line that would take the count past o.bytes is dropped and ends the log.
        if (o.bytes > 0 && written + line.size() > o.bytes) break;
        w.text().append(line);
        written += line.size();
        if (!(ok = ok && w.flush_if_full())) break;
    }
    // END-OF-LOG:\r\n is 13 bytes, so Cabrillo logs end with it only when it fits the byte target;
    // ALL and ADIF logs have no trailer.
    if (!o.all && !o.adif && ok && (o.bytes == 0 || written + 13 <= o.bytes)) w.text().append("END-OF-LOG:\r\n");
    ok = ok && w.flush();
    if (text != nullptr) *text = std::move(w.text());
    return ok;
}

}  // namespace

bool write_log(const Toptions& o, std::FILE* f) { return generate(o, f, nullptr); }

std::string log_text(const Toptions& o) {
    std::string text;
    generate(o, nullptr, &text);
    return text;
}

}  // namespace hx::loggen
