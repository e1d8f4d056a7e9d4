// Line-end scan kernels of the text-line reader: each marks the LF bytes of a
// block, one bit per byte, and says whether the block holds a CR that is not
// followed by an LF or an LF followed by a Ctrl-Z, so that the reader can hand
// out ordinary lines without looking at their bytes again. Private to the
// log reader; the reader uses the fastest kernel the processor runs, and the
// tests hold every kernel against the plain rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx::detail {

inline constexpr unsigned kStrayCr = 1;    // a CR that is not followed by an LF
inline constexpr unsigned kLineCtrlZ = 2;  // an LF followed by a Ctrl-Z

// Marks the LF bytes of p[0, 64 * words) in lf[0, words), bit i of lf[w] for
// p[64 w + i], and returns what else it found there as kStrayCr | kLineCtrlZ
// (looking one byte past each LF and CR). p[64 * words] must be readable.
using Tline_scan = unsigned (*)(const char* p, std::size_t words, std::uint64_t* lf);

struct Tline_scan_kernel {
    const char* name;
    Tline_scan scan;
};

// Every kernel of this build that the processor runs, the plain one first.
std::vector<Tline_scan_kernel> line_scan_kernels();

// The fastest of them.
unsigned scan_lines(const char* p, std::size_t words, std::uint64_t* lf);

}  // namespace hx::detail
