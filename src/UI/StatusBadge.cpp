/*
 * Paints a state as a coloured capsule with a dot and a label. Measuring and drawing are static
 * and share one font helper, so a list row can paint the same badge without a widget; the widget's
 * own size hint and paint event go through them too. Raw invoice status text is first turned into
 * a tone and a label, whose setters ask for the repaint.
 */
#include "UI/StatusBadge.hpp"

#include <QPainter>

#include "UI/ComponentSupport.hpp"

namespace brevanto::ui {

namespace Spacing = BrevantoTokens::Spacing;

namespace {
constexpr int kDot = 6;

QFont badgeFont() { return BrevantoTokens::Typography::font(Style::labelSm); }
}  // namespace

StatusBadge::StatusBadge(const QString& label, SemanticTone tone, QWidget* parent)
    : QWidget(parent), label_(label), tone_(tone) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Status: ") + label_);
}

StatusBadge* StatusBadge::forInvoiceStatus(const QString& rawStatus, QWidget* parent) {
    auto* badge = new StatusBadge(QString(), SemanticTone::muted, parent);
    badge->setInvoiceStatus(rawStatus);
    return badge;
}

// The size follows the text, so a new label needs updateGeometry as well as a repaint; a new tone
// only repaints.
void StatusBadge::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(QStringLiteral("Status: ") + label_);
    updateGeometry();
    update();
}

void StatusBadge::setTone(SemanticTone tone) {
    tone_ = tone;
    update();
}

void StatusBadge::setInvoiceStatus(const QString& rawStatus) {
    const std::string raw = rawStatus.toStdString();
    setTone(InvoiceStatusStyle::tone(raw));
    setLabel(InvoiceStatusStyle::label(raw));
}

QSize StatusBadge::sizeFor(const QString& label) {
    const QFontMetrics metrics(badgeFont());
    return {Spacing::sm + kDot + Spacing::xs + metrics.horizontalAdvance(label) + Spacing::sm,
            metrics.height() + 2 * Spacing::xs};
}

QSize StatusBadge::sizeHint() const { return sizeFor(label_); }

void StatusBadge::paint(QPainter& painter, const QPoint& topLeft, const QString& label, SemanticTone tone) {
    const ToneColors colors = toneColors(tone);
    const QRect rect(topLeft, sizeFor(label));
    fillRounded(painter, rect, rect.height() / 2.0, colors.background);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.dot);
    // For a 23 px capsule at y 0, center().y() is 11, so the dot starts at 11 + 0.5 - 3 = 8.5 and
    // leaves 8.5 px above and below.
    painter.drawEllipse(QRectF(rect.left() + Spacing::sm, rect.center().y() + 0.5 - kDot / 2.0, kDot, kDot));
    painter.setFont(badgeFont());
    painter.setPen(colors.foreground);
    // One pixel wider than the measured label; the left inset must match the leading terms in
    // sizeFor.
    const QRect text = rect.adjusted(Spacing::sm + kDot + Spacing::xs, Spacing::xs, -Spacing::sm + 1, -Spacing::xs);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.restore();
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPoint((width() - sizeHint().width()) / 2, (height() - sizeHint().height()) / 2), label_, tone_);
}

}  // namespace brevanto::ui
