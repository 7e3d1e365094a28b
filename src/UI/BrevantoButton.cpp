/*
 * Draws two kinds of clickable button: a capsule whose look follows its treatment, and a bare row
 * of child widgets that adds just a ring of its own. For the capsule, treatment_ drives
 * everything: it picks the font and padding that size the button, and the colours are looked up
 * again at each paint, so a change of theme or treatment needs no stored colours refreshed.
 * Pressing a ghost button runs a short animation whose value becomes the opacity of its fill. Both
 * classes send key presses through one shared helper before the base class sees them.
 */
#include "UI/BrevantoButton.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

namespace {

// sizeHint() and paintEvent() both use this side length, so the space reserved for the icon
// matches what is drawn.
constexpr int kLeadingIconSize = 16;

// Decides which treatments fade when disabled. A new treatment has to be considered here, in
// isOutlined() and in the switches on padding, font, fill and text colour.
bool isFilled(ButtonTreatment t) {
    return t == ButtonTreatment::primary || t == ButtonTreatment::primaryCompact ||
           t == ButtonTreatment::destructive;
}

bool isOutlined(ButtonTreatment t) {
    return t == ButtonTreatment::secondary || t == ButtonTreatment::secondaryCompact;
}

// The radius is half the height, so the short sides become half circles: a rectangle 34 high gets
// a radius of 17.
QPainterPath capsule(const QRectF& r) {
    QPainterPath path;
    const qreal radius = r.height() / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// The pen is 2 wide and centred on its path, so insetting the path by 1 keeps the whole stroke
// inside r, where the widget's edge does not cut it off.
void drawFocusRing(QPainter& p, const QRectF& r) {
    QColor ring = Colors::accent.color();
    ring.setAlphaF(0.45f);
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(capsule(r.adjusted(1, 1, -1, -1)));
}

}  // namespace

BrevantoButton::BrevantoButton(const QString& title, ButtonTreatment treatment, QWidget* parent)
    : QAbstractButton(parent), treatment_(treatment), pressFade_(new QVariantAnimation(this)) {
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    // Layouts give the button exactly its sizeHint(), so whatever changes that hint must call
    // updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(treatmentFont(treatment));
    pressFade_->setDuration(100);
    pressFade_->setEasingCurve(QEasingCurve::OutCubic);
    pressFade_->setStartValue(0.0);
    pressFade_->setEndValue(1.0);
    // Each animation step repaints, and fillColor() reads the current value while painting.
    connect(pressFade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The treatment is tested when the signal arrives, not when it is connected, because
    // setTreatment() can change it later.
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (treatment_ != ButtonTreatment::ghost) return;
        pressFade_->setDirection(QAbstractAnimation::Forward);
        pressFade_->start();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        if (treatment_ != ButtonTreatment::ghost) return;
        // Turning the direction round lets a quick release fade back from the opacity reached so
        // far: released after 40 ms, it needs about 40 ms to vanish. From a finished fade, start()
        // runs it back from the end.
        pressFade_->setDirection(QAbstractAnimation::Backward);
        pressFade_->start();
    });
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

// Font and padding both enter sizeHint(), hence updateGeometry() as well as a repaint.
void BrevantoButton::setTreatment(ButtonTreatment treatment) {
    treatment_ = treatment;
    setFont(treatmentFont(treatment));
    updateGeometry();
    update();
}

QSize BrevantoButton::padding(ButtonTreatment t) {
    switch (t) {
    case ButtonTreatment::primary:
    case ButtonTreatment::destructive:
    case ButtonTreatment::glass: return {16, 7};
    case ButtonTreatment::primaryCompact: return {10, 3};
    case ButtonTreatment::secondary: return {24, 8};
    case ButtonTreatment::secondaryCompact: return {16, 4};
    case ButtonTreatment::ghost: return {16, 8};
    }
    // Reached just for a value outside the enum; every named treatment returns above.
    return {16, 8};
}

QFont BrevantoButton::treatmentFont(ButtonTreatment t) {
    switch (t) {
    case ButtonTreatment::primaryCompact:
    case ButtonTreatment::secondaryCompact: return BrevantoTokens::Typography::font(Style::labelMd);
    default: return BrevantoTokens::Typography::font(Style::bodyMd);
    }
}

// Reserves the run that paintEvent() centres: icon, gap and title, plus the padding on both sides.
// The gap is left out without a title, so an icon-only primary button is 16 + 2 * 16 = 48 wide.
// The height follows the taller of font and icon.
QSize BrevantoButton::sizeHint() const {
    const QFontMetrics fm(font());
    const QSize pad = padding(treatment_);
    const int icon = leadingIcon_ ? kLeadingIconSize + (text().isEmpty() ? 0 : Spacing::xsm) : 0;
    return {fm.horizontalAdvance(text()) + icon + 2 * pad.width(),
            std::max(fm.height(), leadingIcon_ ? kLeadingIconSize : 0) + 2 * pad.height()};
}

void BrevantoButton::setLeadingIcon(std::optional<BrevantoIcon> icon) {
    leadingIcon_ = icon;
    updateGeometry();
    update();
}

// Clicks count inside the capsule, not in the corners of the rectangle. Adding 0.5 tests the
// middle of the pixel instead of its top left corner.
bool BrevantoButton::hitButton(const QPoint& pos) const {
    return capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

QColor BrevantoButton::fillColor() const {
    switch (treatment_) {
    case ButtonTreatment::primary:
    case ButtonTreatment::primaryCompact: {
        QColor c = Colors::accent.color();
        // The pressed accent darkens in dark mode and lightens in light mode. darker(115) divides
        // the colour's HSV value by 1.15, so 230 becomes 200.
        return isDown() ? (Theme::instance().appearance() == Appearance::dark ? c.darker(115) : c.lighter(160))
                        : c;
    }
    case ButtonTreatment::destructive: return isDown() ? Colors::dangerDot.color().darker(115) : Colors::dangerDot.color();
    case ButtonTreatment::secondary:
    case ButtonTreatment::secondaryCompact: return isDown() ? Colors::bgSunken.color() : Colors::bgSurface.color();
    case ButtonTreatment::ghost: {
        QColor c = Colors::bgSunken.color();
        // Opacity comes from the animation, not from isDown(), so the fill remains visible while
        // it fades after the release.
        c.setAlphaF(float(pressFade_->currentValue().toReal()));
        return c;
    }
    case ButtonTreatment::glass: {
        QColor c = Colors::fg.color();
        c.setAlphaF(isDown() ? 0.14f : 0.07f);
        return c;
    }
    }
    return Qt::transparent;
}

QColor BrevantoButton::textColor() const {
    switch (treatment_) {
    case ButtonTreatment::primary:
    case ButtonTreatment::primaryCompact: return Colors::accentInk.color();
    case ButtonTreatment::destructive: return QColor(Qt::white);
    default: return Colors::fg.color();
    }
}

namespace {

// Return or Enter without a modifier on a focused button: pressed as Space
// presses it (a held key presses once).
bool pressedByReturn(QAbstractButton* button, QKeyEvent* event) {
    // The Enter key of the numeric pad carries KeypadModifier, so that one is masked out before
    // checking that no modifier is held.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Repeats of a held key are accepted and reported as handled too, so they reach neither the
    // base class nor a parent. Nothing touches the button after click(), whose slots may do
    // anything.
    event->accept();
    if (!event->isAutoRepeat() && button->isEnabled()) button->click();
    return true;
}

}  // namespace

void BrevantoButton::keyPressEvent(QKeyEvent* event) {
    if (!pressedByReturn(this, event)) QAbstractButton::keyPressEvent(event);
}

void PlainButton::keyPressEvent(QKeyEvent* event) {
    if (!pressedByReturn(this, event)) QAbstractButton::keyPressEvent(event);
}

void BrevantoButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // Only the filled treatments have a disabled look, as the platform's
    // prominent buttons do.
    if (isFilled(treatment_) && !isEnabled()) p.setOpacity(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawPath(capsule(r));
    if (isOutlined(treatment_)) {
        p.setPen(QPen(Colors::borderStrong.color(), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel of inset puts the 1 pixel stroke wholly inside the widget.
        p.drawPath(capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
    } else if (treatment_ == ButtonTreatment::glass) {
        QColor edge = Colors::fg.color();
        edge.setAlphaF(0.16f);
        p.setPen(QPen(edge, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    // Set again here because the shapes above leave their own pen behind.
    p.setPen(textColor());
    p.setFont(font());
    if (leadingIcon_) {
        // Icon and title as one centred run.
        const QFontMetrics fm(font());
        const int textWidth = fm.horizontalAdvance(text());
        // The same sum as in sizeHint(), without the padding. Half of it is taken off the centre
        // to find where the icon starts.
        const int run = kLeadingIconSize + (text().isEmpty() ? 0 : Spacing::xsm + textWidth);
        const qreal left = r.center().x() - run / 2.0;
        const QRectF iconBox(left, r.center().y() - kLeadingIconSize / 2.0, kLeadingIconSize, kLeadingIconSize);
        paintBrevantoIcon(p, iconBox, *leadingIcon_, textColor());
        const QRectF textBox(iconBox.right() + Spacing::xsm, r.top(), textWidth + 2, r.height());
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    } else {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus && testAttribute(Qt::WA_KeyboardFocusChange)) drawFocusRing(p, r);
}

PlainButton::PlainButton(int spacing, QWidget* parent) : QAbstractButton(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(QMargins());
    row_->setSpacing(spacing);
    // Takes focus by Tab but not by a click, unlike the capsule button's StrongFocus.
    setFocusPolicy(Qt::TabFocus);
}

void PlainButton::add(QWidget* child, int stretch) {
    // Without this a child under the pointer would get the press itself and the button would not
    // see it.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->addWidget(child, stretch);
}

QSize PlainButton::sizeHint() const { return row_->sizeHint(); }
QSize PlainButton::minimumSizeHint() const { return row_->minimumSize(); }

void PlainButton::paintEvent(QPaintEvent*) {
    if (!hasFocus() || !testAttribute(Qt::WA_KeyboardFocusChange)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ring = BrevantoTokens::Colors::accent.color();
    ring.setAlphaF(0.45f);
    p.setPen(QPen(ring, 1.5));
    // The inset is half the 1.5 pen, which keeps the stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
}

}  // namespace brevanto::ui
