// Reading a log as QSO records: which lines count, and their day, hour,
// minute, band and marks, by the layout of the log's format or, for Cabrillo
// lines written in other columns, by their fields.
#include "qso_records.h"
#include "record_parts.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cstring>

#include "band_lookup.h"
#include "cabrillo_fields.h"
#include "chart_time.h"
#include "layouts.h"
#include "text_lines.h"

namespace hx {

namespace {

// Only the leading columns of a line are ever read; a longer line is skipped
// past without being held.
constexpr std::size_t kLineKeep = 4096;

// Records handed to the sink at a time: few enough to stay in the cache.
constexpr std::size_t kBatch = 512;

// Decodes the lines of a log of type `kType` (ALL or Cabrillo), whose
// layout is a fixed table: its columns are constants here.
template <Tlog_type kType>
class Tdecoder {
public:
    explicit Tdecoder(Trun_audit& audit) : audit_(audit) {}
    // For a part of a log after its first record: the day mode is settled.
    Tdecoder(Trun_audit& audit, Tday_mode mode) : audit_(audit), started_(true), mode_(mode) {}

    // Fills `r` for a countable QSO line; false for any other line, audited
    // when it is a QSO line that cannot be charted.
    bool decode(std::string_view line, std::uint64_t no, Tqso_record& r) {
        if constexpr (kType == lt_cabrillo) {
            if (!is_qso_line(kType, line)) return false;
            Tcabrillo_places at;
            const Tcabrillo_reader::Tfound found = cabrillo_.read(line, at);
            if (found.ok) {
                ++audit_.cabrillo_by_fields;
                // The date and time are digits: the reader checked them.
                const char* d = line.data() + at.date;
                const char* t = line.data() + at.time;
                const std::int32_t band = cabrillo_band(line, at);
                const std::uint8_t shape = found.shape;
                if (found.same_time && keyed_ok_[shape]) return same(keyed_[shape], no, digits2(t + 2), band, false, false, r);
                const bool counted =
                    finish(no, digits4(d), digits2(d + 5), digits2(d + 8), digits2(t), digits2(t + 2), band, false, false, r);
                if (shape != Tcabrillo_reader::kNoShape) keyed_ok_[shape] = counted, keyed_[shape] = r;
                return counted;
            }
            ++audit_.cabrillo_by_columns;
            return finish(no, field_int(line, kYear), field_int(line, kLay.col_month), field_int(line, kLay.col_day),
                          field_int(line, kLay.col_hour), field_int(line, kMinute),
                          bands::band_of_field(kType, take_field(line, kLay.col_band.start, kLay.col_band.length)),
                          false, false, r);
        } else {
            const std::int32_t band =
                bands::band_of_field(kType, take_field(line, kLay.col_band.start, kLay.col_band.length));
            const bool mult1 = take_field(line, kLay.col_mult1.start, kLay.col_mult1.length) != "-";
            const bool mult2 = take_field(line, kLay.col_mult2.start, kLay.col_mult2.length) != "-";
            // The date and hour bytes of the last line counted: its day and hour.
            if (line.size() < kKeyEnd)
                return finish(no, field_int(line, kYear), field_int(line, kLay.col_month),
                              field_int(line, kLay.col_day), field_int(line, kLay.col_hour),
                              field_int(line, kMinute), band, mult1, mult2, r);
            const std::uint64_t key_a = load8(line.data() + kKeyA), key_b = load8(line.data() + kKeyB);
            if (keyed_ok_[0] && key_a == key_a_ && key_b == key_b_)
                return same(keyed_[0], no, field_int(line, kMinute), band, mult1, mult2, r);
            const bool counted = finish(no, field_int(line, kYear), field_int(line, kLay.col_month),
                                        field_int(line, kLay.col_day), field_int(line, kLay.col_hour),
                                        field_int(line, kMinute), band, mult1, mult2, r);
            keyed_ok_[0] = counted, keyed_[0] = r;
            key_a_ = key_a, key_b_ = key_b;
            return counted;
        }
    }

    Tday_mode mode() const { return mode_; }

private:
    static constexpr Tlayout kLay = kType == lt_all ? kAllLayout : kCabrilloLayout;
    static constexpr Tcolumn kYear{kLay.col_date.start, 4};
    // The minutes are the last two characters of the time column ("hh:mm", "hhmm").
    static constexpr Tcolumn kMinute{kLay.col_time.start + kLay.col_time.length - 2, 2};

    // The bytes [kKeyA, kKeyEnd) of a line hold its date and hour fields,
    // read as two 8-byte words from kKeyA and kKeyB.
    static constexpr std::size_t kKeyA = std::min({kYear.start, kLay.col_month.start, kLay.col_day.start,
                                                   kLay.col_hour.start}) - 1;
    static constexpr std::size_t kKeyEnd =
        std::max({kYear.start + kYear.length, kLay.col_month.start + kLay.col_month.length,
                  kLay.col_day.start + kLay.col_day.length, kLay.col_hour.start + kLay.col_hour.length}) - 1;
    static constexpr std::size_t kKeyB = kKeyEnd - 8;
    static_assert(kType != lt_all || (kKeyEnd - kKeyA >= 8 && kKeyEnd - kKeyA <= 16));

    static std::uint64_t load8(const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static std::int32_t digits2(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

    // The band of the frequency at `at` in a line read by its fields.
    static std::int32_t cabrillo_band(std::string_view line, const Tcabrillo_places& at) {
        const std::size_t n = at.freq_len;
        if (n > 5 || at.freq + 8u > line.size() || std::endian::native != std::endian::little)
            return bands::cabrillo_band_of_frequency(column_frequency(line.substr(at.freq, n)));
        // On a little-endian machine 8 bytes loaded at once are pack()ed already.
        return bands::cabrillo_band_right_aligned(load8(line.data() + at.freq) & (~std::uint64_t{0} >> (64 - 8 * n)), n);
    }

    static std::uint16_t load2(const char* p) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }

    // Consecutive lines mostly share their date and hour. A line whose date
    // and hour bytes (its key) are those of the last keyed line of its kind
    // that was counted has that line's day and hour: only its minute, band
    // and marks are its own, and its date is neither read nor checked again.
    static bool same(const Tqso_record& keyed, std::uint64_t no, std::int32_t minute, std::int32_t band, bool mult1,
                     bool mult2, Tqso_record& r) {
        r = keyed;
        set_own(no, minute, band, mult1, mult2, r);
        return true;
    }

    // What is the line's own, whatever its day and hour.
    static void set_own(std::uint64_t no, std::int32_t minute, std::int32_t band, bool mult1, bool mult2,
                        Tqso_record& r) {
        r.minute = minute >= 0 && minute <= 59 ? minute : -1;
        r.band = band;
        r.mult1 = mult1;
        r.mult2 = mult2;
        r.line = no;
    }
    static std::int32_t digits4(const char* p) { return digits2(p) * 100 + digits2(p + 2); }

    // The line's day by the log's day mode, which the first countable line
    // settles: calendar days when it has a valid date, else days of the month.
    bool finish(std::uint64_t no, std::int32_t year, std::int32_t month, std::int32_t mday, std::int32_t hour,
                std::int32_t minute, std::int32_t band, bool mult1, bool mult2, Tqso_record& r) {
        if (hour < 0 || hour > 23) {
            audit_.no_hour.note(no);
            return false;
        }
        if (!started_) {
            if (mday < 1 || mday > 31) {
                audit_.no_day.note(no);
                return false;
            }
            mode_ = calendar_day(year, month, mday) ? Tday_mode::calendar : Tday_mode::day_of_month;
        }
        if (mode_ == Tday_mode::calendar) {
            // Consecutive lines mostly share their date.
            if (year != last_y_ || month != last_m_ || mday != last_d_) {
                const std::optional<std::int64_t> day = calendar_day(year, month, mday);
                if (!day) {
                    audit_.no_day.note(no);
                    return false;
                }
                last_y_ = year, last_m_ = month, last_d_ = mday;
                last_day_ = *day;
            }
            r.day = last_day_;
        } else {
            if (mday < 1 || mday > 31) {
                audit_.no_day.note(no);
                return false;
            }
            r.day = mday;
            year = month = 0;
        }
        started_ = true;
        r.year = year;
        r.month = month;
        r.mday = mday;
        r.hour = hour;
        set_own(no, minute, band, mult1, mult2, r);
        return true;
    }

    Trun_audit& audit_;
    Tcabrillo_reader cabrillo_;
    // The last keyed line of each kind: ALL lines by their date and hour
    // bytes (kind 0, the key in key_a_ and key_b_), Cabrillo lines read by
    // their fields by their shape. Whether it was counted, and its record.
    bool keyed_ok_[Tcabrillo_reader::kNoShape] = {};
    Tqso_record keyed_[Tcabrillo_reader::kNoShape];
    std::uint64_t key_a_ = 0, key_b_ = 0;
    bool started_ = false;
    Tday_mode mode_ = Tday_mode::day_of_month;
    std::int32_t last_y_ = -2, last_m_ = -2, last_d_ = -2;
    std::int64_t last_day_ = 0;
};

// Hands the records of the reader's remaining lines to `sink`, in batches.
template <Tlog_type kType>
Tday_mode read_records(Tline_reader& reader, Tdecoder<kType>& decoder, const Trecord_sink& sink) {
    std::array<Tqso_record, kBatch> batch;
    std::size_t n = 0;
    reader.for_each([&](std::string_view line, std::uint64_t no) {
        if (decoder.decode(line, no, batch[n]) && ++n == kBatch) {
            sink(std::span<const Tqso_record>(batch.data(), n));
            n = 0;
        }
    });
    if (n > 0) sink(std::span<const Tqso_record>(batch.data(), n));
    return decoder.mode();
}

template <Tlog_type kType>
Tday_mode read_part(Tline_reader& reader, const Trecord_part& part, const Trecord_sink& sink, Trun_audit& audit) {
    if (part.begin == 0) {
        std::string_view first;
        if (!reader.next(first)) return Tday_mode::day_of_month;  // the first line is never a QSO line
        Tdecoder<kType> decoder(audit);
        return read_records(reader, decoder, sink);
    }
    Tdecoder<kType> decoder(audit, part.mode);
    return read_records(reader, decoder, sink);
}

}  // namespace

Tpart_end read_record_part(int fd, const std::string& path, Tlog_type type, const Trecord_part& part,
                           const Trecord_sink& sink, Trun_audit& audit) {
    Tline_reader reader(fd, path, kLineKeep, part.begin, part.end);
    const Tday_mode mode = type == lt_all ? read_part<lt_all>(reader, part, sink, audit)
                                          : read_part<lt_cabrillo>(reader, part, sink, audit);
    return {reader.line_number(), reader.ended_by_ctrl_z(), mode};
}

std::optional<Tqso_record> first_record(int fd, const std::string& path, Tlog_type type, std::uint64_t end,
                                        Tday_mode& mode) {
    Tline_reader reader(fd, path, kLineKeep, 0, end);
    Trun_audit audit;
    Tqso_record r;
    std::string_view line;
    if (!reader.next(line)) return std::nullopt;
    auto find = [&](auto& decoder) -> std::optional<Tqso_record> {
        while (reader.next(line))
            if (decoder.decode(line, reader.line_number(), r)) {
                mode = decoder.mode();
                return r;
            }
        return std::nullopt;
    };
    if (type == lt_all) {
        Tdecoder<lt_all> decoder(audit);
        return find(decoder);
    }
    Tdecoder<lt_cabrillo> decoder(audit);
    return find(decoder);
}

bool read_qso_records(const std::string& path, Tlog_type type, const Trecord_sink& sink, Trun_audit& audit,
                      Tday_mode& mode, std::string& why, Tfile_id* id) {
    Tlog_fd fd(open_log(path, &why, id));
    if (fd.get() < 0) return false;
    Tline_reader reader(fd.get(), path, kLineKeep);
    mode = type == lt_all ? read_part<lt_all>(reader, Trecord_part{}, sink, audit)
                          : read_part<lt_cabrillo>(reader, Trecord_part{}, sink, audit);
    return true;
}

}  // namespace hx
