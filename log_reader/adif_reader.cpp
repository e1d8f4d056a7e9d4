// The ADIF byte state machine: tags, values by length, the cut of values
// whose length runs past them, headers, and the ADIF bands.
#include "adif_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text_lines.h"

namespace hx {

namespace {

// 256 KiB: the values held whole for the cut rule, and a buffer that stays
// in the second-level cache.
constexpr std::size_t kBuffer = 256 << 10;
// The first read is short: detection mostly needs only the first lines.
constexpr std::size_t kFirstRead = 16 << 10;
// The longest name of a tag; and the bytes after a "<" that always hold a
// whole tag, when the data go on that far.
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kLook = 256;
// Declared lengths of more digits than this are absurd (no file holds them).
constexpr std::size_t kMaxDigits = 18;

constexpr std::array<bool, 256> kNameByte = [] {
    std::array<bool, 256> t{};
    for (int c = 33; c < 256; ++c) t[c] = c != 127 && c != ',' && c != ':' && c != '<' && c != '>' && c != '{' && c != '}';
    return t;
}();

std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

#if defined(__SSE2__)
__m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bit i set where p[i] is `c`, for the 16 bytes at p.
[[gnu::always_inline]] inline unsigned bytes_equal16(const char* p, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), _mm_set1_epi8(c))));
}

// Bit i set where p[i] is a byte of the common names: "0" to "z" except ":"
// to "@" (digits, letters, "_" and "[\\]^`"), all of them name bytes; ":" is
// none of them. Two range checks instead of one check per byte that ends a
// name: the loop over the common tags is bound by its instructions.
[[gnu::always_inline]] inline unsigned common_name_bytes16(const char* p) {
    const __m128i x = load16(p);
    const __m128i t = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i u = _mm_sub_epi8(x, _mm_set1_epi8(':'));
    const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8('z' - '0')), t);
    const __m128i gap = _mm_cmpeq_epi8(_mm_min_epu8(u, _mm_set1_epi8('@' - ':')), u);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(gap, in)));
}

// Bit i set where p[i] is no name byte, for the 16 bytes at p.
[[gnu::always_inline]] inline unsigned name_enders16(const char* p) {
    const __m128i x = load16(p);
    __m128i m = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(32)), x);  // 0-32
    for (const char c : {',', ':', '<', '>', '{', '}', '\x7F'}) m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(c)));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#else
// The bytes of the word x (its first byte lowest) that are no name byte, as
// their high bits; the lowest set bit is exact (the usual borrow trick can
// only mark bytes above a true one).
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// The high bit of each zero byte of v (the lowest one exact).
[[gnu::always_inline]] inline std::uint64_t zero_bytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

[[gnu::always_inline]] inline std::uint64_t name_enders(std::uint64_t x) {
    return ((x - kOnes * 33) & ~x & kHighs) | zero_bytes(x ^ (kOnes * ',')) | zero_bytes(x ^ (kOnes * ':')) |
           zero_bytes(x ^ (kOnes * '<')) | zero_bytes(x ^ (kOnes * '>')) | zero_bytes(x ^ (kOnes * '{')) |
           zero_bytes(x ^ (kOnes * '}')) | zero_bytes(x ^ (kOnes * 127));
}
#endif

bool is_cont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the name `p` of `n` bytes is `upper` (upper case, letters and "_")
// with its letters in any case.
bool name_is(const char* p, std::size_t n, std::string_view upper) {
    if (n != upper.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((p[i] & 0xDF) != upper[i]) return false;  // folds only a-z onto A-Z ("_" is 0x5F)
    return true;
}

// `n` bytes (at most 8) of a name as one number, its letters in upper case
// (only a-z fold onto A-Z, as in name_is), first byte lowest.
std::uint64_t folded(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = v << 8 | (static_cast<unsigned char>(p[i]) & 0xDF);
    return v;
}

constexpr std::uint64_t packed(std::string_view t) {
    std::uint64_t v = 0;
    for (std::size_t i = t.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(t[i]);
    return v;
}

int field_of(const char* name, std::size_t n) {
    switch (n) {
        case 4: {
            const std::uint64_t v = folded(name, 4);
            return v == packed("BAND") ? af_band : v == packed("FREQ") ? af_freq : -1;
        }
        case 7: return folded(name, 7) == packed("TIME_ON") ? af_time_on : -1;
        case 8: return folded(name, 8) == packed("QSO_DATE") ? af_qso_date : -1;
        default: return -1;
    }
}

// field_of for a name with at least 8 readable bytes from its start: folded
// as one word (a-z onto A-Z; "_" stays, and 127, its only other preimage, is
// no name byte).
[[gnu::always_inline]] inline int field_of_loaded(const char* name, std::size_t n) {
    if (std::endian::native != std::endian::little) return field_of(name, n);
    if (n != 4 && n != 7 && n != 8) return -1;
    const std::uint64_t v = load8(name) & (n == 8 ? ~0ull : (1ull << (8 * n)) - 1) & 0xDFDFDFDFDFDFDFDFull;
    switch (n) {
        case 4: return v == packed("BAND") ? af_band : v == packed("FREQ") ? af_freq : -1;
        case 7: return v == packed("TIME_ON") ? af_time_on : -1;
        default: return v == packed("QSO_DATE") ? af_qso_date : -1;
    }
}

}  // namespace

Tadif_reader::Tadif_reader(int fd, std::string path, std::uint64_t begin, std::uint64_t end, std::size_t buffer)
    : fd_(fd), path_(std::move(path)), cap_(buffer == 0 ? kBuffer : std::max<std::size_t>(buffer, 1024)),
      read_off_(begin), end_off_(end), buf_off_(begin) {
    buf_.reset(new char[cap_]);
}

std::size_t Tadif_reader::held() const { return cap_ - kLook; }

void Tadif_reader::count_lines_to(std::size_t at) {
    // On locals: the counter and the position stay in registers (stores to
    // members could alias the bytes read through char pointers).
    const char* const buf = buf_.get();
    std::size_t from = lf_at_;
    std::uint64_t lines = lines_;
#if defined(__SSE2__)
    // Sixteen bytes at a time: byte lanes count up to 255 blocks, then are
    // summed; a last part block is masked when 16 bytes are there to load.
    static constexpr char kFirst[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const __m128i lf = _mm_set1_epi8('\n');
    while (from < at && (from + 16 <= at || from + 16 <= end_)) {
        const std::size_t blocks = std::min<std::size_t>((at - from) / 16, 255);
        __m128i sum = _mm_setzero_si128();
        for (std::size_t b = 0; b < blocks; ++b, from += 16) sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(load16(buf + from), lf));
        if (blocks < 255 && from < at && from + 16 <= end_) {
            const __m128i keep = load16(kFirst + 16 - (at - from));
            sum = _mm_sub_epi8(sum, _mm_and_si128(_mm_cmpeq_epi8(load16(buf + from), lf), keep));
            from = at;
        }
        const __m128i s = _mm_sad_epu8(sum, _mm_setzero_si128());
        lines += static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)) + static_cast<std::uint64_t>(_mm_extract_epi16(s, 4));
    }
#endif
    // A byte-wide count per 255 bytes: the compiler keeps it in vector lanes
    // of bytes, where std::count widens every byte to 64 bits.
    while (from < at) {
        const std::size_t n = std::min<std::size_t>(at - from, 255);
        unsigned char c = 0;
        for (std::size_t i = 0; i < n; ++i) c = static_cast<unsigned char>(c + (buf[from + i] == '\n'));
        lines += c;
        from += n;
    }
    lf_at_ = from;
    lines_ = lines;
}

bool Tadif_reader::more() {
    if (eof_) return false;
    if (pos_ > 0) {
        count_lines_to(pos_);
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        buf_off_ += pos_;
        end_ -= pos_;
        lf_at_ -= pos_;
        pos_ = 0;
    }
    // A full buffer is no end of the data; no caller asks for more than it holds.
    if (end_ == cap_) return false;
    std::size_t room = cap_ - end_;
    if (first_read_ && room > kFirstRead) room = kFirstRead;
    if (room > end_off_ - read_off_) room = static_cast<std::size_t>(end_off_ - read_off_);
    const std::size_t n = room == 0 ? 0 : read_at(fd_, path_, buf_.get() + end_, room, read_off_);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    first_read_ = false;
    read_off_ += n;
    end_ += n;
    return true;
}

std::size_t Tadif_reader::ensure(std::size_t n) {
    while (end_ - pos_ < n && more()) {
    }
    return end_ - pos_;
}

// A tag at p[0] == '<', of the n bytes p holds; `whole`: they run to the end
// of the data. The caller hands at least kLook bytes unless the data end first.
Tadif_reader::Ttag Tadif_reader::parse_tag(const char* p, std::size_t n, bool whole) {
    Ttag t;
    std::size_t i = 1;
    const std::size_t name_end = n < kMaxName + 1 ? n : kMaxName + 1;
    // Most names end within 16 bytes: found sixteen (or eight) bytes at a
    // time; the byte loop finds longer ones and those near the end of the data.
    bool found = false;
#if defined(__SSE2__)
    if (n >= 17) {
        const unsigned m = name_enders16(p + 1);
        found = m != 0;
        i = found ? 1 + static_cast<std::size_t>(std::countr_zero(m)) : 17;
    }
#else
    if (std::endian::native == std::endian::little && n >= 17) {
        std::uint64_t m = name_enders(load8(p + 1));
        if (m != 0) {
            i = 1 + static_cast<std::size_t>(std::countr_zero(m)) / 8;
        } else if ((m = name_enders(load8(p + 9))) != 0) {
            i = 9 + static_cast<std::size_t>(std::countr_zero(m)) / 8;
        } else {
            i = 17;
        }
        found = i < 17;
    }
#endif
    if (!found)
        while (i < name_end && kNameByte[static_cast<unsigned char>(p[i])]) ++i;
    const std::size_t name = i - 1;
    if (name == 0 || i == n) return t;  // "<" alone, or a name that the data end in: text
    if (p[i] == '>') {
        if (name_is(p + 1, name, "EOR")) t.kind = Tkind::eor;
        else if (name_is(p + 1, name, "EOH")) t.kind = Tkind::eoh;
        t.size = i + 1;
        return t;
    }
    if (p[i] != ':') return t;
    // From here a data-specifier: one that does not close is broken.
    const Tkind unclosed = whole ? Tkind::cut_off : Tkind::broken;
    const std::size_t digits = ++i;
    std::uint64_t length = 0;
    while (i < n && is_digit(p[i]) && i - digits < kMaxDigits) length = length * 10 + static_cast<unsigned>(p[i++] - '0');
    if (i == n) return {unclosed, 0, 0, -1};
    if (i == digits || is_digit(p[i])) return {Tkind::broken, 0, 0, -1};
    if (p[i] == ':') {
        if (++i == n) return {unclosed, 0, 0, -1};
        if (!is_letter(p[i])) return {Tkind::broken, 0, 0, -1};
        if (++i == n) return {unclosed, 0, 0, -1};
    }
    if (p[i] != '>') return {Tkind::broken, 0, 0, -1};
    return {Tkind::field, i + 1, length, n >= 17 ? field_of_loaded(p + 1, name) : field_of(p + 1, name)};
}

// Where the value of `length` bytes at pos_, of which n are in the buffer,
// is cut: the offset of the first "<" in it that starts a field tag or <EOR>
// and that the bare LFs and UTF-8 continuation bytes before it explain; npos
// when none does.
std::size_t Tadif_reader::find_cut(std::size_t n, std::uint64_t length) const {
    const char* v = buf_.get() + pos_;
    const void* lt = nullptr;
    if (n <= 16) {
        // Most values are short: a call would cost more than the look.
        for (std::size_t i = 0; i < n; ++i)
            if (v[i] == '<') {
                lt = v + i;
                break;
            }
    } else {
        lt = std::memchr(v, '<', n);
    }
    if (lt == nullptr) return std::string_view::npos;
    std::uint64_t explained = 0;
    std::size_t counted = 0;
    for (std::size_t p = static_cast<const char*>(lt) - v; p < n;) {
        for (; counted < p; ++counted)
            explained += (v[counted] == '\n' && (counted == 0 || v[counted - 1] != '\r')) || is_cont(v[counted]);
        if (length - p <= explained) {
            const Ttag t = parse_tag(v + p, end_ - pos_ - p, eof_);
            if (t.kind == Tkind::field || t.kind == Tkind::eor) return p;
        }
        lt = std::memchr(v + p + 1, '<', n - p - 1);
        if (lt == nullptr) break;
        p = static_cast<const char*>(lt) - v;
    }
    return std::string_view::npos;
}

// The bytes of `length` characters at pos_, never ending inside a UTF-8
// sequence nor passing a "<" that starts a field tag or <EOR>; at most what
// the buffer holds.
std::size_t Tadif_reader::by_characters(std::uint64_t length) {
    std::size_t i = 0;
    // Whether byte `at` of the value is in the buffer, with a tag's worth
    // after it when the data go on.
    auto have = [&](std::size_t at) {
        if (end_ - pos_ < at + kLook && !eof_) ensure(std::min(at + kLook + 4096, cap_));
        return at < end_ - pos_;
    };
    for (std::uint64_t chars = 0; chars < length && have(i); ++chars) {
        if (buf_[pos_ + i] == '<') {
            const Ttag t = parse_tag(buf_.get() + pos_ + i, end_ - pos_ - i, eof_);
            if (t.kind == Tkind::field || t.kind == Tkind::eor) break;
        }
        ++i;
        while (have(i) && is_cont(buf_[pos_ + i])) ++i;
    }
    return i;
}

bool Tadif_reader::take_value(std::uint64_t length, Tadif_record::Tvalue* keep) {
    if (length > held()) {
        // Longer than the buffer: taken by its length alone.
        for (std::uint64_t left = length; left > 0;) {
            if (pos_ == end_ && !more()) return false;
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, end_ - pos_));
            pos_ += step;
            left -= step;
        }
        if (keep != nullptr && !keep->present) *keep = {true, length, {}};
        return true;
    }
    const std::size_t want = static_cast<std::size_t>(length);
    // The common short value, whole in the buffer with no "<" in it.
    if (want <= 16 && end_ - pos_ >= want + kLook) {
        const char* v = buf_.get() + pos_;
#if defined(__SSE2__)
        const bool lt = (bytes_equal16(v, '<') & ((1u << want) - 1)) != 0;
#else
        bool lt = false;
        for (std::size_t i = 0; i < want; ++i) lt |= v[i] == '<';
#endif
        if (!lt && (want == 0 || !is_cont(v[want]))) {
            if (keep != nullptr && !keep->present) {
                keep->present = true;
                keep->size = want;
                // 16 bytes are there (kLook after the value): a copy of fixed size.
                static_assert(Tadif_record::kKeep >= 16 && kLook >= 16);
                std::memcpy(keep->bytes, v, 16);
            }
            pos_ += want;
            return true;
        }
    }
    const std::size_t avail = end_ - pos_ < want + kLook ? ensure(want + kLook) : end_ - pos_;
    std::size_t take = find_cut(std::min(want, avail), length);
    if (take != std::string_view::npos) {
        ++cuts_;
    } else if (want > avail) {
        return false;  // past the end of the data
    } else {
        take = want;
        if (take > 0 && take < avail && is_cont(buf_[pos_ + take])) take = by_characters(length);
    }
    if (keep != nullptr && !keep->present) {
        keep->present = true;
        keep->size = take;
        std::memcpy(keep->bytes, buf_.get() + pos_, std::min(take, Tadif_record::kKeep));
    }
    pos_ += take;
    return true;
}

bool Tadif_reader::start() {
    started_ = true;
    ensure(3);
    if (end_ - pos_ >= 3 && std::memcmp(buf_.get() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
    // A header is text that does not begin with "<"; only blanks before the
    // first tag are no header.
    bool header = false;
    for (;;) {
        const void* lt = std::memchr(buf_.get() + pos_, '<', end_ - pos_);
        const char* upto = lt ? static_cast<const char*>(lt) : buf_.get() + end_;
        header = header || std::any_of(static_cast<const char*>(buf_.get() + pos_), upto, [](char c) { return static_cast<unsigned char>(c) > 32; });
        if (lt != nullptr) {
            pos_ = static_cast<std::size_t>(upto - buf_.get());
            break;
        }
        pos_ = end_;
        if (!more()) return false;
    }
    first_tag_ = buf_off_ + pos_;
    if (!header) return true;
    for (;;) {
        const void* lt = std::memchr(buf_.get() + pos_, '<', end_ - pos_);
        if (lt == nullptr) {
            pos_ = end_;
            if (!more()) return false;
            continue;
        }
        pos_ = static_cast<std::size_t>(static_cast<const char*>(lt) - buf_.get());
        if (end_ - pos_ < kLook) ensure(kLook);
        const Ttag t = parse_tag(buf_.get() + pos_, end_ - pos_, eof_);
        if (t.kind == Tkind::eoh) {
            pos_ += t.size;
            return true;
        }
        if (t.kind == Tkind::field) {
            pos_ += t.size;
            if (!take_value(t.length, nullptr)) return false;
        } else {
            ++pos_;
        }
    }
}

std::optional<std::uint64_t> Tadif_reader::probe() {
    if (!start()) return std::nullopt;
    const std::optional<std::uint64_t> first = first_tag_;
    for (;;) {
        const void* lt = std::memchr(buf_.get() + pos_, '<', end_ - pos_);
        if (lt == nullptr) {
            pos_ = end_;
            if (!more()) return std::nullopt;
            continue;
        }
        pos_ = static_cast<std::size_t>(static_cast<const char*>(lt) - buf_.get());
        if (end_ - pos_ < kLook) ensure(kLook);
        const Ttag t = parse_tag(buf_.get() + pos_, end_ - pos_, eof_);
        if (t.kind == Tkind::field) return first;
        return std::nullopt;
    }
}

bool Tadif_reader::next(Tadif_record& r) {
    if (!started_ && !start()) return false;
    r.flaw = Tadif_record::Tflaw::none;
    for (auto& f : r.field) f.present = false;
    bool begun = false;
    auto begin = [&] {
        if (begun) return;
        begun = true;
        count_lines_to(pos_);
        r.line = lines_ + 1;
    };
    auto flaw = [&](Tadif_record::Tflaw why) {
        if (r.flaw == Tadif_record::Tflaw::none) r.flaw = why;
    };
    for (;;) {
        // Tags mostly follow each other after a blank or a line end.
        const char* lt = buf_.get() + pos_;
        const char* const stop = buf_.get() + std::min(end_, pos_ + 4);
        while (lt < stop && *lt != '<') ++lt;
        if (lt == stop) lt = static_cast<const char*>(std::memchr(lt, '<', static_cast<std::size_t>(buf_.get() + end_ - lt)));
        if (lt == nullptr) {
            pos_ = end_;
            if (more()) continue;
            if (!begun) return false;
            flaw(Tadif_record::Tflaw::truncated);  // no <EOR>
            return true;
        }
        pos_ = static_cast<std::size_t>(lt - buf_.get());
        if (end_ - pos_ < kLook) ensure(kLook);
#if defined(__SSE2__)
        // The common tags, read here in a loop of their own, without calls and
        // with the position in a register: a field whose common name ends at
        // ":" within 30 bytes, whose length is one or two digits and ">", and whose
        // value is at most 16 bytes with no "<" in it and no UTF-8
        // continuation byte after it; and <EOR>. parse_tag and take_value read
        // such tags the same way; every other tag goes their way below.
        if (end_ - pos_ >= kLook) {
            static_assert(kLook >= 64);  // the name, the tag and 17 bytes of the value are in the buffer
            const char* const base = buf_.get();
            const std::size_t last = end_ - kLook;  // the last position with kLook bytes after it
            std::size_t pos = pos_;
            bool eor = false;
            for (;;) {
                const char* p = base + pos;
                // The first "<" of the next 32 bytes: the next tag when this
                // one is a common field (no "<" in its tag or value). Found
                // from the bytes alone, so that the next tag's position does
                // not wait on this tag's name and length.
                const unsigned lts = bytes_equal16(p + 1, '<') | bytes_equal16(p + 17, '<') << 16;
                const std::size_t next = pos + 1 + static_cast<std::size_t>(std::countr_zero(lts));
                // A common name (see common_name_bytes16) that ends at ":".
                unsigned common = common_name_bytes16(p + 1);
                std::size_t name = static_cast<std::size_t>(std::countr_one(common));
                if (name == 16) {
                    // Names of 16 to 30 bytes (STATION_CALLSIGN): the next 16 too.
                    common = common_name_bytes16(p + 17) & 0x7FFF;
                    name = 16 + static_cast<std::size_t>(std::countr_one(common));
                }
                if (name == 0 || name == 31 || p[1 + name] != ':') {
                    if (name == 3 && p[4] == '>' && (load8(p + 1) & 0xDFDFDFull) == packed("EOR")) eor = true;
                    break;
                }
                const char* d = p + 2 + name;
                std::size_t length = 0, size = 0;
                if (is_digit(d[0])) {
                    if (d[1] == '>') {
                        length = static_cast<std::size_t>(d[0] - '0');
                        size = name + 4;
                    } else if (is_digit(d[1]) && d[2] == '>') {
                        length = static_cast<std::size_t>((d[0] - '0') * 10 + (d[1] - '0'));
                        size = name + 5;
                    }
                }
                const char* v = p + size;
                // The value ends at or before the next "<" (none in it), and
                // not before a UTF-8 continuation byte.
                if (size == 0 || length > 16 || lts == 0 || pos + size + length > next ||
                    (length != 0 && is_cont(v[length])))
                    break;
                if (!begun) {
                    pos_ = pos;
                    begin();
                }
                const int f = field_of_loaded(p + 1, name);
                if (f >= 0 && !r.field[f].present) {
                    r.field[f].present = true;
                    r.field[f].size = length;
                    std::memcpy(r.field[f].bytes, v, 16);
                }
                pos = next;
                if (pos > last) break;
            }
            pos_ = pos;
            if (eor) {
                pos_ += 5;
                seen_eor_ = true;
                if (begun) return true;
                continue;
            }
            // The next "<" is further on, or near the end of the buffer: looked for afresh.
            if (base[pos_] != '<' || pos_ > last) continue;
        }
#endif
        const Ttag t = parse_tag(buf_.get() + pos_, end_ - pos_, eof_);
        switch (t.kind) {
            case Tkind::text: ++pos_; break;
            case Tkind::eoh:
                pos_ += t.size;
                // Before the first record, the tags so far were a header that began with "<".
                if (!seen_eor_) {
                    begun = false;
                    r.flaw = Tadif_record::Tflaw::none;
                    for (auto& f : r.field) f.present = false;
                }
                break;
            case Tkind::eor:
                pos_ += t.size;
                seen_eor_ = true;
                if (begun) return true;
                break;
            case Tkind::broken:
                begin();
                flaw(Tadif_record::Tflaw::unreadable);
                ++pos_;
                break;
            case Tkind::cut_off:
                begin();
                flaw(Tadif_record::Tflaw::truncated);
                pos_ = end_;
                return true;
            case Tkind::field:
                begin();
                pos_ += t.size;
                if (!take_value(t.length, t.field >= 0 ? &r.field[t.field] : nullptr)) {
                    flaw(Tadif_record::Tflaw::truncated);
                    pos_ = end_;
                    return true;
                }
                break;
        }
    }
}

// ---------------------------------------------------------------------------
// ADIF bands

namespace {

struct Tadif_band {
    std::string_view name;  // lower case
    std::uint64_t low_hz, high_hz;
};

// The ADIF bands and their edges (inclusive).
constexpr Tadif_band kAdifBands[] = {
    {"160m", 1800000, 2000000},
    {"80m", 3500000, 4000000},
    {"40m", 7000000, 7300000},
    {"20m", 14000000, 14350000},
    {"15m", 21000000, 21450000},
    {"10m", 28000000, 29700000},
    {"6m", 50000000, 54000000},
    {"2m", 144000000, 148000000},
    {"70cm", 420000000, 450000000},
    {"23cm", 1240000000, 1300000000},
    {"2190m", 135700, 137800},
    {"630m", 472000, 479000},
    {"560m", 501000, 504000},
    {"60m", 5060000, 5450000},
    {"30m", 10100000, 10150000},
    {"17m", 18068000, 18168000},
    {"12m", 24890000, 24990000},
    {"8m", 40000000, 45000000},
    {"5m", 54000001, 69900000},
    {"4m", 70000000, 71000000},
    {"1.25m", 222000000, 225000000},
    {"33cm", 902000000, 928000000},
    {"13cm", 2300000000, 2450000000},
    {"9cm", 3300000000, 3500000000},
    {"6cm", 5650000000, 5925000000},
    {"3cm", 10000000000, 10500000000},
    {"1.25cm", 24000000000, 24250000000},
    {"6mm", 47000000000, 47200000000},
    {"4mm", 75500000000, 81000000000},
    {"2.5mm", 119980000000, 123000000000},
    {"2mm", 134000000000, 149000000000},
    {"1mm", 241000000000, 250000000000},
    {"submm", 300000000000, 7500000000000},
};

// The chart row of each ADIF band, from the band table's ADIF names.
constexpr auto kAdifRows = [] {
    std::array<std::int32_t, std::size(kAdifBands)> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = kOtherBand;
        for (std::int32_t b = 0; b < kOtherBand; ++b)
            if (kBandTable[b].adif == kAdifBands[i].name) rows[i] = b;
    }
    return rows;
}();

// Every ADIF name of the band table is an ADIF band.
static_assert([] {
    for (const Tband& b : kBandTable) {
        bool found = false;
        for (const Tadif_band& a : kAdifBands) found = found || a.name == b.adif;
        if (!found) return false;
    }
    return true;
}());

}  // namespace

// The ADIF band names packed as numbers (at most 7 bytes each), in table order.
constexpr auto kAdifNames = [] {
    std::array<std::uint64_t, std::size(kAdifBands)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = packed(kAdifBands[i].name);
    return names;
}();

std::int32_t adif_band_row(std::string_view band) {
    if (band.empty() || band.size() > 7) return -1;
    std::uint64_t v = 0;
    for (std::size_t i = band.size(); i-- > 0;) {
        const char c = band[i];
        v = v << 8 | static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    for (std::size_t i = 0; i < kAdifNames.size(); ++i)
        if (kAdifNames[i] == v) return kAdifRows[i];
    return -1;
}

std::int32_t adif_freq_row(std::string_view freq) {
    std::uint64_t mhz = 0, micro = 0;
    std::size_t i = 0, whole = 0, decimals = 0;
    for (; i < freq.size() && is_digit(freq[i]); ++i, ++whole)
        if (whole < 9) mhz = mhz * 10 + static_cast<unsigned>(freq[i] - '0');
    if (whole > 9) return -1;
    if (i < freq.size() && freq[i] == '.') {
        for (++i; i < freq.size() && is_digit(freq[i]); ++i, ++decimals)
            if (decimals < 6) micro = micro * 10 + static_cast<unsigned>(freq[i] - '0');
    }
    if (i != freq.size() || whole + decimals == 0) return -1;
    for (std::size_t d = decimals; d < 6; ++d) micro *= 10;
    const std::uint64_t hz = mhz * 1000000 + micro;
    for (std::size_t b = 0; b < std::size(kAdifBands); ++b)
        if (hz >= kAdifBands[b].low_hz && hz <= kAdifBands[b].high_hz) return kAdifRows[b];
    return -1;
}

}  // namespace hx
