// Thin toolkit layer of hxwin: application object, default error handler,
// open-file dialog, input box and message boxes, each with its test seam.
#include "toolkit.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSize>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace hx::tk {

namespace {

// Set by Tmodal_script's constructor and cleared by its destructor; every modal function below
// reads it first, and when it is set, records the window into the script and answers it instead of
// entering a modal loop.
Tmodal_script* g_script = nullptr;

// The Japanese Windows Gothic families, in their Japanese and Latin names.
const QStringList kWindowsGothic = {u"ＭＳ Ｐゴシック"_s, u"ＭＳ ゴシック"_s, u"MS PGothic"_s,
                                    u"MS Gothic"_s, u"MS UI Gothic"_s};
// Installed stand-ins, best first: IPAPGothic is the proportional Gothic
// closest in size and shape; the others cover the same characters.
const QStringList kJapaneseGothic = {u"IPAPGothic"_s,         u"IPAGothic"_s,
                                     u"IPAexGothic"_s,        u"VL PGothic"_s,
                                     u"VL Gothic"_s,          u"TakaoPGothic"_s,
                                     u"Noto Sans CJK JP"_s,   u"Noto Sans JP"_s,
                                     u"Source Han Sans JP"_s, u"Droid Sans Japanese"_s};

// Collects the text of every button under `parent`, nested ones included, so a scripted modal
// records the same button captions a user would see.
QStringList button_texts(const QWidget& parent) {
    QStringList texts;
    for (const QAbstractButton* b : parent.findChildren<QAbstractButton*>()) texts << b->text();
    return texts;
}

// Plain text keeps a message holding "<" from being read as rich text; the caller owns the box and
// it is destroyed when the pointer goes out of scope.
std::unique_ptr<QMessageBox> make_box(const QString& text, QMessageBox::Icon icon) {
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(app_title());
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setIcon(icon);
    box->addButton(u"OK"_s, QMessageBox::AcceptRole);
    return box;
}

void show_box(const QString& text, QMessageBox::Icon icon) {
    auto box = make_box(text, icon);
    // Under a script the box is built but never executed; its kind is "message" only for NoIcon
    // (show_message), and "error" for any icon (show_error passes Critical).
    if (Tmodal_script* script = g_script) {
        script->shown.push_back({icon == QMessageBox::NoIcon ? Tmodal_script::Tkind::message
                                                             : Tmodal_script::Tkind::error,
                                 box->windowTitle(), box->text(), {}, button_texts(*box),
                                 box->icon() != QMessageBox::NoIcon, {}, {}});
        return;
    }
    box->exec();
}

// Shows the error box and never throws: it runs where an exception is
// already being handled.
void report_error(const QString& text) noexcept {
    // show_error builds widgets and may push into the script's vector, both of which can throw;
    // catching here keeps the noexcept promise instead of terminating.
    try {
        show_error(text);
    } catch (...) {
        // Nothing is left to tell the user with; the command is over anyway.
    }
}

// Keeps a widget as wide as its parent less a margin.
class Tright_anchor : public QObject {
public:
    // Parented to the widget, so the bare new in anchor_left_right is deleted with the widget;
    // follow() at once sets the first width before any resize arrives.
    Tright_anchor(QWidget* widget, int right_margin)
        : QObject(widget), widget_(widget), margin_(right_margin) {
        widget->parentWidget()->installEventFilter(this);
        follow();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == widget_->parentWidget()) follow();
        // Returning false lets the parent still handle its own resize.
        return false;
    }

private:
    void follow() {
        // Width is the parent's width less the widget's left edge and the margin, never below
        // zero: parent 335, x 0, margin 0 gives 335; parent 100, x 90, margin 20 gives -10,
        // clamped to 0.
        widget_->resize(std::max(0, widget_->parentWidget()->width() - widget_->x() - margin_),
                        widget_->height());
    }
    QWidget* widget_;
    int margin_;
};

}  // namespace

QString app_title() { return u"HX for Windows"_s; }

void install_font_substitutes() {
    for (const QString& family : kWindowsGothic) {
        // A family that already has substitutes is left as it is, which makes a second call change
        // nothing.
        if (QFont::substitutes(family).isEmpty()) QFont::insertSubstitutions(family, kJapaneseGothic);
    }
}

QFont form_font(const QString& family, int pixel_size) {
    QFont font(family);
    font.setPixelSize(pixel_size);
    // The sans-serif hint picks a sans face when neither the family nor any substitute is
    // installed.
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

bool install_qt_translations(QTranslator& translator) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // QTranslator::load tries qtbase_ja_JP.qm, then the less specific qtbase_ja.qm, in the
    // translations folder; when none loads, nothing is installed.
    if (!translator.load(QLocale(QLocale::Japanese, QLocale::Japan), u"qtbase"_s, u"_"_s, folder)) return false;
    return QCoreApplication::installTranslator(&translator);
}

Tapplication::Tapplication(std::string program)
    : program_(std::move(program)), argv_{program_.data(), nullptr}, app_(argc_, argv_) {
    QApplication::setApplicationDisplayName(app_title());
    // HX's icon on every window, and the desktop entry's name, by which
    // Wayland task bars find the same icon.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/hx/icons/hxwin-%1.png"_s.arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(u"hxwin"_s);
    // The result is not needed: without the file Qt's texts just stay in English.
    install_qt_translations(qt_texts_);
    install_font_substitutes();
    // Dialogs and popup menus are windows of their own and do not inherit the
    // main window's font; giving the application the same font keeps their
    // Japanese texts in a Japanese face too.
    QApplication::setFont(form_font(u"ＭＳ Ｐゴシック"_s, 12));
}

// QApplication::exec's return value becomes the program's exit code.
int Tapplication::run() { return QApplication::exec(); }

bool run_handler(const std::function<void()>& handler) noexcept {
    try {
        // Any exception from the handler ends the command here; report_error keeps a failing error
        // box from escaping too.
        handler();
        return true;
    } catch (const std::exception& e) {
        // what() is taken as local 8-bit text, the same encoding the program uses for its paths.
        report_error(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report_error(u"Unknown error"_s);
    }
    return false;
}

void on_click(QAbstractButton* button, std::function<void()> handler) {
    // The button is the connection's context object, so the connection ends when the button is
    // destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [handler = std::move(handler)] { run_handler(handler); });
}

void on_click(QAction* action, std::function<void()> handler) {
    QObject::connect(action, &QAction::triggered, action,
                     [handler = std::move(handler)] { run_handler(handler); });
}

void anchor_left_right(QWidget* widget, int right_margin) { new Tright_anchor(widget, right_margin); }

void show_message(const QString& text) { show_box(text, QMessageBox::NoIcon); }

void show_error(const QString& text) { show_box(text, QMessageBox::Critical); }

bool ask(const QString& text) {
    auto box = make_box(text, QMessageBox::Question);
    // make_box gave the box its "OK"; a question has its own two buttons.
    for (QAbstractButton* b : box->buttons()) {
        box->removeButton(b);
        delete b;
    }
    QPushButton* yes = box->addButton(u"はい"_s, QMessageBox::YesRole);
    QPushButton* no = box->addButton(u"いいえ"_s, QMessageBox::NoRole);
    box->setDefaultButton(no);
    // With "いいえ" as both default and escape button, Enter, Esc and closing the window all answer
    // no; only a click on "はい" gives true.
    box->setEscapeButton(no);
    if (Tmodal_script* script = g_script) {
        script->shown.push_back({Tmodal_script::Tkind::question, box->windowTitle(), box->text(), {},
                                 button_texts(*box), true, {}, {}});
        // The queued answer stands in for the click; an empty queue answers no.
        return script->take_question();
    }
    box->exec();
    return box->clickedButton() == yes;
}

bool open_in_desktop(const QString& path) {
    if (Tmodal_script* script = g_script) {
        // Under a script nothing is launched and the open always counts as successful.
        script->opened << path;
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString input_box(const QString& caption, const QString& prompt, const QString& text) {
    QDialog box;
    box.setWindowTitle(caption);
    // Each widget is a child of the stack-held dialog and is deleted with it.
    auto* label = new QLabel(prompt, &box);
    label->setObjectName(u"prompt"_s);
    label->setTextFormat(Qt::PlainText);
    auto* edit = new QLineEdit(text, &box);
    edit->setObjectName(u"edit"_s);
    auto* buttons = new QDialogButtonBox(&box);
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"キャンセル"_s, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* column = new QVBoxLayout(&box);
    column->addWidget(label);
    column->addWidget(edit);
    column->addWidget(buttons);
    edit->selectAll();

    if (Tmodal_script* script = g_script) {
        script->shown.push_back({Tmodal_script::Tkind::input, box.windowTitle(), label->text(),
                                 edit->text(), button_texts(box), false, {}, {}});
        const std::optional<QString> answer = script->take_input();
        // A cancel or an empty queue returns the starting text at once, as leaving the box would.
        if (!answer) return text;
        edit->setText(*answer);
        // Clicking OK emits accepted, which runs QDialog::accept and sets the result to Accepted
        // without any exec, so the return below reads the typed answer.
        ok->click();
    } else {
        box.exec();
    }
    return box.result() == QDialog::Accepted ? edit->text() : text;
}

std::optional<std::string> dropped_file(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    // Two files, or a web address, are refused before any path is looked at.
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir()) return std::nullopt;
    // Encoded to 8-bit like the open dialog's names, so a dropped path and a chosen one are the
    // same kind of string.
    return QFile::encodeName(path).toStdString();
}

QStringList qt_name_filters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // The filter "ALLファイル|*.ALL|全てのファイル|*.*" gives "ALLファイル (*.ALL)" and "全てのファイル (*)"; with an
    // odd number of parts the last name has no pattern, so i + 1 < size stops before it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = parts[i + 1] == u"*.*"_s ? u"*"_s : parts[i + 1];
        filters << parts[i] + u" ("_s + pattern + u")"_s;
    }
    return filters;
}

bool Tdlg_open::execute(QWidget* parent) {
    QFileDialog dialog(parent);
    // The desktop's own dialog would speak the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's fixed default widths cut the Japanese size, type and date columns
    // short; they take the width of their contents, the name the rest.
    if (auto* list = dialog.findChild<QTreeView*>(u"treeView"_s)) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // AnyFile lets a name that does not exist yet be confirmed.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = qt_name_filters(filter_);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    const QString start = QFile::decodeName(QByteArray::fromStdString(file_name_));
    // With no name confirmed yet, the dialog opens in Qt's default folder.
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }

    QString chosen;
    if (Tmodal_script* script = g_script) {
        const QStringList selected = dialog.selectedFiles();
        script->shown.push_back({Tmodal_script::Tkind::open, dialog.windowTitle(), {},
                                 start.isEmpty() || selected.isEmpty() ? QString() : selected.front(),
                                 {}, false, dialog.nameFilters(), dialog.selectedNameFilter()});
        const std::optional<std::string> answer = script->take_open();
        // A cancel or an empty queue leaves file_name_ as it was.
        if (!answer) return false;
        chosen = QFile::decodeName(QByteArray::fromStdString(*answer));
    } else {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        chosen = dialog.selectedFiles().front();
    }
    // An empty answer is treated as a cancel and keeps the previous name.
    if (chosen.isEmpty()) return false;
    file_name_ = QFile::encodeName(chosen).toStdString();
    return true;
}

Tmodal_script::Tmodal_script() { g_script = this; }

Tmodal_script::~Tmodal_script() { g_script = nullptr; }

Tmodal_script* Tmodal_script::active() { return g_script; }

std::size_t Tmodal_script::count(Tkind kind) const {
    std::size_t n = 0;
    // Each match adds the bool as 1.
    for (const Tshown& s : shown) n += s.kind == kind;
    return n;
}

std::optional<QString> Tmodal_script::take_input() {
    // A queued cancel is used up as well, yet returns nullopt just like an empty queue; input_box
    // treats both as a cancel.
    if (inputs_.empty()) return std::nullopt;
    const Tinput_answer answer = inputs_.front();
    inputs_.pop_front();
    if (!answer.ok) return std::nullopt;
    return answer.text;
}

bool Tmodal_script::take_question() {
    // An empty queue answers "いいえ", the question box's default.
    if (questions_.empty()) return false;
    const bool yes = questions_.front();
    questions_.pop_front();
    return yes;
}

std::optional<std::string> Tmodal_script::take_open() {
    if (opens_.empty()) return std::nullopt;
    // The front is moved out before it is popped, so the path is not copied.
    std::optional<std::string> answer = std::move(opens_.front());
    opens_.pop_front();
    return answer;
}

}  // namespace hx::tk
