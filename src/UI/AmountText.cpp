/*
 * Draws an amount of money, held in cents, as a single line of text. Each setter stores its value
 * and calls refresh(), which brings font, accessible name, size and picture up to date together.
 * Static functions derive text, type style and colour from plain values, independent of any
 * widget.
 */
#include "UI/AmountText.hpp"

#include <QPainter>

#include "UI/BrevantoFormat.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

AmountText::AmountText(std::int64_t cents, Options options, QWidget* parent)
    : QWidget(parent),
      cents_(cents),
      emphasized_(options.emphasized),
      tone_(options.tone),
      size_(options.size),
      sign_(options.sign) {
    // The fixed width makes layouts use exactly the width sizeHint() measures.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Colours are looked up while painting, so a change of appearance needs a repaint but no new
    // measurement.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

void AmountText::setCents(std::int64_t cents) {
    cents_ = cents;
    refresh();
}
void AmountText::setEmphasized(bool emphasized) {
    emphasized_ = emphasized;
    refresh();
}
void AmountText::setTone(Tone tone) {
    tone_ = tone;
    refresh();
}
void AmountText::setSize(Size size) {
    size_ = size;
    refresh();
}
void AmountText::setSign(Sign sign) {
    sign_ = sign;
    refresh();
}

// The sign is a prefix picked by the caller, not derived from cents: 1250 with Sign::positive
// gives a plus followed by whatever euro(1250) returns.
QString AmountText::text(std::int64_t cents, Sign sign) {
    const QString amount = BrevantoFormat::euro(cents);
    switch (sign) {
    case Sign::positive: return QLatin1Char('+') + amount;
    case Sign::negative: return QLatin1Char('-') + amount;
    case Sign::none: break;
    }
    return amount;
}

BrevantoTokens::Typography::Style AmountText::style(bool emphasized, Size size) {
    // Large has one style, whether emphasized or not.
    if (size == Size::large) return Style::monoLg;
    return emphasized ? Style::monoMd : Style::monoSm;
}

const ColorToken& AmountText::colorToken(std::int64_t cents, Tone tone) {
    switch (tone) {
    // Automatic turns to the danger colour from -1 downward; zero counts as ordinary text.
    case Tone::automatic: return cents < 0 ? Colors::dangerFg : Colors::fg;
    case Tone::neutral: return Colors::fg;
    case Tone::positive: return Colors::okFg;
    case Tone::negative: return Colors::dangerFg;
    }
    return Colors::fg;
}

void AmountText::refresh() {
    // The font goes first, because the size hint asked for after updateGeometry() is measured with
    // it. The explicit update() is needed for changes that leave the size the same, such as
    // another tone.
    setFont(BrevantoTokens::Typography::font(style(emphasized_, size_)));
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize AmountText::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 1, fm.height()};
}

void AmountText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(textColor());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace brevanto::ui
