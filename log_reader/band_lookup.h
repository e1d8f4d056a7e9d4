// Band lookups derived from the band table (band_table.h): the band field of
// each log format to its band index. Internal to the core. The tables are
// built at compile time from the table's rows, so that no band fact is
// written twice; each lookup is a single hashed probe, since the run asks it
// of every QSO line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hx_util2.h"

namespace hx::bands {

// A text of up to 7 bytes as one number, its first byte lowest; 0 stands for
// no text, and no text packs to all bits set.
constexpr std::uint64_t pack(std::string_view t) {
    std::uint64_t v = 0;
    for (std::size_t i = t.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(t[i]);
    return v;
}

// A text right-aligned in `width` characters, padded with blanks, packed.
constexpr std::uint64_t pack_right(std::string_view t, std::size_t width) {
    std::uint64_t v = pack(t);
    for (std::size_t i = t.size(); i < width; ++i) v = v << 8 | ' ';
    return v;
}

struct Tkey {
    std::uint64_t text = 0;  // pack() of the text
    std::int32_t band = kOtherBand;
};

// Keys of one length and their bands, found with a single probe: a hash table
// of 32 slots whose multiplier is searched at compile time so that no two
// keys share a slot.
class Tband_hash {
public:
    template <std::size_t N>
    consteval explicit Tband_hash(const std::array<Tkey, N>& keys) {
        static_assert(N <= 32, "a band hash holds at most 32 keys");
        for (std::uint64_t seed = 1;; ++seed) {
            // Candidate multipliers from a splitmix64 sequence: odd and well spread.
            std::uint64_t z = seed * 0x9E3779B97F4A7C15ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            mul_ = (z ^ (z >> 31)) | 1;
            for (auto& k : key_) k = ~std::uint64_t{0};
            bool clash = false;
            for (const Tkey& k : keys) {
                const std::size_t s = slot(k.text);
                clash = clash || key_[s] != ~std::uint64_t{0};
                key_[s] = k.text;
                band_[s] = static_cast<std::int8_t>(k.band);
            }
            if (!clash) return;
        }
    }
    // The band of the text packed as `v`, or kOtherBand; without a branch,
    // since consecutive lines need not share a band.
    constexpr std::int32_t find(std::uint64_t v) const {
        const std::size_t s = slot(v);
        const std::int32_t hit = -static_cast<std::int32_t>(key_[s] == v);
        return kOtherBand + ((band_[s] - kOtherBand) & hit);
    }

private:
    constexpr std::size_t slot(std::uint64_t v) const { return static_cast<std::size_t>((v * mul_) >> 59); }
    std::uint64_t mul_ = 0;
    std::uint64_t key_[32] = {};
    std::int8_t band_[32] = {};
};

// The keys that one column of the band table gives, each with its row.
template <class Texts>
consteval auto keys_of(Texts texts) {
    constexpr std::size_t n = [] {
        std::size_t k = 0;
        for (const Tband& b : kBandTable) k += Texts::count(b);
        return k;
    }();
    std::array<Tkey, n> keys{};
    std::size_t k = 0;
    for (std::int32_t band = 0; band < kOtherBand; ++band)
        texts.add(kBandTable[band], band, keys, k);
    return keys;
}

// ALL: the whole 3-character field.
struct Tall_texts {
    static constexpr std::size_t count(const Tband& b) { return b.all.empty() ? 0 : 1; }
    template <class K>
    constexpr void add(const Tband& b, std::int32_t band, K& keys, std::size_t& k) const {
        if (!b.all.empty()) keys[k++] = {pack(b.all), band};
    }
};
// TXT: the whole 4-character field.
struct Ttxt_texts {
    static constexpr std::size_t count(const Tband& b) { return b.txt.empty() ? 0 : 1; }
    template <class K>
    constexpr void add(const Tband& b, std::int32_t band, K& keys, std::size_t& k) const {
        if (!b.txt.empty()) keys[k++] = {pack(b.txt), band};
    }
};
// Cabrillo designators, right-aligned in the 5-character field.
struct Tdesignator_texts {
    static constexpr std::size_t count(const Tband& b) { return b.designator.empty() ? 0 : 1; }
    template <class K>
    constexpr void add(const Tband& b, std::int32_t band, K& keys, std::size_t& k) const {
        if (!b.designator.empty()) keys[k++] = {pack_right(b.designator, 5), band};
    }
};
// Cabrillo kHz frequencies by their first two characters: a two-digit lead as
// it stands, a one-digit lead after a blank or a zero.
struct Tkhz_texts {
    static constexpr std::size_t count(const Tband& b) {
        return b.khz_lead.size() == 2 ? 1 : b.khz_lead.size() == 1 ? 2 : 0;
    }
    template <class K>
    constexpr void add(const Tband& b, std::int32_t band, K& keys, std::size_t& k) const {
        if (b.khz_lead.size() == 2) keys[k++] = {pack(b.khz_lead), band};
        if (b.khz_lead.size() == 1) {
            keys[k++] = {pack_right(b.khz_lead, 2), band};
            const char zero[2] = {'0', b.khz_lead[0]};
            keys[k++] = {pack(std::string_view(zero, 2)), band};
        }
    }
};

inline constexpr Tband_hash kAll{keys_of(Tall_texts{})};
inline constexpr Tband_hash kTxt{keys_of(Ttxt_texts{})};
inline constexpr Tband_hash kDesignators{keys_of(Tdesignator_texts{})};
inline constexpr Tband_hash kKhz{keys_of(Tkhz_texts{})};

// The 3 or 4 or 5 bytes of a field as pack() gives them.
inline std::uint64_t load(std::string_view f) {
    std::uint64_t v = 0;
    for (std::size_t i = f.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(f[i]);
    return v;
}

// The band of a Cabrillo frequency field as it stands in columns 6-10 (at most
// 5 characters, fewer when the line ends first). The first rule that holds:
// the whole field is a designator; it ends in "G" after its blanks (a
// designator above those of the table, "3.4G", "10G": no kHz frequency does,
// and " 3.4G" must not be read by its first two characters); a kHz frequency
// by its first two characters.
inline std::int32_t cabrillo_band(std::string_view f) {
    if (f.size() == 5) {
        const std::int32_t d = kDesignators.find(load(f));
        if (d != kOtherBand) return d;
    }
    std::size_t n = f.size();
    while (n > 0 && f[n - 1] == ' ') --n;
    if (n > 0 && f[n - 1] == 'G') return kOtherBand;
    return f.size() >= 2 ? kKhz.find(load(std::string_view(f.data(), 2))) : kOtherBand;
}

// The band of a Cabrillo frequency of 1 to 5 characters as it stands
// right-aligned in columns 6-10: cabrillo_band of that field. `written` is
// pack() of the frequency's `n` characters; the field is made from it in a
// register, without placing the bytes in memory first.
inline std::int32_t cabrillo_band_right_aligned(std::uint64_t written, std::size_t n) {
    const std::uint64_t v = written << (8 * (5 - n)) | (0x2020202020ull >> (8 * n));
    // Both looked up and one chosen without a branch: the band of the next
    // line is anyone's guess.
    const std::int32_t designator = kDesignators.find(v);
    const std::int32_t khz = (v >> 32) == 'G' ? kOtherBand : kKhz.find(v & 0xFFFF);
    return designator != kOtherBand ? designator : khz;
}

inline std::int32_t cabrillo_band_of_frequency(std::string_view freq) {
    return cabrillo_band_right_aligned(load(freq), freq.size());
}

// The designator that a Cabrillo frequency of more than five characters
// stands for in columns 6-10: a kHz frequency in a band's long-frequency
// range gives that band's designator, anything else "up", which is no band.
inline std::string_view long_frequency_designator(std::string_view freq) {
    std::int64_t khz = 0;
    if (freq.size() > 12) return kOtherBandRow.designator;
    for (char c : freq) {
        if (c < '0' || c > '9') return kOtherBandRow.designator;
        khz = khz * 10 + (c - '0');
    }
    for (const Tband& b : kBandTable)
        if (b.long_khz_high != 0 && khz >= b.long_khz_low && khz <= b.long_khz_high) return b.designator;
    return kOtherBandRow.designator;
}

// The band index of a band field already taken from its line.
inline std::int32_t band_of_field(Tlog_type type, std::string_view f) {
    if (type == lt_all) return f.size() == 3 ? kAll.find(load(f)) : kOtherBand;
    if (type == lt_cabrillo) return cabrillo_band(f);
    if (type == lt_txt) return f.size() == 4 ? kTxt.find(load(f)) : kOtherBand;
    return kOtherBand;
}

}  // namespace hx::bands
