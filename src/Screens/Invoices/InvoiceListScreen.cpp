/*
 * Shows the invoice list and turns input on it into calls on the list model. A delivery reaches
 * the rows through setItems, which either swaps a few changed invoices in place or takes a whole
 * new set of entries; the delegate then paints from what the rows answer per role. The view
 * decides what a key or a click means and hands it to callbacks, which the screen passes on to the
 * model or to the opener of invoices. Model signals come back as a refresh of list, empty state
 * and status bar. Entries point into the shared list, so an old list must stay alive until its
 * entries are replaced.
 */
#include "Screens/Invoices/InvoiceListScreen.hpp"

#include "UI/BrevantoMenuLabel.hpp"

#include "Screens/Invoices/DeleteDraftDialog.hpp"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "Screens/Navigation/Navigator.hpp"
#include "Sync/SyncEngine.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/ListRow.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/SyncChip.hpp"
#include "UI/Theme.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/QtText.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::AmountText;

namespace {

constexpr int kSidePadding = 12;   // the sections' leading and trailing inset
constexpr int kRowPadding = 12;    // inside a row
constexpr int kRowVertical = 8;
constexpr int kMinRowHeight = 44;
constexpr int kIconSize = 16;
constexpr int kDeleteWidth = kIconSize + kRowPadding;  // the button and its trailing padding
constexpr int kHeaderHeight = 24;
constexpr int kCardRadius = ui::BrevantoTokens::Radius::xl;

QFont fontOf(Style style) { return ui::BrevantoTokens::Typography::font(style); }


// The space above a section header. Measuring and painting both take it from here, so a header is
// drawn inside the height kept for it: 8 + 24 + 8 = 40 with first set, 16 + 24 + 8 = 48 without.
int headerTop(bool first) { return first ? 8 : 16; }

}  // namespace

// MARK: - Rows

void InvoiceListRows::setItems(std::shared_ptr<const SharedList<InvoiceListItem>> items, int currentYear,
                               std::string today, std::shared_ptr<InvoiceListLayout> layout) {
    // A null list counts as an empty one, so the code below can dereference it.
    if (!items) items = std::make_shared<const SharedList<InvoiceListItem>>();
    // Only while the day stays the same can untouched rows be left alone: a new day may change the
    // status of an invoice no write touched. When the update succeeds, the year and the day are
    // already the ones held, and the layout passed in is not needed.
    if (today == today_ && updateChangedRows(items, currentYear)) return;
    // The entries the worker made go in as they are, when they are of these
    // rows and this year; else they are made here.
    if (!layout || layout->items != items || layout->currentYear != currentYear)
        layout = std::make_shared<InvoiceListLayout>(InvoiceListLayout::make(items, currentYear));
    // The rows the entries replace point into the list before: it stays
    // until they are in. An invoice no write touched is the same object in
    // both, so it compares as unchanged at once.
    const auto previous = std::exchange(items_, std::move(items));
    // The map from an invoice's place to its row belongs to exactly these entries and this list.
    // The three are taken together, as updateChangedRows finds its rows through it.
    entryOfItem_ = std::move(layout->entryOfItem);
    currentYear_ = currentYear;
    // Compared before today_ takes the new value. today_ is then set ahead of the rows, so whoever
    // asks for data while they go in gets the status of the new day.
    const bool newDay = today != today_;
    today_ = std::move(today);
    setRows(std::move(layout->entries));
    // The effective status follows the day.
    if (newDay) rowsLookChanged();
}

// Tries to put a few changed invoices in place without new entries for the rest. All updates are
// collected first and applied only when each has passed its checks, so a false return leaves the
// rows untouched and the caller can still take the full path.
bool InvoiceListRows::updateChangedRows(const std::shared_ptr<const SharedList<InvoiceListItem>>& items,
                                        int currentYear) {
    // Places in the old and the new list can be matched one to one only with the same year, the
    // same length and a row known for each place.
    if (!items_ || currentYear != currentYear_ || items->size() != items_->size() ||
        entryOfItem_.size() != items->size())
        return false;
    // No value means the change does not fit this path. An empty vector would be something else:
    // the new list is still swapped in, with no row to update.
    const auto changed = InvoiceListLayout::placesChangedInPlace(*items_, *items, currentYear);
    if (!changed) return false;
    const auto& before = items_->elements();
    const auto& now = items->elements();
    // Each keeps its invoice and its quarter; the headers take the new totals.
    struct Update {
        int row;
        Entry entry;
    };
    std::vector<Update> updates;
    for (const std::size_t at : *changed) {
        const InvoiceListItem& was = *before[at];
        const InvoiceListItem& is = *now[at];
        const int row = entryOfItem_[at];
        const Entry* entry = rowAt(row);
        // The row must show the very object being replaced. If it does not, the map and the
        // entries have come apart, and the full path has to make them anew.
        if (!entry || entry->header || entry->row != &was) return false;
        // A header stands directly before the rows of its section, so the nearest header upwards
        // is the one whose total counts this invoice.
        int headerRow = row;
        while (headerRow > 0 && !rowAt(headerRow)->header) --headerRow;
        // A header updated before holds its new total among the updates.
        Entry header = *rowAt(headerRow);
        // Two changes in one quarter build on each other. With a total of 1000, a first invoice
        // going from 100 to 150 gives 1050; a second going from 200 to 180 must start there and
        // give 1030. Starting from the header still shown would give 980 and lose the first
        // change. The loop runs to its end, so the latest update of the header wins.
        for (const Update& update : updates)
            if (update.row == headerRow) header = update.entry;
        // The old amount leaves before the new one enters: 1000 with 100 becoming 150 goes to 900
        // and then to 1050. An overflow in either step also gives up on this path.
        std::int64_t total = 0;
        // A total at the range's end was cut there: only the whole sum tells it again.
        if (header.totalCents == INT64_MAX || header.totalCents == INT64_MIN ||
            __builtin_sub_overflow(header.totalCents, was.totalCents, &total) ||
            __builtin_add_overflow(total, is.totalCents, &total))
            return false;
        header.totalCents = total;
        // A copy, so the year, the quarter and the place in the section stay. The glyph is worked
        // out again because the sync state may have changed, and with it the row's height class.
        Entry moved = *entry;
        moved.row = &is;
        moved.syncGlyph = ui::SyncStateIcon::glyphFor(q(is.syncState)) != ui::SyncStateIcon::Glyph::none;
        updates.push_back({row, moved});
        updates.push_back({headerRow, header});
    }
    // The old list is held until the function returns, because entries not yet updated still point
    // into it. Rows without an update need no new pointer: their invoices are the same objects in
    // both lists.
    const auto previous = std::exchange(items_, items);
    for (const Update& update : updates) updateRow(update.row, update.entry);
    return true;
}

// Numbers the possible heights: 0 and 1 are headers with and without first, 2 a plain row, 3 a
// section's last row, 4 a row with a sync glyph, 5 a last row with one. The delegate takes the
// number apart again with (kind - 2) / 2 for the glyph and (kind - 2) % 2 for the last row, so
// both sides must change together.
int InvoiceListRows::heightClass(const Entry& entry) const {
    if (entry.header) return entry.first ? 0 : 1;
    return 2 + (entry.syncGlyph ? 2 : 0) + (entry.last ? 1 : 0);
}

// Tells the view how much a replaced entry matters. An empty list is Qt's way of saying that
// anything may have changed, and it leads to a new layout; it is returned when the kind or the
// height differs. Otherwise the roles are named without HeightRole, which the view's dataChanged
// takes as leave to paint only.
QList<int> InvoiceListRows::rolesChanged(const Entry& before, const Entry& after) const {
    if (before.header != after.header || heightClass(before) != heightClass(after)) return {};
    QList<int> roles{Qt::AccessibleTextRole, SubtitleRole, AmountRole, StatusRole, SyncStateRole,
                     FirstRole,              LastRole,     DeletableRole, IdRole};
    // Only rows are compared by title: a header has no invoice, and item() would dereference null.
    // The kinds are equal by now, so checking one of the two entries is enough.
    if (!after.header && InvoiceListModel::rowTitle(before.item()) != InvoiceListModel::rowTitle(after.item()))
        roles.append(Qt::DisplayRole);
    return roles;
}

// Looks the row up by a key without an invoice, which is then compared by id alone. The 0 in the
// quarter's place keeps it apart from the headers.
int InvoiceListRows::rowOf(const std::string& invoiceId) const { return rowOfKey(Entry::Key{0, nullptr, invoiceId}); }

int InvoiceListRows::headerRowOf(InvoiceQuarterGroup::Key quarter) const {
    // The same number that an entry's key() makes for a header: the first quarter of 2025 is 2025
    // * 10 + 1 = 20251.
    return rowOfKey(Entry::Key{quarter.year * 10 + quarter.quarter, nullptr, {}});
}

// Answers per role for both kinds of entry. Headers reuse some row roles with another meaning, so
// a reader has to ask for KindRole first; roles that a header lacks, such as DeletableRole, come
// back empty and read as false.
QVariant InvoiceListRows::data(const QModelIndex& index, int role) const {
    const Entry* e = entry(index.row());
    if (!e) return {};
    if (e->header) {
        switch (role) {
        // The delegate splits this text at its first space to draw the two parts in different
        // fonts, so the quarter must come first and contain no space.
        case Qt::DisplayRole: return QStringLiteral("Q%1 %2").arg(e->quarter).arg(e->year);
        case Qt::AccessibleTextRole:
            return QStringLiteral("Q%1 %2, %3, %4")
                .arg(e->quarter)
                .arg(e->year)
                .arg(InvoiceListModel::countText(e->count), AmountText::text(e->totalCents, AmountText::Sign::none));
        case KindRole: return QStringLiteral("header");
        // For a header this is the finished count text, such as "2 facturen"; for a row the same
        // role gives the raw status, which the delegate still has to turn into a label.
        case StatusRole: return InvoiceListModel::countText(e->count);
        case AmountRole: return QVariant::fromValue<qint64>(e->totalCents);
        case FirstRole: return e->first;
        case IdRole: return q(InvoiceQuarterGroup{e->year, e->quarter, {}, 0}.id());
        case HeightRole: return heightClass(*e);
        default: return {};
        }
    }
    const InvoiceListItem& item = e->item();
    switch (role) {
    case Qt::DisplayRole: return InvoiceListModel::rowTitle(item);
    case Qt::AccessibleTextRole:
        // The row's sync mark (waiting, conflict) is heard as it is seen.
        return ui::SyncStateIcon::markedName(
            InvoiceListModel::rowTitle(item) + QStringLiteral(", ") + InvoiceListModel::rowSubtitle(item) +
                QStringLiteral(", ") + AmountText::text(item.totalCents, AmountText::Sign::none) + QStringLiteral(", ") +
                ui::InvoiceStatusStyle::label(item.effectiveStatus(today_)),
            q(item.syncState));
    case Qt::ToolTipRole: return {};
    case KindRole: return QStringLiteral("row");
    case SubtitleRole: return InvoiceListModel::rowSubtitle(item);
    case AmountRole: return QVariant::fromValue<qint64>(item.totalCents);
    // Worked out against today_ at each call and not stored, which is why setItems has the rows
    // drawn again when the day changes.
    case StatusRole: return q(item.effectiveStatus(today_));
    case SyncStateRole: return q(item.syncState);
    case FirstRole: return e->first;
    case LastRole: return e->last;
    case DeletableRole: return InvoiceListModel::offersDelete(item);
    case IdRole: return q(item.id);
    case HeightRole: return heightClass(*e);
    default: return {};
    }
}

// MARK: - Delegate

QRect InvoiceListDelegate::cardRect(const QRect& rowRect) {
    return rowRect.adjusted(kSidePadding, 0, -kSidePadding, 0);
}

// The strip that is painted, clicked and hovered as the delete button; all three use this one
// rectangle, so they cannot drift apart. It has the card's full height. QRect's right() is the
// last pixel inside, hence the + 1: in a row of 360 pixels from 0 the card runs from 12 to 347 and
// the strip from 348 - 28 = 320 to 347.
QRect InvoiceListDelegate::deleteButtonRect(const QRect& rowRect) {
    const QRect card = cardRect(rowRect);
    return {card.right() + 1 - kDeleteWidth, card.top(), kDeleteWidth, card.height()};
}

QSize InvoiceListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The view asks for every entry at each layout: one role names the
    // entry's height class, and each class is measured once.
    const int kind = index.model() == rows_ && rows_ != nullptr ? rows_->heightClassAt(index.row())
                                                                 : index.data(InvoiceListRows::HeightRole).toInt();
    // A number outside the table gets a fixed size instead of an index out of bounds.
    if (kind < 0 || kind >= static_cast<int>(heights_.size())) return {200, kMinRowHeight};
    // 0 marks a class not measured yet. No real height is 0: headers take at least 40 and rows at
    // least 44.
    int& measured = heights_[static_cast<std::size_t>(kind)];
    if (measured == 0) {
        if (kind < 2) {
            measured = headerTop(kind == 0) + kHeaderHeight + 8;
        } else {
            // Every row has a title and a subtitle line; the badge's height does not depend on its label.
            ui::ListRowText text;
            text.title = QStringLiteral("F");
            text.subtitle = QStringLiteral("F");
            // The state of whichever entry asks first stands for its whole class. That holds as
            // long as each state with a glyph makes the text equally high.
            text.syncState = (kind - 2) / 2 ? index.data(InvoiceListRows::SyncStateRole).toString() : QString();
            // The amount line, a gap of 4 and the badge: the same sum paint uses to place them, so
            // a change there belongs here too.
            const int trailing = QFontMetrics(fontOf(AmountText::style(false, AmountText::Size::regular))).height() +
                                 4 + ui::StatusBadge::sizeFor(QStringLiteral("F")).height();
            // The higher of the two columns plus 8 above and below, but at least 44: contents of
            // 30 give 46, contents of 20 give 36 and so 44.
            measured = std::max(std::max(text.height(), trailing) + 2 * kRowVertical, kMinRowHeight);
            // The last row of a section keeps the card's lower edge off the next header.
            if ((kind - 2) % 2) measured += 1;
        }
    }
    return {200, measured};
}

void InvoiceListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (index.data(InvoiceListRows::KindRole).toString() == QLatin1String("header")) {
        const int top = rect.top() + headerTop(index.data(InvoiceListRows::FirstRole).toBool());
        const QRect line(rect.left() + kSidePadding, top, rect.width() - 2 * kSidePadding, kHeaderHeight);
        // "Q1 2025" becomes "Q1" and " 2025". The year gets its space back, so the gap between the
        // two comes from the year's own font.
        const QString quarter = index.data(Qt::DisplayRole).toString().section(QLatin1Char(' '), 0, 0);
        const QString year = QLatin1Char(' ') + index.data(Qt::DisplayRole).toString().section(QLatin1Char(' '), 1);
        const QFont titleFont = fontOf(Style::cardTitle);
        const QFont yearFont = fontOf(Style::bodyMd);
        // One baseline for all four texts of the header, though their fonts differ. It centres the
        // title font in the line: with an ascent of 14 and a descent of 4 it lies (24 + 14 - 4) /
        // 2 = 17 below the top.
        const int baseline = line.top() + (line.height() + QFontMetrics(titleFont).ascent() -
                                           QFontMetrics(titleFont).descent()) / 2;
        painter->setPen(Colors::fg.color());
        painter->setFont(titleFont);
        painter->drawText(QPoint(line.left(), baseline), quarter);
        const int yearX = line.left() + QFontMetrics(titleFont).horizontalAdvance(quarter);
        painter->setFont(yearFont);
        painter->drawText(QPoint(yearX, baseline), year);
        const qint64 cents = index.data(InvoiceListRows::AmountRole).toLongLong();
        const QFont amountFont = fontOf(AmountText::style(false, AmountText::Size::regular));
        const QString amount = AmountText::text(cents, AmountText::Sign::none);
        const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
        painter->setFont(amountFont);
        painter->setPen(AmountText::colorToken(cents, AmountText::Tone::automatic).color());
        painter->drawText(QPoint(line.right() + 1 - amountWidth, baseline), amount);
        const QFont countFont = fontOf(Style::bodySm);
        const QString count = index.data(InvoiceListRows::StatusRole).toString();
        painter->setFont(countFont);
        painter->setPen(Colors::fg.color());
        // The count ends 8 pixels before the amount, so it moves left as the amount gets wider.
        painter->drawText(QPoint(line.right() + 1 - amountWidth - 8 - QFontMetrics(countFont).horizontalAdvance(count),
                                 baseline),
                          count);
        // The header leaves early and therefore needs its own restore to match the save at the
        // top.
        painter->restore();
        return;
    }

    const bool first = index.data(InvoiceListRows::FirstRole).toBool();
    const bool last = index.data(InvoiceListRows::LastRole).toBool();
    QRect card = cardRect(rect);
    // Gives back the pixel that sizeHint added for a last row, which leaves a line of background
    // below the card.
    if (last) card.setBottom(card.bottom() - 1);
    // The card: rounded at the top of its first row and the bottom of its last.
    QPainterPath path;
    const QRectF box(card);
    const double r = kCardRadius;
    // The outline runs clockwise from the left end of the top edge. Qt counts angles from three
    // o'clock and counter-clockwise, so each corner sweeps -90 degrees, starting at 180, 90, 0 and
    // 270 in turn. closeSubpath adds the left edge.
    path.moveTo(box.left(), box.top() + (first ? r : 0));
    if (first) {
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(box.right() - r, box.top());
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    } else {
        path.lineTo(box.right(), box.top());
    }
    if (last) {
        path.lineTo(box.right(), box.bottom() - r);
        path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(box.left() + r, box.bottom());
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    } else {
        path.lineTo(box.right(), box.bottom());
        path.lineTo(box.left(), box.bottom());
    }
    path.closeSubpath();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver) || option.state.testFlag(QStyle::State_Selected);
    painter->fillPath(path, (hovered ? Colors::accentSoft : Colors::bgSurface).color());
    // The keyboard's row: the one Return opens, ringed while the list has the focus.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        painter->setPen(QPen(Colors::accent.color(), 2));
        // Without a brush the ring only strokes the outline; a filled one would cover the card
        // just painted.
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    // The row's bottom pixel line in the background colour separates it from the next one. A last
    // row has none after it in its card.
    if (!last) painter->fillRect(QRect(card.left(), card.bottom(), card.width(), 1), Colors::bgApp.color());

    const bool deletable = index.data(InvoiceListRows::DeletableRole).toBool();
    // From here the content shrinks from the right: first the delete button if there is one, then
    // the chevron, then amount and badge. The title and subtitle get what remains.
    QRect content = card.adjusted(kRowPadding, kRowVertical, -kRowPadding, -kRowVertical);
    if (deletable) {
        const QRect button = deleteButtonRect(rect);
        // center() names a pixel, and the added 0.5 points at its middle: around pixel 22 the icon
        // runs from 14.5 to 30.5.
        const QRectF icon(button.left(), button.center().y() - kIconSize / 2.0 + 0.5, kIconSize, kIconSize);
        ui::paintBrevantoIcon(*painter, icon, ui::BrevantoIcon::trash, Colors::dangerFg.color());
        content.setRight(button.left() - 1 - 8);
    }
    // The disclosure chevron.
    const QRectF chevron(content.right() + 1 - kIconSize, content.center().y() - kIconSize / 2.0 + 0.5, kIconSize,
                         kIconSize);
    ui::paintBrevantoIcon(*painter, chevron, ui::BrevantoIcon::chevronRight, Colors::fgSubtle.color());
    content.setRight(static_cast<int>(chevron.left()) - 8);

    // Trailing: the amount above the status badge, right-aligned.
    const qint64 cents = index.data(InvoiceListRows::AmountRole).toLongLong();
    const QFont amountFont = fontOf(AmountText::style(false, AmountText::Size::regular));
    const QString amount = AmountText::text(cents, AmountText::Sign::none);
    const std::string rawStatus = index.data(InvoiceListRows::StatusRole).toString().toStdString();
    const QString badge = ui::InvoiceStatusStyle::label(rawStatus);
    const QSize badgeSize = ui::StatusBadge::sizeFor(badge);
    const QFontMetrics amountMetrics(amountFont);
    // The wider of amount and badge sets the column, so neither runs into the text on its left.
    const int trailingWidth = std::max(amountMetrics.horizontalAdvance(amount) + 1, badgeSize.width());
    const int trailingHeight = amountMetrics.height() + 4 + badgeSize.height();
    const int trailingTop = content.center().y() + 1 - trailingHeight / 2;
    painter->setFont(amountFont);
    painter->setPen(AmountText::colorToken(cents, AmountText::Tone::automatic).color());
    painter->drawText(QRect(content.right() + 1 - trailingWidth, trailingTop, trailingWidth, amountMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, amount);
    ui::StatusBadge::paint(*painter,
                           QPoint(content.right() + 1 - badgeSize.width(), trailingTop + amountMetrics.height() + 4),
                           badge, ui::InvoiceStatusStyle::tone(rawStatus));

    ui::ListRowText text;
    text.title = index.data(Qt::DisplayRole).toString();
    text.subtitle = index.data(InvoiceListRows::SubtitleRole).toString();
    text.syncState = index.data(InvoiceListRows::SyncStateRole).toString();
    const int textWidth = content.width() - trailingWidth - 8;
    // With a wide amount in a narrow window nothing may be left for the text; 0 keeps the
    // rectangle from getting a negative width.
    text.paint(*painter, QRect(content.left(), content.top(), std::max(0, textWidth), content.height()));
    painter->restore();
}

// MARK: - Screen

namespace {

// Opens rows with Return, asks to delete a draft with Delete, and shows the
// delete button's tooltip.
class InvoiceListView final : public QListView {
public:
    std::function<void(const QModelIndex&)> onActivate;
    // Called from the keyboard for whichever entry is current, a header included, so the receiver
    // has to check that the entry may be deleted.
    std::function<void(const QModelIndex&)> onDelete;
    using QListView::QListView;

protected:
    // Both pairs of keys are used up here, even without a callback, so QListView's own handling
    // does not run as well. Without a current entry they go to QListView like other keys.
    void keyPressEvent(QKeyEvent* event) override {
        const QModelIndex current = currentIndex();
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
            if (onActivate) onActivate(current);
            return;
        }
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && current.isValid()) {
            if (onDelete) onDelete(current);
            return;
        }
        QListView::keyPressEvent(event);
    }
    // A left release on a row either deletes or opens: the delete strip is tested first, and the
    // rest of the row opens the invoice. QListView does not see this release, so its own clicked
    // signal does not follow. Headers, empty space and other buttons go to it as usual.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() &&
            index.data(InvoiceListRows::KindRole).toString() == QLatin1String("row")) {
            const QRect button = InvoiceListDelegate::deleteButtonRect(visualRect(index));
            if (index.data(InvoiceListRows::DeletableRole).toBool() && button.contains(event->position().toPoint())) {
                if (onDelete) onDelete(index);
            } else if (onActivate) {
                onActivate(index);
            }
            event->accept();
            return;
        }
        QListView::mouseReleaseEvent(event);
    }
    // Shows a tooltip over the delete strip only and hides it elsewhere. The event counts as
    // handled in both cases, so the view does not go on to ask the delegate for one.
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex index = indexAt(help->pos());
            if (index.isValid() && index.data(InvoiceListRows::DeletableRole).toBool() &&
                InvoiceListDelegate::deleteButtonRect(visualRect(index)).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), QStringLiteral("Factuur verwijderen"), viewport());
            } else {
                QToolTip::hideText();
            }
            return true;
        }
        return QListView::viewportEvent(event);
    }
    // A changed entry whose height stays (the rows name the roles then) is
    // only painted again: QListView would lay out every entry of the list
    // anew, which at 100,000 invoices is most of an edit's time.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override {
        if (!roles.isEmpty() && !roles.contains(InvoiceListRows::HeightRole) && !roles.contains(Qt::SizeHintRole)) {
            // Goes past QListView to its base class, which updates the entry without a new layout.
            // This relies on rolesChanged returning an empty list whenever the height class
            // differs.
            QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        QListView::dataChanged(topLeft, bottomRight, roles);
    }
    // Hidden under an invoice, no row of the list is the current one to a
    // screen reader; shown again, the keyboard is back on the row it left.
    void hideEvent(QHideEvent* event) override {
        if (currentIndex().isValid()) {
            // A persistent index follows its row while others come and go above it, and becomes
            // invalid when the row itself is removed. NoUpdate moves only the current index and
            // leaves the selection as it is.
            left_ = QPersistentModelIndex(currentIndex());
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        QListView::hideEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        QListView::showEvent(event);
        // The old place is taken up only if its row still exists and nothing else became current
        // in the meantime. It is then forgotten, so that a later show does not return to a stale
        // row.
        if (left_.isValid() && !currentIndex().isValid())
            selectionModel()->setCurrentIndex(left_, QItemSelectionModel::NoUpdate);
        left_ = QPersistentModelIndex();
    }

private:
    QPersistentModelIndex left_;
};

}  // namespace

// Builds the widgets, connects them and refreshes once by hand. The year is set before the model's
// signals are connected, so the first refresh already reads it. The live query does not run yet:
// it waits until the screen is first shown.
InvoiceListScreen::InvoiceListScreen(InvoicesEnvironment environment, const Clock& clock, InvoiceSegment segment,
                                     bool embedded, OpenInvoice openInvoice, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<InvoiceListModel>(std::move(environment), clock, segment)),
      embedded_(embedded),
      openInvoice_(std::move(openInvoice)) {
    // Opened from the dashboard, the list shows what the dashboard counted:
    // the open and overdue invoices of every year, not only this year's.
    if (embedded_) model_->setYear(InvoiceListModel::everyYear);
    setWindowTitle(title);
    setMinimumSize(360, 320);
    ui::applyBrevantoScreenBackground(this);

    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Space,
        ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;

    // Toolbar: title, search, filter menu, new invoice.
    auto* toolbar = new QWidget(this);
    auto* heading = new ui::TokenLabel(title, Style::title, Colors::fg, toolbar);
    search_ = ui::makeBrevantoSearchField(searchPrompt, toolbar);
    // The whole prompt when there is room; narrower in a narrow window.
    search_->setMinimumWidth(120);
    search_->setMaximumWidth(QFontMetrics(search_->font()).horizontalAdvance(searchPrompt) + 56);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    filter_ = new QToolButton(toolbar);
    filter_->setAccessibleName(QStringLiteral("Filter"));
    filter_->setToolTip(QStringLiteral("Filter"));
    filter_->setAutoRaise(true);
    filter_->setIconSize(QSize(16, 16));
    filter_->setPopupMode(QToolButton::InstantPopup);
    // The icon is a pixmap in a fixed colour, so it has to be made again when the appearance
    // changes. The signal tells only of later changes, hence the first call by hand.
    auto paintFilterIcon = [this] {
        filter_->setIcon(QIcon(ui::brevantoIconPixmap(ui::BrevantoIcon::listFilter, 16, Colors::fg.color(),
                                                      devicePixelRatioF())));
    };
    paintFilterIcon();
    connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, this, paintFilterIcon);
    filterMenu_ = new QMenu(filter_);
    filter_->setMenu(filterMenu_);
    // The menu is filled each time it opens, so its years and check marks come from the model at
    // that moment and need no updating in between.
    connect(filterMenu_, &QMenu::aboutToShow, this, &InvoiceListScreen::rebuildFilterMenu);
    create_ = new ui::ToolbarCreateButton(QStringLiteral("Nieuwe factuur"), toolbar);
    create_->setToolTip(QStringLiteral("Nieuwe factuur"));
    Row{
        Margins(Spacing::md, Spacing::md, Spacing::md, Spacing::sm),
        Gap(Spacing::sm),
        heading,
        Space(Spacing::sm),
        Stretch,
        Stretched(search_, 100),
        filter_,
        create_,
    }.attachTo(toolbar);

    stack_ = new QStackedWidget(this);
    emptyHolder_ = new QWidget;
    Column{Gap(Spacing::sm)}.attachTo(emptyHolder_);  // the empty state of the moment goes in
    stack_->addWidget(emptyHolder_);
    // The local variable keeps the view's own type, which the two callbacks below need; that class
    // exists only in this source file.
    auto* list = new InvoiceListView;
    list_ = list;
    rows_ = new InvoiceListRows(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new InvoiceListDelegate(rows_, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The height classes differ, while uniform sizes would let QListView use one entry's height
    // for all.
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAccessibleName(title);
    ui::applyBrevantoScreenBackground(list_);
    list->onActivate = [this](const QModelIndex& index) { activate(index); };
    list->onDelete = [this](const QModelIndex& index) {
        const auto* entry = rows_->entry(index.row());
        if (entry && !entry->header && InvoiceListModel::offersDelete(entry->item())) model_->requestDelete(entry->item());
    };
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // Over empty space the index is invalid and its row is -1; no entry is found for it, and
        // so no menu opens.
        const QModelIndex index = list_->indexAt(point);
        if (QMenu* menu = contextMenuFor(index.row())) menu->popup(list_->viewport()->mapToGlobal(point));
    });
    stack_->addWidget(list_);

    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setDismissible(true);
    auto* statusHolder = new QWidget(this);
    Row{Margins(Spacing::md, Spacing::none, Spacing::md, Spacing::sm), statusBar_}.attachTo(statusHolder);

    Column{toolbar, Stretched(stack_), statusHolder}.attachTo(this);

    refresh_ = ui::addRefreshAction(this);

    setTabOrder(search_, filter_);
    setTabOrder(filter_, create_);
    setTabOrder(create_, list_);

    connect(search_, &QLineEdit::textChanged, model_.get(), &InvoiceListModel::setSearch);
    connect(create_, &QAbstractButton::clicked, model_.get(), &InvoiceListModel::createNewDraft);
    connect(refresh_, &QAction::triggered, model_.get(), &InvoiceListModel::refresh);
    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, model_.get(), &InvoiceListModel::dismissStatus);
    connect(model_.get(), &InvoiceListModel::changed, this, &InvoiceListScreen::refresh);
    // The rows go in as the changes they make: the keyboard's row stays on
    // the same invoice, or the same quarter's header, across a new delivery.
    connect(model_.get(), &InvoiceListModel::itemsChanged, this,
            [this] {
                // The layout can be taken only once and is null after a change of a few rows;
                // setItems copes with both and makes the entries itself when it needs them.
                rows_->setItems(model_->sharedItems(), model_->currentYear(), model_->today(), model_->takeLayout());
            });
    connect(model_.get(), &InvoiceListModel::deleteRequested, this, &InvoiceListScreen::openDeleteDialog);
    connect(model_.get(), &InvoiceListModel::draftCreated, this, [this](const InvoiceRoute& route) {
        // The navigation stack takes over the editor; nothing here waits for it to close.
        if (openInvoice_) openInvoice_(route);
        // Runs with or without an opener, so a draft does not stay behind in the model as still to
        // be opened.
        model_->clearNewDraft();
    });
    refresh();
    ui::startWhenFirstShown(this, [this] {
        started_ = true;
        model_->start();
    });
}

// Cuts the signals first, so nothing the model emits while it goes can reach a screen that is
// being destroyed. The model then goes before the child widgets, which QWidget deletes only after
// this body.
InvoiceListScreen::~InvoiceListScreen() {
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();
}

bool InvoiceListScreen::showsList() const { return stack_->currentWidget() == list_; }

// Brings the screen in line with the model's whole state, whichever part changed. The rows are not
// touched here: they follow itemsChanged.
void InvoiceListScreen::refresh() {
    const bool hasItems = !model_->items().empty();
    stack_->setCurrentWidget(hasItems ? static_cast<QWidget*>(list_) : emptyHolder_);
    if (!hasItems) rebuildEmptyState();
    refresh_->setEnabled(hasItems && !model_->isRefreshing());
    statusBar_->setState(model_->statusBalk());
}

// Picks one of three empty states: nothing found for a search, nothing in this year but something
// in another, or no invoices at all. It runs on every change while the list is empty, so a key of
// what is shown keeps the widget when nothing differs.
void InvoiceListScreen::rebuildEmptyState() {
    const bool searching = !model_->search().isEmpty();
    // Another year holds invoices: the empty state names the year shown and
    // offers the newest one (an organisation with none at all is greeted
    // with its first invoice).
    const std::optional<int> latest = model_->latestYearWithInvoices();
    // Stays false during a search, which may itself be why the list is empty, and for every year,
    // where there is no other year to offer. With 2027 shown and 2025 the newest year holding
    // invoices it is true, and the key ends in "|2027|2025".
    const bool otherYear = !searching && latest && model_->year() != InvoiceListModel::everyYear && *latest != model_->year();
    const QString key = searching ? QStringLiteral("s|") + model_->search()
                                  : QStringLiteral("e|") + InvoiceListModel::segmentLabel(model_->segment()) +
                                        (otherYear ? QStringLiteral("|%1|%2").arg(model_->year()).arg(*latest) : QString());
    if (empty_ && key == emptyKey_) return;
    emptyKey_ = key;
    delete empty_;
    if (searching) {
        empty_ = new ui::EmptyState(QStringLiteral("Geen facturen gevonden"), ui::BrevantoIcon::facturen,
                                    InvoiceListModel::searchEmptyMessage(model_->search()), std::nullopt, emptyHolder_);
    } else if (otherYear) {
        // Copied because the click comes long after the local it was read from is gone.
        const int year = *latest;
        empty_ = new ui::EmptyState(InvoiceListModel::emptyTitle(model_->segment(), model_->year()),
                                    ui::BrevantoIcon::facturen,
                                    QStringLiteral("De nieuwste staan in %1.").arg(year),
                                    QStringLiteral("Toon %1").arg(year), emptyHolder_);
        connect(empty_, &ui::EmptyState::actionTriggered, model_.get(),
                [model = model_.get(), year] { model->setYear(year); });
    } else {
        empty_ = new ui::EmptyState(InvoiceListModel::emptyTitle(model_->segment()), ui::BrevantoIcon::facturen,
                                    QStringLiteral("Maak je eerste factuur \u2014 dat kan ook offline."),
                                    QStringLiteral("Nieuwe factuur"), emptyHolder_);
        connect(empty_, &ui::EmptyState::actionTriggered, model_.get(), &InvoiceListModel::createNewDraft);
    }
    emptyHolder_->layout()->addWidget(empty_);
}

void InvoiceListScreen::rebuildFilterMenu() {
    filterMenu_->clear();
    ui::BrevantoMenuLabel::addSection(filterMenu_, QStringLiteral("Jaar"));
    auto* years = new QActionGroup(filterMenu_);
    std::vector<int> yearChoices = model_->yearOptions();
    yearChoices.push_back(InvoiceListModel::everyYear);
    for (const int year : yearChoices) {
        QAction* action = filterMenu_->addAction(year == InvoiceListModel::everyYear ? QStringLiteral("Alle jaren")
                                                                                      : QString::number(year));
        action->setCheckable(true);
        // The action group lets one year at a time be checked. Setting the mark here emits toggled
        // but not triggered, so filling the menu does not call setYear.
        action->setChecked(year == model_->year());
        years->addAction(action);
        connect(action, &QAction::triggered, model_.get(), [model = model_.get(), year] { model->setYear(year); });
    }
    ui::BrevantoMenuLabel::addSection(filterMenu_, QStringLiteral("Status"));
    auto* segments = new QActionGroup(filterMenu_);
    // Goes through the enum's own list of cases, so a segment added there appears in the menu too.
    for (const auto& entry : RawValues<InvoiceSegment>::cases) {
        const InvoiceSegment segment = entry.value;
        QAction* action = filterMenu_->addAction(InvoiceListModel::segmentLabel(segment));
        action->setCheckable(true);
        action->setChecked(segment == model_->segment());
        segments->addAction(action);
        connect(action, &QAction::triggered, model_.get(),
                [model = model_.get(), segment] { model->setSegment(segment); });
    }
}

// Gives the menu for a row that offers deletion and null for a header, another row or no row. The
// menu stays owned by the screen and lasts until the next one is made.
QMenu* InvoiceListScreen::contextMenuFor(int row) {
    const auto* entry = rows_->entry(row);
    if (!entry || entry->header || !InvoiceListModel::offersDelete(entry->item())) return nullptr;
    // popup returns while the menu is still open, so the menu cannot be a local; the previous one
    // is removed here at the latest.
    delete contextMenu_;
    contextMenu_ = new QMenu(this);
    QAction* remove = contextMenu_->addAction(
        QIcon(ui::brevantoIconPixmap(ui::BrevantoIcon::trash, 16, Colors::dangerFg.color(), devicePixelRatioF())),
        QStringLiteral("Verwijder"));
    // A copy of the invoice, because a new delivery may replace the entries and their list while
    // the menu is open.
    const InvoiceListItem item = entry->item();
    connect(remove, &QAction::triggered, model_.get(), [model = model_.get(), item] { model->requestDelete(item); });
    return contextMenu_;
}

// Reached from the keyboard too, so a header can arrive here and is ignored, as is any row while
// no opener is set.
void InvoiceListScreen::activate(const QModelIndex& index) {
    const auto* entry = rows_->entry(index.row());
    if (!entry || entry->header || !openInvoice_) return;
    openInvoice_(InvoiceRoute{entry->item().id});
}

void InvoiceListScreen::openDeleteDialog() {
    const auto& pending = model_->pendingDelete();
    if (!pending) return;
    if (deleteDialog_) deleteDialog_->close();
    // The dialog's callbacks can come after the screen has let go of its model; the pointer is
    // then null and they do nothing.
    QPointer<InvoiceListModel> model(model_.get());
    deleteDialog_ = openDeleteDraftDialog(
        this, InvoiceListModel::dialogName(*pending),
        [model] {
            if (model) model->confirmDelete();
        },
        [model] {
            if (model) model->cancelDelete();
        });
}

QWidget* makeInvoiceListScreen(ScreenContext& context, QWidget* parent) {
    return makeInvoiceListScreen(context, InvoiceSegment::alle, false, parent);
}

QWidget* makeInvoiceListScreen(ScreenContext& context, InvoiceSegment segment, bool embedded, QWidget* parent) {
    const InvoicesEnvironment environment = InvoicesEnvironment::fromContext(context);
    // Only the navigator's address goes into the opener, not the context itself. The navigator
    // therefore has to outlive the screen's use of it, and the clock likewise, since the model
    // keeps a reference to it.
    Navigator* navigator = &context.navigator;
    // The opener is left empty here and set below, because it needs a guard on the finished
    // screen.
    auto* screen = new InvoiceListScreen(environment, *environment.clock, segment, embedded, {}, parent);
    QPointer<InvoiceListScreen> guard(screen);
    // Rows and new drafts open in the editor on the stack that holds the list.
    auto open = [navigator, guard](const InvoiceRoute& route) {
        if (guard) navigator->pushInvoiceEditor(guard, route);
    };
    screen->setOpenInvoice(open);
    // Screens built for another organisation's database start their list again.
    environment.onRepositoriesChanged(screen, [guard] {
        // A list not shown yet is left alone, as it starts by itself when first shown. The guard
        // covers a call that comes after the screen is gone.
        if (guard && guard->hasStarted()) guard->model().start();
    });
    // A new Amsterdam day: the overdue badges and the "achterstallig" rows are
    // those of the new day (the list asks again with the new date).
    environment.onDayChanged(screen, [guard] {
        if (guard && guard->hasStarted()) guard->model().start();
    });
    return screen;
}

}  // namespace brevanto
