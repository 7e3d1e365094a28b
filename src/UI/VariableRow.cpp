/*
 * Paints one line for a variable by hand, working from both edges inwards. The lock and the key
 * chip push the left limit to the right, the chevron pushes the right limit to the left, and the
 * trailing text and the label share what remains between them. The size hint adds up the same
 * pieces at their full width. Painting decides what to shorten when the row is narrower than that,
 * and keeps the tooltip in step with the result.
 */
#include "UI/VariableRow.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <cmath>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto::ui {

namespace Spacing = BrevantoTokens::Spacing;
namespace {

namespace C = BrevantoTokens::Colors;
using BrevantoTokens::Typography::Style;

constexpr int kIcon = 13;

QFont styleFont(Style style) { return BrevantoTokens::Typography::font(style); }

// The padding is 6 px left and right and 2 px above and below. Rounding up keeps a fraction of a
// pixel from cutting the key short.
QSizeF keyChipSize(const QString& key) {
    QFontMetricsF metrics(styleFont(Style::monoXs));
    return QSizeF(std::ceil(metrics.horizontalAdvance(key) + 12), std::ceil(metrics.height() + 4));
}

}  // namespace

VariableRow::VariableRow(const QString& key, const QString& label, const QString& trailing, bool locked,
                         bool showsChevron, QWidget* parent)
    : QWidget(parent), key_(key), label_(label), trailing_(trailing), locked_(locked), showsChevron_(showsChevron) {
    applySettingsRowShape(this);
    setAccessibleName(label);
}

QSize VariableRow::sizeHint() const {
    QFontMetricsF label(styleFont(Style::bodySm));
    QFontMetricsF trailing(styleFont(Style::caption));
    QMargins pad = contentsMargins();
    // The two gaps lie on either side of the label and are counted even when the trailing text is
    // empty, as paintEvent reserves them too.
    qreal width = pad.left() + pad.right() + keyChipSize(key_).width() + Spacing::sm + label.horizontalAdvance(label_) +
                  Spacing::sm + trailing.horizontalAdvance(trailing_);
    if (locked_) width += kIcon + Spacing::sm;
    if (showsChevron_) width += Spacing::sm + kIcon;
    qreal content = std::max({keyChipSize(key_).height(), label.height(), trailing.height(), qreal(kIcon)});
    return QSize(static_cast<int>(std::ceil(width)),
                 std::max(settingsRowMinHeight, static_cast<int>(std::ceil(content)) + pad.top() + pad.bottom()));
}

QSize VariableRow::minimumSizeHint() const {
    // Far narrower than the size hint for long texts; paintEvent handles the difference by
    // shortening them.
    return QSize(contentsMargins().left() + contentsMargins().right() + 120, sizeHint().height());
}

void VariableRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a QRectF, right() is the true edge; QRect::right() lies one pixel before it.
    QRectF content = QRectF(contentsRect());
    qreal middle = content.center().y();
    qreal x = content.left();
    qreal right = content.right();

    if (locked_) {
        paintBrevantoIcon(painter, QRectF(x, middle - kIcon / 2.0, kIcon, kIcon), BrevantoIcon::lock,
                          C::fgMuted.color());
        x += kIcon + Spacing::sm;
    }
    if (showsChevron_) {
        paintBrevantoIcon(painter, QRectF(right - kIcon, middle - kIcon / 2.0, kIcon, kIcon),
                          BrevantoIcon::chevronRight, C::fgSubtle.color());
        right -= kIcon + Spacing::sm;
    }

    // A key wider than the row gives way down to half of it, cut short with
    // "…"; the label and the trailing text take what is left.
    QSizeF chip = keyChipSize(key_);
    const QFont keyFont = styleFont(Style::monoXs);
    const qreal room = std::max<qreal>(0, right - x);
    const qreal rest = QFontMetricsF(styleFont(Style::bodySm)).horizontalAdvance(label_) +
                       QFontMetricsF(styleFont(Style::caption)).horizontalAdvance(trailing_) + 2 * Spacing::sm;
    // Take 200 px of room and a key that needs 150. If the other texts and gaps need 120, the chip
    // gets max(100, 80) = 100. If they need 70, it gets 130. If they need 40, there would be 160
    // and the chip keeps its 150.
    chip.setWidth(std::min(chip.width(), std::max(room / 2, room - rest)));
    // Takes off the 12 px of padding that keyChipSize added.
    const QString key = QFontMetricsF(keyFont).elidedText(key_, Qt::ElideRight, std::max<qreal>(0, chip.width() - 12));
    QRectF chipRect(x, middle - chip.height() / 2, chip.width(), chip.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(C::bgSunken.color());
    painter.drawRoundedRect(chipRect, BrevantoTokens::Radius::xs, BrevantoTokens::Radius::xs);
    painter.setFont(keyFont);
    painter.setPen(C::fg.color());
    painter.drawText(chipRect, Qt::AlignCenter, key);
    x = chipRect.right() + Spacing::sm;

    // The trailing text keeps its width; the label gives way and is elided.
    QFont trailingFont = styleFont(Style::caption);
    QFontMetricsF trailingMetrics(trailingFont);
    // In the first case above, a chip of 100 and a gap of 8 put x at 108 of 200. A trailing text
    // of 40 px fits in 200 - 108 - 8 = 84 and stays whole. The label needs 64 px but gets 200 - 40
    // - 8 - 108 = 44, so it is elided.
    qreal trailingWidth =
        std::min(trailingMetrics.horizontalAdvance(trailing_), std::max<qreal>(0, right - x - Spacing::sm));
    QString trailing = trailingMetrics.elidedText(trailing_, Qt::ElideRight, trailingWidth);
    // The pen is still the one set for the key, so the three texts share one colour.
    painter.setFont(trailingFont);
    painter.drawText(QRectF(right - trailingWidth, content.top(), trailingWidth, content.height()),
                     Qt::AlignRight | Qt::AlignVCenter, trailing);

    QFont labelFont = styleFont(Style::bodySm);
    qreal labelWidth = std::max<qreal>(0, right - trailingWidth - Spacing::sm - x);
    painter.setFont(labelFont);
    const QString label = QFontMetricsF(labelFont).elidedText(label_, Qt::ElideRight, labelWidth);
    painter.drawText(QRectF(x, content.top(), labelWidth, content.height()), Qt::AlignLeft | Qt::AlignVCenter, label);

    // What is cut short is whole in the tooltip.
    QStringList cut;
    // elidedText returns a text that fits unchanged, so any difference means it was cut.
    if (key != key_) cut << key_;
    if (label != label_) cut << label_;
    if (trailing != trailing_) cut << trailing_;
    const QString whole = cut.join(QLatin1Char('\n'));
    // This runs in each paint, so the tooltip is touched only when it changes: setToolTip sends
    // the widget an event on every call. Once all texts fit again, the tooltip is cleared.
    if (whole.isEmpty() ? !toolTip().isEmpty() : toolTip() != plainToolTip(whole))
        setToolTip(whole.isEmpty() ? QString() : plainToolTip(whole));
}

}  // namespace brevanto::ui
