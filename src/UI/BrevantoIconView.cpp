/*
 * Draws one icon in a fixed square: the setters store what to show and schedule a repaint, and the
 * paint event reads it back.
 */
#include "UI/BrevantoIconView.hpp"

#include <QPainter>

namespace brevanto::ui {

BrevantoIconView::BrevantoIconView(BrevantoIcon icon, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BrevantoIconView::setIcon(BrevantoIcon icon) {
    // Setting the same icon again costs no repaint.
    if (icon == icon_) return;
    icon_ = icon;
    update();
}

void BrevantoIconView::setColor(std::optional<QColor> color) {
    color_ = color;
    // Repaints even for an equal colour, unlike setIcon.
    update();
}

void BrevantoIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBrevantoIcon(painter, rect(), icon_, color_.value_or(palette().color(QPalette::WindowText)));
}

}  // namespace brevanto::ui
