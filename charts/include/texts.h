// The words of the HTML page, the pictures and the result window, in English
// and Japanese: one table, so that the page and the window say the same things
// in the same words. The English texts are the page's and pictures' own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "minute_facts.h"

namespace hx::cli {

enum class Tlang { en, ja };

struct Ttexts {
    std::string_view html_lang;      // the page's lang attribute
    std::string_view title_suffix;   // after the log's name in the page's title
    std::string_view file;           // "File: "
    std::string_view no_dates;       // a log read by day of month
    std::string_view time_chart;     // heading of the tables
    std::string_view picture;        // heading of the stacked-bar picture
    std::string_view best_rates;
    std::string_view off_times;
    std::string_view col_band, col_sum, row_sum, row_running;
    std::string_view col_what, col_from, col_to, col_qsos, col_per_hour, col_minutes;
    std::string_view all_bands;      // the band of the rows over every band
    std::string_view difference, running_difference;
    std::string_view strips_title;   // title of the off-time strips
    std::string_view measured;       // tooltip of the measured minutes
    std::string_view qsos_caption;   // window: caption of a day's QSO table, %1 the day
    std::string_view marks_caption;  // window: caption of a day's table of marks
    std::string_view running_3h;     // window: the row of 3-hour running totals
    std::string_view chart_day_from; // window: where chart day 1 begins
    std::string_view own_time;       // window: "(the log's own time)"
    // Window: the parse audit and why nothing was counted. %1, %2 are Qt's
    // argument marks: the path and the system's reason, or the counts.
    std::string_view skipped_lines, no_skipped_lines, skip_no_hour, skip_no_day, skip_beyond, line_numbers_suffix;
    std::string_view cabrillo_read, reread;
    std::string_view cannot_open_log, cannot_read_log, cannot_create_report, cannot_write_report;
    std::string_view txt_not_counted, not_a_log, not_a_log_empty, no_countable_qso;
    std::string_view recent_rates;   // %1 QSOs in 10 minutes, %2 their hourly rate, %3 QSOs in 60 minutes
    std::string_view choose_other, cannot_compare, cannot_write_page, cannot_show;
};

const Ttexts& texts(Tlang lang);

// Japanese when the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty starts with "ja", as the C library chooses a language for its
// messages; English otherwise.
Tlang lang_from_environment();

// "best 60 minutes", "best clock hour", "best 10 minutes", "off-time" for the
// kinds of Tfact_row.
std::string_view fact_words(std::string_view kind, Tlang lang);

// Minutes as "5 h 07 min" or "45 min"; in Japanese "5時間07分", "45分".
std::string duration_words(std::int64_t minutes, Tlang lang);

// "3 QSOs", "1 chart day", in Japanese "QSO 3", "3日".
std::string count_words(std::int64_t n, std::string_view one, std::string_view many, Tlang lang);

// The page's line under the log's name: type, QSOs, chart days and where
// chart day 1 begins.
std::string log_facts(std::string_view type, std::int64_t qsos, std::int32_t days, const std::string& from,
                      Tlang lang);

// "Chart day N" and its table captions.
std::string chart_day(std::int32_t day, Tlang lang);
std::string chart_table_caption(std::int32_t day, bool marks, Tlang lang);
std::string compare_table_caption(std::int32_t day, Tlang lang);

// "N QSOs without a valid minute count in the best clock hours only."
std::string without_minute(std::int64_t n, Tlang lang);

// The off-times' summary sentence: the length asked, what they are measured
// over, how many, their total and the on-time.
std::string off_time_summary(const Tminute_facts& f, std::int64_t min_off, bool over_period, Tday_mode mode,
                             Tlang lang);

// "Compared with NAME" and the sentence under it. The names and times are
// given as they are to be shown (escaped for a page).
std::string compared_with(const std::string& other_name, Tlang lang);
std::string comparison_facts(const std::string& other_path, std::int64_t other_qsos, const std::string& from,
                             std::int64_t beyond, Tlang lang);

}  // namespace hx::cli
