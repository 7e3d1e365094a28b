/*
 * Turns transaction records into the texts, amount and badge of a row, and paints those rows. The
 * list model converts each record once, when the rows are set; the delegate then reads the
 * finished content for both size and painting. Its two methods depend on each other: the height
 * that sizeHint asks for includes the padding and the separator line that paint uses.
 */
#include "Screens/Bank/BankRows.hpp"

#include <QPainter>

#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ListRow.hpp"
#include "UI/StatusBadge.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;

// The order of the tests decides: a record with both ids gets "factuur", one with neither gets
// "onbekend".
BankRowBadge bankLinkBadge(const BankTransactionRecord& record) {
    if (record.matchedInvoiceId) return {QStringLiteral("factuur"), ui::SemanticTone::ok};
    if (record.matchedIncomingInvoiceId) return {QStringLiteral("bon"), ui::SemanticTone::info};
    return {QStringLiteral("onbekend"), ui::SemanticTone::muted};
}

BankTransactionRowContent BankTransactionRowContent::of(const BankTransactionRecord& record) {
    BankTransactionRowContent content;
    content.id = record.id;
    if (record.counterpartyName)
        content.title = QString::fromStdString(*record.counterpartyName);
    else if (record.description)
        content.title = QString::fromStdString(*record.description);
    else
        content.title = QStringLiteral("Onbekende partij");
    // A calendar date: its day, whether it comes as a plain day or with a time.
    if (auto day = ui::BrevantoFormat::calendarDate(record.transactionDate)) content.subtitle = std::move(*day);
    content.amountCents = record.amountCents;
    // Only "in" counts as incoming. A missing or different direction gives an outgoing row, with a
    // negative sign and a neutral tone.
    content.incoming = record.direction && *record.direction == "in";
    content.badge = bankLinkBadge(record);
    return content;
}

void BankTransactionListModel::setTransactions(const std::vector<BankTransactionRecord>& rows) {
    std::vector<BankTransactionRowContent> contents;
    contents.reserve(rows.size());
    for (const auto& row : rows) contents.push_back(BankTransactionRowContent::of(row));
    setRows(std::move(contents));
}

// An invalid index or a row past the end gives an empty value. The accessible text joins title,
// signed amount and badge, since the painted row has no child widgets a screen reader could read.
QVariant BankTransactionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& content = rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return content.title;
        case Qt::AccessibleTextRole:
            return content.title + QStringLiteral(", ") +
                   ui::AmountText::text(content.amountCents, content.amountSign()) + QStringLiteral(", ") +
                   content.badge.label;
        // The row number is also the record's position in the vector given to setTransactions, as
        // the contents are built in that order.
        case RecordIndexRole:
            return index.row();
        default:
            return {};
    }
}

namespace {
// Used for both the rectangle and the pixmap, so the icon is not scaled.
constexpr int kChevron = 14;
}  // namespace

// At least 44 pixels, plus 1 for the separator: text with padding of 40 gives 45, of 50 gives 51.
// Under another model the text stays empty and the minimum still holds.
QSize BankTransactionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const BankTransactionListModel*>(index.model());
    ui::ListRowText text;
    if (model) {
        text.title = model->content(index.row()).title;
        text.subtitle = model->content(index.row()).subtitle;
    }
    return {option.rect.width(), std::max(44, text.height() + 2 * Spacing::sm) + 1};
}

void BankTransactionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const auto* model = qobject_cast<const BankTransactionListModel*>(index.model());
    if (!model) return;
    const auto& content = model->content(index.row());
    // The view uses one painter for its rows, so font and pen must be restored; a return added
    // below this line would have to restore them too.
    painter->save();
    const QRect full = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool current = (option.state & QStyle::State_HasFocus) != 0;
    painter->fillRect(full, (hovered || current) ? Colors::accentSoft.color() : Colors::bgSurface.color());
    // The extra pixel at the bottom keeps the content clear of the separator line.
    QRect rect = full.adjusted(Spacing::md, Spacing::sm, -Spacing::md, -Spacing::sm - 1);

    // Chevron, badge and amount from the right.
    const QRect chevron(rect.right() - kChevron + 1, rect.center().y() - kChevron / 2, kChevron, kChevron);
    painter->drawPixmap(chevron, ui::brevantoIconPixmap(ui::BrevantoIcon::chevronRight, kChevron,
                                                        Colors::fgSubtle.color(), painter->device()->devicePixelRatioF()));
    int right = chevron.left() - 8;
    const QSize badgeSize = ui::StatusBadge::sizeFor(content.badge.label);
    // QRect::right() is the last pixel inside, hence the + 1. With rect.right() at 299 the chevron
    // covers 286 to 299 and `right` becomes 278; a badge 60 wide then starts at 219 and ends at
    // 278.
    const QPoint badgeAt(right - badgeSize.width() + 1, rect.center().y() - badgeSize.height() / 2);
    ui::StatusBadge::paint(*painter, badgeAt, content.badge.label, content.badge.tone);
    right = badgeAt.x() - Spacing::xs;
    const QString amount = ui::AmountText::text(content.amountCents, content.amountSign());
    const QFont amountFont = ui::BrevantoTokens::Typography::font(ui::AmountText::style(true, ui::AmountText::Size::regular));
    const QFontMetrics amountMetrics(amountFont);
    const int amountWidth = amountMetrics.horizontalAdvance(amount) + 1;
    painter->setFont(amountFont);
    painter->setPen(ui::AmountText::colorToken(content.amountCents, content.amountTone()).color());
    const QRect amountRect(right - amountWidth + 1, rect.top(), amountWidth, rect.height());
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amount);

    ui::ListRowText text;
    text.title = content.title;
    text.subtitle = content.subtitle;
    // The title and subtitle get what the amount leaves. In a narrow row that can fall below zero,
    // such as 20 - 12 - 16 = -8, and is then held at 0.
    text.paint(*painter, QRect(rect.left(), rect.top(), std::max(0, amountRect.left() - 12 - rect.left()), rect.height()));

    painter->setPen(Colors::border.color());
    // Drawn on the row's last pixel line, the one sizeHint adds; it is indented on the left and
    // runs to the right edge.
    painter->drawLine(full.left() + Spacing::md, full.bottom(), full.right(), full.bottom());
    painter->restore();
}

}  // namespace brevanto
