// The main window and the report file: a report that cannot be created is
// named in the error box with the system's reason, and a report made from
// another log (X.ALL and X.cbr both make X.hx) is replaced only when the user
// says so.
#include <sys/stat.h>
#include <unistd.h>

#include "app_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace hx::test {
namespace {

using Treport_test = Twindow_test;

// While it lives, the process acts as the unprivileged user "nobody" when it
// runs as root, for whom a read-only folder is read-only; another user is
// unprivileged already.
class Tas_nobody {
public:
    Tas_nobody() : root_(::geteuid() == 0) {
        if (root_ && ::seteuid(65534) != 0) ADD_FAILURE() << "cannot act as nobody";
    }
    ~Tas_nobody() {
        if (root_ && ::seteuid(0) != 0) std::abort();
    }
    Tas_nobody(const Tas_nobody&) = delete;
    Tas_nobody& operator=(const Tas_nobody&) = delete;

private:
    bool root_;
};

TEST_F(Treport_test, AReportThatCannotBeCreatedIsNamedInTheErrorBox) {
    ::chmod(dir.path().c_str(), 0755);  // nobody reaches the logs below it
    struct Tcase {
        const char* name;
        const char* folder;
        bool folder_at_report;
        QString reason;
    } cases[] = {
        {"read-only folder", "readonly", false, u"Permission denied"_s},
        {"a folder at the report's path", "blocked", true, u"is a directory"_s},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        script.shown.clear();
        const std::string folder = dir.file(c.folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string log = folder + "/x.ALL";
        write_file(log, kAllLog);
        const std::string report = folder + "/x.hx";
        if (c.folder_at_report) ASSERT_EQ(::mkdir(report.c_str(), 0755), 0);
        else ::chmod(folder.c_str(), 0555);
        open_window({log});
        {
            const Tas_nobody nobody;
            click("btn_run");
        }
        ::chmod(folder.c_str(), 0755);

        EXPECT_EQ(text("lbl_work"), u"データ数＝ -1"_s) << "the status line keeps its text";
        EXPECT_EQ(text("lbl_type"), u"MIVO (ALL)"_s);
        ASSERT_EQ(script.count(Tkind::error), 1u);
        const QString box = script.last()->text;
        EXPECT_TRUE(box.contains(QString::fromStdString(report))) << box.toStdString();
        EXPECT_TRUE(box.contains(c.reason, Qt::CaseInsensitive)) << box.toStdString();
        EXPECT_EQ(script.last()->title, u"HX for Windows"_s);
    }
}

TEST_F(Treport_test, AsksBeforeReplacingTheReportOfAnotherLog) {
    const std::string all = dir.write_file("x.ALL", kAllLog);
    const std::string cbr = dir.write_file("x.cbr", kCabrilloLog);
    open_window({all});
    click("btn_run");
    click("btn_run");
    EXPECT_EQ(script.count(Tkind::question), 0u) << "its own report is replaced without a question";
    const std::string all_report = dir.read_file("x.hx");

    struct {
        const char* name;
        bool yes;
        const std::string* report_from;
        QString lbl_work;
    } answers[] = {
        {"no: nothing runs", false, &all, u""_s},
        {"yes: the run replaces it", true, &cbr, u"データ数＝ 2"_s},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        script.answer_question(a.yes);
        script.answer_open(cbr);
        trigger("Open1");
        click("btn_run");
        ASSERT_EQ(script.last()->kind, Tkind::question);
        EXPECT_TRUE(script.last()->text.contains(QString::fromStdString(dir.file("x.hx"))));
        EXPECT_TRUE(script.last()->text.contains(u"x.ALL"_s));
        EXPECT_EQ(script.last()->buttons, (QStringList{u"はい"_s, u"いいえ"_s}));
        EXPECT_EQ(text("lbl_work"), a.lbl_work);
        if (a.report_from == &all) EXPECT_TRUE(same_bytes(all_report, dir.read_file("x.hx")));
        else EXPECT_NE(dir.read_file("x.hx").find("logfile = x.cbr"), std::string::npos);
    }
}

}  // namespace
}  // namespace hx::test
