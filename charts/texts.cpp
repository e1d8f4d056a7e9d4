// The table of texts in English and Japanese, and the sentences made of them.
#include "texts.h"

#include <cstdlib>

namespace hx::cli {
namespace {

// Designated initializers must follow the declaration order of Ttexts, so a new field goes into
// both tables at the same place; a field left out of a table is an empty view there. The %1, %2
// and %3 marks are left in the text for the window to fill. line_numbers_suffix is empty here,
// while the Japanese table puts its word after the line numbers.
constexpr Ttexts kEnglish{
    .html_lang = "en",
    .title_suffix = " \xE2\x80\x94 time chart",
    .file = "File: ",
    .no_dates = "The log has no dates; days are days of the month.",
    .time_chart = "Time chart",
    .picture = "Picture",
    .best_rates = "Best rates",
    .off_times = "Off-times",
    .col_band = "band",
    .col_sum = "sum",
    .row_sum = "SUM",
    .row_running = "running",
    .col_what = "what",
    .col_from = "from",
    .col_to = "to",
    .col_qsos = "QSOs",
    .col_per_hour = "per hour",
    .col_minutes = "minutes",
    .all_bands = "all",
    .difference = "difference",
    .running_difference = "running",
    .strips_title = "Off-times per chart day",
    .measured = "measured",
    .qsos_caption = "Chart day %1: QSOs per hour and band",
    .marks_caption = "Chart day %1: multiplier marks per hour and band",
    .running_3h = "running",
    .chart_day_from = "chart day 1 from",
    .own_time = " (the log's own time)",
    .skipped_lines = "skipped QSO lines: ",
    .no_skipped_lines = "no QSO line skipped",
    .skip_no_hour = "without a valid hour",
    .skip_no_day = "without a valid day or date",
    .skip_beyond = "beyond the third chart day",
    .line_numbers_suffix = "",
    .cabrillo_read = "read %1 QSO lines by their fields, %2 by the template columns",
    .reread = "out of time order; counted again from its earliest QSO",
    .cannot_open_log = "cannot open the log %1: %2",
    .cannot_read_log = "cannot read the log %1: %2",
    .cannot_create_report = "cannot create the report %1: %2",
    .cannot_write_report = "cannot write the report %1: %2",
    .txt_not_counted = "a MIVO (TXT) listing is recognised but not counted",
    .not_a_log = "not a recognised log (no identifying line)",
    .not_a_log_empty = "not a recognised log (empty file)",
    .no_countable_qso = "no countable QSO line; no report written",
    .recent_rates = "last 10 minutes: %1 QSOs (%2 per hour); last 60 minutes: %3 QSOs",
    .choose_other = "Choose a log to compare with.",
    .cannot_compare = "cannot compare with %1: %2",
    .cannot_write_page = "cannot write the page %1: %2",
    .cannot_show = "cannot open %1 on the desktop",
};

// The same fields in the same order as kEnglish. Where English builds a phrase by word order, the
// Japanese text often reorders it, so a message cannot be made by swapping single words between
// the tables.
constexpr Ttexts kJapanese{
    .html_lang = "ja",
    .title_suffix = " \xE2\x80\x94 タイムチャート",
    .file = "ファイル: ",
    .no_dates = "ログに日付がないため、日は月の日で数えています。",
    .time_chart = "タイムチャート",
    .picture = "グラフ",
    .best_rates = "最高レート",
    .off_times = "休止時間",
    .col_band = "バンド",
    .col_sum = "計",
    .row_sum = "SUM",
    .row_running = "累計",
    .col_what = "項目",
    .col_from = "開始",
    .col_to = "終了",
    .col_qsos = "QSO数",
    .col_per_hour = "毎時",
    .col_minutes = "分",
    .all_bands = "全バンド",
    .difference = "差",
    .running_difference = "累積差",
    .strips_title = "チャート日ごとの休止時間",
    .measured = "測定範囲",
    .qsos_caption = "第%1日：時間・バンドごとのQSO数",
    .marks_caption = "第%1日：時間・バンドごとのマルチ数",
    .running_3h = "累計",
    .chart_day_from = "第1日の開始",
    .own_time = "（ログの時刻）",
    .skipped_lines = "読み飛ばしたQSO行 ",
    .no_skipped_lines = "読み飛ばしたQSO行はありません",
    .skip_no_hour = "時刻が正しくない",
    .skip_no_day = "日または日付が正しくない",
    .skip_beyond = "第3日より後",
    .line_numbers_suffix = " 行目",
    .cabrillo_read = "QSO行を項目で %1 行、テンプレートの桁位置で %2 行読みました",
    .reread = "時刻順に並んでいないため、最も早いQSOから数え直しました",
    .cannot_open_log = "ログ %1 を開けません: %2",
    .cannot_read_log = "ログ %1 を読めません: %2",
    .cannot_create_report = "レポート %1 を作成できません: %2",
    .cannot_write_report = "レポート %1 を書き込めません: %2",
    .txt_not_counted = "MIVO (TXT) のリストは認識されますが、集計されません",
    .not_a_log = "ログとして認識できません（識別行がありません）",
    .not_a_log_empty = "ログとして認識できません（空のファイルです）",
    .no_countable_qso = "集計できるQSO行がないため、レポートは作成していません",
    .recent_rates = "直近10分: %1 QSO（毎時 %2）　直近60分: %3 QSO",
    .choose_other = "比較するログを選んでください。",
    .cannot_compare = "%1 とは比較できません: %2",
    .cannot_write_page = "HTMLページ %1 を書き込めません: %2",
    .cannot_show = "%1 をデスクトップで開けません",
};

// Every choice between the two languages below goes through this test, so any Tlang other than ja
// is treated as English.
bool ja(Tlang lang) { return lang == Tlang::ja; }

}  // namespace

// Both tables are namespace-scope constexpr objects, so the returned reference stays valid for the
// whole program.
const Ttexts& texts(Tlang lang) { return ja(lang) ? kJapanese : kEnglish; }

// Only the first variable that is set and not empty decides, even when it does not start with
// "ja". For example, LC_ALL="C" with LANG="ja_JP.UTF-8" gives English, while an empty LC_ALL is
// skipped and LANG then gives Japanese.
Tlang lang_from_environment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return std::string_view(value).starts_with("ja") ? Tlang::ja : Tlang::en;
    }
    return Tlang::en;
}

// Only the three best-rate kinds are matched by name. Every other kind, including "off", an
// unknown kind or an empty one, gets the off-time words.
std::string_view fact_words(std::string_view kind, Tlang lang) {
    if (kind == "best60") return ja(lang) ? "最高60分" : "best 60 minutes";
    if (kind == "best_clock_hour") return ja(lang) ? "最高の正時1時間" : "best clock hour";
    if (kind == "best10") return ja(lang) ? "最高10分" : "best 10 minutes";
    return ja(lang) ? "休止" : "off-time";
}

// English is left wholly to duration_text. Japanese drops the hours below 60 and pads the minutes
// to two digits: 45 gives "45分", 60 gives "1時間00分" and 307 gives "5時間07分".
std::string duration_words(std::int64_t minutes, Tlang lang) {
    if (!ja(lang)) return duration_text(minutes);
    if (minutes < 60) return std::to_string(minutes) + "分";
    const std::int64_t m = minutes % 60;
    return std::to_string(minutes / 60) + "時間" + (m < 10 ? "0" : "") + std::to_string(m) + "分";
}

// English uses `one` only when n is exactly 1, so 0 gives "0 QSOs". Japanese never uses `many` and
// puts the word before the number, as in "QSO 3".
std::string count_words(std::int64_t n, std::string_view one, std::string_view many, Tlang lang) {
    if (ja(lang)) return std::string(one) + ' ' + std::to_string(n);
    return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

// `from` is inserted as given, so the caller formats and, for a page, escapes it. The English
// branch gets its plurals from count_words, while the Japanese branch has a fixed word order.
std::string log_facts(std::string_view type, std::int64_t qsos, std::int32_t days, const std::string& from,
                      Tlang lang) {
    if (ja(lang))
        return std::string(type) + " のログ、QSO " + std::to_string(qsos) + "、チャート " + std::to_string(days) +
               " 日、第1日は " + from + " から（ログの時刻）";
    return std::string(type) + " log, " + count_words(qsos, "QSO", "QSOs", lang) + ", " +
           count_words(days, "chart day", "chart days", lang) + " from " + from + " (the log's own time)";
}

// The captions and headings below build on this text, so they number chart days in the same way.
std::string chart_day(std::int32_t day, Tlang lang) {
    return ja(lang) ? "第" + std::to_string(day) + "日" : "Chart day " + std::to_string(day);
}

// The result matches the table's qsos_caption or marks_caption with %1 filled in. For example, day
// 2 in English gives "Chart day 2: QSOs per hour and band", the same as qsos_caption would give.
std::string chart_table_caption(std::int32_t day, bool marks, Tlang lang) {
    if (ja(lang)) return chart_day(day, lang) + "：時間・バンドごとの" + (marks ? "マルチ数" : "QSO数");
    return chart_day(day, lang) + ": " + (marks ? "multiplier marks" : "QSOs") + " per hour and band";
}

std::string compare_table_caption(std::int32_t day, Tlang lang) {
    return chart_day(day, lang) + (ja(lang) ? "：両ログの時間ごとのQSO数" : ": QSOs per hour of both logs");
}

// The Japanese text counts n with a counter word and does not go through count_words, so it has no
// singular form.
std::string without_minute(std::int64_t n, Tlang lang) {
    if (ja(lang)) return "分が正しくないQSO " + std::to_string(n) + " 件は、最高の正時1時間にだけ数えています。";
    return count_words(n, "QSO", "QSOs", lang) + " without a valid minute count in the best clock hours only.";
}

// The zero case is tested first, so a log with no valid minute reads as measured over nothing even
// when a period was given. Otherwise the period's first and last minute are shown, or the range
// from the first to the last QSO is named. The count is the number of entries in f.off.
std::string off_time_summary(const Tminute_facts& f, std::int64_t min_off, bool over_period, Tday_mode mode,
                             Tlang lang) {
    // The minutes are formatted according to the log's day mode, so a log without dates shows
    // day-of-month times.
    const auto when = [mode](std::int64_t minute) { return minute_text(minute, mode); };
    if (ja(lang)) {
        const std::string over = f.measured.minutes == 0 ? "測定できる分がありません（分が正しいQSOがありません）"
                                 : over_period ? "期間 " + when(f.measured.start) + " ～ " + when(f.measured.last())
                                               : "最初のQSOから最後のQSOまで";
        return "QSOのない " + std::to_string(min_off) + " 分以上の時間（" + over + "）: " +
               std::to_string(f.off.size()) + " 回、計 " + duration_words(f.off_minutes, lang) + "。運用時間 " +
               duration_words(f.on_minutes, lang) + " / " + duration_words(f.measured.minutes, lang) + "。";
    }
    // The English branch calls duration_text directly. This gives the same result as
    // duration_words for English.
    return "Runs of " + std::to_string(min_off) + " or more clock minutes without a QSO, measured " +
           (f.measured.minutes == 0 ? std::string("over no minute (no QSO has a valid minute)")
            : over_period           ? "over the period " + when(f.measured.start) + " to " + when(f.measured.last())
                                    : "from the first to the last QSO") +
           ": " + std::to_string(f.off.size()) + ", " + duration_text(f.off_minutes) + " in all; on-time " +
           duration_text(f.on_minutes) + " of " + duration_text(f.measured.minutes) + ".";
}

// The name is inserted as given, so the caller escapes it for a page.
std::string compared_with(const std::string& other_name, Tlang lang) {
    return ja(lang) ? other_name + " との比較" : "Compared with " + other_name;
}

// The clause about QSOs beyond the third chart day is added only when `beyond` is positive. Both
// languages end the sentence with a period after that clause, so it reads the same with or without
// it.
std::string comparison_facts(const std::string& other_path, std::int64_t other_qsos, const std::string& from,
                             std::int64_t beyond, Tlang lang) {
    if (ja(lang)) {
        std::string s = other_path + ": この期間のQSO " + std::to_string(other_qsos) + "、第1日は " + from +
                        " から（そのログの時刻）";
        if (beyond > 0) s += "。第3日より後のQSO " + std::to_string(beyond) + " 件は除いています";
        return s + "。";
    }
    std::string s = other_path + ": " + count_words(other_qsos, "QSO", "QSOs", lang) +
                    " on these chart days, chart day 1 from " + from + " in its own time";
    if (beyond > 0) s += "; " + count_words(beyond, "QSO", "QSOs", lang) + " beyond its third chart day left out";
    return s + ".";
}

}  // namespace hx::cli
