/*
 * Paints a rounded card surface and builds two kinds of figure card on it: MetricTile from
 * ready-made text, and StatCard from an amount in cents with an optional tone dot, sparkline and
 * fine print. CardFrame only paints the background; the cards lay their labels over it as child
 * widgets in a column. A change of appearance reaches the dot and the sparkline in different ways:
 * the dot looks its colour up at each paint, while the sparkline stores one and is given a new one
 * by Theme's signal.
 */
#include "UI/MetricTile.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/BrevantoFormat.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Typography = BrevantoTokens::Typography;

CardFrame::CardFrame(std::optional<int> minHeight, int radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    // The minimum given leaves out 32 pixels of the frame: a minHeight of 100 makes the widget at
    // least 132 high.
    if (minHeight) setMinimumHeight(*minHeight + 32);
    // The Minimum policy lets a card grow past its hint, for example beside a taller card in a
    // row. The stretch that ends each card's column takes up that extra height, so the labels stay
    // at the top.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRounded(painter, rect(), radius_, Colors::bgSurface.color());
}

MetricTile::MetricTile(const QString& label, const QString& value, std::optional<QString> subtext,
                       std::optional<int> minHeight, QWidget* parent)
    : CardFrame(minHeight, 16, parent), value_(new OneLineLabel(value, Style::display, Colors::fg, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(BrevantoTokens::Spacing::all(BrevantoTokens::Spacing::lg));
    column->setSpacing(BrevantoTokens::Spacing::sm);
    auto* caption = wrappedLabel(label, Style::labelMd, Colors::fgMuted, this);
    column->addWidget(caption);
    value_->setMinimumScale(0.5);
    column->addWidget(value_);
    // The note stands on a line of its own under the figure: no separator before it.
    if (subtext) column->addWidget(wrappedLabel(*subtext, Style::caption, Colors::fgSubtle, this));
    column->addStretch(1);
    setAccessibleName(label + QStringLiteral(", ") + value + (subtext ? QStringLiteral(", ") + *subtext : QString()));
}

Sparkline::Sparkline(std::vector<double> values, QColor color, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), color_(color) {
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Spreads the values evenly over the width and scales them between the lowest and the highest,
// with y turned round because Qt's y axis points down. The values 2, 4, 3 in 100 by 28 give (0,
// 28), (50, 0) and (100, 14). Fewer than two values give no points, which also keeps the division
// by last away from zero.
std::vector<QPointF> Sparkline::points(const std::vector<double>& values, QSizeF size) {
    std::vector<QPointF> result;
    if (values.size() < 2) return result;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // Equal values have no range to divide by; with 1.0 in its place they form a flat line along
    // the bottom edge.
    const double range = *hi - *lo == 0 ? 1.0 : *hi - *lo;
    const double last = static_cast<double>(values.size() - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        result.emplace_back(size.width() * static_cast<double>(i) / last,
                            size.height() * (1.0 - (values[i] - *lo) / range));
    }
    return result;
}

void Sparkline::setColor(QColor color) {
    color_ = color;
    update();
}

void Sparkline::paintEvent(QPaintEvent*) {
    const auto pts = points(values_, size());
    if (pts.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath line(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) line.lineTo(pts[i]);
    // The area starts on the bottom edge under the first point, follows the line and drops back to
    // the bottom under the last, so the fill lies beneath the line. The line is stroked afterwards
    // to stay on top of it.
    QPainterPath area(QPointF(pts.front().x(), height()));
    for (const QPointF& p : pts) area.lineTo(p);
    area.lineTo(pts.back().x(), height());
    area.closeSubpath();
    QColor fill = color_;
    fill.setAlphaF(0.12);
    painter.fillPath(area, fill);
    QPen pen(color_, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(line, pen);
}

namespace {
class ToneDot : public QWidget {
public:
    ToneDot(SemanticTone tone, QWidget* parent) : QWidget(parent), tone_(tone) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Looked up here and not kept as a colour, so a repaint is enough to follow the current
        // appearance.
        painter.setBrush(toneColors(tone_).dot);
        painter.drawEllipse(rect());
    }

private:
    SemanticTone tone_;
};
}  // namespace

// A written detail goes before the count, and a count needs its label: 3 with "open" gives "3
// open", 3 without a label gives no fine print.
std::optional<QString> StatCard::finePrint(const Content& content) {
    if (content.detail) return content.detail;
    if (content.count && content.countLabel) return QString::number(*content.count) + u' ' + *content.countLabel;
    return std::nullopt;
}

// The base is initialised first, so content.minHeight is read before content is moved from; the
// code after that reads content_. Since amount_ is built from content_, content_ has to be
// declared before it in the class.
StatCard::StatCard(Content content, QWidget* parent)
    : CardFrame(content.minHeight, 16, parent), content_(std::move(content)),
      amount_(new OneLineLabel(BrevantoFormat::euro(content_.cents), Style::display,
                               content_.cents < 0 ? Colors::dangerFg : Colors::fg, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(BrevantoTokens::Spacing::all(BrevantoTokens::Spacing::lg));
    column->setSpacing(BrevantoTokens::Spacing::sm);
    auto* header = new QHBoxLayout;
    header->setSpacing(BrevantoTokens::Spacing::xs);
    if (content_.tone != SemanticTone::muted) header->addWidget(dot_ = new ToneDot(content_.tone, this), 0, Qt::AlignVCenter);
    header->addWidget(wrappedLabel(content_.title, Style::labelMd, Colors::fgMuted, this), 1);
    column->addLayout(header);
    amount_->setMinimumScale(0.5);
    column->addWidget(amount_);
    // With fewer than two values the sparkline would have nothing to draw and would leave an empty
    // strip 28 pixels high.
    if (content_.spark && content_.spark->size() >= 2) {
        spark_ = new Sparkline(*content_.spark, content_.sparkColor.value_or(toneColors(content_.tone).dot), this);
        column->addWidget(spark_);
        // Without a colour of its own the line follows the tone's dot in either look.
        if (!content_.sparkColor) {
            // The sparkline is the connection's context object, so Qt drops the connection when it
            // is destroyed and the captured pointer is not used after that. The tone is captured
            // by value, which keeps the lambda independent of the card.
            connect(&Theme::instance(), &Theme::appearanceChanged, spark_,
                    [spark = spark_, tone = content_.tone] { spark->setColor(toneColors(tone).dot); });
        }
    }
    const auto fine = finePrint(content_);
    if (fine) column->addWidget(wrappedLabel(*fine, Style::caption, Colors::fgSubtle, this));
    column->addStretch(1);
    setAccessibleName(content_.title + QStringLiteral(", ") + amount_->text() + (fine ? QStringLiteral(", ") + *fine : QString()));
}

}  // namespace brevanto::ui
