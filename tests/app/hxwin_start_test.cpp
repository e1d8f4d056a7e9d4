// hxwin's start: --help and --version answered before any window, every other
// argument left to the window; the application carries HX's icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <sstream>
#include <streambuf>

#include "hxwin_start.h"
#include "hx_version.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<int> status;
    std::string first_line;  // of the output; empty when nothing is written
};

TEST(HxwinStart, HelpAndVersionPrintAndEndOtherArgumentsGoToTheWindow) {
    const Case cases[] = {
        {"help alone", {"--help"}, 0, "Usage: hxwin [LOG]"},
        {"version alone", {"--version"}, 0, "hxwin (HX) " HX_VERSION},
        {"help after a log", {"contest.ALL", "--help"}, 0, "Usage: hxwin [LOG]"},
        {"help wins over version", {"--version", "--help"}, 0, "Usage: hxwin [LOG]"},
        {"no argument", {}, std::nullopt, ""},
        {"one log", {"contest.ALL"}, std::nullopt, ""},
        {"a log named like the option", {"./--help"}, std::nullopt, ""},
        {"an option of another program is a log name", {"-h"}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        EXPECT_EQ(hx::answer_start_option(c.args, out), c.status);
        EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.first_line);
    }
}

TEST(HxwinStart, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
    struct Tfull : std::streambuf {
        int overflow(int) override { return traits_type::eof(); }
    } full;
    std::ostream out(&full);
    EXPECT_EQ(hx::answer_start_option({"--version"}, out), 1);
}

// Not the toolkit's generic icon: HX's own, at the sizes title bars and task
// bars ask for, its dark blue frame at the edge; and the desktop entry's name,
// by which Wayland task bars find the icon.
TEST(HxwinStart, TheApplicationCarriesHxsIcon) {
    const QIcon icon = QApplication::windowIcon();
    for (const int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    }
    const QImage image = icon.pixmap(QSize(64, 64)).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(QColor(image.pixel(4, 32)).name(), u"#1f4e79");
    EXPECT_EQ(QGuiApplication::desktopFileName(), u"hxwin");
}

}  // namespace
