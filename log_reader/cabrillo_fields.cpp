// Cabrillo QSO lines read by their fields.
#include "cabrillo_fields.h"

#include <bit>

#include "band_lookup.h"

namespace hx {

namespace {

bool is_sep(char c) { return c == ' ' || c == '\t'; }

// What the first 64 bytes of a line are, one bit per byte (bit i: byte i);
// 0 for bytes past its end.
struct Tkinds {
    std::uint64_t sep = 0, digit = 0, dash = 0;
};

// The kinds of p[0, 32), which must be readable: with SSE2 a few vector
// compares per 16 bytes. The fields of a QSO line end within its first 64
// bytes, and finding and checking them from these bits costs a few
// nanoseconds where a loop over the bytes costs several times that.
Tkinds kinds32(const char* p) {
    Tkinds k;
#if defined(__SSE2__)
    for (unsigned q = 0; q < 2; ++q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
        auto bits = [&](__m128i m) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * q);
        };
        const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));  // a digit stays at most 9
        k.sep |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
        k.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
        k.dash |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    }
#else
    for (unsigned i = 0; i < 32; ++i) {
        k.sep |= std::uint64_t{is_sep(p[i])} << i;
        k.digit |= std::uint64_t{Tcabrillo_reader::digit(p[i])} << i;
        k.dash |= std::uint64_t{p[i] == '-'} << i;
    }
#endif
    return k;
}

// The kinds of a line of 32 bytes or more, in two halves as separators64 takes them.
Tkinds kinds64(std::string_view line) {
    const char* p = line.data();
    const Tkinds lo = kinds32(p);
    const bool whole = line.size() >= 64;
    const Tkinds hi = kinds32(whole ? p + 32 : p + line.size() - 32);
    const unsigned drop = whole ? 0 : static_cast<unsigned>(64 - line.size());
    return {lo.sep | (hi.sep >> drop) << 32, lo.digit | (hi.digit >> drop) << 32, lo.dash | (hi.dash >> drop) << 32};
}

// The first five fields, each [b[i], e[i]), from the separator bits of a
// line's first 64 bytes. False when the fifth does not end, followed by a
// separator, within them.
bool split_in_64(std::uint64_t seps, std::size_t (&b)[5], std::size_t (&e)[5]) {
    const std::uint64_t word = ~seps;
    std::uint64_t starts = word & ~(word << 1);  // bit i: a field begins at byte i
    // Bit i: a field ends at byte i and byte i + 1 is a separator among the 64.
    std::uint64_t ends = word & ~(word >> 1) & ~(std::uint64_t{1} << 63);
    for (int i = 0; i < 5; ++i) {
        // Fields alternate with separators, so the i-th start and end belong together.
        if (ends == 0) return false;
        b[i] = static_cast<std::size_t>(std::countr_zero(starts));
        e[i] = static_cast<std::size_t>(std::countr_zero(ends)) + 1;
        starts &= starts - 1;
        ends &= ends - 1;
    }
    return true;
}

// The same for any line, byte by byte. False when it has fewer than five fields.
bool split_by_bytes(std::string_view line, std::size_t (&b)[5], std::size_t (&e)[5]) {
    std::size_t i = 0;
    for (int n = 0; n < 5; ++n) {
        while (i < line.size() && is_sep(line[i])) ++i;
        b[n] = i;
        while (i < line.size() && !is_sep(line[i])) ++i;
        e[n] = i;
        if (b[n] == i) return false;
    }
    return true;
}

// The places of the five fields [b[i], e[i]) of `line`: "QSO:" as its first
// 4 bytes, a date and a time (checked by the caller).
bool places_of(const std::size_t (&b)[5], const std::size_t (&e)[5], std::string_view line, Tcabrillo_places& at) {
    if (b[0] != 0 || e[0] != 4 || !is_qso_line(lt_cabrillo, line)) return false;
    const auto u16 = [](std::size_t v) { return static_cast<std::uint16_t>(v); };
    at = {u16(b[1]), u16(e[1] - b[1]), u16(b[2]), u16(e[2] - b[2]), u16(b[3]), u16(b[4]), u16(e[4])};
    return true;
}

// The fields of a line of fewer than 32 bytes, or whose fifth field does
// not end within the first 64, byte by byte.
bool places_by_bytes(std::string_view line, Tcabrillo_places& at) {
    std::size_t b[5], e[5];
    return split_by_bytes(line, b, e) && e[3] - b[3] == 10 && e[4] - b[4] == 4 &&
           Tcabrillo_reader::date_time_digits(line.data() + b[3], line.data() + b[4]) && places_of(b, e, line, at);
}

}  // namespace

bool cabrillo_places(std::string_view line, Tcabrillo_places& at) {
    if (line.size() < 32) return places_by_bytes(line, at);
    std::size_t b[5], e[5];
    const Tkinds k = kinds64(line);
    if (!split_in_64(k.sep, b, e)) return places_by_bytes(line, at);
    // A date dddd-dd-dd and a four-digit time that end within the 64 bytes:
    // every shift below is less than 64.
    return (e[3] - b[3] == 10) & (((k.digit >> b[3]) & 0x36Fu) == 0x36Fu) & (((k.dash >> b[3]) & 0x90u) == 0x90u) &
               (e[4] - b[4] == 4) & (((k.digit >> b[4]) & 0xFu) == 0xFu) &&
           places_of(b, e, line, at);
}

Tcabrillo_reader::Tfound Tcabrillo_reader::remember(std::string_view line, Tshape& s, std::uint8_t i,
                                                    Tcabrillo_places& at) {
    if (!cabrillo_places(line, at)) return {false, false, kNoShape};
    // Remembered up to the separator after the time, which must lie in the first 64 bytes.
    if (at.after >= 63 || at.after >= line.size()) return {true, false, kNoShape};
    const char* p = line.data();
    // Bytes 5 up to the end of the frequency are blanks and then the
    // frequency in every line that read() finds in this shape.
    const std::uint64_t freq_region = ((std::uint64_t{1} << (at.freq + at.freq_len)) - 1) & ~std::uint64_t{0x1F};
    s.mask = ((std::uint64_t{2} << at.after) - 1) & ~freq_region;
    s.wide = at.after >= 32;
    s.seps = separators64(line) & s.mask;
    s.at = at;
    std::uint16_t date2, hour;
    std::memcpy(&s.date, p + at.date, 8);
    std::memcpy(&date2, p + at.date + 8, 2);
    std::memcpy(&hour, p + at.time, 2);
    s.rest = std::uint32_t{date2} | std::uint32_t{hour} << 16;
    return {true, false, i};
}

std::string_view column_frequency(std::string_view written) {
    return written.size() > 5 ? bands::long_frequency_designator(written) : written;
}

bool cabrillo_fields_to_columns(std::string_view line, std::string& out) {
    Tcabrillo_places at;
    if (!cabrillo_places(line, at)) return false;
    const std::string_view freq = column_frequency(line.substr(at.freq, at.freq_len));
    out.assign(line.substr(0, 4));  // "QSO:" as written, columns 1-4
    out.append(10 - 4 - freq.size(), ' ');
    out.append(freq);  // right-aligned in 6-10
    out.push_back(' ');
    out.append(line.substr(at.mode, at.mode_len < 2 ? at.mode_len : 2));  // mode in 12-13
    out.resize(14, ' ');
    out.append(line.substr(at.date, 10));  // 15-24
    out.push_back(' ');
    out.append(line.substr(at.time, 4));  // 26-29
    std::size_t i = at.after;
    while (i < line.size() && is_sep(line[i])) ++i;
    if (i < line.size()) {
        out.push_back(' ');
        out.append(line.substr(i));  // remaining fields from column 31
    }
    return true;
}

}  // namespace hx
