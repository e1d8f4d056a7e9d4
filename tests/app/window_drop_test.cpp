// A file dropped onto the window: one file is chosen as a confirmed Open
// chooses it; anything else is refused and changes nothing.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <functional>

#include "app_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace hx::test {
namespace {

using Tdrop_test = Twindow_test;

// Drags `data` over the window and drops it, as the desktop does; whether
// the window took the drag and the drop.
struct Tdrop_answer {
    bool drag_taken;
    bool drop_taken;
};
// Sends the enter and drop events straight to the window with no move events in between. The drop
// is sent even when the enter was refused, so both answers are checked on their own.
Tdrop_answer drop_onto(QWidget& window, const QMimeData& data) {
    const QPoint middle = window.rect().center();
    // Both events offer a copy action from the window's centre.
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

// Builds file URLs from local paths. The caller owns the returned object, and the tests hold it in
// a unique_ptr.
QMimeData* files(std::initializer_list<std::string> paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(urls);
    return data;
}

TEST_F(Tdrop_test, OneFileIsChosenAsAConfirmedOpenChoosesIt) {
    const std::string a = dir.write_file("a.ALL", kAllLog);
    const std::string b = dir.write_file("\xE3\x83\xAD\xE3\x82\xB0.cbr", kCabrilloLog);  // ログ.cbr
    open_window();
    script.answer_open(a);
    click("btn_open");
    click("btn_run");
    ASSERT_EQ(text("lbl_type"), u"MIVO (ALL)"_s);
    // Sets a time shift of −3 first, so the test can show that the drop resets it to 0.
    script.answer_input(u"-3"_s);
    trigger("Ntime");

    const std::unique_ptr<QMimeData> data(files({b}));
    const Tdrop_answer answer = drop_onto(*window, *data);

    EXPECT_TRUE(answer.drag_taken);
    EXPECT_TRUE(answer.drop_taken);
    EXPECT_EQ(log_path, b);
    EXPECT_EQ(text("lbl_file"), u"ログ.cbr"_s);
    EXPECT_TRUE(find<QPushButton>("btn_run")->isEnabled());
    // The drop is expected to clear the last Run's type and count until Run is pressed again.
    EXPECT_EQ(text("lbl_type"), u""_s);
    EXPECT_EQ(text("lbl_work"), u""_s);
    EXPECT_EQ(time_shift, 0);

    // The dialog took the name as its own: it opens there, and a cancel keeps it.
    script.cancel_open();
    // With the open dialog scripted to cancel, the dialog must start at the dropped path and leave
    // log_path as it was.
    click("btn_open");
    EXPECT_EQ(script.shown.back().start_text, QString::fromStdString(b));
    EXPECT_EQ(log_path, b);
    click("btn_run");
    // "Cabrilo" is compared exactly as the window is expected to write it.
    EXPECT_EQ(text("lbl_type"), u"Cabrilo"_s);
}

TEST_F(Tdrop_test, OneFileEnablesRunInAFreshWindow) {
    const std::string a = dir.write_file("a.ALL", kAllLog);
    open_window();
    // Run starts disabled in a window opened with no log.
    ASSERT_FALSE(find<QPushButton>("btn_run")->isEnabled());
    const std::unique_ptr<QMimeData> data(files({a}));
    drop_onto(*window, *data);
    EXPECT_TRUE(find<QPushButton>("btn_run")->isEnabled());
    click("btn_run");
    // Three QSO lines are expected to be counted from the dropped log.
    EXPECT_EQ(text("lbl_work"), u"データ数＝ 3"_s);
}

TEST_F(Tdrop_test, AnythingButOneFileChangesNothing) {
    const std::string a = dir.write_file("a.ALL", kAllLog);
    const std::string b = dir.write_file("b.ALL", kAllLog);
    struct Tcase {
        const char* name;
        std::function<QMimeData*()> data;
    };
    // Each case builds its own data. Two files, a folder, a web URL and plain text are all
    // refused.
    const Tcase cases[] = {
        {"two files", [&] { return files({a, b}); }},
        {"a folder", [&] { return files({dir.path()}); }},
        {"a web address",
         [] {
             auto* d = new QMimeData;
             d->setUrls({QUrl(u"https://example.org/contest.ALL"_s)});
             return d;
         }},
        {"plain text naming a file",
         [&] {
             auto* d = new QMimeData;
             d->setText(QString::fromStdString(b));
             return d;
         }},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs SetUp afresh so that each case starts from a new window with a, a Run and a shift
        // of 5.
        SetUp();
        open_window({a});
        click("btn_run");
        script.answer_input(u"5"_s);
        trigger("Ntime");

        const std::unique_ptr<QMimeData> data(c.data());
        const Tdrop_answer answer = drop_onto(*window, *data);

        EXPECT_FALSE(answer.drag_taken);
        EXPECT_FALSE(answer.drop_taken);
        EXPECT_EQ(log_path, a);
        EXPECT_EQ(text("lbl_file"), u"a.ALL"_s);
        EXPECT_EQ(text("lbl_type"), u"MIVO (ALL)"_s);
        EXPECT_EQ(text("lbl_work"), u"データ数＝ 3"_s);
        EXPECT_EQ(time_shift, 5);
        script.cancel_open();
        click("btn_open");
        // A cancelled Open after a refused drop is expected to leave log_path empty, taking no
        // name from the drop.
        EXPECT_EQ(log_path, "") << "the dialog took no name from the refused drop";
    }
}

}  // namespace
}  // namespace hx::test
