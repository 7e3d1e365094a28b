#include "UI/ComponentSupport.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "UI/BrevantoFormat.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

InkLabel::InkLabel(const QString& text, Style style, const ColorToken& color, QWidget* parent)
    : QLabel(parent), color_(&color) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setStyle(style);
    applyColor();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { applyColor(); });
}

void InkLabel::setColor(const ColorToken& color, double opacity) {
    color_ = &color;
    opacity_ = opacity;
    applyColor();
}

void InkLabel::setStyle(Style style) { setFont(BrevantoTokens::Typography::font(style)); }

void InkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The application palette follows the appearance; keep our own ink on top of it.
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::WindowText) != color_->color()) applyColor();
}

void InkLabel::applyColor() {
    QColor ink = color_->color();
    ink.setAlphaF(opacity_);
    QPalette p = palette();
    if (p.color(QPalette::WindowText) == ink && p.color(QPalette::Text) == ink) return;
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);
    setPalette(p);
}

OneLineLabel::OneLineLabel(const QString& text, Style style, const ColorToken& color, QWidget* parent)
    : QWidget(parent), text_(text), font_(BrevantoTokens::Typography::font(style)), color_(&color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void OneLineLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void OneLineLabel::setFontStyle(QFont font) {
    font_ = std::move(font);
    updateGeometry();
    update();
}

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
    if (font_.pixelSize() > 0) font.setPixelSize(static_cast<int>(std::ceil(floor)));
    else font.setPointSizeF(floor);
    return font;
}

QString OneLineLabel::shownText() const {
    return QFontMetrics(fittedFont()).elidedText(text_, Qt::ElideRight, width());
}

QSize OneLineLabel::sizeHint() const {
    const QFontMetrics metrics(font_);
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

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
        const int age = (step - i + 8) % 8;
        QColor stroke = color;
        stroke.setAlphaF(1.0 - age * 0.11);
        pen.setColor(stroke);
        painter.setPen(pen);
        const qreal angle = i * M_PI / 4.0;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * inner, centre + direction * (outer - pen.widthF() / 2));
    }
    painter.restore();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), color_->color(), step_);
}

void ActivitySpinner::showEvent(QShowEvent*) { timer_->start(); }
void ActivitySpinner::hideEvent(QHideEvent*) { timer_->stop(); }

ToneColors toneColors(SemanticTone tone) {
    return {foreground(tone).color(), background(tone).color(), dot(tone).color()};
}

QString amountText(std::int64_t cents) { return BrevantoFormat::euro(cents); }

const ColorToken& amountColor(std::int64_t cents) { return cents < 0 ? Colors::dangerFg : Colors::fg; }

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

}  // namespace brevanto::ui
