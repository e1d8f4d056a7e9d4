// Line-end scan kernels: a plain one, and SSE2, AVX2 and AVX-512 ones on x86
// chosen at run time by what the processor supports.
#include "detail/line_scan.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace hx::detail {

namespace {

// Each scan marks the LF bytes of p[0, 64 words) in lf, one bit per byte, and
// returns what else it finds there, as kStrayCr | kLineCtrlZ. p[64 words]
// must be readable.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HX_SCAN_X86 1

// Loads each 16-byte slice twice, at p and one byte ahead, so that byte i+1 lines up with byte i;
// for the last byte of the block the byte ahead is p[64 * words], which is why that byte must be
// readable. The stray and ctrl_z lanes only gather across all words, and just whether any lane is
// set is returned.
unsigned scan_sse2(const char* p, std::size_t words, std::uint64_t* lf) {
    const __m128i nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), z = _mm_set1_epi8(26);
    __m128i stray = _mm_setzero_si128(), ctrl_z = _mm_setzero_si128();
    for (std::size_t w = 0; w < words; ++w, p += 64) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
            const __m128i a_nl = _mm_cmpeq_epi8(a, nl);
            bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(a_nl))} << (16 * k);
            // A CR at byte i is stray when byte i + 1 is no LF, so a CR LF pair sets nothing but a
            // lone CR or a CR CR does.
            stray = _mm_or_si128(stray, _mm_andnot_si128(_mm_cmpeq_epi8(b, nl), _mm_cmpeq_epi8(a, cr)));
            // Only an LF whose next byte is 26 counts, so a Ctrl-Z elsewhere in a line leaves the
            // flag unset.
            ctrl_z = _mm_or_si128(ctrl_z, _mm_and_si128(a_nl, _mm_cmpeq_epi8(b, z)));
        }
        lf[w] = bits;
    }
    return (_mm_movemask_epi8(stray) != 0 ? kStrayCr : 0) | (_mm_movemask_epi8(ctrl_z) != 0 ? kLineCtrlZ : 0);
}

// The same rules with two 32-byte halves per word, each paired with its own one-ahead load at p +
// 1 and p + 33.
__attribute__((target("avx2"))) unsigned scan_avx2(const char* p, std::size_t words, std::uint64_t* lf) {
    const __m256i nl = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'), z = _mm256_set1_epi8(26);
    __m256i stray = _mm256_setzero_si256(), ctrl_z = _mm256_setzero_si256();
    for (std::size_t w = 0; w < words; ++w, p += 64) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
        const __m256i nl0 = _mm256_cmpeq_epi8(a0, nl), nl1 = _mm256_cmpeq_epi8(a1, nl);
        // The movemask is cast to 32 unsigned bits before widening, so a set top bit of the low
        // half cannot spread into the high half.
        lf[w] = static_cast<std::uint32_t>(_mm256_movemask_epi8(nl0)) |
                std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(nl1))} << 32;
        stray = _mm256_or_si256(stray, _mm256_andnot_si256(_mm256_cmpeq_epi8(b0, nl), _mm256_cmpeq_epi8(a0, cr)));
        stray = _mm256_or_si256(stray, _mm256_andnot_si256(_mm256_cmpeq_epi8(b1, nl), _mm256_cmpeq_epi8(a1, cr)));
        ctrl_z = _mm256_or_si256(ctrl_z, _mm256_and_si256(nl0, _mm256_cmpeq_epi8(b0, z)));
        ctrl_z = _mm256_or_si256(ctrl_z, _mm256_and_si256(nl1, _mm256_cmpeq_epi8(b1, z)));
    }
    // testz gives 1 only when every byte of the register is zero.
    return (_mm256_testz_si256(stray, stray) ? 0 : kStrayCr) | (_mm256_testz_si256(ctrl_z, ctrl_z) ? 0 : kLineCtrlZ);
}

// With AVX-512BW the compares yield 64-bit masks directly, so one pair of loads covers a whole
// word and no movemask is needed.
__attribute__((target("avx512f,avx512bw"))) unsigned scan_avx512(const char* p, std::size_t words,
                                                                 std::uint64_t* lf) {
    const __m512i nl = _mm512_set1_epi8('\n'), cr = _mm512_set1_epi8('\r'), z = _mm512_set1_epi8(26);
    std::uint64_t stray = 0, ctrl_z = 0;
    for (std::size_t w = 0; w < words; ++w, p += 64) {
        const __m512i a = _mm512_loadu_si512(p);
        const __m512i b = _mm512_loadu_si512(p + 1);
        const __mmask64 a_nl = _mm512_cmpeq_epi8_mask(a, nl);
        lf[w] = a_nl;
        // Compares b with LF only in the lanes where a is a CR, so the mask keeps exactly the CRs
        // not followed by an LF.
        stray |= _mm512_mask_cmpneq_epi8_mask(_mm512_cmpeq_epi8_mask(a, cr), b, nl);
        ctrl_z |= _mm512_mask_cmpeq_epi8_mask(a_nl, b, z);
    }
    return (stray != 0 ? kStrayCr : 0) | (ctrl_z != 0 ? kLineCtrlZ : 0);
}
#endif

// Checks byte by byte the same rules the vector kernels follow; at i = 63 it reads p[i + 1], the
// first byte of the next word or the byte past the block.
unsigned scan_generic(const char* p, std::size_t words, std::uint64_t* lf) {
    unsigned found = 0;
    for (std::size_t w = 0; w < words; ++w, p += 64) {
        std::uint64_t bits = 0;
        for (unsigned i = 0; i < 64; ++i) {
            bits |= std::uint64_t{p[i] == '\n'} << i;
            if (p[i] == '\r' && p[i + 1] != '\n') found |= kStrayCr;
            if (p[i] == '\n' && p[i + 1] == 26) found |= kLineCtrlZ;
        }
        lf[w] = bits;
    }
    return found;
}



}  // namespace

// Kernels are pushed in order of width, so back() is the widest one this processor runs.
std::vector<Tline_scan_kernel> line_scan_kernels() {
    std::vector<Tline_scan_kernel> k{{"plain", scan_generic}};
#ifdef HX_SCAN_X86
    // Makes the processor-feature data ready before the checks below.
    __builtin_cpu_init();
    k.push_back({"sse2", scan_sse2});
    if (__builtin_cpu_supports("avx2")) k.push_back({"avx2", scan_avx2});
    if (__builtin_cpu_supports("avx512bw")) k.push_back({"avx512", scan_avx512});
#endif
    return k;
}

unsigned scan_lines(const char* p, std::size_t words, std::uint64_t* lf) {
    // Chosen on first use, so that no order of static initialisation matters.
    static const Tline_scan scan = line_scan_kernels().back().scan;
    // The vector of kernels is built only for the first call; later calls go straight through the
    // stored pointer.
    return scan(p, words, lf);
}

}  // namespace hx::detail
