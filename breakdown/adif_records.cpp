// ADIF records as QSO records: the date from QSO_DATE, the hour and minute
// from TIME_ON, the band from BAND or else FREQ; every record that lacks one
// of them, or that could not be read whole, audited by reason.
#include <array>
#include <cstring>

#include "adif_reader.h"
#include "chart_time.h"
#include "record_parts.h"

namespace hx {

namespace {

constexpr std::size_t kBatch = 512;

// The value without the blanks and line-end bytes around it.
std::string_view trimmed(const Tadif_record::Tvalue& v) {
    std::string_view t = v.text();
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
    return t;
}

bool all_digits(std::string_view t) {
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

std::int32_t number(std::string_view t) {
    std::int32_t v = 0;
    for (char c : t) v = v * 10 + (c - '0');
    return v;
}

class Tadif_decoder {
public:
    explicit Tadif_decoder(Trun_audit& audit) : audit_(audit) {}

    // Fills `r` for a countable record; false, audited, for any other.
    bool decode(const Tadif_record& a, Tqso_record& r) {
        switch (a.flaw) {
            case Tadif_record::Tflaw::unreadable: audit_.unreadable.note(a.line); return false;
            case Tadif_record::Tflaw::truncated: audit_.truncated.note(a.line); return false;
            case Tadif_record::Tflaw::none: break;
        }
        // QSO_DATE: YYYYMMDD, a calendar date. Consecutive records mostly share it.
        const std::string_view date = trimmed(a.field[af_qso_date]);
        if (date.size() != 8 || !a.field[af_qso_date].present) {
            audit_.no_day.note(a.line);
            return false;
        }
        std::uint64_t date_bytes;
        std::memcpy(&date_bytes, date.data(), 8);
        if (date_bytes != last_date_) {
            if (!all_digits(date)) {
                audit_.no_day.note(a.line);
                return false;
            }
            const std::optional<std::int64_t> day =
                calendar_day(number(date.substr(0, 4)), number(date.substr(4, 2)), number(date.substr(6, 2)));
            if (!day) {
                audit_.no_day.note(a.line);
                return false;
            }
            last_date_ = date_bytes;
            last_day_ = *day;
            last_ymd_ = {number(date.substr(0, 4)), number(date.substr(4, 2)), number(date.substr(6, 2))};
        }
        // TIME_ON: HHMM or HHMMSS.
        const std::string_view time = trimmed(a.field[af_time_on]);
        if (!a.field[af_time_on].present || (time.size() != 4 && time.size() != 6) || !all_digits(time) ||
            number(time.substr(0, 2)) > 23 || number(time.substr(2, 2)) > 59 ||
            (time.size() == 6 && number(time.substr(4, 2)) > 59)) {
            audit_.no_hour.note(a.line);
            return false;
        }
        const std::int32_t band = band_of(a);
        if (band < 0) {
            audit_.no_band.note(a.line);
            return false;
        }
        r.day = last_day_;
        r.year = last_ymd_[0];
        r.month = last_ymd_[1];
        r.mday = last_ymd_[2];
        r.hour = number(time.substr(0, 2));
        r.minute = number(time.substr(2, 2));
        r.band = band;
        r.mult1 = r.mult2 = false;
        r.line = a.line;
        return true;
    }

private:
    // The row of the record's BAND; of its FREQ when it has no BAND that is an
    // ADIF band; -1 when neither gives one.
    std::int32_t band_of(const Tadif_record& a) {
        if (a.field[af_band].present) {
            const std::int32_t row = band_row(trimmed(a.field[af_band]));
            if (row >= 0) return row;
        }
        return a.field[af_freq].present ? adif_freq_row(trimmed(a.field[af_freq])) : -1;
    }

    // adif_band_row, remembered for the last few band texts seen (a log
    // uses a handful of them, in any order): the bytes and the size as one
    // number pick a slot of a small table.
    std::int32_t band_row(std::string_view band) {
        if (band.empty() || band.size() > 7) return adif_band_row(band);
        std::uint64_t key = static_cast<std::uint64_t>(band.size()) << 56;
        for (std::size_t i = 0; i < band.size(); ++i) key |= std::uint64_t{static_cast<unsigned char>(band[i])} << (8 * i);
        Tband_slot& slot = bands_[(key * 0x9E3779B97F4A7C15ull) >> 60];
        if (slot.key != key) slot = {key, adif_band_row(band)};
        return slot.row;
    }

    struct Tband_slot {
        std::uint64_t key = 0;  // 0: empty (a key holds its size, at least 1)
        std::int32_t row = -1;
    };

    Trun_audit& audit_;
    std::uint64_t last_date_ = 0;  // the 8 bytes of the last valid QSO_DATE (0: none yet)
    std::int64_t last_day_ = 0;
    std::array<std::int32_t, 3> last_ymd_{};  // its year, month and day
    std::array<Tband_slot, 16> bands_{};
};

}  // namespace

Tpart_end read_adif_part(int fd, const std::string& path, const Trecord_part& part, const Trecord_sink& sink,
                         Trun_audit& audit) {
    Tadif_reader reader(fd, path, part.begin, part.end);
    if (part.begin > 0) reader.after_record();
    Tadif_decoder decoder(audit);
    std::array<Tqso_record, kBatch> batch;
    std::size_t n = 0;
    Tadif_record record;
    bool whole = true;
    while (reader.next(record)) {
        whole = record.flaw != Tadif_record::Tflaw::truncated;
        if (decoder.decode(record, batch[n]) && ++n == kBatch) {
            sink(std::span<const Tqso_record>(batch.data(), n));
            n = 0;
        }
    }
    if (n > 0) sink(std::span<const Tqso_record>(batch.data(), n));
    audit.adif_cuts += reader.cuts();
    Tpart_end end;
    end.lines = reader.lines();
    end.mode = Tday_mode::calendar;
    end.unfinished = !whole;
    return end;
}

std::optional<Tqso_record> first_adif_record(int fd, const std::string& path, std::uint64_t end) {
    Tadif_reader reader(fd, path, 0, end);
    Trun_audit audit;
    Tadif_decoder decoder(audit);
    Tadif_record record;
    Tqso_record r;
    while (reader.next(record))
        if (decoder.decode(record, r)) return r;
    return std::nullopt;
}

}  // namespace hx
