// hxwin_shot OUT.png LOG [DIALOG.png]: draws the window offscreen after a Run
// on a copy of LOG (so no report lands next to LOG) and saves it as a PNG
// image; with DIALOG.png, also the open-file dialog that 開く shows, opened in
// the copy's folder. Used to make the screenshots of the documentation:
// docs/hxwin.png and docs/hxwin-open.png.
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
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <string>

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

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: hxwin_shot OUT.png LOG [DIALOG.png]\n");
        return 2;
    }
    // Fixed rendering: no display needed, the layout's 96 pixels per inch.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");

    // Paths from the command line are taken before the working folder moves.
    const QString out = QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath();
    const QString dialog_out = argc == 4 ? QFileInfo(QFile::decodeName(argv[3])).absoluteFilePath() : QString();
    hx::tk::Tapplication app(argv[0]);
    const QString log = QFile::decodeName(argv[2]);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QFileInfo(log).fileName());
    if (!dir.isValid() || !QFile::copy(log, copy)) {
        std::fprintf(stderr, "hxwin_shot: cannot copy %s\n", argv[2]);
        return 1;
    }

    hx::Tfrm_main window({QFile::encodeName(copy).toStdString()});
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("btn_run"))->click();
    QApplication::processEvents();
    if (!save(with_caption(window), QFile::encodeName(out).constData())) return 1;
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
