/*
 * Turns series of numbers into painted shapes: a smoothed line, a labelled area chart and a ring,
 * with the curve and axis arithmetic they rest on. Pixel positions are worked out afresh from the
 * data and the current size whenever they are needed. In the area chart, ticks feeds plotRect and
 * pointPositions, and both the painting and the child widgets that carry the tooltips take their
 * places from these, so they agree. Those child widgets are the one thing that keeps a position,
 * so new points or a new size must place them again. A theme change needs only a repaint.
 */
#include "UI/Charts.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "UI/PlainMessageBox.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

namespace {

// Lets NaN and the infinities count as 0, so that one such number can't spread through minimum,
// maximum and divisions into the other coordinates.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// Raises the squared length to half the exponent, which needs no square root first. From (0,0) to
// (3,4) with exponent 0.5 that is 25^0.25, about 2.24, the root of the distance 5.
double distancePow(QPointF a, QPointF b, double exponent) {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    return std::pow(dx * dx + dy * dy, exponent / 2.0);
}

}  // namespace

// Each gap's two control points are weighted sums of nearby points, the weights coming from the
// knot distances. With equal spacing they reduce to c1 = p1 + (p2 - p0) / 6. The curve meets its
// points but may swing above or below them in between, which monotonePath prevents.
QPainterPath catmullRomPath(const std::vector<QPointF>& points, double alpha) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    constexpr double epsilon = 1e-12;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        const QPointF p0 = i == 0 ? p1 : points[i - 1];
        const QPointF p3 = i + 2 < points.size() ? points[i + 2] : p2;
        // Knot distances |Pj - Pi|^alpha and their squares.
        const double l01a = distancePow(p0, p1, alpha);
        const double l12a = distancePow(p1, p2, alpha);
        const double l23a = distancePow(p2, p3, alpha);
        const double l01a2 = l01a * l01a;
        const double l12a2 = l12a * l12a;
        const double l23a2 = l23a * l23a;
        QPointF c1 = p1;
        QPointF c2 = p2;
        // At the first point p0 equals p1, which makes l01a and with it the divisor n zero. The
        // control point then stays on p1. With two points in all, both controls stay on their ends
        // and the curve is a straight line.
        if (l01a > epsilon && l12a > epsilon) {
            const double a = 2 * l01a2 + 3 * l01a * l12a + l12a2;
            const double n = 3 * l01a * (l01a + l12a);
            c1 = (p1 * a - p0 * l12a2 + p2 * l01a2) / n;
        }
        // The same for the far end: at the last point p3 equals p2, m would be zero, and c2 stays
        // on p2.
        if (l23a > epsilon && l12a > epsilon) {
            const double b = 2 * l23a2 + 3 * l23a * l12a + l12a2;
            const double m = 3 * l23a * (l23a + l12a);
            c2 = (p2 * b + p1 * l23a2 - p3 * l12a2) / m;
        }
        path.cubicTo(c1, c2, p2);
    }
    return path;
}

QPainterPath monotonePath(const std::vector<QPointF>& points) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    const std::size_t n = points.size();
    if (n == 1) return path;
    // Secant slopes, then tangents that are zero at a peak or a valley and
    // limited so that no segment overshoots (Fritsch-Carlson).
    std::vector<double> secant(n - 1), tangent(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double dx = points[i + 1].x() - points[i].x();
        // Two points at the same x get slope 0 instead of a division by zero.
        secant[i] = std::abs(dx) < 1e-12 ? 0.0 : (points[i + 1].y() - points[i].y()) / dx;
    }
    tangent.front() = secant.front();
    tangent.back() = secant.back();
    // A product of zero or less means that the slope changes sign or is flat on one side, so the
    // curve levels out here. Otherwise slopes of 1 and 3 give 2.
    for (std::size_t i = 1; i + 1 < n; ++i)
        tangent[i] = secant[i - 1] * secant[i] <= 0 ? 0.0 : (secant[i - 1] + secant[i]) / 2;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // A flat segment must leave and arrive level, or the curve would bulge past it. Skipping
        // it also keeps the divisions below from a zero slope.
        if (secant[i] == 0.0) {
            tangent[i] = 0.0;
            tangent[i + 1] = 0.0;
            continue;
        }
        const double a = tangent[i] / secant[i];
        const double b = tangent[i + 1] / secant[i];
        const double h = a * a + b * b;
        // Overshoot is ruled out while (a, b) lies within radius 3. For three points with secants
        // 1 and 10, the first segment has a = 1, b = 5.5 and h = 31.25, so t is about 0.54 and the
        // tangents drop to about 0.54 and 2.95. As t is below 1, a tangent shared with the segment
        // before only shrinks, and that segment's limit still holds.
        if (h > 9) {
            const double t = 3 / std::sqrt(h);
            tangent[i] = t * a * secant[i];
            tangent[i + 1] = t * b * secant[i];
        }
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        // A Bézier curve leaves its end towards the control point. Controls a third of the width
        // in, moved along the tangents, therefore give it exactly the slopes found above.
        const double third = (p2.x() - p1.x()) / 3;
        path.cubicTo(QPointF(p1.x() + third, p1.y() + tangent[i] * third),
                     QPointF(p2.x() - third, p2.y() - tangent[i + 1] * third), p2);
    }
    return path;
}

// Divides the range by count and rounds that raw step up to an allowed one, so the number of ticks
// follows count only roughly. For 0 to 870 and count 4, raw is 217.5, magnitude 100 and normal
// 2.175; the step becomes 250 and the ticks 0, 250, 500, 750 and 1000.
std::vector<double> axisTicks(double low, double high, int count, bool wholeSteps) {
    low = finiteOrZero(low);
    high = finiteOrZero(high);
    if (low > high) std::swap(low, high);
    count = std::max(count, 1);
    // A flat series steps by whole units, so labels rounded to whole units
    // (euros, counts) still differ from tick to tick.
    if (high - low < 1e-9) high = low + count;
    const double raw = (high - low) / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    // Stays at 10 when normal is above 5 and no candidate fits: 0 to 30 with count 4 has a raw
    // step of 7.5 and gets 10.
    double step = 10;
    for (double candidate : {1.0, 2.0, 2.5, 5.0}) {
        // 2.5 is no whole step below 10.
        if (wholeSteps && candidate == 2.5 && magnitude < 10) continue;
        if (normal <= candidate + 1e-9) {
            step = candidate;
            break;
        }
    }
    step *= magnitude;
    // For 0 to 1 with count 4 the step is 0.5 by now, because 2.5 was skipped. It becomes 1, and
    // the ticks are 0 and 1.
    if (wholeSteps) step = std::max(1.0, std::round(step));
    // The tolerances keep a bound that sits on a multiple of the step, give or take rounding
    // error, from gaining an extra tick beyond it.
    const double first = std::floor(low / step + 1e-9) * step;
    const double last = std::ceil(high / step - 1e-9) * step;
    std::vector<double> ticks;
    for (int i = 0;; ++i) {
        // Multiplying, rather than adding the step again and again, keeps rounding errors from
        // piling up.
        const double value = first + i * step;
        if (value > last + step * 1e-6 || i > 1000) break;
        // Snaps a near zero to 0, so that a label can't show a tiny remainder or a minus sign.
        ticks.push_back(std::abs(value) < step * 1e-9 ? 0.0 : value);
    }
    // AreaLineChart divides by the last tick minus the first, so a lone tick would leave it a span
    // of zero.
    if (ticks.size() < 2) ticks.push_back(first + step);
    return ticks;
}

// MARK: SparklineChart

SparklineChart::SparklineChart(std::vector<double> values, const ColorToken& color, double lineWidth,
                               QWidget* parent)
    : QWidget(parent), values_(std::move(values)), color_(&color), lineWidth_(lineWidth) {
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks and hovering go through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The chart holds a pointer to its colour token, so a repaint is enough to pick up the new
    // colour, and the token must outlive the chart.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

// NaN never equals itself, so a series that contains one is repainted each time.
void SparklineChart::setValues(std::vector<double> values) {
    // The same values again (a reload that brought nothing new) draw nothing anew.
    if (values == values_) return;
    values_ = std::move(values);
    update();
}

// For 2, 4, 3 in a box 100 by 28 at the origin with inset 0.75, the points are (0.75, 27.25), (50,
// 0.75) and (99.25, 14). At least two values are needed, since x divides by their number less one.
std::vector<QPointF> SparklineChart::positions(const std::vector<double>& values, const QRectF& box, double inset) {
    std::vector<QPointF> result;
    if (values.size() < 2) return result;
    std::vector<double> finite(values.size());
    std::transform(values.begin(), values.end(), finite.begin(), finiteOrZero);
    const auto [lo, hi] = std::minmax_element(finite.begin(), finite.end());
    const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
    const double last = static_cast<double>(finite.size() - 1);
    for (std::size_t i = 0; i < finite.size(); ++i) {
        const double x = inner.left() + inner.width() * static_cast<double>(i) / last;
        // Equal values have no range to scale by, so the line runs along the middle.
        const double y = *hi - *lo <= 0 ? inner.center().y()
                                        : inner.bottom() - inner.height() * (finite[i] - *lo) / (*hi - *lo);
        result.emplace_back(x, y);
    }
    return result;
}

void SparklineChart::paintEvent(QPaintEvent*) {
    const auto points = positions(values_, QRectF(rect()), lineWidth_ / 2.0);
    if (points.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_->color(), lineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(catmullRomPath(points), pen);
}

// MARK: AreaLineChart

AreaLineChart::AreaLineChart(std::vector<Point> points, AxisLabel axisLabel, Look look, QWidget* parent)
    : QWidget(parent), points_(std::move(points)), axisLabel_(std::move(axisLabel)), look_(look) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(150);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    rebuildElements();
}

// The elements are rebuilt after points_ is replaced, as their number, names and places are read
// from it. A shorter list deletes some of them, so don't hold pointers from pointElements across
// this call.
void AreaLineChart::setPoints(std::vector<Point> points) {
    points_ = std::move(points);
    rebuildElements();
    update();
}

QSize AreaLineChart::sizeHint() const { return {320, height()}; }
QSize AreaLineChart::minimumSizeHint() const { return {120, minimumHeight()}; }

QFont AreaLineChart::axisFont() const { return BrevantoTokens::Typography::font(BrevantoTokens::Typography::Style::caption); }

// Both bounds start at 0, which keeps zero on the axis: values from 120 to 870 give ticks from 0
// to 1000. Without points the axis runs from 0 to 4.
std::vector<double> AreaLineChart::ticks() const {
    double lo = 0;
    double hi = 0;
    for (const Point& point : points_) {
        lo = std::min(lo, finiteOrZero(point.value));
        hi = std::max(hi, finiteOrZero(point.value));
    }
    return axisTicks(lo, hi, 4, look_.wholeSteps);
}

// The margins follow what is drawn around the plot. The left one fits the widest tick label plus
// 8, and the top one keeps a dot on the highest tick from being cut off: 9.5 / 2 + 2 = 6.75 with
// the default look. Width and height stay at least 1 in a widget too small for its margins.
QRectF AreaLineChart::plotRect() const {
    const QFontMetricsF metrics(axisFont());
    double left = 0;
    if (look_.valueAxis && axisLabel_) {
        for (double tick : ticks()) left = std::max(left, metrics.horizontalAdvance(axisLabel_(tick)));
        left += 8;
    }
    const double top = std::max(look_.dotDiameter / 2.0, look_.lineWidth) + 2;
    const double bottom = look_.categoryAxis ? metrics.height() + 6 : top;
    return QRectF(left, top, std::max(1.0, width() - left - 2.0), std::max(1.0, height() - top - bottom));
}

// Three points in a plot 300 wide stand 50, 150 and 250 from its left edge. The division by span
// relies on axisTicks returning at least two different values.
std::vector<QPointF> AreaLineChart::pointPositions() const {
    std::vector<QPointF> result;
    if (points_.empty()) return result;
    const QRectF plot = plotRect();
    const auto values = ticks();
    const double low = values.front();
    const double span = values.back() - low;
    const double band = plot.width() / static_cast<double>(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double x = plot.left() + band * (static_cast<double>(i) + 0.5);
        const double y = plot.bottom() - plot.height() * (finiteOrZero(points_[i].value) - low) / span;
        result.emplace_back(x, y);
    }
    return result;
}

// Surplus elements have to go first, because the renaming loop uses an element's index to look up
// its point.
void AreaLineChart::rebuildElements() {
    // The points' elements stay while their number does; they take the new names.
    while (elements_.size() > points_.size()) {
        delete elements_.back();
        elements_.pop_back();
    }
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        elements_[i]->setAccessibleName(points_[i].accessibleName);
        elements_[i]->setToolTip(plainToolTip(points_[i].accessibleName));
    }
    for (std::size_t i = elements_.size(); i < points_.size(); ++i) {
        const Point& point = points_[i];
        auto* element = new QWidget(this);
        element->setObjectName(QStringLiteral("chartPoint"));
        element->setAccessibleName(point.accessibleName);
        element->setToolTip(plainToolTip(point.accessibleName));
        element->setFocusPolicy(Qt::NoFocus);
        element->resize(18, 18);
        // A child added to a parent that is already visible stays hidden until it is shown, and
        // then offers no tooltip.
        element->show();
        elements_.push_back(element);
    }
    placeElements();
}

void AreaLineChart::placeElements() {
    // The offset of 9 below is half the element's 18 by 18 size, which centres it on its point.
    const auto positions = pointPositions();
    for (std::size_t i = 0; i < elements_.size() && i < positions.size(); ++i)
        elements_[i]->move((positions[i] - QPointF(9, 9)).toPoint());
}

void AreaLineChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeElements();
}

void AreaLineChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QFont font = axisFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);

    const auto values = ticks();
    const double low = values.front();
    const double span = values.back() - low;
    if (look_.valueAxis) {
        for (double tick : values) {
            // Rounding and adding a half puts the 1 px line on the middle of a pixel row at a
            // scale of 1; antialiasing would otherwise spread it over two rows.
            const double y = std::round(plot.bottom() - plot.height() * (tick - low) / span) + 0.5;
            painter.setPen(QPen(Colors::border.color(), 1));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            if (!axisLabel_) continue;
            painter.setPen(Colors::fg.color());
            const QRectF box(0, y - metrics.height() / 2, plot.left() - 8, metrics.height());
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axisLabel_(tick));
        }
    }

    const auto positions = pointPositions();
    if (look_.categoryAxis && !positions.empty()) {
        painter.setPen(Colors::fg.color());
        const double band = plot.width() / static_cast<double>(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            // A label gets the width of its own band and is elided beyond it, so neighbours don't
            // run into each other.
            const QRectF box(positions[i].x() - band / 2, plot.bottom() + 4, band, metrics.height());
            painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                             metrics.elidedText(points_[i].label, Qt::ElideRight, band));
        }
    }
    // The value axis is drawn even without points; what follows reads the first or last one.
    if (positions.empty()) return;

    const QColor color = look_.color->color();
    const QPainterPath line = look_.monotone ? monotonePath(positions) : catmullRomPath(positions);
    if (look_.areaOpacity > 0 && positions.size() >= 2) {
        QPainterPath area = line;
        // Going down from the last point and back below the first makes the open curve a shape
        // that can be filled. Its base is the lowest tick, which lies below zero when there are
        // negative values.
        area.lineTo(positions.back().x(), plot.bottom());
        area.lineTo(positions.front().x(), plot.bottom());
        area.closeSubpath();
        QLinearGradient gradient(QPointF(0, plot.top()), QPointF(0, plot.bottom()));
        QColor top = color;
        top.setAlphaF(look_.areaOpacity);
        QColor clear = color;
        clear.setAlphaF(0);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, clear);
        painter.save();
        // A Catmull-Rom curve can swing past its points, so the fill is clipped to the plot. The
        // restore lifts the clip before the line and dot are drawn, or a dot at the edge would
        // lose its outer part.
        painter.setClipRect(plot);
        painter.fillPath(area, gradient);
        painter.restore();
    }
    if (positions.size() >= 2) {
        QPen pen(color, look_.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.strokePath(line, pen);
    }
    // A single point has neither line nor area, so this dot is all that shows of it.
    if (look_.lastPointDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double r = look_.dotDiameter / 2.0;
        painter.drawEllipse(positions.back(), r, r);
    }
}

// MARK: DonutChart

DonutChart::DonutChart(std::vector<Slice> slices, double holeRatio, double gap, QWidget* parent)
    : QWidget(parent), slices_(std::move(slices)), holeRatio_(std::clamp(holeRatio, 0.0, 0.95)), gap_(gap) {
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void DonutChart::setSlices(std::vector<Slice> slices) {
    slices_ = std::move(slices);
    update();
}

// Empty slices keep an entry, because slicePath and paintEvent use one index for both angles and
// slices. Values 3, 0 and 1 give (0, 270), (270, 0) and (270, 90).
std::vector<std::pair<double, double>> DonutChart::sliceAngles() const {
    double total = 0;
    for (const Slice& slice : slices_) total += std::max(0.0, finiteOrZero(slice.value));
    std::vector<std::pair<double, double>> angles;
    double start = 0;
    for (const Slice& slice : slices_) {
        const double value = std::max(0.0, finiteOrZero(slice.value));
        const double span = total > 0 ? 360.0 * value / total : 0.0;
        angles.emplace_back(start, span);
        start += span;
    }
    return angles;
}

// The largest centred square, less 1 px on each side: a widget 160 by 100 gives a side of 98 at
// (31, 1).
QRectF DonutChart::ringBox() const {
    const double side = std::min(width(), height()) - 2.0;
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

QPainterPath DonutChart::slicePath(std::size_t index, const QRectF& box) const {
    QPainterPath path;
    const auto angles = sliceAngles();
    if (index >= angles.size()) return path;
    const auto [start, span] = angles[index];
    if (span <= 0) return path;
    const QPointF centre = box.center();
    const double outer = box.width() / 2.0;
    const double inner = outer * holeRatio_;
    const QRectF outerBox(centre - QPointF(outer, outer), QSizeF(2 * outer, 2 * outer));
    const QRectF innerBox(centre - QPointF(inner, inner), QSizeF(2 * inner, 2 * inner));
    const int shown = static_cast<int>(std::count_if(angles.begin(), angles.end(), [](auto a) { return a.second > 0; }));
    // A slice that makes up the whole has no neighbour and so no gap. Filling two ellipses by the
    // odd-even rule leaves the hole open.
    if (shown == 1) {
        path.addEllipse(outerBox);
        if (inner > 0) path.addEllipse(innerBox);
        path.setFillRule(Qt::OddEvenFill);
        return path;
    }
    // Half the gap off each side, as an angle at either radius, so the gap
    // has parallel edges.
    constexpr double degrees = 180.0 / std::numbers::pi;
    // The same width takes a larger angle nearer the centre. With an outer radius of 50, a hole of
    // 0.6 and a gap of 1.5, the cut is about 0.86 degrees outside and 1.43 inside.
    const double outerCut = (gap_ / 2.0) / outer * degrees;
    const double innerCut = inner > 0 ? (gap_ / 2.0) / inner * degrees : 0.0;
    const double outerSpan = span - 2 * outerCut;
    // A slice no wider than the gap has nothing left to draw; with those sizes that is a span of
    // up to about 1.7 degrees.
    if (outerSpan <= 0) return path;
    // Qt counts degrees anticlockwise from three o'clock; these run clockwise from the top.
    path.arcMoveTo(outerBox, 90.0 - (start + outerCut));
    path.arcTo(outerBox, 90.0 - (start + outerCut), -outerSpan);
    const double innerSpan = span - 2 * innerCut;
    if (inner > 0 && innerSpan > 0) {
        // Runs back from the slice's end to its start. arcTo first draws a straight line from the
        // outer arc to this one, which makes one edge, and closing the path makes the other.
        path.arcTo(innerBox, 90.0 - (start + span - innerCut), innerSpan);
    } else {
        path.lineTo(centre);
    }
    path.closeSubpath();
    return path;
}

void DonutChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box = ringBox();
    const auto angles = sliceAngles();
    // A chart without slices counts as empty too, since none_of is true for an empty range.
    const bool empty = std::none_of(angles.begin(), angles.end(), [](auto a) { return a.second > 0; });
    if (empty) {
        QPainterPath ring;
        const double inner = box.width() / 2.0 * holeRatio_;
        ring.addEllipse(box);
        ring.addEllipse(box.center(), inner, inner);
        ring.setFillRule(Qt::OddEvenFill);
        painter.fillPath(ring, Colors::border.color());
        return;
    }
    for (std::size_t i = 0; i < slices_.size(); ++i) painter.fillPath(slicePath(i, box), slices_[i].color->color());
}

}  // namespace brevanto::ui
