// The window's own painter of the drawings library's pictures, held against
// Qt SVG on the three real pictures of the example log, and fed input that
// is not such a picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#if HX_QT_SVG
#include <QSvgRenderer>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "chart.h"
#include "chart_html.h"
#include "chart_picture.h"
#include "chart_svg.h"
#include "compare.h"
#include "log_analysis.h"
#include "minute_facts.h"
#include "result_window.h"
#include "u_hx300.h"

using namespace Qt::Literals::StringLiterals;

namespace hx::test {
namespace {

QImage painted(const QByteArray& svg, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    Tchart_picture picture;
    picture.load(svg);
    QPainter painter(&image);
    picture.render(painter, QRectF(QPointF(0, 0), size));
    return image;
}

TEST(ChartPicture, InputThatIsNoPictureIsDrawnSafely) {
    const std::string rects(200000, 'x');
    struct Tcase {
        const char* name;
        QByteArray svg;
        QSize size;  // the picture's size after loading
    } cases[] = {
        {"empty", "", {}},
        {"not XML", "\x01\xff<<>>&&;", {}},
        {"another root", "<html width='10' height='10'><rect width='5' height='5'/></html>", {}},
        {"no size", "<svg><rect width='5' height='5'/></svg>", {}},
        {"negative size", "<svg width='-4' height='9'/>", {}},
        {"cut short in a rect", "<svg width='40' height='30'><rect x='1' y='1' width='10' height='1", {40, 30}},
        {"cut short in a transform", "<svg width='40' height='30'><text transform='translate(2", {40, 30}},
        {"unknown elements and attributes",
         "<svg width='40' height='30'><defs><rect width='40' height='30'/></defs><circle r='9'/>"
         "<rect width='nan' height='inf' fill='url(#a)' transform='skewX(3)'/><text x='1e999'>a</text></svg>",
         {40, 30}},
        {"nested groups never closed", QByteArray("<svg width='40' height='30'>") + QByteArray(5000, 'g').replace("g", "<g>"),
         {40, 30}},
        {"a huge picture", "<svg width='1e300' height='99999999'/>", {}},
        {"the size from the viewBox", "<svg viewBox='0 0 64 48'/>", {64, 48}},
        {"a long text", QByteArray("<svg width='40' height='30'><text>") + rects.c_str() + "</text></svg>", {40, 30}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Tchart_picture picture;
        EXPECT_EQ(picture.load(c.svg), !c.size.isEmpty());
        EXPECT_EQ(picture.default_size(), c.size);
        painted(c.svg, {50, 50});  // no crash, whatever was read
    }
}

TEST(ChartPicture, ShapesOutsideTheSubsetAreLeftOut) {
    // A rect inside an unknown element and one under an unreadable transform
    // are not drawn; the rect beside them is.
    const QImage image = painted(
        "<svg width='30' height='10'><defs><rect width='10' height='10' fill='#ff0000'/></defs>"
        "<g transform='skewY(9)'><rect x='10' width='10' height='10' fill='#ff0000'/></g>"
        "<rect x='20' width='10' height='10' fill='#0000ff'><title>a tip</title></rect></svg>",
        {30, 10});
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(15, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(25, 5), QColor(Qt::blue));
}

#if HX_QT_SVG
// The three pictures of the window, made as the window makes them: the
// example log's chart, its off-time strips and its comparison with the
// Cabrillo example.
std::vector<std::pair<const char*, std::string>> window_pictures() {
    const std::string log = HX_EXAMPLES "/contest.ALL";
    Trun_options counting_only;
    counting_only.report = false;
    cli::Tlog_qsos qsos;
    counting_only.consumer = &qsos;
    const Trun_result r = run_log(log, counting_only);
    const cli::Tchart chart = cli::chart_of(r, log);
    const cli::Tminute_facts facts = cli::minute_facts(qsos.counts(), 30, std::nullopt);
    cli::Tother_log other;
    EXPECT_EQ(cli::load_other(HX_EXAMPLES "/contest.cbr", other), "");
    return {{"chart", cli::chart_svg(chart, cli::Tlang::ja)},
            {"off-time strips", cli::off_time_strips(chart, r.chart, r.mode, facts, cli::Tlang::ja)},
            {"comparison", cli::comparison_svg(cli::compare_logs(log, r, r.mode, other), false, cli::Tlang::ja)}};
}

QImage rendered(const QByteArray& svg, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

// Pixels where `a` and `b` differ by more than antialiasing's rounding.
std::vector<QPoint> differences(const QImage& a, const QImage& b) {
    std::vector<QPoint> out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24)
                out.push_back({x, y});
        }
    return out;
}

TEST(ChartPicture, PaintsTheWindowsPicturesAsQtSvgDoes) {
    const QRegularExpression text_element(u"<text[^>]*>[^<]*</text>"_s);
    const QRegularExpression rect_element(u"<rect ([^>]*)>"_s);
    const QRegularExpression attribute(uR"re(([a-z-]+)="([^"]*)")re"_s);
    for (const auto& [name, document] : window_pictures()) {
        SCOPED_TRACE(name);
        const QString svg = QString::fromStdString(with_page_font(document));
        const QByteArray bytes = svg.toUtf8();
        QSvgRenderer reference(bytes);
        ASSERT_TRUE(reference.isValid());
        Tchart_picture picture;
        ASSERT_TRUE(picture.load(bytes));
        ASSERT_EQ(picture.default_size(), reference.defaultSize());
        const QSize size = picture.default_size();
        const QImage image = painted(bytes, size);

        // Every bar, strip and legend square shows its colour at its centre,
        // or that of a later one drawn over it.
        std::vector<std::pair<QRectF, QColor>> rects;
        for (auto m = rect_element.globalMatch(svg); m.hasNext();) {
            QRectF box(QPointF(0, 0), size);  // "100%"
            QColor fill;
            for (auto a = attribute.globalMatch(m.next().captured(1)); a.hasNext();) {
                const auto at = a.next();
                const QString key = at.captured(1), value = at.captured(2);
                if (key == u"fill") fill = QColor::fromString(value);
                if (value.endsWith(u'%')) continue;
                if (key == u"x") box.moveLeft(value.toDouble());
                if (key == u"y") box.moveTop(value.toDouble());
                if (key == u"width") box.setWidth(value.toDouble());
                if (key == u"height") box.setHeight(value.toDouble());
            }
            rects.emplace_back(box, fill);
        }
        const QImage reference_image = rendered(bytes, size);
        int checked = 0;
        for (const auto& [box, fill] : rects) {
            if (box.width() < 3 || box.height() < 3) continue;  // hairline bars: antialiased
            const QPointF centre = box.center();
            QColor on_top;
            for (const auto& [over, over_fill] : rects)
                if (over.contains(centre)) on_top = over_fill;
            const QPoint pixel(static_cast<int>(centre.x()), static_cast<int>(centre.y()));
            EXPECT_EQ(image.pixelColor(pixel).name(), on_top.name()) << "rect at " << box.x() << "," << box.y();
            EXPECT_EQ(reference_image.pixelColor(pixel).name(), on_top.name());
            ++checked;
        }
        EXPECT_GE(checked, 5);

        // Without their texts the two pictures agree pixel for pixel.
        QString shapes = svg;
        shapes.replace(text_element, QString());
        const QByteArray shape_bytes = shapes.toUtf8();
        const QImage shapes_painted = painted(shape_bytes, size), shapes_rendered = rendered(shape_bytes, size);
        const std::vector<QPoint> off = differences(shapes_painted, shapes_rendered);
        EXPECT_LE(off.size(), 20u) << "first at " << (off.empty() ? 0 : off[0].x()) << ","
                                    << (off.empty() ? 0 : off[0].y());

        // The texts stand where Qt SVG puts them, at its size and anchor:
        // nearly every pixel a text of the painter changes lies within two
        // pixels of one that a text changes in Qt SVG's picture.
        QImage reference_text(size, QImage::Format_Mono);
        reference_text.fill(0);
        const std::vector<QPoint> text_pixels = differences(reference_image, shapes_rendered);
        for (const QPoint& p : text_pixels) reference_text.setPixel(p, 1);
        const auto near_reference = [&](QPoint p) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (reference_text.valid(p + QPoint(dx, dy)) && reference_text.pixelIndex(p + QPoint(dx, dy)) == 1)
                        return true;
            return false;
        };
        const std::vector<QPoint> own_text = differences(image, shapes_painted);
        const auto near = std::count_if(own_text.begin(), own_text.end(), near_reference);
        EXPECT_GT(text_pixels.size(), 1000u);
        EXPECT_NEAR(static_cast<double>(own_text.size()), static_cast<double>(text_pixels.size()),
                    0.1 * static_cast<double>(text_pixels.size()));
        EXPECT_GE(static_cast<double>(near), 0.98 * static_cast<double>(own_text.size()));
    }
}
#endif

}  // namespace
}  // namespace hx::test
