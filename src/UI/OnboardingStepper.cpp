/*
 * Lays out and paints a centred row of numbered badges joined by bars, with an optional label
 * under each. The geometry rests on itemWidth(): contentWidth() sums the items, badgeRect() walks
 * across them from the centred left edge, and connectorRect() starts from the badge. paintEvent()
 * and sizeHint() read those results. No position is stored, so the row follows the widget's width
 * at each paint.
 */
#include "UI/OnboardingStepper.hpp"

#include <QPainter>

#include <algorithm>

#include "UI/BrevantoIcon.hpp"
#include "UI/ComponentSupport.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
namespace Typography = BrevantoTokens::Typography;

namespace {
constexpr int kBadge = 28;
constexpr int kBar = 28;
constexpr int kBottom = 16;

QFont numberFont() { return Typography::faceFont(Typography::sansMedium, 12); }
QFont labelFont() { return Typography::faceFont(Typography::sansMedium, 11); }
}  // namespace

// Indices count from 0: with current 2, steps 0 and 1 are done, step 2 is current and the rest are
// later. A current equal to the total leaves every step done.
OnboardingStepper::StepState OnboardingStepper::stepState(int index, int current) {
    if (index < current) return StepState::done;
    if (index == current) return StepState::current;
    return StepState::later;
}

OnboardingStepper::OnboardingStepper(int current, int total, QStringList labels, QWidget* parent)
    : QWidget(parent), current_(current), total_(std::max(0, total)), labels_(std::move(labels)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OnboardingStepper::setCurrent(int current) {
    // No updateGeometry() is needed, because no size depends on the current step.
    current_ = current;
    update();
}

int OnboardingStepper::itemWidth(int index) const {
    // Fewer labels than steps is allowed: a step without one is as wide as its badge.
    if (index >= labels_.size()) return kBadge;
    // A label never narrows an item below its badge: text 20 px wide gives max(28, 21) = 28, text
    // 40 px wide gives 41.
    return std::max(kBadge, QFontMetrics(labelFont()).horizontalAdvance(labels_[index]) + 1);
}

int OnboardingStepper::contentWidth() const {
    int width = 0;
    for (int i = 0; i < total_; ++i) {
        width += itemWidth(i);
        // The last item has no bar after it. Three unlabelled steps take 3·28 + 2·28 = 140 px plus
        // four gaps of Spacing::sm.
        if (i < total_ - 1) width += 2 * Spacing::sm + kBar;
    }
    return width;
}

QRect OnboardingStepper::badgeRect(int index) const {
    // Negative when the widget is narrower than the row, which then runs over both ends alike.
    int x = (width() - contentWidth()) / 2;
    for (int i = 0; i < index; ++i) x += itemWidth(i) + 2 * Spacing::sm + kBar;
    return {x + (itemWidth(index) - kBadge) / 2, 0, kBadge, kBadge};
}

QRect OnboardingStepper::connectorRect(int index) const {
    // The null rectangle tells paintEvent() that there is no bar to fill.
    if (index >= total_ - 1) return {};
    const QRect badge = badgeRect(index);
    const int itemRight = badge.center().x() - itemWidth(index) / 2 + itemWidth(index);
    return {itemRight + Spacing::sm, kBadge / 2, kBar, 1};
}

QSize OnboardingStepper::sizeHint() const {
    // Labels without steps reserve no height; with a total of 0 only kBottom remains.
    const bool labelled = !labels_.isEmpty() && total_ > 0;
    const int height =
        (total_ > 0 ? kBadge : 0) + (labelled ? Spacing::xs + QFontMetrics(labelFont()).height() : 0) + kBottom;
    return {contentWidth(), height};
}

void OnboardingStepper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < total_; ++i) {
        const StepState state = stepState(i, current_);
        const QRect badge = badgeRect(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush((state == StepState::later ? Colors::bgSunken : Colors::accent).color());
        painter.drawEllipse(badge);
        if (state == StepState::later) {
            painter.setPen(QPen(Colors::border.color(), 1));
            painter.setBrush(Qt::NoBrush);
            // The half-pixel inset keeps the 1 px pen, which is centred on its path, inside the 28
            // px badge.
            painter.drawEllipse(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (state == StepState::done) {
            painter.drawPixmap(QRect(badge.center().x() - 6, badge.center().y() - 6, 13, 13),
                               brevantoIconPixmap(BrevantoIcon::check, 13, Colors::accentInk.color()));
        } else {
            painter.setFont(numberFont());
            painter.setPen((state == StepState::current ? Colors::accentInk : Colors::fgSubtle).color());
            painter.drawText(badge, Qt::AlignCenter, QString::number(i + 1));
        }
        if (i < labels_.size()) {
            const int w = itemWidth(i);
            // QRect::center() rounds down for an even width (13 of 28), so 1 is added before half
            // the label's width is taken off; a 28 px label then starts exactly at the badge's
            // left edge.
            const QRect label(badge.center().x() + 1 - w / 2, kBadge + Spacing::xs, w,
                              QFontMetrics(labelFont()).height());
            painter.setFont(labelFont());
            painter.setPen((state == StepState::current ? Colors::fg : Colors::fgSubtle).color());
            painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, labels_[i]);
        }
        const QRect bar = connectorRect(i);
        // A bar is filled once the step before it is done: with current 2, bars 0 and 1 are
        // filled, so the fill reaches the current badge.
        if (!bar.isNull()) painter.fillRect(bar, (i < current_ ? Colors::accent : Colors::border).color());
    }
}

}  // namespace brevanto::ui
