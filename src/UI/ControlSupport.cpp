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

BrevantoIconView::BrevantoIconView(BrevantoIcon icon, int size, const ColorToken& color,
                                   QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(&color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void BrevantoIconView::setIcon(BrevantoIcon icon) {
    icon_ = icon;
    update();
}

void BrevantoIconView::setColor(const ColorToken& color) {
    color_ = &color;
    update();
}

void BrevantoIconView::setOpacity(qreal opacity) {
    opacity_ = opacity;
    update();
}

void BrevantoIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(opacity_);
    paintBrevantoIcon(p, QRectF(0, 0, size_, size_), icon_, color_->color());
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
