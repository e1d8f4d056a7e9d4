// HX's own painter of the drawings library's SVG pictures, for the window
// where Qt SVG is absent (the Windows build).
#include "chart_picture.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace hx {

namespace {

// Numbers beyond this are read as absent: no picture of HX comes near it,
// and it keeps sizes and transforms far from overflow.
constexpr double kLimit = 1e6;
// The largest picture, in pixels each way: far above any of HX (a chart of
// three days is 1,350 pixels high).
constexpr int kMaxSide = 100000;

// What an element passes to the elements inside it.
struct Tstyle {
    // SVG fills black and draws no stroke unless told otherwise. Every field is copied from parent
    // to child.
    QColor fill = Qt::black;
    QColor stroke;  // invalid: none
    double stroke_width = 1;
    QStringList families;
    double font_size = 16;
    bool bold = false;
    // -1 for start, 0 for middle and 1 for end, as in the shape's anchor.
    int anchor = -1;
    QTransform transform;
    // Because a child copies its parent's style, everything inside a hidden element stays hidden.
    bool hidden = false;  // under a transform that cannot be read
};

// Accepts an optional "px" suffix. Rejects text that is not a number, infinities, NaN and anything
// beyond kLimit, so "12.5px" gives 12.5 while "2e7" gives nullopt.
std::optional<double> number(QStringView text) {
    text = text.trimmed();
    if (text.endsWith(u"px")) text.chop(2);
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > kLimit) return std::nullopt;
    return v;
}

// A length: a number, or a percentage of `whole` (the viewBox's side).
std::optional<double> length(QStringView text, double whole) {
    // For example, "50%" of a whole of 800 gives 400. With a whole of 0, every percentage becomes
    // 0.
    text = text.trimmed();
    if (text.endsWith(u'%')) {
        const std::optional<double> v = number(text.chopped(1));
        if (!v) return std::nullopt;
        return *v * whole / 100;
    }
    return number(text);
}

// Only spaces and commas separate the numbers. One unreadable piece empties the whole list, so
// callers that check the count reject it.
std::vector<double> numbers(QStringView text) {
    std::vector<double> out;
    for (QStringView part : text.split(u' ' , Qt::SkipEmptyParts)) {
        for (QStringView piece : part.split(u',', Qt::SkipEmptyParts)) {
            const std::optional<double> v = number(piece);
            if (!v) return {};
            out.push_back(*v);
        }
    }
    return out;
}

// A paint: a colour, or an invalid colour for "none" and for what cannot be
// read.
QColor paint(QStringView text) {
    // QColor::fromString gives an invalid colour for text it cannot read, so that text paints
    // nothing, just like "none".
    text = text.trimmed();
    if (text == u"none") return {};
    return QColor::fromString(text);
}

// An SVG transform list applied inside `outer`, or nullopt when a part of it
// cannot be read.
std::optional<QTransform> transformed(QStringView text, QTransform outer) {
    // Qt's translate, rotate and scale act on points before the transform they change, so each
    // function acts before those listed ahead of it, as SVG orders them.
    QTransform t = outer;
    text = text.trimmed();
    while (!text.isEmpty()) {
        const qsizetype open = text.indexOf(u'('), close = text.indexOf(u')');
        // A parenthesis at position 0 means the function has no name.
        if (open <= 0 || close < open) return std::nullopt;
        const QStringView name = text.first(open).trimmed();
        // Unreadable arguments give an empty list, which no case below accepts.
        const std::vector<double> a = numbers(text.sliced(open + 1, close - open - 1));
        if (name == u"translate" && (a.size() == 1 || a.size() == 2)) {
            t.translate(a[0], a.size() == 2 ? a[1] : 0);
        } else if (name == u"rotate" && a.size() == 1) {
            // rotate(a) turns about the origin.
            t.rotate(a[0]);
        } else if (name == u"rotate" && a.size() == 3) {
            // rotate(a, cx, cy) turns about (cx, cy): move there, turn, and move back.
            t.translate(a[1], a[2]);
            t.rotate(a[0]);
            t.translate(-a[1], -a[2]);
        } else if (name == u"scale" && (a.size() == 1 || a.size() == 2)) {
            // A single value scales both axes.
            t.scale(a[0], a.size() == 2 ? a[1] : a[0]);
        } else if (name == u"matrix" && a.size() == 6) {
            // Multiplying on the left makes the matrix act before `t`, like the other cases.
            t = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]) * t;
        } else {
            return std::nullopt;
        }
        text = text.sliced(close + 1).trimmed();
        // Functions may also be separated by a comma.
        if (text.startsWith(u',')) text = text.sliced(1).trimmed();
    }
    return t;
}

// Takes what an element's attributes change of the inherited style. An
// element whose transform cannot be read is hidden with all it holds, as SVG
// has it.
void restyle(const QXmlStreamAttributes& attrs, Tstyle& style) {
    // Attributes are read in document order, so a repeated name takes its last value.
    for (const QXmlStreamAttribute& a : attrs) {
        const QStringView name = a.qualifiedName(), value = a.value();
        if (name == u"fill") {
            style.fill = paint(value);
        } else if (name == u"stroke") {
            style.stroke = paint(value);
        } else if (name == u"stroke-width") {
            // A negative or unreadable width keeps the inherited one.
            if (const std::optional<double> v = number(value); v && *v >= 0) style.stroke_width = *v;
        } else if (name == u"font-family") {
            // A font-family replaces the inherited list rather than adding to it.
            style.families.clear();
            for (QStringView family : value.split(u',', Qt::SkipEmptyParts)) {
                family = family.trimmed();
                // Strips one pair of quotes, so "\"My Font\", serif" gives My Font and serif.
                if (family.size() >= 2 && (family.front() == u'"' || family.front() == u'\''))
                    family = family.sliced(1, family.size() - 2);
                if (!family.isEmpty()) style.families << family.toString();
            }
        } else if (name == u"font-size") {
            // Sizes of 0 or less, and of 1000 or more, keep the inherited size.
            if (const std::optional<double> v = number(value); v && *v > 0 && *v < 1000) style.font_size = *v;
        } else if (name == u"font-weight") {
            // Weights of 600 or more are bold. Words other than bold and bolder read as 400, so
            // "normal" is not bold.
            style.bold = value == u"bold" || value == u"bolder" || number(value).value_or(400) >= 600;
        } else if (name == u"text-anchor") {
            // Any other value anchors at the start.
            style.anchor = value == u"middle" ? 0 : value == u"end" ? 1 : -1;
        } else if (name == u"transform") {
            const std::optional<QTransform> t = transformed(value, style.transform);
            // An unreadable transform leaves the inherited one in place but hides the element.
            if (t) style.transform = *t;
            else style.hidden = true;
        }
    }
}

// A missing or unreadable attribute reads as 0.
double attr(const QXmlStreamAttributes& attrs, QLatin1StringView name, double whole = 0) {
    return length(attrs.value(name), whole).value_or(0);
}

}  // namespace

Tchart_picture::Tchart_picture(QWidget* parent) : QWidget(parent) {}

// Everything is cleared first, so every failing return leaves an empty picture.
bool Tchart_picture::load(const QByteArray& svg) {
    shapes_.clear();
    size_ = QSize();
    view_box_ = QRectF();
    QXmlStreamReader xml(svg);
    while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
    // Only the first element is checked, after any declaration, comment or doctype before it.
    if (!xml.isStartElement() || xml.name() != u"svg") {
        updateGeometry();
        update();
        return false;
    }
    const QXmlStreamAttributes root = xml.attributes();
    const std::vector<double> box = numbers(root.value("viewBox"_L1));
    // A viewBox counts only with four numbers and a positive width and height.
    const bool has_box = box.size() == 4 && box[2] > 0 && box[3] > 0;
    // A width or height that is missing or unreadable is taken from the viewBox. For example, a
    // missing width with a viewBox of "0 0 800 600" gives 800.
    double width = length(root.value("width"_L1), 0).value_or(has_box ? box[2] : 0);
    double height = length(root.value("height"_L1), 0).value_or(has_box ? box[3] : 0);
    // A percentage has no container to measure against, so it takes the viewBox side, or 0.
    if (root.value("width"_L1).endsWith(u'%')) width = has_box ? box[2] : 0;
    if (root.value("height"_L1).endsWith(u'%')) height = has_box ? box[3] : 0;
    // Stops unless both sides reach one pixel.
    if (!(width >= 1 && height >= 1)) {
        updateGeometry();
        update();
        return false;
    }
    // Rounds up and caps each side, so 640.2 gives 641.
    size_ = QSize(static_cast<int>(std::min<double>(std::ceil(width), kMaxSide)),
                  static_cast<int>(std::min<double>(std::ceil(height), kMaxSide)));
    // Without a viewBox, one user unit is one pixel.
    view_box_ = has_box ? QRectF(box[0], box[1], box[2], box[3]) : QRectF(0, 0, width, height);

    // The stack holds the root's style plus one style for each open g.
    std::vector<Tstyle> styles(1);
    restyle(root, styles.back());
    while (!xml.atEnd()) {
        xml.readNext();
        // Only g and root end elements reach here, because every other element is read to its end
        // below. So each pop matches a push.
        if (xml.isEndElement()) {
            styles.pop_back();  // a g's end; the root's ends the picture
            if (styles.empty()) break;
            continue;
        }
        if (!xml.isStartElement()) continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        // An element starts from its parent's style.
        Tstyle style = styles.back();
        restyle(attrs, style);
        const bool drawn = !style.hidden;
        if (name == u"g") {
            // Hidden g elements are pushed too, so that their end pops them and their contents
            // stay hidden.
            styles.push_back(style);
            continue;
        }
        Tshape shape;
        shape.transform = style.transform;
        // A stroke needs both a readable colour and a positive width.
        if (style.stroke.isValid() && style.stroke_width > 0) {
            shape.pen = QPen(style.stroke, style.stroke_width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        } else {
            shape.pen = QPen(Qt::NoPen);
        }
        shape.fill = style.fill;
        const double vw = view_box_.width(), vh = view_box_.height();
        bool keep = drawn;
        if (name == u"rect") {
            shape.kind = Tshape::Tkind::rect;
            // Percentages are taken of the viewBox's width for x and widths, and of its height for
            // y and heights.
            shape.rect = QRectF(attr(attrs, "x"_L1, vw), attr(attrs, "y"_L1, vh), attr(attrs, "width"_L1, vw),
                                attr(attrs, "height"_L1, vh));
            // Rectangles of zero or negative size are dropped.
            keep = keep && shape.rect.width() > 0 && shape.rect.height() > 0;
        } else if (name == u"line") {
            shape.kind = Tshape::Tkind::line;
            shape.points << QPointF(attr(attrs, "x1"_L1, vw), attr(attrs, "y1"_L1, vh))
                         << QPointF(attr(attrs, "x2"_L1, vw), attr(attrs, "y2"_L1, vh));
            // Lines are never filled.
            shape.fill = QColor();
        } else if (name == u"polyline") {
            shape.kind = Tshape::Tkind::polyline;
            const std::vector<double> p = numbers(attrs.value("points"_L1));
            // An odd last coordinate is ignored.
            for (std::size_t i = 0; i + 1 < p.size(); i += 2) shape.points << QPointF(p[i], p[i + 1]);
            keep = keep && shape.points.size() >= 2;
        } else if (name == u"text") {
            shape.kind = Tshape::Tkind::text;
            shape.points << QPointF(attr(attrs, "x"_L1, vw), attr(attrs, "y"_L1, vh));
            shape.font.setFamilies(style.families);
            shape.font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.font_size))));
            shape.font.setBold(style.bold);
            shape.anchor = style.anchor;
            // Reads through the text's own end element, keeping the text of any child elements, so
            // the loop never sees that end. simplified() collapses runs of whitespace.
            shape.text = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            // Text is painted in the fill colour, so text without a fill is dropped.
            if (drawn && shape.fill.isValid() && !shape.text.isEmpty()) shapes_.push_back(std::move(shape));
            continue;
        } else {
            keep = false;
        }
        if (keep) shapes_.push_back(std::move(shape));
        // Reads to the element's end, so its children are neither drawn nor styled.
        xml.skipCurrentElement();  // a rect's title, an unknown element's contents
    }
    updateGeometry();
    update();
    return true;
}

// Maps the viewBox onto `target`: a viewBox of 800 by 600 drawn into 400 by 300 scales by 0.5.
void Tchart_picture::render(QPainter& painter, const QRectF& target) const {
    if (size_.isEmpty() || view_box_.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Builds on the painter's own transform, so a caller's transform still applies.
    QTransform view = painter.transform();
    view.translate(target.x(), target.y());
    view.scale(target.width() / view_box_.width(), target.height() / view_box_.height());
    view.translate(-view_box_.x(), -view_box_.y());
    for (const Tshape& s : shapes_) {
        // The shape's transform acts first, then the view.
        painter.setTransform(s.transform * view);
        painter.setPen(s.pen);
        painter.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
        switch (s.kind) {
        case Tshape::Tkind::rect:
            painter.drawRect(s.rect);
            break;
        case Tshape::Tkind::line:
            // A line is drawn only when it has a stroke.
            if (s.pen.style() != Qt::NoPen) painter.drawLine(s.points[0], s.points[1]);
            break;
        case Tshape::Tkind::polyline:
            // Fills the closed shape without an outline, then strokes the polyline, which stays
            // open.
            if (s.fill.isValid()) {
                painter.setPen(Qt::NoPen);
                painter.drawPolygon(s.points);
                painter.setPen(s.pen);
            }
            painter.drawPolyline(s.points);
            break;
        case Tshape::Tkind::text: {
            painter.setFont(s.font);
            // Text is drawn with the pen, so the pen takes the fill colour.
            painter.setPen(s.fill);
            const double width = QFontMetricsF(s.font, painter.device()).horizontalAdvance(s.text);
            // Shifts left by none, half or all of the text's width for start, middle and end: a
            // 40-pixel text anchored in the middle starts 20 pixels left of x.
            painter.drawText(s.points[0] - QPointF(width * (s.anchor + 1) / 2, 0), s.text);
            break;
        }
        }
    }
    painter.restore();
}

void Tchart_picture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Stretches the picture to the whole widget.
    render(painter, rect());
}

}  // namespace hx
