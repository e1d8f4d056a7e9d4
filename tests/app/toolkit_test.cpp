// The toolkit layer on its own: the default error handler, the filter
// mapping, and the real (unscripted) input box and open-file dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

#include "hx_util2.h"
#include "testsupport.h"
#include "toolkit.h"

using namespace Qt::Literals::StringLiterals;
using hx::tk::Tmodal_script;

namespace {

// Each case runs the handler through run_handler. A return gives true and no box. Any throw gives
// false and one error box with fixed title, icon and a single OK button.
TEST(DefaultErrorHandler, ShowsWhatEscapesAHandlerInTheErrorBox) {
    struct Tcase {
        const char* name;
        std::function<void()> handler;
        bool completes;
        QString shown;
    };
    // A standard exception shows its what() text, and any other thrown value shows the fixed text.
    const Tcase cases[] = {
        {"handler that returns", [] {}, true, {}},
        {"input/output error", [] { throw hx::Thx_io_error("/logs/contest.hx: No space left on device"); },
         false, u"/logs/contest.hx: No space left on device"_s},
        {"any standard exception", [] { throw std::bad_alloc(); }, false, u"std::bad_alloc"_s},
        {"not a standard exception", [] { throw 42; }, false, u"Unknown error"_s},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh Tmodal_script, so the boxes it counts come from that case alone.
        Tmodal_script script;
        EXPECT_EQ(hx::tk::run_handler(c.handler), c.completes);
        if (c.completes) {
            EXPECT_TRUE(script.shown.empty());
            continue;
        }
        ASSERT_EQ(script.shown.size(), 1u);
        const Tmodal_script::Tshown& box = script.shown.front();
        EXPECT_EQ(box.kind, Tmodal_script::Tkind::error);
        EXPECT_EQ(box.title, u"HX for Windows"_s);
        EXPECT_EQ(box.text, c.shown);
        EXPECT_TRUE(box.has_icon);
        EXPECT_EQ(box.buttons, QStringList{u"OK"_s});
    }
}

TEST(DefaultErrorHandler, StopsAnExceptionBeforeItReachesQt) {
    Tmodal_script script;
    QPushButton button;
    int runs = 0;
    // on_click is expected to catch the throw inside the slot. The second click then proves the
    // button still works after the first failure.
    hx::tk::on_click(&button, [&] {
        ++runs;
        throw hx::Thx_io_error("read failed");
    });
    button.click();  // an exception crossing Qt's signal code would end the test program
    button.click();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(script.count(Tmodal_script::Tkind::error), 2u);
}

TEST(OpenDialogFilter, BecomesQtNameFilters) {
    struct Tcase {
        const char* name;
        QString filter;
        QStringList expected;
    };
    // Entries alternate name and pattern, split on "|". "*.*" becomes "*", a name with no pattern
    // after it is dropped, and an empty filter gives no list.
    const Tcase cases[] = {
        {"the window's filter, *.* meaning every file",
         u"ALLファイル|*.ALL|Cabrillo ファイル|*.cbr|全てのファイル|*.*"_s,
         {u"ALLファイル (*.ALL)"_s, u"Cabrillo ファイル (*.cbr)"_s, u"全てのファイル (*)"_s}},
        {"several patterns in one entry", u"Logs|*.ALL;*.cbr"_s, {u"Logs (*.ALL;*.cbr)"_s}},
        {"a name without pattern is dropped", u"Logs|*.ALL|Rest"_s, {u"Logs (*.ALL)"_s}},
        {"empty filter", QString(), {}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hx::tk::qt_name_filters(c.filter), c.expected);
    }
}

// Runs `act` on the modal window once it is up, so that the real modal code
// path runs; a second timer closes any modal left open, so a fault cannot hang.
void when_modal(std::function<void(QWidget*)> act) {
    // A zero-time single shot fires once an event loop runs, and the modal's own loop is what runs
    // it. So `act` sees the open modal. ASSERT_NE here returns only from the lambda.
    QTimer::singleShot(0, qApp, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
    // A safety net: after 5 s it closes every modal still open. If the test already closed its
    // modal, it finds none and does nothing.
    QTimer::singleShot(5000, qApp, [] {
        while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
}

TEST(RealModals, InputBoxReturnsTheTypedTextOrItsStartText) {
    when_modal([](QWidget* box) {
        box->findChild<QLineEdit*>(u"edit"_s)->setText(u"-7"_s);
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text() == u"OK"_s) b->click();
    });
    // Pressing OK returns the typed text "-7".
    EXPECT_EQ(hx::tk::input_box(u"TIME Shift "_s, u"prompt"_s, u"0"_s), u"-7"_s);

    when_modal([](QWidget* box) {
        box->findChild<QLineEdit*>(u"edit"_s)->setText(u"-7"_s);
        box->close();
    });
    // Closing the box instead returns the start text "0", even though "-7" was typed.
    EXPECT_EQ(hx::tk::input_box(u"TIME Shift "_s, u"prompt"_s, u"0"_s), u"0"_s);
}

TEST(RealModals, OpenDialogAcceptsANameThatDoesNotExist) {
    hx::test::Ttemp_dir dir;
    const std::string missing = dir.file("not-yet.ALL");
    hx::tk::Tdlg_open dlg_open(u"ALLファイル|*.ALL"_s);
    when_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(missing));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, through the public base
    });
    // Accepting returns true and stores the selected path, even though no file exists there.
    EXPECT_TRUE(dlg_open.execute(nullptr));
    EXPECT_EQ(dlg_open.file_name(), missing);

    // Closing the dialog is a cancel. execute returns false and the stored name stays as it was.
    when_modal([](QWidget* modal) { modal->close(); });
    EXPECT_FALSE(dlg_open.execute(nullptr));
    EXPECT_EQ(dlg_open.file_name(), missing) << "a cancel keeps the name last confirmed";
}

QStringList push_buttons(const QWidget* modal) {
    QStringList texts;
    // Collects the button texts in the order findChildren gives them.
    for (const QPushButton* b : modal->findChildren<QPushButton*>()) texts << b->text();
    return texts;
}

// Qt's own texts come from its Japanese translations, whatever the language
// of the machine (the tests run with LC_ALL=C).
TEST(RealModals, QtsOwnTextsAreJapanese) {
    hx::tk::Tdlg_open dlg_open(u"ALLファイル|*.ALL"_s);
    QString title;
    QStringList buttons;
    when_modal([&](QWidget* modal) {
        title = modal->windowTitle();
        buttons = push_buttons(modal);
        modal->close();
    });
    dlg_open.execute(nullptr);
    EXPECT_EQ(title, u"開く"_s);
    EXPECT_TRUE(buttons.contains(u"開く(&O)"_s)) << buttons.join(u", "_s).toStdString();
    EXPECT_TRUE(buttons.contains(u"キャンセル"_s)) << buttons.join(u", "_s).toStdString();

    QStringList menu;
    when_modal([&](QWidget* box) {
        buttons = push_buttons(box);
        // The unique_ptr owns the menu that createStandardContextMenu returns, and frees it when
        // the lambda ends.
        const std::unique_ptr<QMenu> context(box->findChild<QLineEdit*>(u"edit"_s)->createStandardContextMenu());
        for (const QAction* a : context->actions())
            if (!a->isSeparator()) menu << a->text().section(u'\t', 0, 0);
        box->close();
    });
    hx::tk::input_box(u"TIME Shift "_s, u"prompt"_s, u"0"_s);
    // Both the buttons and the menu entries must come in exactly this order.
    EXPECT_EQ(buttons, (QStringList{u"OK"_s, u"キャンセル"_s}));
    EXPECT_EQ(menu, (QStringList{u"元に戻す(&U)"_s, u"やり直す(&R)"_s, u"切り取り(&T)"_s, u"コピー(&C)"_s,
                                 u"貼り付け(&P)"_s, u"削除"_s, u"すべてを選択"_s}));
}

}  // namespace
