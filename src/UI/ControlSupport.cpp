#include "UI/ControlSupport.hpp"

#include <QPainter>
#include <QPainterPath>

#include "UI/BrevantoIcon.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

TokenLabel::TokenLabel(const QString& text, BrevantoTokens::Typography::Style style,
                       const ColorToken& color, QWidget* parent)
    : QLabel(parent), color_(&color) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(BrevantoTokens::Typography::font(style));
    refresh();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &TokenLabel::refresh);
}

void TokenLabel::setColor(const ColorToken& color, qreal opacity) {
    color_ = &color;
    opacity_ = opacity;
    refresh();
}

QColor TokenLabel::textColor() const {
    QColor c = color_->color();
    c.setAlphaF(float(opacity_));
    return c;
}

void TokenLabel::refresh() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, textColor());
    p.setColor(QPalette::Text, textColor());
    setPalette(p);
}

TokenIconView::TokenIconView(BrevantoIcon icon, int size, const ColorToken& color, QWidget* parent)
    : BrevantoIconView(icon, size, parent), token_(&color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &TokenIconView::refresh);
}

void TokenIconView::setColor(const ColorToken& color) {
    token_ = &color;
    refresh();
}

void TokenIconView::setOpacity(qreal opacity) {
    opacity_ = opacity;
    refresh();
}

void TokenIconView::refresh() {
    QColor c = token_->color();
    c.setAlphaF(float(opacity_));
    BrevantoIconView::setColor(c);
}

FilledPanel::FilledPanel(const ColorToken& fill, int radius, int padding, QWidget* parent)
    : QWidget(parent), fill_(&fill), radius_(radius) {
    setContentsMargins(padding, padding, padding, padding);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void FilledPanel::setFill(const ColorToken& fill) {
    fill_ = &fill;
    update();
}

void FilledPanel::setRadius(int radius) {
    radius_ = radius;
    update();
}

void FilledPanel::setPadding(int padding) { setContentsMargins(padding, padding, padding, padding); }

void FilledPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_->color());
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

}  // namespace brevanto::ui
