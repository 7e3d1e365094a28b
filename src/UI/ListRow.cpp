/*
 * Measures and paints a list row in two forms that share ListRowText: ListRow places a child
 * widget at the right, while ListRowDelegate reads the model's roles and paints the amount and
 * badge itself. Both take the trailing width and its gaps off the row and hand what is left to
 * ListRowText::paint, which elides the text to fit. The size hints are built from the same fonts
 * and gaps as the painting, so a change to one side has to be made on the other too.
 */
#include "UI/ListRow.hpp"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "UI/AmountText.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/SyncChip.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;

namespace {
// The least free space between text and trailing content. It comes on top of a Spacing::md on
// either side, so the text area ends 2 * md + 8 pixels before the trailing content.
constexpr int kMinSpacer = 8;

QFont titleFont() { return BrevantoTokens::Typography::faceFont(BrevantoTokens::Typography::sansRegular, 14); }
QFont subtitleFont() { return BrevantoTokens::Typography::faceFont(BrevantoTokens::Typography::sansRegular, 13); }

// The room the glyph takes after the title, its gap included. Zero doubles as the sign that there
// is no glyph to draw.
int glyphWidth(const ListRowText& text) {
    return SyncStateIcon::glyphFor(text.syncState) == SyncStateIcon::Glyph::none ? 0
                                                                                 : Spacing::xs + SyncStateIcon::size;
}
}  // namespace

int ListRowText::height() const {
    // The title line is as tall as the larger of its font and the glyph, so a glyph can make the
    // row taller. The painting code repeats this maximum and must agree with it.
    int h = std::max(QFontMetrics(titleFont()).height(), glyphWidth(*this) ? SyncStateIcon::size : 0);
    if (subtitle) h += Spacing::xxs + QFontMetrics(subtitleFont()).height();
    return h;
}

int ListRowText::idealWidth() const {
    // One pixel is added to the measured advance, as titleRect and paint do, so a row of its ideal
    // width has room for the whole title.
    int w = QFontMetrics(titleFont()).horizontalAdvance(title) + 1 + glyphWidth(*this);
    if (subtitle) w = std::max(w, QFontMetrics(subtitleFont()).horizontalAdvance(*subtitle) + 1);
    return w;
}

QRect ListRowText::titleRect(const QRect& rect) const {
    const QFontMetrics metrics(titleFont());
    // Title and subtitle are centred as one block: with height() 38 in a rectangle 50 high, the
    // block starts 6 pixels down. In a rectangle that is too low the offset is negative and the
    // block sticks out at both ends.
    const int top = rect.top() + (rect.height() - height()) / 2;
    const int lineHeight = std::max(metrics.height(), glyphWidth(*this) ? SyncStateIcon::size : 0);
    // The glyph's room is set aside before the title is elided, so a long title gives up letters
    // and the glyph stays. The clamp covers a rectangle narrower than the glyph.
    const int available = std::max(0, rect.width() - glyphWidth(*this));
    const int width = std::min(available, metrics.horizontalAdvance(metrics.elidedText(title, Qt::ElideRight, available)) + 1);
    return {rect.left(), top + (lineHeight - metrics.height()) / 2, width, metrics.height()};
}

QRect ListRowText::glyphRect(const QRect& rect) const {
    if (!glyphWidth(*this)) return {};
    const QRect titleArea = titleRect(rect);
    // QRect::right() is the last pixel inside, so + 1 gives the first one past the title. The
    // vertical + 1 makes up for center() rounding down: a title 20 high at y 0 has its centre at
    // 9, and the middle is 10.
    return {titleArea.right() + 1 + Spacing::xs, titleArea.center().y() + 1 - SyncStateIcon::size / 2,
            SyncStateIcon::size, SyncStateIcon::size};
}

void ListRowText::paint(QPainter& painter, const QRect& rect) const {
    painter.save();
    // As titleRect and glyphRect place them, with the title elided and
    // measured once: a list paints many rows at a time.
    const QFont font = titleFont();
    const QFontMetrics titleMetrics(font);
    const int glyphSpace = glyphWidth(*this);
    const int top = rect.top() + (rect.height() - height()) / 2;
    const int lineHeight = std::max(titleMetrics.height(), glyphSpace ? SyncStateIcon::size : 0);
    const int available = std::max(0, rect.width() - glyphSpace);
    // The elided title fits its own width, so eliding it again there gives the same text.
    const QString shown = titleMetrics.elidedText(title, Qt::ElideRight, available);
    const QRect titleArea(rect.left(), top + (lineHeight - titleMetrics.height()) / 2,
                          std::min(available, titleMetrics.horizontalAdvance(shown) + 1), titleMetrics.height());
    painter.setFont(font);
    painter.setPen((selected ? Colors::accentInk : Colors::fg).color());
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (glyphSpace) {
        const QRect glyph(titleArea.right() + 1 + Spacing::xs, titleArea.center().y() + 1 - SyncStateIcon::size / 2,
                          SyncStateIcon::size, SyncStateIcon::size);
        SyncStateIcon::paint(painter, glyph.topLeft(), SyncStateIcon::glyphFor(syncState));
    }
    if (subtitle) {
        const QFontMetrics metrics(subtitleFont());
        // The subtitle is placed from the bottom of the centred block. That leaves exactly
        // Spacing::xxs under the title line, because height() adds the same gap.
        const int lineTop = rect.top() + (rect.height() - height()) / 2 + height() - metrics.height();
        QColor ink = (selected ? Colors::accentInk : Colors::fgMuted).color();
        if (selected) ink.setAlphaF(0.75);
        painter.setFont(subtitleFont());
        painter.setPen(ink);
        // The subtitle may use the full width, as the glyph stands on the title line only.
        painter.drawText(QRect(rect.left(), lineTop, rect.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(*subtitle, Qt::ElideRight, rect.width()));
    }
    painter.restore();
}

ListRow::ListRow(ListRowText text, QWidget* trailing, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), trailing_(trailing) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row becomes the parent, so Qt deletes the trailing widget with it and place() can
    // position it in the row's own coordinates.
    if (trailing_) trailing_->setParent(this);
    setAccessibleName(SyncStateIcon::markedName(text_.title, text_.syncState));
}

// Replaces the whole text, the selected flag included: a row that has to stay selected needs the
// flag set in the new text.
void ListRow::setText(ListRowText text) {
    text_ = std::move(text);
    setAccessibleName(SyncStateIcon::markedName(text_.title, text_.syncState));
    // The new text can change the size hint, which the layout has to ask for again; update()
    // repaints even when the size stays the same.
    updateGeometry();
    update();
}

void ListRow::setSelected(bool selected) {
    // Selection changes the ink and not the metrics, so a repaint is enough.
    text_.selected = selected;
    update();
}

QSize ListRow::sizeHint() const {
    // Without a trailing widget this is an invalid QSize of -1 by -1, so the maximum below comes
    // out as the text's height.
    const QSize trailing = trailing_ ? trailing_->sizeHint() : QSize();
    return {text_.idealWidth() + (trailing_ ? Spacing::md + kMinSpacer + Spacing::md + trailing.width() : 0),
            std::max(text_.height(), trailing.height())};
}

QSize ListRow::minimumSizeHint() const {
    const QSize trailing = trailing_ ? trailing_->sizeHint() : QSize();
    // The text may shrink to 40 pixels, where it is elided, but the trailing widget keeps its full
    // hinted width.
    return {40 + (trailing_ ? Spacing::md + kMinSpacer + Spacing::md + trailing.width() : 0), sizeHint().height()};
}

void ListRow::place() {
    if (!trailing_) return;
    const QSize size = trailing_->sizeHint();
    trailing_->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
}

void ListRow::resizeEvent(QResizeEvent*) { place(); }

void ListRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The same sum as in sizeHint: a row 300 wide with a trailing widget of 60 leaves 300 - 60 - 8
    // - 2 * md for the text.
    const int trailing = trailing_ ? trailing_->sizeHint().width() + 2 * Spacing::md + kMinSpacer : 0;
    text_.paint(painter, QRect(0, 0, width() - trailing, height()));
}

// A role that is invalid or null leaves its field unset. An empty string that is not null does
// count, so an empty subtitle still takes up a line's height.
ListRowText ListRowDelegate::textOf(const QModelIndex& index, bool selected) {
    ListRowText text;
    text.title = index.data(TitleRole).toString();
    const QVariant subtitle = index.data(SubtitleRole);
    if (subtitle.isValid() && !subtitle.isNull()) text.subtitle = subtitle.toString();
    const QVariant syncState = index.data(SyncStateRole);
    if (syncState.isValid() && !syncState.isNull()) text.syncState = syncState.toString();
    text.selected = selected;
    return text;
}

namespace {
// The amount and badge of one row, measured in one place for both paint and sizeHint. A width() of
// 0 means there is neither, and paint then gives the text the full content width.
struct Trailing {
    std::optional<qint64> cents;
    std::optional<QString> status;
    QSize badge;
    int amountWidth = 0;
    int width() const {
        int w = amountWidth;
        // The gap is added only between the two: an amount of 60 and a badge of 50 take 110 + md,
        // a badge alone takes 50.
        if (status) w += (w ? Spacing::md : 0) + badge.width();
        return w;
    }
};

Trailing trailingOf(const QModelIndex& index) {
    Trailing trailing;
    const QVariant cents = index.data(ListRowDelegate::AmountCentsRole);
    // Only a missing value hides the amount; 0 cents is shown like any other.
    if (cents.isValid() && !cents.isNull()) {
        trailing.cents = cents.toLongLong();
        trailing.amountWidth = QFontMetrics(BrevantoTokens::Typography::font(Style::monoSm))
                                   .horizontalAdvance(AmountText::text(*trailing.cents, AmountText::Sign::none)) + 1;
    }
    const QVariant status = index.data(ListRowDelegate::InvoiceStatusRole);
    if (status.isValid() && !status.isNull()) {
        trailing.status = status.toString();
        const std::string raw = trailing.status->toStdString();
        // From here on status holds the label, since the badge is measured by the text it shows.
        // The tone is chosen by the raw status, which is why paint reads the role again.
        trailing.status = InvoiceStatusStyle::label(raw);
        trailing.badge = StatusBadge::sizeFor(*trailing.status);
    }
    return trailing;
}
}  // namespace

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The view uses one painter for many cells, so the font and pen set below must not carry over
    // to the next one.
    painter->save();
    painter->fillRect(option.rect, (selected ? Colors::accent : Colors::bgSurface).color());
    const QRect content = option.rect.adjusted(Spacing::listRowH, Spacing::sm, -Spacing::listRowH, -Spacing::sm);
    const Trailing trailing = trailingOf(index);
    const int trailingWidth = trailing.width();
    const int textWidth = content.width() - (trailingWidth ? trailingWidth + 2 * Spacing::md + kMinSpacer : 0);
    textOf(index, selected).paint(*painter, QRect(content.left(), content.top(), std::max(0, textWidth), content.height()));
    // The trailing content ends flush with the content's right edge. x starts at its left side and
    // moves past the amount, so the badge comes last.
    int x = content.right() + 1 - trailingWidth;
    if (trailing.cents) {
        painter->setFont(BrevantoTokens::Typography::font(Style::monoSm));
        // On the selection fill the amount reads in the accent ink.
        painter->setPen((selected ? Colors::accentInk : AmountText::colorToken(*trailing.cents, AmountText::Tone::automatic)).color());
        painter->drawText(QRect(x, content.top(), trailing.amountWidth, content.height()), Qt::AlignRight | Qt::AlignVCenter,
                          AmountText::text(*trailing.cents, AmountText::Sign::none));
        x += trailing.amountWidth + Spacing::md;
    }
    if (trailing.status) {
        const std::string raw = index.data(InvoiceStatusRole).toString().toStdString();
        StatusBadge::paint(*painter, QPoint(x, content.center().y() + 1 - trailing.badge.height() / 2), *trailing.status,
                           InvoiceStatusStyle::tone(raw));
    }
    painter->restore();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const ListRowText text = textOf(index, false);
    const Trailing trailing = trailingOf(index);
    const int height = std::max(text.height(), trailing.status ? trailing.badge.height() : 0);
    // The gaps are counted for a row without trailing content as well, so its hint is 2 * md + 8
    // pixels wider than what it paints.
    return {text.idealWidth() + trailing.width() + 2 * Spacing::listRowH + 2 * Spacing::md + kMinSpacer,
            height + 2 * Spacing::sm};
}

}  // namespace brevanto::ui
