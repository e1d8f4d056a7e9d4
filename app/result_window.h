// The result window 結果: what the last Run found in its log (a header with
// the parse audit, the time-chart tables, the picture, best rates and
// off-times, a comparison with a second log) and the following of a log that
// a logger is still writing. It only shows: the report is written by Run.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "log_analysis.h"
#include "minute_facts.h"
#include "toolkit.h"
#include "u_hx300.h"
#if HX_QT_SVG
#include <QSvgWidget>
#else
#include "chart_picture.h"
#endif

class QCheckBox;
class QDateTimeEdit;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace hx {

// The widget that shows a picture of the drawings library: Qt SVG's where
// the build has it, HX's own painter of that SVG elsewhere.
#if HX_QT_SVG
using Tpicture = QSvgWidget;
#else
using Tpicture = Tchart_picture;
#endif

// `svg` with the page's font on its root element where it names none: a
// drawing made to stand in the page takes its font from the page's style
// sheet, and the window gives it that font instead.
std::string with_page_font(std::string svg);

// What the window shows of one log: the run's result and the QSO times its
// chart counts, handed over by the run's counting pass (for the rates,
// off-times and the comparison).
struct Tshown_log {
    std::string path;
    std::int32_t shift = 0;
    Trun_result run;
    std::string report_path;  // the report the Run wrote; kept while following
    cli::Tlog_qsos qsos;
};

// QSOs in the last `minutes` minutes up to the latest QSO's minute.
std::int64_t recent_qsos(const cli::Tminute_counts& counts, std::int64_t minutes);

class Tfrm_result : public QWidget {
    Q_OBJECT

public:
    explicit Tfrm_result(QWidget* parent = nullptr);
    ~Tfrm_result() override;

    // Shows the Run over `path` with `shift`, its result `run`: every part
    // is made anew; a comparison already chosen is made again against it.
    // `qsos` are those the run's counting pass handed over.
    void show_run(const std::string& path, std::int32_t shift, const Trun_result& run, cli::Tlog_qsos qsos);

    // Command handlers; each runs inside the default error handler.
    void btn_reportClick();   // the report in the desktop's text viewer
    void btn_pageClick();     // writes the HTML page and opens it in the browser
    void btn_folderClick();   // the log's folder in the file manager
    void btn_compareClick();  // chooses the log to compare with
    // Starts or stops following the log.
    void chk_followClick(bool on);
    // Counts the followed log again when it changed since the last count;
    // the watcher and the poll timer call it. Returns true when it recounted.
    bool follow_check();

    const Tshown_log& shown() const { return log_; }

private:
    void build();
    void refresh();  // the header and the tab in view from log_; the other tabs when shown
    void fill_current();
    void fill_header();
    void fill_chart();
    void fill_graph();
    void fill_rates();
    void fill_compare();
    void period_changed();
    void period_from_log();
    std::optional<cli::Tperiod> period() const;

    Tshown_log log_;
    std::optional<cli::Tother_log> other_;
    static constexpr int kTabs = 4;  // タイムチャート, グラフ, レート, 比較
    bool stale_[kTabs] = {true, true, true, true};
    std::int64_t followed_size_ = -1;
    std::int64_t followed_time_ = -1;

    QLabel* lbl_log = nullptr;
    QLabel* lbl_summary = nullptr;
    QLabel* lbl_audit = nullptr;
    QLabel* lbl_recent = nullptr;
    QCheckBox* chk_follow = nullptr;
    QPushButton* btn_report = nullptr;
    QPushButton* btn_page = nullptr;
    QPushButton* btn_folder = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* tab_chart = nullptr;
    QVBoxLayout* chart_column = nullptr;
    QWidget* tab_graph = nullptr;
    Tpicture* svg_chart = nullptr;
    QWidget* tab_rates = nullptr;
    QSpinBox* spn_off = nullptr;
    QCheckBox* chk_period = nullptr;
    QDateTimeEdit* dte_from = nullptr;
    QDateTimeEdit* dte_to = nullptr;
    QTableWidget* tbl_rates = nullptr;
    QLabel* lbl_off = nullptr;
    QTableWidget* tbl_off = nullptr;
    Tpicture* svg_strips = nullptr;
    QWidget* tab_compare = nullptr;
    QPushButton* btn_compare = nullptr;
    QLabel* lbl_compare = nullptr;
    QVBoxLayout* compare_tables = nullptr;
    Tpicture* svg_compare = nullptr;
    tk::Tdlg_open dlg_compare;
    QFileSystemWatcher* watcher = nullptr;
    QTimer* tmr_follow = nullptr;
};

}  // namespace hx
