// ADIF (.adi) logs read as a byte state machine: each value is taken by its
// declared length, never by searching for "<", and every record that cannot be
// read whole is flagged by reason. Also the ADIF bands and their frequency
// edges. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hx_util2.h"

namespace hx {

// The fields of a record that a chart reads.
enum Tadif_field : int { af_qso_date, af_time_on, af_band, af_freq, kAdifFields };

struct Tadif_record {
    enum class Tflaw {
        none,
        unreadable,  // a tag that does not close, or a length of more digits than fit
        truncated,   // the data end inside the record (a value, a tag, or before <EOR>)
    };
    // Bytes kept of a value; a longer value is no date, time, band or frequency.
    static constexpr std::size_t kKeep = 24;
    struct Tvalue {
        bool present = false;
        std::uint64_t size = 0;  // the value's whole length; bytes holds its first kKeep
        char bytes[kKeep];
        // The value, or an empty view when it is longer than kKeep bytes.
        std::string_view text() const { return size <= kKeep ? std::string_view(bytes, size) : std::string_view(); }
    };
    Tvalue field[kAdifFields];
    Tflaw flaw = Tflaw::none;
    std::uint64_t line = 0;  // 1-based line of the record's first tag
};

// Reads the records of an ADIF log from the bytes [begin, end) of the file
// open at `fd`, as if they were the whole file: an optional UTF-8 BOM, an
// optional header (text that does not begin with "<", up to <EOH>), then
// records of fields <NAME:LENGTH> or <NAME:LENGTH:T>, each ended by <EOR>.
// Names, EOH and EOR in any case; text between tags is ignored. A value is
// LENGTH bytes, except that
// - it is cut where a complete field tag or <EOR> starts inside it when the
//   bytes it is short by are no more than the bare LFs and UTF-8 continuation
//   bytes before that tag (line ends converted after writing; each cut is
//   counted in cuts()), and
// - when the byte after it is a UTF-8 continuation byte, the writer counted
//   characters: LENGTH characters are taken, never half a sequence.
// Values longer than held() bytes are taken by their length alone.
// Memory stays bounded by the buffer, whatever the lengths. Throws
// Thx_io_error when a read fails.
class Tadif_reader {
public:
    // `buffer`: its size in bytes (at least 1 KiB), for tests; the default
    // holds values of up to about 256 KiB.
    Tadif_reader(int fd, std::string path, std::uint64_t begin = 0, std::uint64_t end = UINT64_MAX,
                 std::size_t buffer = 0);
    Tadif_reader(const Tadif_reader&) = delete;
    Tadif_reader& operator=(const Tadif_reader&) = delete;

    // The next record that holds a tag; false at the end of the data. A
    // record flagged truncated is the last.
    bool next(Tadif_record& r);
    // The longest value that the cut rules apply to.
    std::size_t held() const;
    // Values cut short at a tag inside them so far.
    std::uint64_t cuts() const { return cuts_; }
    // For a reader whose data begin right after an <EOR>: no BOM, no header.
    void after_record() { started_ = seen_eor_ = true; }
    // LF bytes in the data read so far (all of them once next() gave false).
    std::uint64_t lines() {
        count_lines_to(end_);
        return lines_;
    }
    // Whether the data begin as an ADIF log: after the optional BOM and
    // header, the first tag is a field. Gives the file offset of the first "<"
    // of the data (of the header's first tag when there is one). Call it on a
    // fresh reader, instead of next().
    std::optional<std::uint64_t> probe();

private:
    enum class Tkind { text, field, eor, eoh, broken, cut_off };
    struct Ttag {
        Tkind kind = Tkind::text;
        std::size_t size = 0;      // bytes of the tag
        std::uint64_t length = 0;  // a field's declared length
        int field = -1;            // a field that a chart reads, or -1
    };
    static Ttag parse_tag(const char* p, std::size_t n, bool whole);

    bool more();                     // drops the bytes before pos_, reads more; false at the end
    std::size_t ensure(std::size_t n);  // at least n bytes from pos_ unless the data end first
    void count_lines_to(std::size_t at);
    bool start();                    // past the BOM and the header; false when no data follow
    bool take_value(std::uint64_t length, Tadif_record::Tvalue* keep);
    std::size_t find_cut(std::size_t n, std::uint64_t length) const;
    std::size_t by_characters(std::uint64_t length);

    int fd_;
    std::string path_;
    std::unique_ptr<char[]> buf_;
    std::size_t cap_;
    std::size_t pos_ = 0, end_ = 0;  // buf_[pos_, end_) is read and not yet parsed
    std::size_t lf_at_ = 0;          // LFs are counted up to buf_[lf_at_]
    std::uint64_t lines_ = 0;        // LFs before it
    std::uint64_t read_off_, end_off_;
    std::uint64_t buf_off_;          // file offset of buf_[0]
    std::uint64_t cuts_ = 0;
    bool eof_ = false, started_ = false, first_read_ = true, seen_eor_ = false;
    std::optional<std::uint64_t> first_tag_;
};

// The chart row (band index) of an ADIF BAND value, its letters in any case:
// the band table's row of that ADIF band, kOtherBand for any other ADIF band,
// -1 for a text that is no ADIF band.
std::int32_t adif_band_row(std::string_view band);

// The chart row of an ADIF FREQ value in MHz (digits with at most one ".",
// no sign, comma or exponent) by the ADIF band edges: as adif_band_row of
// the band it lies in; -1 for a malformed value or one outside every band.
std::int32_t adif_freq_row(std::string_view freq);

}  // namespace hx
