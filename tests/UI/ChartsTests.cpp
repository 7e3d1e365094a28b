// The painted charts: the spline through the points, round axis values, the
// area-and-line chart's geometry and accessible points, and the donut's parts
// and gaps.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QPainterPath>

#include <cmath>
#include <limits>

#include "UI/BrevantoTokens.hpp"
#include "UI/Charts.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

using test::ScreenTest;
namespace Colors = BrevantoTokens::Colors;

// The end points of the path's cubic segments, the start included.
std::vector<QPointF> segmentEnds(const QPainterPath& path) {
    std::vector<QPointF> ends;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto element = path.elementAt(i);
        if (element.type == QPainterPath::MoveToElement) ends.emplace_back(element.x, element.y);
        // A cubic is CurveTo, CurveToData, CurveToData: the last is its end.
        if (element.type == QPainterPath::CurveToElement) {
            const auto end = path.elementAt(i + 2);
            ends.emplace_back(end.x, end.y);
        }
    }
    return ends;
}

TEST(Charts, TheSplineRunsThroughEveryPointAsCubics) {
    const std::vector<QPointF> points = {{0, 50}, {10, 10}, {11, 12}, {40, 80}, {80, 20}};
    const QPainterPath path = catmullRomPath(points);
    EXPECT_EQ(segmentEnds(path), points);
    // The first segment leaves from its own point: no handle before the start.
    EXPECT_EQ(QPointF(path.elementAt(1).x, path.elementAt(1).y), points.front());
    // Points in a line give a straight path.
    const QPainterPath straight = catmullRomPath({{0, 0}, {10, 10}, {20, 20}, {30, 30}});
    for (int i = 0; i < straight.elementCount(); ++i)
        EXPECT_NEAR(straight.elementAt(i).x, straight.elementAt(i).y, 1e-9) << i;
    EXPECT_EQ(catmullRomPath({}).elementCount(), 0);
    EXPECT_EQ(catmullRomPath({{3, 4}}).elementCount(), 1);
    // Repeated points give no division by zero.
    for (const QPointF& end : segmentEnds(catmullRomPath({{5, 5}, {5, 5}, {9, 1}}))) {
        EXPECT_TRUE(std::isfinite(end.x()) && std::isfinite(end.y()));
    }
}

TEST(Charts, TheCentripetalSplineKeepsAShortGapFromLooping) {
    // A short gap between two long ones: a uniform spline would overshoot and
    // loop back there; the centripetal one keeps both handles inside the gap.
    const std::vector<QPointF> points = {{0, 0}, {100, 0}, {101, 1}, {201, 1}};
    const QPainterPath path = catmullRomPath(points);
    ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
    const QPointF c1(path.elementAt(4).x, path.elementAt(4).y);
    const QPointF c2(path.elementAt(5).x, path.elementAt(5).y);
    EXPECT_GE(c1.x(), 100.0);
    EXPECT_LE(c1.x(), 101.0);
    EXPECT_GE(c2.x(), 100.0);
    EXPECT_LE(c2.x(), 101.0);
}

// Between a month of nothing and a month of revenue the monotone curve never
// leaves the two months' range (the Catmull-Rom curve dips under the axis there).
TEST(Charts, TheMonotoneCurveStaysWithinEachGapsHeights) {
    const std::vector<QPointF> points = {{0, 0}, {10, 0}, {20, 100}, {30, 5}, {40, 5}, {50, 60}, {60, 0}};
    // How far the curve leaves the heights of the two points it runs between.
    const auto overshoot = [&](const QPainterPath& path) {
        double worst = 0;
        for (int step = 0; step <= 2000; ++step) {
            const QPointF at = path.pointAtPercent(step / 2000.0);
            for (std::size_t gap = 0; gap + 1 < points.size(); ++gap) {
                if (at.x() < points[gap].x() || at.x() > points[gap + 1].x()) continue;
                const double low = std::min(points[gap].y(), points[gap + 1].y());
                const double high = std::max(points[gap].y(), points[gap + 1].y());
                worst = std::max({worst, low - at.y(), at.y() - high});
            }
        }
        return worst;
    };
    const QPainterPath path = monotonePath(points);
    EXPECT_EQ(segmentEnds(path), points);
    EXPECT_LT(overshoot(path), 1e-6);
    EXPECT_GT(overshoot(catmullRomPath(points)), 1.0) << "the case the monotone curve is for";
    EXPECT_EQ(monotonePath({}).elementCount(), 0);
    EXPECT_EQ(monotonePath({{3, 4}}).elementCount(), 1);
}

TEST(Charts, AxisTicksAreRoundAndCoverTheRange) {
    struct Case {
        double low, high;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {0, 9900, {0, 2500, 5000, 7500, 10000}},
        {0, 1, {0, 0.25, 0.5, 0.75, 1}},
        {0, 0, {0, 1, 2, 3, 4}},
        {5, 5, {5, 6, 7, 8, 9}},
        {-250, 1000, {-500, 0, 500, 1000}},
        {0, 37, {0, 10, 20, 30, 40}},
        {std::numeric_limits<double>::quiet_NaN(), 100, {0, 25, 50, 75, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(axisTicks(c.low, c.high), c.expected) << c.low << " " << c.high;
}

TEST(Charts, TheAreaChartPlacesItsPointsAndNamesThem) {
    AreaLineChart chart({{"jan", 0, "januari: nul"}, {"feb", 500, "februari"}, {"mrt", 1000, "maart"}},
                        [](double v) { return QString::number(v); });
    chart.resize(300, 150);
    const QRectF plot = chart.plotRect();
    const auto positions = chart.pointPositions();
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_DOUBLE_EQ(positions[0].y(), plot.bottom());
    EXPECT_DOUBLE_EQ(positions[2].y(), plot.top());
    // Band centres, evenly spaced.
    EXPECT_NEAR(positions[1].x() - positions[0].x(), plot.width() / 3, 1e-9);
    EXPECT_NEAR(positions[0].x() - plot.left(), plot.width() / 6, 1e-9);
    ASSERT_EQ(chart.pointElements().size(), 3u);
    EXPECT_EQ(chart.pointElements()[0]->accessibleName(), QStringLiteral("januari: nul"));
    EXPECT_EQ(chart.pointElements()[2]->toolTip(), QStringLiteral("maart"));
    // Non-finite values sit on the zero line rather than breaking the chart.
    chart.setPoints({{"a", std::numeric_limits<double>::infinity(), "a"}, {"b", 10, "b"}});
    EXPECT_EQ(chart.pointElements().size(), 2u);
    EXPECT_DOUBLE_EQ(chart.pointPositions()[0].y(), chart.plotRect().bottom());
}

TEST(Charts, TheDonutSharesTheRingAndLeavesGaps) {
    DonutChart donut({{1, &Colors::infoDot, "a"}, {3, &Colors::okDot, "b"}, {-5, &Colors::warnDot, "c"},
                      {std::nan(""), &Colors::dangerDot, "d"}});
    donut.resize(200, 200);
    const auto angles = donut.sliceAngles();
    ASSERT_EQ(angles.size(), 4u);
    EXPECT_DOUBLE_EQ(angles[0].second, 90);
    EXPECT_DOUBLE_EQ(angles[1].first, 90);
    EXPECT_DOUBLE_EQ(angles[1].second, 270);
    EXPECT_DOUBLE_EQ(angles[2].second, 0);
    EXPECT_DOUBLE_EQ(angles[3].second, 0);
    const QRectF box(0, 0, 200, 200);
    const QPainterPath first = donut.slicePath(0, box);
    const QPainterPath second = donut.slicePath(1, box);
    EXPECT_FALSE(first.intersects(second));  // the gap keeps them apart
    EXPECT_TRUE(donut.slicePath(2, box).isEmpty());
    // The hole is 0.6 of the radius: the centre and a point at half the radius are empty.
    EXPECT_FALSE(second.contains(QPointF(100, 100)));
    EXPECT_FALSE(second.contains(QPointF(100, 150)));
    EXPECT_TRUE(second.contains(QPointF(100, 180)));  // at 0.8 of the radius, in the lower half

    // One part alone is a whole ring, without a gap.
    DonutChart single({{0, &Colors::infoDot, ""}, {7, &Colors::okDot, ""}});
    const QPainterPath ring = single.slicePath(1, box);
    EXPECT_TRUE(ring.contains(QPointF(100, 10)));
    EXPECT_TRUE(ring.contains(QPointF(100, 190)));
    EXPECT_FALSE(ring.contains(QPointF(100, 100)));
    DonutChart none({{0, &Colors::infoDot, ""}});
    EXPECT_DOUBLE_EQ(none.sliceAngles()[0].second, 0);
}

class ChartsGallery : public ScreenTest {};

TEST_F(ChartsGallery, ChartsAsTheyAreDrawn) {
    QWidget holder;
    holder.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&holder);
    auto* donut = new DonutChart({{5, &Colors::infoDot, "a"}, {3, &Colors::okDot, "b"}, {2, &Colors::warnDot, "c"},
                                  {1, &Colors::plumDot, "d"}});
    donut->setFixedSize(160, 160);
    row->addWidget(donut);
    std::vector<AreaLineChart::Point> points;
    const double values[] = {412, 655, 538, 720, 801.5, 990};
    const char* labels[] = {"jan", "feb", "mrt", "apr", "mei", "jun"};
    for (int i = 0; i < 6; ++i) points.push_back({labels[i], values[i], labels[i]});
    row->addWidget(new AreaLineChart(points, [](double v) { return QString::number(v); }), 1);
    auto* spark = new SparklineChart({4, 6, 5, 7, 8, 10}, Colors::okDot);
    spark->setFixedWidth(120);
    row->addWidget(spark);
    holder.resize(720, 190);
    grab(holder, "charts");
}

}  // namespace
}  // namespace brevanto::ui
