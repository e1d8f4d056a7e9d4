// Cabrillo QSO lines read by their fields: loggers do not all keep the
// template's columns, so a QSO line whose first five fields, separated by
// blanks or tabs, are "QSO:" (any letter case), a frequency or band
// designator, a mode, a date dddd-dd-dd and a four-digit time is read by those
// fields, as if they stood in the template's columns. Internal to the core.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hx_util2.h"

namespace hx {

// Where the five fields stand in such a line: offsets and lengths in bytes.
// "QSO:" is always the line's first 4 bytes; the date has 10, the time 4.
struct Tcabrillo_places {
    std::uint16_t freq = 0, freq_len = 0;  // the frequency as written
    std::uint16_t mode = 0, mode_len = 0;
    std::uint16_t date = 0, time = 0;
    std::uint16_t after = 0;  // just past the time
};

// Fills `at` and returns true for a line whose first five fields look as
// above and whose first field begins the line; false, leaving `at`
// unspecified, for any other line.
bool cabrillo_places(std::string_view line, Tcabrillo_places& at);

// The blanks and tabs among p[0, 32), one bit per byte. SSE2 (part of every
// x86-64 processor) tests 16 bytes at a time.
inline std::uint32_t separators32(const char* p) {
#if defined(__SSE2__)
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    const __m128i s_lo = _mm_or_si128(_mm_cmpeq_epi8(lo, blank), _mm_cmpeq_epi8(lo, tab));
    const __m128i s_hi = _mm_or_si128(_mm_cmpeq_epi8(hi, blank), _mm_cmpeq_epi8(hi, tab));
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(s_lo))) |
           static_cast<std::uint32_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(s_hi))) << 16;
#else
    std::uint32_t bits = 0;
    for (unsigned k = 0; k < 32; ++k) bits |= std::uint32_t{p[k] == ' ' || p[k] == '\t'} << k;
    return bits;
#endif
}

// The blanks and tabs among the first 64 bytes of a line of 32 bytes or
// more, one bit per byte; 0 for bytes past its end. A line shorter than 64
// bytes is tested in two overlapping halves, both within the line.
inline std::uint64_t separators64(std::string_view line) {
    const char* p = line.data();
    const std::uint64_t lo = separators32(p);
    if (line.size() >= 64) return lo | std::uint64_t{separators32(p + 32)} << 32;
    const std::uint64_t tail = separators32(p + line.size() - 32);  // bytes size-32 .. size-1
    return lo | (tail >> (64 - line.size())) << 32;
}

// cabrillo_places for the QSO lines of a log (lines for which is_qso_line
// holds), with the same result at a fraction of the cost: the one place
// where Cabrillo lines are read faster than field by field. Loggers write the
// lines of a log in one or a few shapes. A line whose blanks and tabs up to
// the end of its time stand where those of an earlier line of its shape
// stood has its fields in the same places, and when its date and hour bytes
// are also those of the last line of that shape, only its minutes are left
// to check.
class Tcabrillo_reader {
public:
    static constexpr int kShapeBits = 4;
    static constexpr std::uint8_t kNoShape = 1 << kShapeBits;

    struct Tfound {
        bool ok = false;         // cabrillo_places's answer
        bool same_time = false;  // the date and hour bytes of the last line read in this shape
        std::uint8_t shape = kNoShape;  // 0..15 for a line of a remembered shape
    };

    // Always inline: the run asks it of every Cabrillo QSO line, and a call
    // would hand the result back through memory.
    [[gnu::always_inline]] Tfound read(std::string_view line, Tcabrillo_places& at) {
        if (line.size() < 32) return {cabrillo_places(line, at), false, kNoShape};
        const char* p = line.data();
        const std::uint32_t low = separators32(p);
        // The frequency: the first run of other bytes from byte 5 on. Lines
        // of one shape differ in its length (its blanks before it, when it is
        // right-aligned), so the shape is known by where it ends.
        const unsigned freq = static_cast<unsigned>(std::countr_zero(~low & ~0x1Fu));
        if (freq >= 32) return {cabrillo_places(line, at), false, kNoShape};
        const unsigned freq_end = freq + static_cast<unsigned>(std::countr_zero(low >> freq));
        const auto i = static_cast<std::uint8_t>(freq_end & ((1u << kShapeBits) - 1));
        Tshape& s = shapes_[i];
        std::uint64_t sep = low;
        if (s.wide) sep = separators64(line);
        if (freq_end != s.at.freq + s.at.freq_len || (sep & s.mask) != s.seps) return remember(line, s, i, at);
        // The fields stand where those of the shape's line stood, but for the
        // frequency's first byte, and the line begins "QSO:": only the date
        // and the time are left to check.
        at = s.at;
        at.freq = static_cast<std::uint16_t>(freq);
        at.freq_len = static_cast<std::uint16_t>(freq_end - freq);
        const char* d = p + at.date;
        const char* t = p + at.time;
        std::uint64_t date;
        std::uint16_t date2, hour;
        std::memcpy(&date, d, 8);
        std::memcpy(&date2, d + 8, 2);
        std::memcpy(&hour, t, 2);
        const std::uint32_t rest = std::uint32_t{date2} | std::uint32_t{hour} << 16;
        const bool minutes = (digit(t[2]) & digit(t[3])) != 0;
        if (date == s.date && rest == s.rest) return {minutes, minutes, i};
        if (!minutes || !date_time_digits(d, t)) return {false, false, i};
        s.date = date, s.rest = rest;
        return {true, false, i};
    }

    // 1 for a digit, 0 for anything else: a number, so that tests of many
    // bytes combine with & and take no branch each.
    static unsigned digit(char c) { return static_cast<unsigned char>(c - '0') <= 9 ? 1u : 0u; }
    // Whether d[0, 10) is a date dddd-dd-dd and t[0, 4) four digits.
    static bool date_time_digits(const char* d, const char* t) {
        const unsigned dashes = (d[4] == '-' ? 1u : 0u) & (d[7] == '-' ? 1u : 0u);
        return (digit(d[0]) & digit(d[1]) & digit(d[2]) & digit(d[3]) & digit(d[5]) & digit(d[6]) & digit(d[8]) &
                digit(d[9]) & digit(t[0]) & digit(t[1]) & digit(t[2]) & digit(t[3]) & dashes) != 0;
    }

private:
    struct Tshape {
        // Its separators up to the one after its time, but for those from
        // byte 5 to the end of its frequency.
        std::uint64_t mask = 0, seps = 1;  // matches no line until one is remembered
        bool wide = false;                 // its time ends past the first 31 bytes
        Tcabrillo_places at;
        std::uint64_t date = 0;  // the first 8 bytes of the date of the last line of this shape
        std::uint32_t rest = 0;  // its last 2 date bytes and its 2 hour bytes
    };
    // Found by where the frequency ends, so that lines of a few shapes that
    // alternate in a log each keep theirs.
    Tshape shapes_[1 << kShapeBits];

    // A line whose separators are not those of its shape: read field by
    // field, and its shape and date remembered in `s`.
    Tfound remember(std::string_view line, Tshape& s, std::uint8_t i, Tcabrillo_places& at);
};

// The frequency as it goes into columns 6-10: as written when it has at most
// five characters; a longer kHz frequency is replaced by its band's
// designator, anything else longer by "up".
std::string_view column_frequency(std::string_view written);

// Such a line rewritten into the template's columns: frequency right-aligned
// in 6-10, mode (its first two characters) from 12, date in 15-24, time in
// 26-29, the remaining fields from 31 on. False for any other line, leaving
// `out` unspecified.
bool cabrillo_fields_to_columns(std::string_view line, std::string& out);

}  // namespace hx
