/*
 * Measures and paints the capsule that stands for a variable, both as a widget and through static
 * functions that other widgets call with their own painter. chipSize and paint work with the same
 * font and the same padding, so a rectangle of the size from the first fits the label drawn by the
 * second.
 */
#include "UI/VariableTag.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brevanto::ui {

TagTone tone(VariableCategory category) {
    // There is no default branch, so the compiler can warn about a category without a tone.
    switch (category) {
        case VariableCategory::acties: return TagTone::indigo;
        case VariableCategory::klant: return TagTone::teal;
        case VariableCategory::factuur: return TagTone::amber;
        case VariableCategory::organisatie: return TagTone::slate;
        case VariableCategory::offerte: return TagTone::purple;
        case VariableCategory::reactie: return TagTone::rose;
        case VariableCategory::conceptFacturen: return TagTone::cyan;
    }
    // Reached only for a value that is none of the enumerators.
    return TagTone::slate;
}

VariableTag::VariableTag(const QString& label, TagTone tone, QWidget* parent)
    : QWidget(parent), label_(label), tone_(tone) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

// The ui:: is needed: inside the class, tone names the member function, which hides the free one.
VariableTag::VariableTag(const VariableDefinition& definition, QWidget* parent)
    : VariableTag(QString::fromStdString(definition.label), ui::tone(definition.category), parent) {}

QSize VariableTag::sizeHint() const { return chipSize(label_); }

QFont VariableTag::font() { return BrevantoTokens::Typography::font(BrevantoTokens::Typography::Style::tagLabel); }

QSize VariableTag::chipSize(const QString& label) {
    // A label 40.3 px wide gives 56.3, which is rounded up to 57.
    QFontMetricsF metrics(font());
    // Qt's descent is positive: ascent + descent is the height without leading.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(label) + 16)),
                 static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() + 4)));
}

void VariableTag::paint(QPainter& painter, const QRectF& rect, const QString& label, TagTone tone) {
    // Callers go on with the same painter, as the picker's chip does, so its state is put back at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background(tone).color());
    qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    QFont tagFont = font();
    QFontMetricsF metrics(tagFont);
    painter.setFont(tagFont);
    painter.setPen(foreground(tone).color());
    // The label on the baseline 2 px below the top padding, centred across.
    qreal baseline = rect.top() + (rect.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    // The label is not elided: in a rectangle narrower than the text it sticks out equally on both
    // sides.
    qreal x = rect.left() + (rect.width() - metrics.horizontalAdvance(label)) / 2;
    painter.drawText(QPointF(x, baseline), label);
    painter.restore();
}

void VariableTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The chip keeps its own size at the top left, even when the widget is given more room.
    QSize size = chipSize(label_);
    paint(painter, QRectF(QPointF(0, 0), size), label_, tone_);
}

}  // namespace brevanto::ui
