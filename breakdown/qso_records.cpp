// Reading a log as QSO records: which lines count, and their day, hour,
// minute, band and marks, by the layout of the log's format or, for Cabrillo
// lines written in other columns, by their fields.
#include "qso_records.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "band_lookup.h"
#include "cabrillo_fields.h"
#include "chart_time.h"
#include "text_lines.h"

namespace hx {

namespace {

// Only the leading columns of a line are ever read; a longer line is skipped
// past without being held.
constexpr std::size_t kLineKeep = 4096;

// Records handed to the sink at a time: few enough to stay in the cache.
constexpr std::size_t kBatch = 512;

class Tdecoder {
public:
    Tdecoder(Tlog_type type, Trun_audit& audit) : type_(type), audit_(audit) {
        set_layout(type, lay_);
        // The minutes are the last two characters of the time column ("hh:mm", "hhmm").
        minute_ = {lay_.col_time.start + lay_.col_time.length - 2, 2};
    }

    // Fills `r` for a countable QSO line; false for any other line, audited
    // when it is a QSO line that cannot be charted.
    bool decode(std::string_view line, std::uint64_t no, Tqso_record& r) {
        if (type_ == lt_cabrillo) {
            if (!is_qso_line(type_, line)) return false;
            Tcabrillo_fields f;
            if (cabrillo_fields(line, f)) {
                ++audit_.cabrillo_by_fields;
                // The frequency as it stands right-aligned in columns 6-10.
                char band_field[5] = {' ', ' ', ' ', ' ', ' '};
                std::memcpy(band_field + 5 - f.freq.size(), f.freq.data(), f.freq.size());
                // The date and time are digits: cabrillo_fields checked them.
                return finish(no, digits(f.date, 0, 4), digits(f.date, 5, 2), digits(f.date, 8, 2),
                              digits(f.time, 0, 2), digits(f.time, 2, 2),
                              bands::cabrillo_band(std::string_view(band_field, 5)), false, false, r);
            }
            ++audit_.cabrillo_by_columns;
        }
        const bool all = type_ == lt_all;
        return finish(no, field_int(line, Tcolumn{lay_.col_date.start, 4}), field_int(line, lay_.col_month),
                      field_int(line, lay_.col_day), field_int(line, lay_.col_hour), field_int(line, minute_),
                      bands::band_of_field(type_, take_field(line, lay_.col_band.start, lay_.col_band.length)),
                      all && take_field(line, lay_.col_mult1.start, lay_.col_mult1.length) != "-",
                      all && take_field(line, lay_.col_mult2.start, lay_.col_mult2.length) != "-", r);
    }

    Tday_mode mode() const { return mode_; }

private:
    static std::int32_t digits(std::string_view s, std::size_t at, std::size_t n) {
        std::int32_t v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
        return v;
    }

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
        r.minute = minute >= 0 && minute <= 59 ? minute : -1;
        r.band = band;
        r.mult1 = mult1;
        r.mult2 = mult2;
        r.line = no;
        return true;
    }

    Tlog_type type_;
    Trun_audit& audit_;
    Tlayout lay_;
    Tcolumn minute_;
    bool started_ = false;
    Tday_mode mode_ = Tday_mode::day_of_month;
    std::int32_t last_y_ = -2, last_m_ = -2, last_d_ = -2;
    std::int64_t last_day_ = 0;
};

class Tfd {
public:
    explicit Tfd(int fd) : fd_(fd) {}
    ~Tfd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Tfd(const Tfd&) = delete;
    Tfd& operator=(const Tfd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool read_qso_records(const std::string& path, Tlog_type type, const Trecord_sink& sink, Trun_audit& audit,
                      Tday_mode& mode, std::string& why) {
    Tfd fd(open_log(path, &why));
    if (fd.get() < 0) return false;
    // Only a hint for the read-ahead of a log that is not in memory yet.
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Tline_reader reader(fd.get(), path, kLineKeep);
    std::string_view first;
    if (!reader.next(first)) return true;  // the first line is never a QSO line
    Tdecoder decoder(type, audit);
    std::array<Tqso_record, kBatch> batch;
    std::size_t n = 0;
    reader.for_each([&](std::string_view line, std::uint64_t no) {
        if (decoder.decode(line, no, batch[n]) && ++n == kBatch) {
            sink(std::span<const Tqso_record>(batch.data(), n));
            n = 0;
        }
    });
    if (n > 0) sink(std::span<const Tqso_record>(batch.data(), n));
    mode = decoder.mode();
    return true;
}

}  // namespace hx
