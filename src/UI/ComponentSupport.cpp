/*
 * Builds and paints small interface pieces: a context menu, text that shrinks before it is cut,
 * and a busy indicator with layouts that centre it. For the text, fittedFont picks a size for the
 * current width and shownText cuts what still doesn't fit; painting and the tooltip both rely on
 * these, so they agree. A change of text, font or width must therefore refresh the tooltip. The
 * static and free painting helpers restore the painter's state before they return.
 */
#include "UI/ComponentSupport.hpp"

#include "UI/PlainMessageBox.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

// Call this once per widget: each call adds another connection and so another menu. The actions
// are read when the menu is asked for, so later changes to them show up.
void offerActionsAsContextMenu(QWidget* target) {
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(target, &QWidget::customContextMenuRequested, target, [target](const QPoint& at) {
        const QList<QAction*> actions = target->actions();
        if (actions.isEmpty()) return;
        auto* menu = new QMenu(target->window());
        // popup returns at once, so the menu has to delete itself when it closes. The actions
        // still belong to their owner.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions(actions);
        menu->popup(target->mapToGlobal(at));
    });
}


namespace Colors = BrevantoTokens::Colors;

TokenLabel* wrappedLabel(const QString& text, Style style, const ColorToken& color, QWidget* parent) {
    auto* label = new TokenLabel(text, style, color, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* iconSlot(BrevantoIcon icon, int size, const ColorToken& color, int slotWidth, QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setFixedWidth(slotWidth);
    auto* box = new QHBoxLayout(slot);
    // The style's default margins would take space from slotWidth.
    box->setContentsMargins(QMargins());
    box->addWidget(new TokenIconView(icon, size, color, slot), 0, Qt::AlignCenter);
    return slot;
}

OneLineLabel::OneLineLabel(const QString& text, Style style, const ColorToken& color, QWidget* parent)
    : QWidget(parent), text_(text), font_(BrevantoTokens::Typography::font(style)), color_(&color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// The size hint depends on the text, so the layout is told as well as the painter.
void OneLineLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    refreshToolTip();
    updateGeometry();
    update();
}

void OneLineLabel::setFontStyle(QFont font) {
    font_ = std::move(font);
    refreshToolTip();
    updateGeometry();
    update();
}

void OneLineLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshToolTip();
}

// The label manages its own tooltip: one set from outside is cleared as soon as the text fits.
void OneLineLabel::refreshToolTip() {
    const bool cut = shownText() != text_;
    if (!cut) setToolTip(QString());
    else if (toolTip() != plainToolTip(text_)) setToolTip(plainToolTip(text_));
}

// Tries sizes downwards in half steps until the text fits. At 13 px and a scale of 0.8 the floor
// is 10.4, and the sizes tried round to 13, 12 and 11.
QFont OneLineLabel::fittedFont() const {
    QFont font = font_;
    if (minimumScale_ >= 1.0) return font;
    const qreal full = font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSizeF();
    const qreal floor = full * minimumScale_;
    for (qreal size = full; size >= floor; size -= 0.5) {
        if (font_.pixelSize() > 0) font.setPixelSize(static_cast<int>(std::lround(size)));
        else font.setPointSizeF(size);
        if (QFontMetricsF(font).horizontalAdvance(text_) <= width()) return font;
    }
    // Rounded up, so that a whole pixel size doesn't fall below the floor.
    if (font_.pixelSize() > 0) font.setPixelSize(static_cast<int>(std::ceil(floor)));
    else font.setPointSizeF(floor);
    return font;
}

QString OneLineLabel::shownText() const {
    return QFontMetrics(fittedFont()).elidedText(text_, Qt::ElideRight, width());
}

QSize OneLineLabel::sizeHint() const {
    const QFontMetrics metrics(font_);
    // Measured in the unshrunk font. The whole-number width may be rounded down, and the extra
    // pixel keeps the text from being shrunk at its own hint.
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

// Two ellipses wide at least, unless the whole text needs less, so a layout can squeeze the label.
QSize OneLineLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font_);
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("…")) * 2), metrics.height()};
}

void OneLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(fittedFont());
    painter.setPen(color_->color());
    painter.drawText(rect(), static_cast<int>(alignment_), shownText());
}

ActivitySpinner::ActivitySpinner(int size, QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)), color_(&Colors::fgMuted) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Eight steps of 80 ms make a turn of 640 ms.
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 8;
        update();
    });
}

void ActivitySpinner::paint(QPainter& painter, const QRectF& rect, QColor color, int step) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = rect.center();
    const qreal outer = std::min(rect.width(), rect.height()) / 2.0;
    const qreal inner = outer * 0.45;
    QPen pen(color, std::max(1.2, outer * 0.22), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < 8; ++i) {
        // Adding 8 keeps the remainder from going negative. At step 2, spoke 2 has age 0 and is
        // opaque, spoke 1 has 0.89 and spoke 3, the oldest, 0.23.
        const int age = (step - i + 8) % 8;
        QColor stroke = color;
        stroke.setAlphaF(1.0 - age * 0.11);
        pen.setColor(stroke);
        painter.setPen(pen);
        const qreal angle = i * M_PI / 4.0;
        // With y pointing down, this puts spoke 0 at the top and the rest clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        // Ends half a pen width early, so the round cap stays within the outer radius.
        painter.drawLine(centre + direction * inner, centre + direction * (outer - pen.widthF() / 2));
    }
    painter.restore();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), color_->color(), step_);
}

// The timer runs only between show and hide, so a hidden spinner causes no wake-ups.
void ActivitySpinner::showEvent(QShowEvent*) { timer_->start(); }
void ActivitySpinner::hideEvent(QHideEvent*) { timer_->stop(); }

// Resolves the tokens at the time of the call; a kept result doesn't follow a theme change.
ToneColors toneColors(SemanticTone tone) {
    return {foreground(tone).color(), background(tone).color(), dot(tone).color()};
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

QWidget* makeLoadingPage(QWidget* parent) {
    namespace Spacing = BrevantoTokens::Spacing;
    using layout::Aligned, layout::Column, layout::Gap, layout::Margins, layout::Stretch;
    auto* page = new QWidget(parent);
    // The equal stretches above and below centre the spinner vertically.
    Column{
        Margins(Spacing::nestedInset),
        Gap(Spacing::sm),
        Stretch,
        Aligned(new ActivitySpinner(20, page), Qt::AlignHCenter),
        Stretch,
    }.attachTo(page);
    return page;
}

QWidget* makeLoadingLine(QWidget* parent) {
    namespace Spacing = BrevantoTokens::Spacing;
    using layout::Margins, layout::Row, layout::Stretch;
    auto* line = new QWidget(parent);
    Row{Margins(Spacing::none, Spacing::xl), Stretch, new ActivitySpinner(20, line), Stretch}.attachTo(line);
    return line;
}

}  // namespace brevanto::ui
