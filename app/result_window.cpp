// The result window 結果: header, time-chart tables, picture, rates and
// off-times, comparison, and the following of a growing log.
#include "result_window.h"

#include <QByteArray>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

#include "chart.h"
#include "chart_html.h"
#include "chart_svg.h"
#include "log_analysis.h"
#include "texts.h"

using namespace Qt::Literals::StringLiterals;

namespace hx {

namespace {

// How often a followed log is looked at besides the watcher's signal: a
// change shows within two seconds even where the watcher misses it (a
// network folder, a logger that replaces the file).
constexpr int kPollMs = 1000;

// Decodes the bytes of a file path with the platform's file-name encoding, unlike from_utf8, which
// is for the program's own texts.
QString from_bytes(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every text of the window comes from the Japanese set of the command line's texts.
const cli::Ttexts& ja() { return cli::texts(cli::Tlang::ja); }

// Empties a layout of the previous run's tables, each deleted at once so
// that its object name is free for the new one.
void clear_layout(QLayout* layout) {
    // takeAt(0) returns null once the layout is empty. Spacings and stretches have no widget, and
    // deleting a null widget does nothing, so they go with their items.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QString type_text(Tlog_type type) { return from_utf8(log_type_name(type)); }

// Plain text keeps a '<' in a file name or message from being read as markup. Selectable text lets
// the user copy it.
QLabel* make_label(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// A bold caption over a part of a tab.
QLabel* make_heading(QWidget* parent, const QString& text) {
    auto* heading = new QLabel(text, parent);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    return heading;
}

QPushButton* make_button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// Starts with no rows. Cells are read-only, a block can be selected, and there are no row numbers.
// Every row gets the font's height plus 6 pixels, and fit_to_contents counts on that height when
// it sizes the table.
QTableWidget* make_table(QWidget* parent, const QString& name, const QStringList& columns) {
    auto* table = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

// Numbers are right-aligned by default. Callers pass false for columns of words and times.
void set_cell(QTableWidget* table, int row, int column, const QString& text, bool right = true) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    table->setItem(row, column, item);
}

// A table exactly as large as its cells, so that the tables of a day stack
// in one scroll area instead of each scrolling on its own. With `even`, the
// first `even` columns (the hours) share one width, as in the report. The
// widths come from the font's measure of each text: asking every cell for
// its size hint costs more than the rest of a Run.
void fit_to_contents(QTableWidget* table, int even = 0) {
    // Measured in bold because the SUM row is bolded after filling, so the bold width covers every
    // cell of a column.
    QFont bold = table->font();
    bold.setBold(true);
    const QFontMetrics measure(bold);
    constexpr int kPadding = 12;
    std::vector<int> widths(static_cast<std::size_t>(table->columnCount()), 0);
    for (int c = 0; c < table->columnCount(); ++c) {
        int& w = widths[static_cast<std::size_t>(c)];
        if (const QTableWidgetItem* head = table->horizontalHeaderItem(c)) w = measure.horizontalAdvance(head->text());
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem* item = table->item(r, c);
            // A cell spanning several columns (the three-hour running row) is skipped: its text is
            // shared by those columns and would wrongly widen the first.
            if (item != nullptr && table->columnSpan(r, c) == 1)
                w = std::max(w, measure.horizontalAdvance(item->text()));
        }
        w += kPadding;
    }
    // Example: with even = 3 and measured widths 30, 42 and 36, all three hour columns get 42.
    // Columns from `even` on keep their own widths.
    const int widest = even > 0 ? *std::max_element(widths.begin(), widths.begin() + even) : 0;
    int width = 0;
    for (int c = 0; c < table->columnCount(); ++c) {
        const int w = c < even ? widest : widths[static_cast<std::size_t>(c)];
        table->setColumnWidth(c, w);
        width += w;
    }
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not isVisible(): the table is not shown yet when it is fitted, and its
    // row labels would then take their width from the last column.
    const int rows_width = table->verticalHeader()->isHidden() ? 0 : table->verticalHeader()->sizeHint().width();
    // Height is header plus both frames plus rows times the default row height. Example: header
    // 24, frame 1 and 5 rows of 20 give 24 + 2 + 100 = 126, valid only while no row is resized.
    const int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth() +
                       table->rowCount() * table->verticalHeader()->defaultSectionSize();
    table->setFixedSize(rows_width + width + 2 * table->frameWidth(), height);
}

// An SVG document in the widget, at its own size, with the page's font.
void show_svg(Tpicture* widget, std::string svg) {
    // The font is added only when the root element names none.
    svg = with_page_font(std::move(svg));
    widget->load(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    // Both picture widgets hint the picture's own size.
    widget->setFixedSize(widget->sizeHint());
}

// `inner` in a scroll area named `name`; `resizable`: it takes the area's
// width (a column of tables), else it keeps its own size (a picture).
QScrollArea* scrolled(QWidget* inner, const char* name, bool resizable) {
    // Painted with the Base role, so the space around a small table or picture has the table
    // cells' background.
    auto* area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(name));
    area->setWidget(inner);
    area->setWidgetResizable(resizable);
    area->setBackgroundRole(QPalette::Base);
    return area;
}

QString minute_text(std::int64_t minute, Tday_mode mode) { return from_utf8(cli::minute_text(minute, mode)); }

// The parse audit, as the command line prints it after each log, in the
// window's words: one line per reason, with the first line numbers.
QString audit_text(const Trun_result& r) {
    // Each reason with skips becomes "why count（first line numbers…suffix）". Example: count 5 with
    // first_lines 3, 8 and 12 gives "5（3, 8, 12, …suffix）"; the ellipsis shows that more lines
    // were skipped than listed.
    const cli::Ttexts& t = ja();
    QStringList lines;
    const Trun_audit& a = r.audit;
    if (a.skipped() > 0) {
        QStringList parts;
        const auto one = [&](const Trun_audit::Tskips& s, std::string_view why) {
            if (s.count == 0) return;
            QStringList numbers;
            for (std::uint64_t n : s.first_lines) numbers << QString::number(n);
            if (s.count > s.first_lines.size()) numbers << u"…"_s;
            parts << from_utf8(why) + u" "_s + QString::number(s.count) + u"（"_s + numbers.join(u", "_s) +
                         from_utf8(t.line_numbers_suffix) + u"）"_s;
        };
        one(a.no_hour, t.skip_no_hour);
        one(a.no_day, t.skip_no_day);
        one(a.beyond, t.skip_beyond);
        lines << from_utf8(t.skipped_lines) + QString::number(a.skipped()) + u"："_s + parts.join(u"、"_s);
    } else if (a.log_read) {
        lines << from_utf8(t.no_skipped_lines);
    }
    // The Cabrillo line gives how many QSO lines were read by fields and how many by columns, and
    // appears only if there were any.
    if (r.type == lt_cabrillo && a.cabrillo_by_fields + a.cabrillo_by_columns > 0)
        lines << from_utf8(t.cabrillo_read).arg(a.cabrillo_by_fields).arg(a.cabrillo_by_columns);
    if (a.reread) lines << from_utf8(t.reread);
    return lines.join(u'\n');
}

// Why a run shows no chart: the log's type, an empty log, or the failed step.
QString why_nothing(const Trun_result& r) {
    // A failed step comes first, then a text log, then a type that is not counted. An empty result
    // means nothing to explain, which only counted runs with QSOs reach.
    const cli::Ttexts& t = ja();
    if (r.error) {
        QString what;
        switch (r.error->step) {
        case Trun_error::Tstep::open_log: what = from_utf8(t.cannot_open_log); break;
        case Trun_error::Tstep::read_log: what = from_utf8(t.cannot_read_log); break;
        case Trun_error::Tstep::create_report: what = from_utf8(t.cannot_create_report); break;
        case Trun_error::Tstep::write_report: what = from_utf8(t.cannot_write_report); break;
        }
        // The error text takes the path as its first argument and the system's reason, in the
        // local encoding, as its second.
        return what.arg(from_bytes(r.error->path), QString::fromLocal8Bit(r.error->reason.c_str()));
    }
    if (r.type == lt_txt) return from_utf8(t.txt_not_counted);
    // A file that is no log is told apart by whether it was empty.
    if (!is_counted_type(r.type))
        return from_utf8(r.empty_log ? t.not_a_log_empty : t.not_a_log);
    if (r.qsos == 0) return from_utf8(t.no_countable_qso);
    return {};
}

}  // namespace

// Inserts the font attributes right after "<svg " (5 characters), inside the root tag. A
// font-family that appears only after the root's first '>' belongs to a child and does not count.
// If the root tag has no '>', nothing is inserted.
std::string with_page_font(std::string svg) {
    const std::size_t root = svg.find("<svg ");
    if (root != std::string::npos && svg.find(" font-family=", root) > svg.find('>', root))
        svg.insert(root + 5, "font-family=\"DejaVu Sans, IPAGothic, sans-serif\" font-size=\"12\" ");
    return svg;
}

// Counts the QSOs in the last `minutes` minutes that end at the latest minute holding a QSO, not
// at the clock's time. Returns 0 for a log with no QSO minute.
std::int64_t recent_qsos(const cli::Tminute_counts& counts, std::int64_t minutes) {
    // Per minute of the log's time, the QSOs with a valid minute.
    const auto at = [](const cli::Tminute_counts::Thour& h, int m) {
        std::int64_t n = 0;
        for (const auto& band : h.n) n += band[1 + m];
        return n;
    };
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    // Walks from the latest hour backward and, within it, from minute 59 down. The loop stops at
    // the first hour that has a QSO.
    for (auto it = counts.hours().rbegin(); it != counts.hours().rend() && last == std::numeric_limits<std::int64_t>::min(); ++it)
        for (int m = 59; m >= 0; --m)
            if (at(it->second, m) > 0) {
                last = it->first * 60 + m;
                break;
            }
    if (last == std::numeric_limits<std::int64_t>::min()) return 0;
    std::int64_t n = 0;
    // The search starts one hour before the window's first hour, and the minute test then keeps
    // only minutes after last - minutes. Example: last = 600 and minutes = 10 start at hour 8 and
    // count minutes 591 to 600 inclusive, ten minutes.
    for (auto it = counts.hours().lower_bound((last - minutes + 1) / 60 - 1); it != counts.hours().end(); ++it)
        for (int m = 0; m < 60; ++m)
            if (it->first * 60 + m > last - minutes) n += at(it->second, m);
    return n;
}

Tfrm_result::Tfrm_result(QWidget* parent)
    : QWidget(parent, Qt::Window), dlg_compare(u"ALLファイル|*.ALL|Cabrillo ファイル|*.cbr *.log|ADIF ファイル|*.adi|全てのファイル|*.*"_s) {
    setObjectName(u"frm_result"_s);
    setWindowTitle(u"結果"_s);
    build();
    resize(1020, 720);
}

Tfrm_result::~Tfrm_result() = default;

void Tfrm_result::build() {
    // Builds the header labels, the follow row with its buttons, and four tabs. The tab order
    // (chart, picture, rates, comparison) is the order fill_current switches on.
    const cli::Ttexts& t = ja();
    auto* column = new QVBoxLayout(this);

    lbl_log = make_label(this, "lbl_log");
    lbl_summary = make_label(this, "lbl_summary");
    lbl_audit = make_label(this, "lbl_audit");
    lbl_recent = make_label(this, "lbl_recent");
    column->addWidget(lbl_log);
    column->addWidget(lbl_summary);
    column->addWidget(lbl_audit);

    auto* row = new QHBoxLayout;
    chk_follow = new QCheckBox(u"ログを追跡(&F)"_s, this);
    chk_follow->setObjectName(u"chk_follow"_s);
    row->addWidget(chk_follow);
    row->addWidget(lbl_recent, 1);
    btn_report = make_button(this, "btn_report", u"レポートを開く(&R)"_s);
    btn_page = make_button(this, "btn_page", u"HTMLページを開く(&H)"_s);
    btn_folder = make_button(this, "btn_folder", u"フォルダを開く(&D)"_s);
    row->addWidget(btn_report);
    row->addWidget(btn_page);
    row->addWidget(btn_folder);
    column->addLayout(row);

    tabs = new QTabWidget(this);
    tabs->setObjectName(u"tabs"_s);
    column->addWidget(tabs, 1);

    // タイムチャート: the tables of each chart day, stacked in one scroll area.
    auto* chart_inner = new QWidget;
    chart_inner->setObjectName(u"chart_inner"_s);
    chart_column = new QVBoxLayout(chart_inner);
    // Min-and-max sizing makes the inner widget as large as its stacked tables, so the scroll area
    // scrolls them.
    chart_column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto* chart_area = scrolled(chart_inner, "tab_chart", true);
    tab_chart = chart_area;
    tabs->addTab(tab_chart, from_utf8(t.time_chart));

    // グラフ: the stacked-bar picture of --svg.
    svg_chart = new Tpicture;
    svg_chart->setObjectName(u"svg_chart"_s);
    tab_graph = scrolled(svg_chart, "tab_graph", false);
    tabs->addTab(tab_graph, from_utf8(t.picture));

    // レート: best rates, then the off-times with their settings and strip.
    auto* rates_inner = new QWidget;
    auto* rates_column = new QVBoxLayout(rates_inner);
    tbl_rates = make_table(rates_inner, u"tbl_rates"_s,
                           {from_utf8(t.col_what), from_utf8(t.col_band), from_utf8(t.col_from), from_utf8(t.col_to),
                            from_utf8(t.col_qsos), from_utf8(t.col_per_hour)});
    rates_column->addWidget(make_heading(rates_inner, from_utf8(t.best_rates)));
    rates_column->addWidget(tbl_rates, 0, Qt::AlignLeft);
    auto* settings = new QHBoxLayout;
    auto* off_caption = new QLabel(u"休止とみなす長さ(&L)"_s, rates_inner);
    spn_off = new QSpinBox(rates_inner);
    spn_off->setObjectName(u"spn_off"_s);
    // The off length runs from 1 minute to 1440 (a whole day) and starts at 30.
    spn_off->setRange(1, 1440);
    spn_off->setValue(30);
    spn_off->setSuffix(u" 分以上"_s);
    off_caption->setBuddy(spn_off);
    chk_period = new QCheckBox(u"コンテスト期間(&P)"_s, rates_inner);
    chk_period->setObjectName(u"chk_period"_s);
    dte_from = new QDateTimeEdit(rates_inner);
    dte_from->setObjectName(u"dte_from"_s);
    dte_to = new QDateTimeEdit(rates_inner);
    dte_to->setObjectName(u"dte_to"_s);
    for (QDateTimeEdit* e : {dte_from, dte_to}) {
        e->setDisplayFormat(u"yyyy-MM-dd HH:mm"_s);
        // The date editors work in UTC. They stay disabled until the period box is checked
        // (period_changed).
        e->setTimeSpec(Qt::UTC);
        e->setEnabled(false);
    }
    settings->addWidget(off_caption);
    settings->addWidget(spn_off);
    settings->addSpacing(24);
    settings->addWidget(chk_period);
    settings->addWidget(dte_from);
    settings->addWidget(new QLabel(u"～"_s, rates_inner));
    settings->addWidget(dte_to);
    settings->addStretch(1);
    rates_column->addSpacing(10);
    rates_column->addWidget(make_heading(rates_inner, from_utf8(t.off_times)));
    rates_column->addLayout(settings);
    lbl_off = make_label(rates_inner, "lbl_off");
    rates_column->addWidget(lbl_off);
    tbl_off = make_table(rates_inner, u"tbl_off"_s,
                         {from_utf8(t.col_from), from_utf8(t.col_to), from_utf8(t.col_minutes)});
    rates_column->addWidget(tbl_off, 0, Qt::AlignLeft);
    svg_strips = new Tpicture(rates_inner);
    svg_strips->setObjectName(u"svg_strips"_s);
    rates_column->addWidget(svg_strips);
    rates_column->addStretch(1);
    auto* rates_area = scrolled(rates_inner, "tab_rates", true);
    tab_rates = rates_area;
    tabs->addTab(tab_rates, u"レート"_s);

    // 比較: a second log hour by hour.
    auto* compare_inner = new QWidget;
    auto* compare_column = new QVBoxLayout(compare_inner);
    auto* compare_row = new QHBoxLayout;
    btn_compare = make_button(compare_inner, "btn_compare", u"比較するログを選ぶ(&C)…"_s);
    compare_row->addWidget(btn_compare);
    lbl_compare = make_label(compare_inner, "lbl_compare");
    compare_row->addWidget(lbl_compare, 1);
    compare_column->addLayout(compare_row);
    // The paired-bar picture, then per chart day a table of both logs hour
    // by hour, as on the page.
    svg_compare = new Tpicture(compare_inner);
    svg_compare->setObjectName(u"svg_compare"_s);
    compare_column->addWidget(svg_compare, 0, Qt::AlignLeft);
    compare_tables = new QVBoxLayout;
    compare_column->addLayout(compare_tables);
    compare_column->addStretch(1);
    auto* compare_area = scrolled(compare_inner, "tab_compare", true);
    tab_compare = compare_area;
    tabs->addTab(tab_compare, u"比較"_s);

    watcher = new QFileSystemWatcher(this);
    watcher->setObjectName(u"watcher"_s);
    tmr_follow = new QTimer(this);
    tmr_follow->setObjectName(u"tmr_follow"_s);
    tmr_follow->setInterval(kPollMs);

    // Every handler below runs through tk::run_handler.
    tk::on_click(btn_report, [this] { btn_reportClick(); });
    tk::on_click(btn_page, [this] { btn_pageClick(); });
    tk::on_click(btn_folder, [this] { btn_folderClick(); });
    tk::on_click(btn_compare, [this] { btn_compareClick(); });
    connect(chk_follow, &QCheckBox::toggled, this, [this](bool on) { tk::run_handler([=, this] { chk_followClick(on); }); });
    // The watcher's signal and the poll timer both end in follow_check, which recounts only when
    // size or time changed, so a change seen by both is counted once.
    connect(watcher, &QFileSystemWatcher::fileChanged, this, [this] { tk::run_handler([this] { follow_check(); }); });
    connect(tmr_follow, &QTimer::timeout, this, [this] { tk::run_handler([this] { follow_check(); }); });
    // Switching tabs builds the new tab only if it is stale.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { tk::run_handler([this] { fill_current(); }); });
    // The off length and the period dates rebuild the rates tab at once; they sit on that tab, so
    // it is the one in view.
    connect(spn_off, &QSpinBox::valueChanged, this, [this] { tk::run_handler([this] { fill_rates(); }); });
    connect(chk_period, &QCheckBox::toggled, this, [this] { tk::run_handler([this] { period_changed(); }); });
    connect(dte_from, &QDateTimeEdit::dateTimeChanged, this, [this] { tk::run_handler([this] { fill_rates(); }); });
    connect(dte_to, &QDateTimeEdit::dateTimeChanged, this, [this] { tk::run_handler([this] { fill_rates(); }); });
}

void Tfrm_result::show_run(const std::string& path, std::int32_t shift, const Trun_result& run, cli::Tlog_qsos qsos) {
    // Compared before log_.path is overwritten: same_log tells a recount of the same file from a
    // new log.
    const bool same_log = path == log_.path;
    log_.path = path;
    log_.shift = shift;
    log_.run = run;
    // The report path is kept only if this run wrote a report; an empty path disables the report
    // button in refresh.
    log_.report_path = run.report_written ? run.report_path : std::string();
    log_.qsos = std::move(qsos);
    // Unchecking emits toggled, which drops the old file from the watcher and stops the timer.
    // log_ already holds the new run by then.
    if (!same_log && chk_follow->isChecked()) chk_follow->setChecked(false);
    if (!same_log) {
        // A new log: its period starts unset, ready as its first to last QSO.
        const QSignalBlocker block(chk_period);
        chk_period->setChecked(false);
        dte_from->setEnabled(false);
        dte_to->setEnabled(false);
    }
    // An unchecked period is refilled from this run's first to last QSO. A checked one keeps the
    // user's dates across recounts.
    if (!chk_period->isChecked()) period_from_log();
    const QFileInfo info(from_bytes(path));
    // The file's size and time at this run are the baseline: follow_check recounts only on a later
    // change.
    followed_size_ = info.size();
    followed_time_ = info.lastModified().toMSecsSinceEpoch();
    setWindowTitle(u"結果 — "_s + from_bytes(file_name_of(path)));
    refresh();
}

void Tfrm_result::refresh() {
    fill_header();
    // Only the tab in view is made now; the others when they come into view,
    // so that a Run (and each recount of a followed log) pays for one.
    std::fill(std::begin(stale_), std::end(stale_), true);
    fill_current();
    const bool counted = log_.run.counted();
    // The page and comparison need a counted run; the report button needs a written report.
    btn_report->setEnabled(!log_.report_path.empty());
    btn_page->setEnabled(counted);
    btn_compare->setEnabled(counted);
}

void Tfrm_result::fill_header() {
    const cli::Ttexts& t = ja();
    const Trun_result& r = log_.run;
    const QFileInfo info(from_bytes(log_.path));
    lbl_log->setText(u"ファイル: "_s + from_bytes(file_name_of(log_.path)) + u"　　フォルダ: "_s +
                     QDir::toNativeSeparators(info.absolutePath()));
    QString summary = u"種類: "_s + type_text(r.type) + u"　　QSO数: "_s + QString::number(r.qsos);
    if (r.counted()) {
        // The chart day start is the start minute of day 1 in the run's day mode.
        summary += u"　　"_s + from_utf8(t.chart_day_from) + u": "_s +
                   minute_text(r.chart.day_start_minute(1), r.mode) + from_utf8(t.own_time);
    }
    // A positive shift gets a '+'; a negative one brings its own '-'; zero shows as 0.
    summary += u"　　時刻シフト: "_s + (log_.shift > 0 ? u"+"_s : QString()) + QString::number(log_.shift);
    if (!log_.report_path.empty()) summary += u"\nレポート: "_s + QDir::toNativeSeparators(from_bytes(log_.report_path));
    lbl_summary->setText(summary);
    QString audit = r.counted() ? audit_text(r) : why_nothing(r);
    // A log in day-of-month mode gets an extra line saying it has no dates.
    if (r.counted() && r.mode == Tday_mode::day_of_month) audit += u"\n"_s + from_utf8(t.no_dates);
    lbl_audit->setText(audit);
    if (chk_follow->isChecked()) {
        // Only while following: the last 10 minutes, that count times 6 as an hourly rate, and the
        // last 60 minutes. Example: 7 QSOs in ten minutes show 7, 42 and the sixty-minute count.
        const std::int64_t ten = recent_qsos(log_.qsos.counts(), 10), sixty = recent_qsos(log_.qsos.counts(), 60);
        lbl_recent->setText(from_utf8(t.recent_rates).arg(ten).arg(ten * 6).arg(sixty));
    } else {
        lbl_recent->clear();
    }
}

void Tfrm_result::fill_current() {
    const int tab = tabs->currentIndex();
    // Index -1 (no tab) or a clean tab does nothing. Any index from 3 up to kTabs - 1 falls to the
    // comparison.
    if (tab < 0 || tab >= kTabs || !stale_[tab]) return;
    switch (tab) {
    case 0: fill_chart(); break;
    case 1: fill_graph(); break;
    case 2: fill_rates(); break;
    default: fill_compare(); break;
    }
}

void Tfrm_result::fill_chart() {
    // Cleared first, so a rebuild started while this one runs finds the tab clean.
    stale_[0] = false;
    const cli::Ttexts& t = ja();
    // The tables of the previous run go; the layout is filled anew.
    clear_layout(chart_column);
    const Trun_result& r = log_.run;
    if (!r.counted()) {
        QLabel* none = make_label(chart_column->parentWidget(), "lbl_no_chart");
        none->setText(why_nothing(r));
        chart_column->addWidget(none);
        chart_column->addStretch(1);
        return;
    }
    // The chart is worked out anew from the run and the log's path on every build.
    const cli::Tchart chart = cli::chart_of(r, log_.path);
    QWidget* parent = chart_column->parentWidget();
    for (int d = 1; d <= chart.days; ++d) {
        // Each chart day gets a QSO table, and only a log of type lt_all also gets a marks table
        // under it.
        for (const bool marks : {false, true}) {
            if (marks && chart.type != lt_all) continue;
            // Spacing goes before every heading but the first one of the column.
            if (chart_column->count() > 0) chart_column->addSpacing(10);
            chart_column->addWidget(make_heading(parent, from_utf8(marks ? t.marks_caption : t.qsos_caption).arg(d)));
            QStringList columns;
            for (int k = 0; k < kHours; ++k) columns << QString::number(chart.hour_at(k));
            columns << from_utf8(t.col_sum);
            QTableWidget* table = make_table(parent, (marks ? u"tbl_mult_"_s : u"tbl_qso_"_s) + QString::number(d), columns);
            const auto value = [&](int h, int b) -> std::int64_t {
                return marks ? chart.marks(d, h, b) : chart.tally.at(d, h, b, 0);
            };
            QStringList rows;
            std::int64_t sums[kHours] = {};
            for (int b = 0; b < kBands; ++b) {
                // Bands without a QSO that day get no row. Zero cells show "-", but the SUM row
                // shows 0.
                if (band_day_total(chart.tally, d, b) == 0) continue;
                const int row = table->rowCount();
                table->insertRow(row);
                rows << from_utf8(band_name(b));
                std::int64_t total = 0;
                for (int k = 0; k < kHours; ++k) {
                    const std::int64_t v = value(chart.hour_at(k), b);
                    sums[k] += v;
                    total += v;
                    set_cell(table, row, k, v == 0 ? u"-"_s : QString::number(v));
                }
                set_cell(table, row, kHours, QString::number(total));
            }
            const int sum_row = table->rowCount();
            table->insertRow(sum_row);
            rows << u"SUM"_s;
            // `running` is never reset within a table, so each three-hour cell holds the day's
            // total up to the end of that hour, not the three hours alone.
            std::int64_t total = 0, running = 0;
            for (int k = 0; k < kHours; ++k) {
                total += sums[k];
                set_cell(table, sum_row, k, QString::number(sums[k]));
            }
            set_cell(table, sum_row, kHours, QString::number(total));
            const int running_row = table->rowCount();
            table->insertRow(running_row);
            rows << from_utf8(t.running_3h);
            for (int k = 0; k < kHours; ++k) {
                running += sums[k];
                // Written at the first of each three hours and spanned over all three. Example:
                // sums 5, 3, 4, 2, 0, 1 give 12 over columns 0 to 2 and 15 over columns 3 to 5.
                // Hours after the last multiple of three get no cell.
                if ((k + 1) % 3 != 0) continue;
                set_cell(table, running_row, k - 2, QString::number(running));
                table->setSpan(running_row, k - 2, 1, 3);
            }
            for (int c = 0; c <= kHours; ++c) {
                QFont f = table->font();
                f.setBold(true);
                if (QTableWidgetItem* item = table->item(sum_row, c)) item->setFont(f);
            }
            table->setVerticalHeaderLabels(rows);
            // The row labels are shown, so fit_to_contents counts their width.
            table->verticalHeader()->setVisible(true);
            chart_column->addWidget(table, 0, Qt::AlignLeft);
            // Fitted after the rows are filled, because widths and height come from the cells.
            fit_to_contents(table, kHours);
        }
    }
    chart_column->addStretch(1);
}

void Tfrm_result::fill_graph() {
    stale_[1] = false;
    const Trun_result& r = log_.run;
    if (!r.counted()) {
        // A run that is not counted leaves an empty picture of no size, so the tab shows nothing.
        svg_chart->load(QByteArray());
        svg_chart->setFixedSize(0, 0);
        return;
    }
    show_svg(svg_chart, cli::chart_svg(cli::chart_of(r, log_.path), cli::Tlang::ja));
}

std::optional<cli::Tperiod> Tfrm_result::period() const {
    if (!chk_period->isChecked()) return std::nullopt;
    const QDateTime from = dte_from->dateTime(), to = dte_to->dateTime();
    const auto moment = [](const QDateTime& at) {
        return cli::Tmoment{at.date().year(), at.date().month(), at.date().day(), at.time().hour(),
                            at.time().minute()};
    };
    // An empty or reversed range counts as no period. Otherwise the UTC fields are read as minutes
    // in the log's day mode.
    if (to <= from) return std::nullopt;
    return cli::period_in_log({moment(from), moment(to)}, log_.run.mode);
}

void Tfrm_result::period_from_log() {
    // The minutes from the first to the last QSO, which the off-times are
    // measured over without a period.
    const cli::Tminute_facts facts = cli::minute_facts(log_.qsos.counts(), spn_off->value(), std::nullopt);
    // With no measured minutes, the editors keep their previous dates.
    if (facts.measured.minutes == 0) return;
    const auto at = [&](std::int64_t minute) {
        const std::int64_t day = minute / 1440;
        // A log without dates has days of the month only: any month shows them.
        const QDate date = log_.run.mode == Tday_mode::calendar
                               ? QDate(1970, 1, 1).addDays(day)
                               : QDate(2000, 1, static_cast<int>(std::clamp<std::int64_t>(day, 1, 31)));
        return QDateTime(date, QTime(static_cast<int>(minute / 60 % 24), static_cast<int>(minute % 60)), Qt::UTC);
    };
    // Blocked so that setting both dates does not rebuild the rates twice on half-set values.
    const QSignalBlocker block_from(dte_from), block_to(dte_to);
    dte_from->setDateTime(at(facts.measured.start));
    dte_to->setDateTime(at(facts.measured.start + facts.measured.minutes));
}

void Tfrm_result::period_changed() {
    const bool on = chk_period->isChecked();
    dte_from->setEnabled(on);
    dte_to->setEnabled(on);
    fill_rates();
}

void Tfrm_result::fill_rates() {
    stale_[2] = false;
    const cli::Ttexts& t = ja();
    // Both tables are emptied before any early return, so an uncounted run leaves no rows of the
    // previous run.
    tbl_rates->setRowCount(0);
    tbl_off->setRowCount(0);
    const Trun_result& r = log_.run;
    if (!r.counted()) {
        lbl_off->setText(why_nothing(r));
        svg_strips->load(QByteArray());
        svg_strips->setFixedSize(0, 0);
        return;
    }
    const std::optional<cli::Tperiod> over = period();
    // Off-times are measured with the current off length and, if set, the period; otherwise from
    // the first to the last QSO.
    const cli::Tminute_facts facts = cli::minute_facts(log_.qsos.counts(), spn_off->value(), over);
    for (const cli::Tfact_row& row : cli::fact_rows(facts)) {
        // Rows of kind "off" are left out here; the off-time table below takes them from
        // facts.off.
        if (row.kind == "off") continue;
        const int at = tbl_rates->rowCount();
        tbl_rates->insertRow(at);
        const cli::Tstretch& st = row.stretch;
        set_cell(tbl_rates, at, 0, from_utf8(cli::fact_words(row.kind, cli::Tlang::ja)), false);
        // A negative band means all bands.
        set_cell(tbl_rates, at, 1, row.band < 0 ? from_utf8(t.all_bands) : from_utf8(band_name(row.band)), false);
        set_cell(tbl_rates, at, 2, minute_text(st.start, log_.run.mode), false);
        set_cell(tbl_rates, at, 3, minute_text(st.last(), log_.run.mode), false);
        set_cell(tbl_rates, at, 4, QString::number(st.qsos));
        // The hourly rate is whole QSOs per hour. Example: 45 QSOs over 30 minutes gives 90.
        set_cell(tbl_rates, at, 5, QString::number(st.qsos * 60 / st.minutes));
    }
    for (const cli::Tstretch& st : facts.off) {
        const int at = tbl_off->rowCount();
        tbl_off->insertRow(at);
        set_cell(tbl_off, at, 0, minute_text(st.start, log_.run.mode), false);
        set_cell(tbl_off, at, 1, minute_text(st.last(), log_.run.mode), false);
        set_cell(tbl_off, at, 2, QString::number(st.minutes));
    }
    fit_to_contents(tbl_rates);
    fit_to_contents(tbl_off);
    lbl_off->setText(from_utf8(cli::off_time_summary(facts, spn_off->value(), over.has_value(), log_.run.mode,
                                                     cli::Tlang::ja)));
    const cli::Tchart chart = cli::chart_of(r, log_.path);
    // The off-time strip is drawn over the chart with the same facts as the tables.
    show_svg(svg_strips, cli::off_time_strips(chart, r.chart, log_.run.mode, facts, cli::Tlang::ja));
}

void Tfrm_result::fill_compare() {
    stale_[3] = false;
    const cli::Ttexts& t = ja();
    clear_layout(compare_tables);
    // Without a chosen log, asks for one. If the own run is not counted, tells why. Either way the
    // picture is emptied.
    if (!other_ || !log_.run.counted()) {
        lbl_compare->setText(other_ ? why_nothing(log_.run) : from_utf8(t.choose_other));
        svg_compare->load(QByteArray());
        svg_compare->setFixedSize(0, 0);
        return;
    }
    // Compared in the own log's day mode; the other log's mode is reported in the facts line.
    const cli::Tcomparison c = cli::compare_logs(log_.path, log_.run, log_.run.mode, *other_);
    lbl_compare->setText(from_utf8(cli::comparison_facts(c.other_path, c.other_qsos,
                                                         cli::minute_text(c.other_start_abs_hour * 60, c.other_mode),
                                                         c.other_beyond, cli::Tlang::ja)));
    QWidget* parent = lbl_compare->parentWidget();
    // A positive difference gets a '+'; a negative one brings its own '-'.
    const auto signed_text = [](std::int64_t v) { return (v > 0 ? u"+"_s : QString()) + QString::number(v); };
    for (int d = 1; d <= c.days; ++d) {
        compare_tables->addWidget(make_heading(parent, from_utf8(cli::compare_table_caption(d, cli::Tlang::ja))));
        QStringList hours;
        // Rows are kHours per chart day, so day d's hours start at index (d - 1) × kHours. The
        // column headers are those rows' hours.
        for (int k = 0; k < kHours; ++k) hours << QString::number(c.rows[static_cast<std::size_t>((d - 1) * kHours + k)].hour);
        QTableWidget* table = make_table(parent, u"tbl_compare_"_s + QString::number(d), hours);
        table->setRowCount(4);
        table->setVerticalHeaderLabels({from_bytes(file_name_of(c.log_path)), from_bytes(file_name_of(c.other_path)),
                                        from_utf8(t.difference), from_utf8(t.running_difference)});
        table->verticalHeader()->setVisible(true);
        for (int k = 0; k < kHours; ++k) {
            const cli::Tcompare_hour& h = c.rows[static_cast<std::size_t>((d - 1) * kHours + k)];
            set_cell(table, 0, k, QString::number(h.log));
            set_cell(table, 1, k, QString::number(h.other));
            set_cell(table, 2, k, signed_text(h.diff()));
            set_cell(table, 3, k, signed_text(h.running));
        }
        compare_tables->addWidget(table, 0, Qt::AlignLeft);
        fit_to_contents(table, kHours);
    }
    show_svg(svg_compare, cli::comparison_svg(c, false, cli::Tlang::ja));
}

void Tfrm_result::btn_reportClick() {
    if (log_.report_path.empty()) return;
    if (!tk::open_in_desktop(from_bytes(log_.report_path)))
        tk::show_error(from_utf8(ja().cannot_show).arg(from_bytes(log_.report_path)));
}

void Tfrm_result::btn_pageClick() {
    const Trun_result& r = log_.run;
    if (!r.counted()) return;
    const cli::Tchart chart = cli::chart_of(r, log_.path);
    const std::optional<cli::Tperiod> over = period();
    // The page uses the off length, period and comparison as they stand in the window, not as they
    // were at the Run.
    const std::int64_t min_off = spn_off->value();
    const cli::Tminute_facts facts = cli::minute_facts(log_.qsos.counts(), min_off, over);
    std::optional<cli::Tcomparison> comparison;
    if (other_) comparison = cli::compare_logs(log_.path, r, log_.run.mode, *other_);
    const cli::Tpage page{chart, r.qsos, r.chart, log_.run.mode, facts, min_off, over.has_value(),
                          comparison ? &*comparison : nullptr, cli::Tlang::ja};
    // The page's path is derived from the log's path.
    const std::string path = output_path(Toutput::page, log_.path);
    // The page is written like the report: whole or not at all.
    if (const std::string problem = write_output(path, cli::chart_html(page)); !problem.empty()) {
        tk::show_error(from_utf8(ja().cannot_write_page).arg(from_bytes(path), QString::fromLocal8Bit(problem.c_str())));
        return;
    }
    if (!tk::open_in_desktop(from_bytes(path))) tk::show_error(from_utf8(ja().cannot_show).arg(from_bytes(path)));
}

void Tfrm_result::btn_folderClick() {
    const QString folder = QFileInfo(from_bytes(log_.path)).absolutePath();
    if (!tk::open_in_desktop(folder)) tk::show_error(from_utf8(ja().cannot_show).arg(folder));
}

void Tfrm_result::btn_compareClick() {
    // A cancelled dialog does nothing. A failed load keeps the log compared before.
    if (!dlg_compare.execute(this)) return;
    cli::Tother_log other;
    if (const std::string why = cli::load_other(dlg_compare.file_name(), other); !why.empty()) {
        tk::show_error(from_utf8(ja().cannot_compare)
                           .arg(from_bytes(dlg_compare.file_name()), QString::fromLocal8Bit(why.c_str())));
        return;
    }
    other_ = std::move(other);
    // Built before the tab switch, so currentChanged finds the tab clean and does not build it
    // twice.
    fill_compare();
    tabs->setCurrentWidget(tab_compare);
}

void Tfrm_result::chk_followClick(bool on) {
    const QString path = from_bytes(log_.path);
    if (on) {
        // Starts the timer and checks at once, so a change made before the box was checked shows
        // without waiting a second.
        if (!path.isEmpty()) watcher->addPath(path);
        tmr_follow->start();
        follow_check();
    } else {
        // Every watched path is removed, not only the current log's.
        if (!watcher->files().isEmpty()) watcher->removePaths(watcher->files());
        tmr_follow->stop();
    }
    // Shows or clears the recent-rates line for the new state.
    fill_header();
}

// Returns true only when the file's size or time differed and the log was counted again.
bool Tfrm_result::follow_check() {
    if (!chk_follow->isChecked() || log_.path.empty()) return false;
    const QString path = from_bytes(log_.path);
    // A logger that writes a new file and renames it over the log leaves the
    // watcher without its file: it is watched again under its name.
    if (!watcher->files().contains(path) && QFileInfo::exists(path)) watcher->addPath(path);
    const QFileInfo info(path);
    // A missing file gets -1 for both, so its disappearance counts as a change and is recounted,
    // and so does its return.
    const std::int64_t size = info.exists() ? info.size() : -1;
    const std::int64_t time = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    if (size == followed_size_ && time == followed_time_) return false;
    followed_size_ = size;
    followed_time_ = time;
    // The recount keeps the Run's time shift and writes no report; the QSOs come through the
    // consumer. The report path stays the one from show_run.
    Trun_options counting_only;
    counting_only.time_shift = log_.shift;
    counting_only.report = false;
    cli::Tlog_qsos qsos;
    counting_only.consumer = &qsos;
    log_.run = run_log(log_.path, counting_only);
    log_.qsos = std::move(qsos);
    // refresh marks every tab stale and rebuilds the one in view together with the header.
    refresh();
    return true;
}

}  // namespace hx
