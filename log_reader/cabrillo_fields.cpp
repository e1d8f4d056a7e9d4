// Cabrillo QSO lines read by their fields.
#include "cabrillo_fields.h"

#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "band_lookup.h"
#include "hx_util2.h"

namespace hx {

namespace {

bool is_sep(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The blanks and tabs among p[0, 32), one bit per byte. With SSE2 (part of
// every x86-64 processor) two vector compares: the fields of a QSO line end
// within its first 32 bytes, and finding them this way costs a few
// nanoseconds where a loop over the bytes costs several times that.
std::uint32_t separators32(const char* p) {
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
    for (unsigned i = 0; i < 32; ++i) bits |= std::uint32_t{is_sep(p[i])} << i;
    return bits;
#endif
}

// The first five fields, each [b[i], e[i]), of a line of 32 bytes or more,
// from its separator bits. False when the fifth does not end, followed by a
// separator, within the 32 bytes.
bool split_in_32(const char* p, std::size_t (&b)[5], std::size_t (&e)[5]) {
    const std::uint32_t word = ~separators32(p);
    std::uint32_t starts = word & ~(word << 1);  // bit i: a field begins at byte i
    // Bit i: a field ends at byte i and byte i + 1 is a separator among the 32.
    std::uint32_t ends = word & ~(word >> 1) & ~(1u << 31);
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

}  // namespace

bool cabrillo_fields(std::string_view line, Tcabrillo_fields& f) {
    std::size_t b[5], e[5];
    if (!(line.size() >= 32 && split_in_32(line.data(), b, e)) && !split_by_bytes(line, b, e)) return false;
    const char* p = line.data();
    if (e[0] - b[0] != 4 || !is_qso_line(lt_cabrillo, line.substr(b[0], 4))) return false;
    const char* d = p + b[3];
    if (e[3] - b[3] != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!is_digit(d[k])) return false;
    if (e[4] - b[4] != 4) return false;
    for (std::size_t k = b[4]; k < e[4]; ++k)
        if (!is_digit(p[k])) return false;
    f.qso = line.substr(b[0], 4);
    f.freq = line.substr(b[1], e[1] - b[1]);
    if (f.freq.size() > 5) f.freq = bands::long_frequency_designator(f.freq);
    f.mode = line.substr(b[2], e[2] - b[2]);
    f.date = line.substr(b[3], 10);
    f.time = line.substr(b[4], 4);
    f.after = e[4];
    return true;
}

bool cabrillo_fields_to_columns(std::string_view line, std::string& out) {
    Tcabrillo_fields f;
    if (!cabrillo_fields(line, f)) return false;
    out.assign(f.qso);  // "QSO:" as written, columns 1-4
    out.append(10 - 4 - f.freq.size(), ' ');
    out.append(f.freq);  // right-aligned in 6-10
    out.push_back(' ');
    out.append(f.mode.substr(0, 2));  // mode in 12-13
    out.resize(14, ' ');
    out.append(f.date);  // 15-24
    out.push_back(' ');
    out.append(f.time);  // 26-29
    std::size_t i = f.after;
    while (i < line.size() && is_sep(line[i])) ++i;
    if (i < line.size()) {
        out.push_back(' ');
        out.append(line.substr(i));  // remaining fields from column 31
    }
    return true;
}

}  // namespace hx
