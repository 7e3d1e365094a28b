/*
 * Draws a 16 px check box beside a title and optional subtitle, and tells the user's flips apart
 * from the owner's writes. The labels are child widgets placed by a layout, while the box is
 * painted by hand in the margin that layout leaves free. The on/off state is QAbstractButton's own
 * checked flag; its toggled signal is passed on as changed unless setOn is doing the writing.
 */
#include "UI/BrevantoToggle.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "UI/ControlSupport.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

namespace {
constexpr int kBox = 16;
}  // namespace

BrevantoToggle::BrevantoToggle(const QString& label, bool isOn, const std::optional<QString>& subtitle,
                               QWidget* parent)
    : QAbstractButton(parent), title_(new TokenLabel(label, Style::bodyMd, Colors::fg)) {
    setCheckable(true);
    // Runs before toggled is connected, so the starting state is not reported as a change.
    setChecked(isOn);
    setFocusPolicy(Qt::StrongFocus);
    setText(label);
    auto* column = new QVBoxLayout(this);
    // The left margin keeps the painted box clear of the text: 16 px of box plus a gap of 8 makes
    // 24.
    column->setContentsMargins(kBox + Spacing::sm, 0, 0, 0);
    column->setSpacing(Spacing::xs);
    title_->setWordWrap(true);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title_);
    if (subtitle) {
        // Present but empty still adds its (empty) row.
        subtitle_ = new TokenLabel(*subtitle, Style::bodySm, Colors::fgMuted);
        subtitle_->setWordWrap(true);
        subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Reserves one line of text, so an empty subtitle still has height.
        subtitle_->setMinimumHeight(subtitle_->fontMetrics().height());
        column->addWidget(subtitle_);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Whatever flips it (a click, Space, a screen reader's toggle action), the owner hears it.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!settingFromOwner_) emit changed(on);
    });
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void BrevantoToggle::setOn(bool on) {
    // toggled fires inside setChecked, so the flag must be up before that call and down after it.
    settingFromOwner_ = true;
    setChecked(on);
    settingFromOwner_ = false;
    update();
}

QRect BrevantoToggle::boxRect() const {
    // Centres the box on the first title line, even when the title wraps: a 20 px line gives y =
    // 2, a 14 px line is held at 0.
    const int lineHeight = title_->fontMetrics().height();
    return {0, qMax(0, (lineHeight - kBox) / 2), kBox, kBox};
}

QSize BrevantoToggle::sizeHint() const { return layout()->sizeHint(); }
QSize BrevantoToggle::minimumSizeHint() const { return layout()->minimumSize(); }
int BrevantoToggle::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void BrevantoToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    // Half a pixel inward, so the 1 px outline covers whole pixels instead of blurring over two.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::accent.color());
        p.drawRoundedRect(box, 4, 4);
        QPainterPath tick;
        // With the box at y = 0 the tick runs from (4.5, 8.5) through (7.3, 11.3) to (11.7, 5).
        tick.moveTo(box.left() + 4, box.center().y() + 0.5);
        tick.lineTo(box.left() + 6.8, box.bottom() - 4.2);
        tick.lineTo(box.right() - 3.8, box.top() + 4.5);
        p.setPen(QPen(Colors::accentInk.color(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(Colors::borderStrong.color(), 1));
        p.setBrush(Colors::bgSurface.color());
        p.drawRoundedRect(box, 4, 4);
    }
    if (hasFocus() && testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring = Colors::accent.color();
        ring.setAlphaF(0.45f);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 5, 5);
    }
}

}  // namespace brevanto::ui
