#pragma once
// Small painted charts whose look is exact: a sparkline, an area-and-line
// chart over categories with a value axis, and a donut. Curves run through
// their points as centripetal Catmull-Rom splines (alpha 0.5) drawn as cubic
// Béziers, so they never loop or cusp between close points. Colours are
// tokens, resolved when painting, so a chart follows the appearance live.
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "UI/BrevantoTokens.hpp"

namespace brevanto::ui {

// The Catmull-Rom spline with knot parameter `alpha` (0.5: centripetal)
// through `points`, one cubic Bézier per gap. The ends take their own point as
// the missing neighbour. One point gives a path that only moves there.
QPainterPath catmullRomPath(const std::vector<QPointF>& points, double alpha = 0.5);

// A monotone cubic (Fritsch-Carlson) through `points`, which run from left to
// right: between two points the curve stays within their two heights, so it
// never dips below zero between a month of nothing and a month of revenue. One
// cubic Bézier per gap; one point gives a path that only moves there.
QPainterPath monotonePath(const std::vector<QPointF>& points);

// Round axis values (steps of 1, 2, 2.5 or 5 times a power of ten) from at or
// below `low` to at or above `high`, about `count` steps apart. Always at least
// two values; non-finite bounds count as 0.
// With `wholeSteps` the step is a whole number of at least 1 (counts: no
// "0,25" of an open).
std::vector<double> axisTicks(double low, double high, int count = 4, bool wholeSteps = false);

// A line through the values, the lowest at the bottom edge and the highest at
// the top; nothing for fewer than two values. No axes.
class SparklineChart : public QWidget {
    Q_OBJECT
public:
    SparklineChart(std::vector<double> values, const ColorToken& color, double lineWidth = 1.5,
                   QWidget* parent = nullptr);
    void setValues(std::vector<double> values);
    const std::vector<double>& values() const { return values_; }
    // Where the values sit inside `box` (the stroke's half width kept free).
    static std::vector<QPointF> positions(const std::vector<double>& values, const QRectF& box, double inset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    const ColorToken* color_;
    double lineWidth_;
};

// Values over categories (x: the labels, evenly spaced at the centres of their
// bands; y: a value axis at the leading edge with grid lines), drawn as an
// area filled with a vertical gradient of the colour (opacity `areaOpacity` at
// the top to clear at the bottom), a line over it and a dot on the last point.
// Each point is an accessible element with its own name (and tooltip).
class AreaLineChart : public QWidget {
    Q_OBJECT
public:
    struct Point {
        QString label;           // on the horizontal axis
        double value = 0;        // non-finite values are drawn as 0
        QString accessibleName;  // read out for the point
    };
    struct Look {
        const ColorToken* color = &BrevantoTokens::Colors::infoDot;
        double lineWidth = 2.5;
        double areaOpacity = 0.22;  // 0: no area
        bool lastPointDot = true;
        double dotDiameter = 9.5;
        bool valueAxis = true;
        bool categoryAxis = true;
        bool monotone = false;  // the curve keeps within its points' heights
        bool wholeSteps = false;  // the value axis counts: whole steps only
    };
    using AxisLabel = std::function<QString(double)>;

    AreaLineChart(std::vector<Point> points, AxisLabel axisLabel, Look look, QWidget* parent = nullptr);
    AreaLineChart(std::vector<Point> points, AxisLabel axisLabel, QWidget* parent = nullptr)
        : AreaLineChart(std::move(points), std::move(axisLabel), Look{}, parent) {}

    void setPoints(std::vector<Point> points);
    const std::vector<Point>& points() const { return points_; }
    // The axis values shown, bottom first.
    std::vector<double> ticks() const;
    // The rectangle the series is drawn in, and where each point sits in it.
    QRectF plotRect() const;
    std::vector<QPointF> pointPositions() const;
    // The accessible elements of the points, in order.
    std::vector<QWidget*> pointElements() const { return elements_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildElements();
    void placeElements();
    QFont axisFont() const;

    std::vector<Point> points_;
    AxisLabel axisLabel_;
    Look look_;
    std::vector<QWidget*> elements_;
};

// Parts of a whole as a ring: the hole is `holeRatio` of the radius, the parts
// run clockwise from the top with gaps of `gap` px between them. A whole of 0
// draws an empty ring in the border colour.
class DonutChart : public QWidget {
    Q_OBJECT
public:
    struct Slice {
        double value = 0;  // negative and non-finite values count as 0
        const ColorToken* color = &BrevantoTokens::Colors::infoDot;
        QString accessibleName;
    };

    explicit DonutChart(std::vector<Slice> slices, double holeRatio = 0.6, double gap = 1.5, QWidget* parent = nullptr);
    void setSlices(std::vector<Slice> slices);
    const std::vector<Slice>& slices() const { return slices_; }
    // Each slice's share of the whole as (start, span) in degrees clockwise
    // from the top, before the gaps are taken off; empty spans for a whole of 0.
    std::vector<std::pair<double, double>> sliceAngles() const;
    // The ring segment of one slice inside `box`, gaps taken off.
    QPainterPath slicePath(std::size_t index, const QRectF& box) const;

    QSize sizeHint() const override { return {160, 160}; }
    QSize minimumSizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF ringBox() const;
    std::vector<Slice> slices_;
    double holeRatio_;
    double gap_;
};

}  // namespace brevanto::ui
