// A widget that paints the pictures of HX's drawings library (the chart, the
// off-time strips, the comparison) for builds without Qt SVG: it reads only
// the small SVG vocabulary those writers use.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <vector>

class QPainter;

namespace hx {

// Reads `svg`, `g`, `rect`, `line`, `polyline` and `text` with their
// geometry, fill, stroke, font and `translate`/`rotate`/`scale` transforms;
// `title` and every other element (with what it holds) are left out, as are
// other attributes. Any input is safe: what cannot be read is not drawn.
class Tchart_picture : public QWidget {
    Q_OBJECT

public:
    explicit Tchart_picture(QWidget* parent = nullptr);

    // Replaces the picture with the document `svg`. Returns false, and holds
    // an empty picture of size 0x0, when the root is not an `svg` element
    // with a positive size; a document cut short keeps what came before.
    bool load(const QByteArray& svg);
    // The root's width and height in pixels (its viewBox when those lack).
    QSize default_size() const { return size_; }
    bool is_valid() const { return !size_.isEmpty(); }
    // Paints the picture scaled from its viewBox into `target`.
    void render(QPainter& painter, const QRectF& target) const;

    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Tshape {
        enum class Tkind { rect, line, polyline, text } kind;
        QTransform transform;
        QPen pen;            // Qt::NoPen for no stroke
        QColor fill;         // invalid for none
        QRectF rect;         // rect
        QPolygonF points;    // line (two points), polyline
        QString text;        // text, drawn from points[0]
        QFont font;
        int anchor = -1;     // -1 start, 0 middle, 1 end
    };

    std::vector<Tshape> shapes_;
    QSize size_;
    QRectF view_box_;
};

}  // namespace hx
