// Fuzz target: the ADIF reader over arbitrary bytes, against its reading rules
// written plainly here over the whole text at once (no buffer, no refills;
// the reader's buffer is now and then a small one):
// the same records, fields, flaws, lines and cuts, whatever the bytes; and the
// band and frequency look-ups give a chart row or -1.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "adif_reader.h"
#include "fuzz_common.h"

namespace {

// What the plain rules expect for one record, compared field by field with what the reader gives.
struct Trecord {
    std::string value[hx::kAdifFields];
    bool present[hx::kAdifFields] = {};
    hx::Tadif_record::Tflaw flaw = hx::Tadif_record::Tflaw::none;
    std::uint64_t line = 0;
    bool operator==(const Trecord&) const = default;
};

// text is a '<' that starts no tag; broken is a malformed field tag; cut_off is a tag that the end
// of the input cuts short.
enum class Tkind { text, field, eor, eoh, broken, cut_off };
struct Ttag {
    Tkind kind = Tkind::text;
    std::size_t size = 0;
    std::uint64_t length = 0;
    int field = -1;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// Only `a` is upper-cased, so `b` must be given in capitals: "eor" matches "EOR".
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != b[i]) return false;
    return true;
}
bool name_byte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes of 128 and above count as name bytes; spaces, controls, DEL and the listed marks do
    // not.
    return u > 32 && u != 127 && std::string_view(",:<>{}").find(c) == std::string_view::npos;
}
// A UTF-8 continuation byte, 10xxxxxx.
bool cont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The tag at s[at] == '<': "<" NAME ">" for EOR and EOH, "<" NAME ":" DIGITS
// [":" LETTER] ">" for a field; a name of at most 200 bytes, at most 18 digits.
Ttag tag_at(std::string_view s, std::size_t at) {
    std::size_t i = at + 1;
    while (i < s.size() && i - at <= 200 && name_byte(s[i])) ++i;
    const std::string_view name = s.substr(at + 1, i - at - 1);
    // With no name, or at the end of the input, the '<' is plain text. A name longer than 200
    // bytes also falls to text, since the byte after it is neither '>' nor ':'.
    if (name.empty() || i == s.size()) return {};
    if (s[i] == '>') {
        Ttag t{Tkind::text, i + 1 - at, 0, -1};
        if (same_name(name, "EOR")) t.kind = Tkind::eor;
        if (same_name(name, "EOH")) t.kind = Tkind::eoh;
        return t;
    }
    if (s[i] != ':') return {};
    std::size_t d = ++i;
    std::uint64_t length = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - d < 18) length = length * 10 + (s[i++] - '0');
    if (i == s.size()) return {Tkind::cut_off};
    // A tag with no digits, or with a 19th digit, is broken.
    if (i == d || (s[i] >= '0' && s[i] <= '9')) return {Tkind::broken};
    if (s[i] == ':') {
        if (++i == s.size()) return {Tkind::cut_off};
        if (!((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) return {Tkind::broken};
        if (++i == s.size()) return {Tkind::cut_off};
    }
    if (s[i] != '>') return {Tkind::broken};
    int field = -1;
    if (same_name(name, "QSO_DATE")) field = hx::af_qso_date;
    if (same_name(name, "TIME_ON")) field = hx::af_time_on;
    if (same_name(name, "BAND")) field = hx::af_band;
    if (same_name(name, "FREQ")) field = hx::af_freq;
    return {Tkind::field, i + 1 - at, length, field};
}

bool tag_starts(std::string_view s, std::size_t at) {
    const Tkind k = tag_at(s, at).kind;
    // Only a field or EOR tag can end a value early; EOH and plain text cannot.
    return k == Tkind::field || k == Tkind::eor;
}

// The longest value that the cut rules apply to (the reader's held()).
std::size_t held = 0;

// The bytes a value of `length` at `at` takes, or npos past the end.
std::size_t value_bytes(std::string_view s, std::size_t at, std::uint64_t length, std::uint64_t& cuts) {
    const std::size_t avail = s.size() - at;
    // Values longer than held are taken at their stated byte length with no cut rules.
    if (length > held) return length > avail ? std::string_view::npos : length;
    std::uint64_t explained = 0;
    for (std::size_t p = 0; p < avail && p < length; ++p) {
        // A '<' that starts a tag cuts the value when the length still due is no more than
        // `explained`. For example, with length 5 and "abc\n<EOR>", at p = 4 explained is 1 and 5
        // - 4 = 1, so the value is 4 bytes and one cut is counted.
        if (s[at + p] == '<' && length - p <= explained && tag_starts(s, at + p)) {
            ++cuts;
            return p;
        }
        // A line feed not preceded by CR counts, as does each continuation byte.
        explained += (s[at + p] == '\n' && (p == 0 || s[at + p - 1] != '\r')) || cont(s[at + p]);
    }
    if (length > avail) return std::string_view::npos;
    std::size_t take = length;
    // When the stated length ends inside a UTF-8 character, it counts characters instead. For "é"
    // (C3 A9) with length 1, the A9 at take = 1 leads to counting, and take becomes 2.
    if (take > 0 && take < avail && cont(s[at + take])) {
        // Characters, not bytes.
        take = 0;
        for (std::uint64_t chars = 0; chars < length && take < avail; ++chars) {
            if (s[at + take] == '<' && tag_starts(s, at + take)) break;
            ++take;
            while (take < avail && cont(s[at + take])) ++take;
        }
    }
    return take;
}

std::vector<Trecord> plain_records(std::string_view s, std::uint64_t& cuts) {
    std::vector<Trecord> out;
    // A UTF-8 byte order mark is skipped.
    std::size_t pos = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::size_t first = s.find('<', pos);
    if (first == std::string_view::npos) return out;
    bool header = false;
    // A header exists only when a visible byte comes before the first '<'.
    for (std::size_t i = pos; i < first; ++i) header = header || static_cast<unsigned char>(s[i]) > 32;
    pos = first;
    while (header) {
        pos = s.find('<', pos);
        if (pos == std::string_view::npos) return out;
        const Ttag t = tag_at(s, pos);
        if (t.kind == Tkind::eoh) {
            pos += t.size;
            break;
        }
        if (t.kind != Tkind::field) {
            ++pos;
            continue;
        }
        // Header field values are stepped over, so a '<' inside them is not read as a tag. An
        // input that ends inside the header has no records.
        const std::size_t n = value_bytes(s, pos + t.size, t.length, cuts);
        if (n == std::string_view::npos) return out;
        pos += t.size + n;
    }
    Trecord r;
    bool begun = false, seen_eor = false;
    auto begin = [&] {
        // A record's line is 1 plus the line feeds before the tag that begins it.
        if (!begun) r.line = 1 + static_cast<std::uint64_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        begun = true;
    };
    auto flaw = [&](hx::Tadif_record::Tflaw f) {
        // Only the first flaw of a record is kept.
        if (r.flaw == hx::Tadif_record::Tflaw::none) r.flaw = f;
    };
    for (;;) {
        pos = s.find('<', pos);
        if (pos == std::string_view::npos) {
            if (begun) {
                flaw(hx::Tadif_record::Tflaw::truncated);
                out.push_back(r);
            }
            return out;
        }
        const Ttag t = tag_at(s, pos);
        switch (t.kind) {
            case Tkind::text: ++pos; break;
            case Tkind::eoh:
                pos += t.size;
                // An EOH before any EOR drops the record begun so far; after an EOR it is skipped.
                if (!seen_eor) r = Trecord{}, begun = false;
                break;
            case Tkind::eor:
                pos += t.size;
                seen_eor = true;
                // An EOR with nothing begun makes no record.
                if (begun) out.push_back(r), r = Trecord{}, begun = false;
                break;
            case Tkind::broken:
                begin();
                flaw(hx::Tadif_record::Tflaw::unreadable);
                ++pos;
                break;
            case Tkind::cut_off:
                begin();
                flaw(hx::Tadif_record::Tflaw::truncated);
                out.push_back(r);
                return out;
            case Tkind::field: {
                begin();
                const std::size_t n = value_bytes(s, pos + t.size, t.length, cuts);
                if (n == std::string_view::npos) {
                    flaw(hx::Tadif_record::Tflaw::truncated);
                    out.push_back(r);
                    return out;
                }
                // Only the first occurrence of a known field counts. A value longer than kKeep is
                // present but kept as empty.
                if (t.field >= 0 && !r.present[t.field]) {
                    r.present[t.field] = true;
                    r.value[t.field] = n <= hx::Tadif_record::kKeep ? std::string(s.substr(pos + t.size, n)) : "";
                }
                pos += t.size + n;
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One memory file serves every input and is reached by its /proc path. It is emptied and
    // rewritten for each input.
    static const int fd = ::memfd_create("hx-fuzz-adif", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // A small buffer now and then, so that short inputs cross its refills.
    const std::size_t buffer = size > 0 && data[0] % 2 ? 1024 + data[0] * 16 : 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    HX_FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    HX_FUZZ_CHECK(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));

    // The plain rules take the reader's own held(): this input's buffer size,
    // not the one of the input before.
    hx::Tadif_reader reader(fd, path, 0, UINT64_MAX, buffer);
    // held is taken from this input's reader before the plain rules run.
    held = reader.held();
    std::uint64_t want_cuts = 0;
    const std::vector<Trecord> want = plain_records(bytes, want_cuts);
    std::vector<Trecord> got;
    hx::Tadif_record r;
    while (reader.next(r)) {
        Trecord g;
        for (int f = 0; f < hx::kAdifFields; ++f) {
            g.present[f] = r.field[f].present;
            if (g.present[f]) g.value[f] = std::string(r.field[f].text());
        }
        g.flaw = r.flaw;
        g.line = r.line;
        got.push_back(g);
        // Records cannot outnumber the input bytes, so a reader that keeps returning records stops
        // here.
        HX_FUZZ_CHECK(got.size() <= bytes.size());
    }
    HX_FUZZ_CHECK(got == want);
    HX_FUZZ_CHECK(reader.cuts() == want_cuts);

    // Band texts and frequencies: a chart row, or -1 for no ADIF band.
    for (std::size_t at = 0; at < bytes.size() && at < 64; at += 8) {
        const std::string_view piece = std::string_view(bytes).substr(at, 8);
        const std::int32_t b = hx::adif_band_row(piece), f = hx::adif_freq_row(piece);
        HX_FUZZ_CHECK(b >= -1 && b <= hx::kOtherBand && f >= -1 && f <= hx::kOtherBand);
    }
    return 0;
}
