// hxwin_shot OUT.png LOG [DIALOG.png] [--result PREFIX OTHER]: draws the
// window offscreen after a Run on a copy of LOG (so no report lands next to
// LOG) and saves it as a PNG image; with DIALOG.png, also the open-file dialog
// that 開く shows, opened in the copy's folder; with --result, each tab of the
// result window as PREFIX-chart.png, PREFIX-graph.png, PREFIX-rates.png and
// PREFIX-compare.png, compared with OTHER. Used to make the screenshots of
// the documentation: docs/hxwin.png, docs/hxwin-open.png, docs/result-*.png.
//
// The title bar belongs to the window manager, which the offscreen platform
// does not have; a plain caption strip with the window's title stands in for
// it, so that the picture shows every text of the window.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "result_window.h"
#include "u_main.h"

namespace {

// `widget` as drawn, under a caption strip with its window title.
QPixmap with_caption(QWidget& widget) {
    const QPixmap client = widget.grab();
    const QFontMetrics caption_metrics(widget.font());
    const int caption_height = caption_metrics.height() + 8;
    QPixmap shot(client.width(), caption_height + client.height());
    shot.fill(widget.palette().color(QPalette::Highlight));
    QPainter painter(&shot);
    painter.setFont(widget.font());
    painter.setPen(widget.palette().color(QPalette::HighlightedText));
    painter.drawText(QRect(6, 0, client.width() - 12, caption_height), Qt::AlignLeft | Qt::AlignVCenter,
                     widget.windowTitle());
    painter.drawPixmap(0, caption_height, client);
    return shot;
}

bool save(const QPixmap& shot, const char* path) {
    if (shot.save(QFile::decodeName(path), "PNG")) return true;
    std::fprintf(stderr, "hxwin_shot: cannot write %s\n", path);
    return false;
}

}  // namespace

// Each tab of the result window, under its caption strip.
bool save_result_tabs(hx::Tfrm_result& result, const QString& prefix, const std::string& other) {
    if (!other.empty()) {
        hx::tk::Tmodal_script script;
        script.answer_open(other);
        result.findChild<QPushButton*>(QStringLiteral("btn_compare"))->click();
    }
    auto* tabs = result.findChild<QTabWidget*>(QStringLiteral("tabs"));
    const char* names[] = {"chart", "graph", "rates", "compare"};
    for (int i = 0; i < tabs->count() && i < 4; ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        if (!save(with_caption(result), QFile::encodeName(prefix + u'-' + QString::fromLatin1(names[i]) + QStringLiteral(".png")).constData()))
            return false;
    }
    return true;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string result_prefix, result_other;
    if (args.size() >= 3 && args[args.size() - 3] == "--result") {
        result_prefix = args[args.size() - 2];
        result_other = args[args.size() - 1];
        args.resize(args.size() - 3);
        argc -= 3;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: hxwin_shot OUT.png LOG [DIALOG.png] [--result PREFIX OTHER]\n");
        return 2;
    }
    // Fixed rendering: no display needed, the layout's 96 pixels per inch.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");

    // Paths from the command line are taken before the working folder moves.
    const QString out = QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath();
    const QString dialog_out = argc == 4 ? QFileInfo(QFile::decodeName(argv[3])).absoluteFilePath() : QString();
    const QString result_out =
        result_prefix.empty() ? QString() : QFileInfo(QFile::decodeName(result_prefix.c_str())).absoluteFilePath();
    const std::string other = result_other.empty()
                                  ? std::string()
                                  : QFile::encodeName(QFileInfo(QFile::decodeName(result_other.c_str())).absoluteFilePath())
                                        .toStdString();
    hx::tk::Tapplication app(argv[0]);
    const QString log = QFile::decodeName(argv[2]);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QFileInfo(log).fileName());
    if (!dir.isValid() || !QFile::copy(log, copy)) {
        std::fprintf(stderr, "hxwin_shot: cannot copy %s\n", argv[2]);
        return 1;
    }

    // The log compared with is copied beside the first, so that the pictures
    // show no folder of this machine but the temporary one.
    std::string other_copy;
    if (!other.empty()) {
        const QString to = dir.filePath(QFileInfo(QFile::decodeName(other.c_str())).fileName());
        if (!QFile::copy(QFile::decodeName(other.c_str()), to)) {
            std::fprintf(stderr, "hxwin_shot: cannot copy %s\n", other.c_str());
            return 1;
        }
        other_copy = QFile::encodeName(to).toStdString();
    }
    hx::Tfrm_main window({QFile::encodeName(copy).toStdString()});
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("btn_run"))->click();
    QApplication::processEvents();
    if (!save(with_caption(window), QFile::encodeName(out).constData())) return 1;
    if (!result_out.isEmpty()) {
        hx::Tfrm_result* result = window.result_window();
        if (result == nullptr || !save_result_tabs(*result, result_out, other_copy)) return 1;
        result->close();
    }
    if (dialog_out.isEmpty()) return 0;

    // The dialog opens in the working folder: the copy's, with its report.
    QDir::setCurrent(dir.path());
    bool saved = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        // The folder is listed in the background: give it time to appear.
        const QDeadlineTimer listed(700);
        while (!listed.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
        saved = save(with_caption(*dialog), QFile::encodeName(dialog_out).constData());
        dialog->close();
    });
    window.findChild<QPushButton*>(QStringLiteral("btn_open"))->click();
    return saved ? 0 : 1;
}
