// The result window after a Run in the real main window: its tables hold the
// report's numbers, its pictures are drawn, a comparison, the off-time
// settings, following a growing log, and its buttons.
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app_fixture.h"
#include "result_window.h"

using namespace Qt::Literals::StringLiterals;

namespace hx::test {
namespace {

// Reads an example log by a name relative to HX_EXAMPLES. That macro must expand to a string
// literal, because it is joined to "/" by literal concatenation.
std::string example(const char* name) { return read_file(std::string(HX_EXAMPLES "/") + name); }

// One day block of a report section: its band rows (label and cells as
// written, "-" for none, then the row's sum), the SUM row and the running
// totals under every third hour.
struct Treport_day {
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;  // the SUM row last
    // The words of the line right after the SUM row, one running total for each three-hour group
    // of columns.
    std::vector<std::string> running;
};

// Splits on any run of blanks, tabs or line ends by stream extraction. Empty or all-blank text
// gives an empty vector.
std::vector<std::string> words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The day blocks of the section "Time Chart / QSO" or "Time Chart / Multi.".
std::vector<Treport_day> report_days(const std::string& report, bool multi) {
    // Walks the report line by line. Each "Time Chart / " heading sets `inside` afresh, so the
    // wanted section is read and every other section is skipped.
    std::istringstream in(report);
    std::vector<Treport_day> days;
    // running_next marks that the line after a SUM row holds the running totals and not a band
    // row.
    bool inside = false, running_next = false;
    for (std::string line; std::getline(in, line);) {
        // Drops a trailing CR so that a report with CRLF line ends splits the same as one with LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Without `multi` the prefix "Time Chart / QSO" is wanted. A later heading of any other
        // kind turns `inside` off again.
        if (line.starts_with("Time Chart / ")) inside = line.starts_with(multi ? "Time Chart / Multi." : "Time Chart / QSO");
        if (!inside) continue;
        // Each "day " line opens a new block, and the rows that follow are added to it.
        if (line.starts_with("day ")) days.emplace_back();
        const std::size_t bar = line.find('|');
        if (running_next) {
            days.back().running = words(line);
            running_next = false;
        } else if (bar == 3) {
            std::string label = line.substr(0, 3);
            // Trims trailing blanks: "7  " becomes "7". An all-blank label gives npos, and npos +
            // 1 wraps to 0, so the whole label is erased.
            label.erase(label.find_last_not_of(' ') + 1);
            // The cells are the words between the first and last bars. For "7  | - 3 | 5" they are
            // "-" and "3", and the next line appends "5".
            std::vector<std::string> cells = words(line.substr(4, line.rfind('|') - 4));
            // The first word after the last bar is the row's sum. `at` throws if nothing follows
            // that bar.
            cells.push_back(words(line.substr(line.rfind('|') + 1)).at(0));
            days.back().rows.emplace_back(label, cells);
            // Set only after the SUM row, so exactly the next line is read as running totals.
            running_next = label == "SUM";
        }
    }
    return days;
}

class Tresult_test : public Twindow_test {
protected:
    // Opens the main window with `log` and runs it; the result window.
    Tfrm_result& run(const std::string& log) {
        // Opens the main window with the log already chosen, then presses Run.
        open_window({log});
        click("btn_run");
        Tfrm_result* result = window->result_window();
        // Throws so that the test stops, rather than going on to use a null result window.
        if (result == nullptr) throw std::runtime_error("no result window after a Run");
        return *result;
    }
    template <class T>
    T* in(Tfrm_result& result, const QString& name) {
        // Looks the widget up by object name. A miss records a non-fatal failure and returns null,
        // so callers ASSERT_NE before using the pointer.
        T* widget = result.findChild<T*>(name);
        if (widget == nullptr) ADD_FAILURE() << "no " << name.toStdString() << " in the result window";
        return widget;
    }
    template <class T>
    bool has(Tfrm_result& result, const QString& name) {
        // Records no failure, so it can check that a widget is absent.
        return result.findChild<T*>(name) != nullptr;
    }
    // Brings a tab into view, as a click on it does: a tab is made when shown.
    void show_tab(Tfrm_result& result, const char* tab) {
        in<QTabWidget>(result, u"tabs"_s)->setCurrentWidget(in<QWidget>(result, QString::fromLatin1(tab)));
    }
    QString label(Tfrm_result& result, const char* name) { return in<QLabel>(result, QString::fromLatin1(name))->text(); }
    QString cell(QTableWidget* table, int row, int column) {
        // A cell with no item reads as an empty QString, so an empty cell compares equal to "".
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    }
};

// Pixels of `widget` as drawn that are not (near) white.
int drawn_pixels(QWidget* widget) {
    // Renders the widget into an image and counts the pixels whose grey level is under 200. Each
    // bool comparison adds 0 or 1.
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 200;
    return n;
}

TEST_F(Tresult_test, TablesHoldTheReportsNumbersForEachChartDay) {
    // `days` is the expected number of chart days. `marks` says whether the log has a Multi.
    // section.
    struct Tcase {
        const char* name;
        const char* example;
        const char* file;
        std::size_t days;
        bool marks;
    } cases[] = {
        {"ALL log: QSOs and multiplier marks", "contest.ALL", "contest.ALL", 1, true},
        {"Cabrillo log over two chart days", "contest.cbr", "rival.cbr", 2, false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the fixture's SetUp again so that each case starts from its own fixture.
        SetUp();
        Tfrm_result& result = run(dir.write_file(c.file, example(c.example)));
        // The report is read from the name hx::base_name gives for the log, with ".hx" added.
        const std::string report = read_file(hx::base_name(dir.file(c.file)) + ".hx");
        EXPECT_TRUE(result.isVisible());
        for (const bool multi : {false, true}) {
            const std::vector<Treport_day> days = report_days(report, multi);
            // A log without marks has no Multi. section, so it has zero blocks. For the Cabrillo
            // case that means 2 QSO days and 0 Multi. days.
            ASSERT_EQ(days.size(), multi && !c.marks ? 0u : c.days);
            for (std::size_t d = 0; d < days.size(); ++d) {
                // Table names count from 1: day index 0 is tbl_qso_1 or tbl_mult_1.
                const QString name = (multi ? u"tbl_mult_"_s : u"tbl_qso_"_s) + QString::number(d + 1);
                SCOPED_TRACE(name.toStdString());
                QTableWidget* table = in<QTableWidget>(result, name);
                ASSERT_NE(table, nullptr);
                // The parsed rows already include SUM. The one extra table row is the
                // running-total row.
                ASSERT_EQ(table->rowCount(), static_cast<int>(days[d].rows.size()) + 1) << "band rows, SUM, running";
                for (std::size_t r = 0; r < days[d].rows.size(); ++r) {
                    const auto& [band, cells] = days[d].rows[r];
                    EXPECT_EQ(table->verticalHeaderItem(static_cast<int>(r))->text().toStdString(), band);
                    // The column count matches the cells, the sum column included.
                    ASSERT_EQ(table->columnCount(), static_cast<int>(cells.size()));
                    for (std::size_t k = 0; k < cells.size(); ++k)
                        EXPECT_EQ(cell(table, static_cast<int>(r), static_cast<int>(k)).toStdString(), cells[k])
                            << band << " column " << k;
                }
                // Every column shows whole, the sum last: none is cut off at the right.
                const int last = table->columnCount() - 1;
                // The right edge of the last column must lie within the viewport's width.
                EXPECT_LE(table->columnViewportPosition(last) + table->columnWidth(last), table->viewport()->width());
                const int running_row = table->rowCount() - 1;
                for (std::size_t i = 0; i < days[d].running.size(); ++i) {
                    // Total i sits at column 3 * i. The second total is at column 3 and spans
                    // columns 3 to 5.
                    const int column = static_cast<int>(i) * 3;
                    EXPECT_EQ(cell(table, running_row, column).toStdString(), days[d].running[i]);
                    EXPECT_EQ(table->columnSpan(running_row, column), 3);
                }
            }
        }
        // Checks the QSO table for the day number just past the expected count.
        EXPECT_FALSE(has<QTableWidget>(result, u"tbl_qso_"_s + QString::number(c.days + 1)))
            << "no table past the last chart day";
        // Empties the script's record of shown boxes before the next case.
        script.shown.clear();
    }
}

TEST_F(Tresult_test, HeaderNamesTheLogItsReportAndTheAudit) {
    // The second and third QSO lines carry unreadable times ("xx", "99"). So 2 of the 4 lines are
    // counted and 2 are skipped.
    const std::string log = dir.write_file(
        "x.ALL", all_log({all_line("2008/01/05", "21:02", "3.5"), all_line("2008/01/05", "xx:03"),
                          all_line("2008/01/05", "99:04"), all_line("2008/01/05", "22:04")}));
    Tfrm_result& result = run(log);
    EXPECT_EQ(label(result, "lbl_log"), u"ファイル: x.ALL　　フォルダ: "_s +
                                                QDir::toNativeSeparators(QString::fromStdString(dir.path())));
    const QString summary = label(result, "lbl_summary");
    EXPECT_TRUE(summary.contains(u"種類: MIVO (ALL)　　QSO数: 2"_s)) << summary.toStdString();
    // The first QSO is at 21:02, yet the first day is expected to start at 21:00, the top of that
    // hour.
    EXPECT_TRUE(summary.contains(u"第1日の開始: 2008-01-05 21:00（ログの時刻）"_s)) << summary.toStdString();
    EXPECT_TRUE(summary.contains(u"レポート: "_s + QDir::toNativeSeparators(QString::fromStdString(dir.file("x.hx"))))) << summary.toStdString();
    EXPECT_EQ(label(result, "lbl_audit"), u"読み飛ばしたQSO行 2：時刻が正しくない 2（3, 4 行目）"_s);
}

TEST_F(Tresult_test, ALogWithNothingCountedSaysWhy) {
    struct Tcase {
        const char* name;
        const char* file;
        std::string bytes;
        QString why;
    } cases[] = {
        {"TXT listing", "listing.txt", kTxtLog, u"MIVO (TXT) のリストは認識されますが、集計されません"_s},
        {"every QSO line skipped", "skipped.ALL", all_log({all_line("2008/01/05", "99:02")}),
         u"集計できるQSO行がないため、レポートは作成していません"_s},
        {"not a log", "plain.ALL", "2008/01/05 21:02 JA1ABC\r\n", u"ログとして認識できません（識別行がありません）"_s},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Tfrm_result& result = run(dir.write_file(c.file, c.bytes));
        EXPECT_TRUE(label(result, "lbl_audit").startsWith(c.why)) << label(result, "lbl_audit").toStdString();
        EXPECT_FALSE(has<QTableWidget>(result, u"tbl_qso_1"_s));
        // With no report written, the page button is expected to stay disabled.
        EXPECT_FALSE(in<QPushButton>(result, u"btn_page"_s)->isEnabled());
    }
}

TEST_F(Tresult_test, PicturesAreDrawn) {
    Tfrm_result& result = run(dir.write_file("contest.ALL", example("contest.ALL")));
    for (const auto& [tab, name] : {std::pair{"tab_graph", "svg_chart"}, std::pair{"tab_rates", "svg_strips"}}) {
        SCOPED_TRACE(name);
        // The tab is shown first, because its picture is made only when it is shown.
        show_tab(result, tab);
        auto* svg = in<Tpicture>(result, QString::fromLatin1(name));
        ASSERT_NE(svg, nullptr);
        EXPECT_FALSE(svg->size().isEmpty());
        // More than 2000 dark pixels are required, so a blank or near-blank picture fails.
        EXPECT_GT(drawn_pixels(svg), 2000) << "bars or strips, not a blank picture";
    }
}

TEST_F(Tresult_test, ComparesWithASecondLogChosenInTheDialog) {
    const std::string other = dir.write_file("rival.cbr", example("contest.cbr"));
    Tfrm_result& result = run(dir.write_file("contest.ALL", example("contest.ALL")));
    // Queues the path that the scripted open dialog answers with when the compare button asks for
    // a file.
    script.answer_open(other);
    in<QPushButton>(result, u"btn_compare"_s)->click();

    ASSERT_EQ(script.count(Tkind::open), 1u);
    EXPECT_EQ(script.count(Tkind::error), 0u);
    QTableWidget* day1 = in<QTableWidget>(result, u"tbl_compare_1"_s);
    ASSERT_NE(day1, nullptr);
    ASSERT_NE(in<QTableWidget>(result, u"tbl_compare_2"_s), nullptr) << "the other log reaches a second chart day";
    // Hour 21 of chart day 1 (first column): 37 against none; the other log
    // begins at 9 (column 12); the day ends 150 ahead.
    EXPECT_EQ(day1->horizontalHeaderItem(0)->text(), u"21"_s);
    // Row 0 holds this log's count, row 1 the other log's, and row 2 their signed difference: 37 −
    // 0 gives "+37".
    EXPECT_EQ(cell(day1, 0, 0), u"37"_s);
    EXPECT_EQ(cell(day1, 1, 0), u"0"_s);
    EXPECT_EQ(cell(day1, 2, 0), u"+37"_s);
    // Columns start at hour 21, so column k is hour (21 + k) mod 24. Column 12 is hour 9 and
    // column 23 is hour 20.
    EXPECT_EQ(cell(day1, 1, 12), u"9"_s);
    EXPECT_EQ(cell(day1, 3, 23), u"+150"_s);
    auto* svg = in<Tpicture>(result, u"svg_compare"_s);
    EXPECT_GT(drawn_pixels(svg), 2000);

    // A second log that cannot be compared says why and keeps the comparison.
    script.answer_open(dir.write_file("notes.txt", kTxtLog));
    in<QPushButton>(result, u"btn_compare"_s)->click();
    ASSERT_EQ(script.count(Tkind::error), 1u);
    EXPECT_TRUE(script.last()->text.contains(QString::fromStdString(dir.file("notes.txt"))));
    // The earlier comparison table still shows its last value.
    EXPECT_EQ(cell(in<QTableWidget>(result, u"tbl_compare_1"_s), 3, 23), u"+150"_s);
}

TEST_F(Tresult_test, OffTimeLengthAndPeriodChangeInPlace) {
    // The example's off-times last 198, 39 and 37 minutes.
    Tfrm_result& result = run(dir.write_file("contest.ALL", example("contest.ALL")));
    show_tab(result, "tab_rates");
    auto* length = in<QSpinBox>(result, u"spn_off"_s);
    auto* off = in<QTableWidget>(result, u"tbl_off"_s);
    // The off-time length starts at 30 minutes.
    EXPECT_EQ(length->value(), 30);
    const struct {
        int minutes;
        int rows;
    } lengths[] = {{30, 3}, {38, 2}, {40, 1}, {199, 0}, {30, 3}};
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.minutes);
        length->setValue(l.minutes);
        EXPECT_EQ(off->rowCount(), l.rows);
        EXPECT_TRUE(label(result, "lbl_off").startsWith(u"QSOのない "_s + QString::number(l.minutes) + u" 分以上"_s));
    }

    // A period that opens an hour before the first QSO adds that hour.
    length->setValue(30);
    auto* from = in<QDateTimeEdit>(result, u"dte_from"_s);
    EXPECT_EQ(from->dateTime().toString(u"yyyy-MM-dd HH:mm"_s), u"2008-01-05 21:02"_s) << "the first QSO";
    in<QCheckBox>(result, u"chk_period"_s)->setChecked(true);
    // Turning the period on, with its start still at the first QSO, keeps the same 3 off-times.
    EXPECT_EQ(off->rowCount(), 3) << "the period of the first to the last QSO";
    // Moves the start to 20:00, 62 minutes before the first QSO at 21:02. That gap becomes a new
    // first row: 20:00, 62 minutes.
    from->setDateTime(QDateTime(QDate(2008, 1, 5), QTime(20, 0), Qt::UTC));
    ASSERT_EQ(off->rowCount(), 4);
    EXPECT_EQ(cell(off, 0, 0), u"2008-01-05 20:00"_s);
    EXPECT_EQ(cell(off, 0, 2), u"62"_s);
}

TEST_F(Tresult_test, FollowingAGrowingLogRecountsItAndLeavesTheReport) {
    const std::string log = dir.write_file("live.ALL", kAllLog);
    Tfrm_result& result = run(log);
    // The report bytes are kept to show later that following the log leaves the report file
    // untouched.
    const std::string report = dir.read_file("live.hx");
    in<QCheckBox>(result, u"chk_follow"_s)->setChecked(true);
    EXPECT_TRUE(label(result, "lbl_recent").startsWith(u"直近10分: 1 QSO（毎時 6）　直近60分: 1 QSO"_s))
        << label(result, "lbl_recent").toStdString();

    {
        // Appends in binary mode so the "\r\n" is written as it is. The scope closes the stream,
        // flushing the line before the wait.
        std::ofstream grow(log, std::ios::app | std::ios::binary);
        grow << all_line("2008/01/05", "22:07", "7  ", "JA1NEW") << "\r\n";
    }
    // Waits up to 2500 ms, handling events in 50 ms slices, until the summary shows 4 QSOs.
    const QDeadlineTimer two_seconds(2500);
    while (!label(result, "lbl_summary").contains(u"QSO数: 4"_s) && !two_seconds.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(label(result, "lbl_summary").contains(u"QSO数: 4"_s)) << label(result, "lbl_summary").toStdString();
    // The 7 MHz row, hour 22 (the second column): 1 QSO, now 2.
    QTableWidget* table = in<QTableWidget>(result, u"tbl_qso_1"_s);
    ASSERT_NE(table, nullptr);
    // Row 1, column 1 is the 7 MHz band at hour 22. The added 22:07 QSO raises it from 1 to 2.
    EXPECT_EQ(cell(table, 1, 1), u"2"_s);
    EXPECT_TRUE(label(result, "lbl_recent").startsWith(u"直近10分: 2 QSO"_s));
    EXPECT_TRUE(same_bytes(report, dir.read_file("live.hx"))) << "only the display follows";

    in<QCheckBox>(result, u"chk_follow"_s)->setChecked(false);
    EXPECT_FALSE(result.follow_check());
    // Turning follow off empties the recent-rate label.
    EXPECT_EQ(label(result, "lbl_recent"), u""_s);
}

TEST_F(Tresult_test, ButtonsOpenTheReportThePageAndTheFolder) {
    Tfrm_result& result = run(dir.write_file("contest.ALL", example("contest.ALL")));
    in<QPushButton>(result, u"btn_report"_s)->click();
    in<QPushButton>(result, u"btn_page"_s)->click();
    in<QPushButton>(result, u"btn_folder"_s)->click();
    EXPECT_EQ(script.count(Tkind::error), 0u);
    // script.opened lists the opened paths in click order: the report, the HTML page, then the
    // folder.
    EXPECT_EQ(script.opened, (QStringList{QString::fromStdString(dir.file("contest.hx")),
                                          QString::fromStdString(dir.file("contest.html")),
                                          QString::fromStdString(dir.path())}));
    const std::string page = dir.read_file("contest.html");
    EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos);
    EXPECT_NE(page.find("<h2 id=\"rates\">最高レート</h2>"), std::string::npos);
}

TEST_F(Tresult_test, ALaterRunRefreshesTheSameWindow) {
    const std::string a = dir.write_file("a.ALL", kAllLog);
    Tfrm_result& first = run(a);
    // The rates of a.ALL, seen once, then another tab in view during the Run.
    show_tab(first, "tab_rates");
    // Row 0, column 4 of the rates table is read as the best 60 minutes: 2 for a.ALL.
    EXPECT_EQ(cell(in<QTableWidget>(first, u"tbl_rates"_s), 0, 4), u"2"_s) << "best 60 minutes of a.ALL";
    // Leaves another tab current, so the second Run happens while the rates tab is hidden.
    show_tab(first, "tab_chart");
    script.answer_open(dir.write_file("b.cbr", kCabrilloLog));
    // Opens b.cbr through the menu action, which gets its answer from the queued open dialog.
    trigger("Open1");
    click("btn_run");
    // The second Run is expected to reuse the same result window object.
    EXPECT_EQ(window->result_window(), &first);
    EXPECT_TRUE(label(first, "lbl_log").startsWith(u"ファイル: b.cbr"_s));
    EXPECT_FALSE(has<QTableWidget>(first, u"tbl_mult_1"_s)) << "a Cabrillo log has no table of marks";
    show_tab(first, "tab_rates");
    // The rates are refreshed when the tab is shown again: 1 for b.cbr.
    EXPECT_EQ(cell(in<QTableWidget>(first, u"tbl_rates"_s), 0, 4), u"1"_s) << "best 60 minutes of b.cbr";

    window->close();
    // Closing the main window is expected to hide the result window too.
    EXPECT_FALSE(first.isVisible()) << "closed with the main window";
}

}  // namespace
}  // namespace hx::test
