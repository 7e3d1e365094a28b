#pragma once
// "Facturen": every outgoing invoice of the organisation, from the local
// database, filtered by status segment, year and search text, in sections per
// quarter of the issue date. Rows are painted by a delegate, so long lists
// scroll smoothly. Works offline; only "Vernieuwen" (F5) reaches the server.
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Screens/Invoices/InvoiceListModel.hpp"
#include "UI/KeyedListModel.hpp"

class QAction;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace brevanto {

struct ScreenContext;

namespace ui {
class EmptyState;
class InlineStatusBar;
class TokenLabel;
}  // namespace ui

// One entry of the list: a quarter's section header or an invoice's row.
struct InvoiceListEntry {
    bool header = false;
    int year = 0;
    int quarter = 1;
    std::size_t count = 0;         // a header's: the section's invoices
    std::int64_t totalCents = 0;   // a header's: their total
    const InvoiceListItem* row = nullptr;  // a row's invoice, in the list the rows hold (shared, so it stays put)
    bool first = false;  // first entry of its section
    bool last = false;   // last row of its section
    bool syncGlyph = false;  // a row's: its sync state shows a glyph (read once, as the row goes in)

    const InvoiceListItem& item() const { return *row; }
    InvoiceQuarterGroup::Key section() const { return {year, quarter}; }
    // A header by its quarter, a row by its invoice's id.
    struct Key {
        int quarter = 0;  // year * 10 + quarter for a header, 0 for a row
        std::string_view id;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<std::string_view>{}(key.id) ^ std::hash<int>{}(key.quarter);
        }
    };
    Key key() const { return header ? Key{year * 10 + quarter, {}} : Key{0, row->id}; }
    bool operator==(const InvoiceListEntry& other) const {
        return header == other.header && year == other.year && quarter == other.quarter && count == other.count &&
               totalCents == other.totalCents && first == other.first && last == other.last &&
               syncGlyph == other.syncGlyph &&
               (row == other.row || (row && other.row && *row == *other.row));
    }
};

// The list's entries: a section header, then the section's rows.
class InvoiceListRows : public ui::KeyedListModel<InvoiceListEntry, InvoiceListEntry::KeyHash> {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // "header" or "row"
        SubtitleRole,
        AmountRole,
        StatusRole,  // the effective status's raw text (rows); the count text (headers)
        SyncStateRole,
        FirstRole,  // first entry of its section
        LastRole,   // last row of its section
        DeletableRole,
        IdRole,
        HeightRole,  // the entry's height class (InvoiceListDelegate measures each class once)
    };
    using Entry = InvoiceListEntry;

    using KeyedListModel::KeyedListModel;
    // The quarter sections of `items` (newest first, as listed); the rows
    // keep the list and point into it. After a write that put new rows in
    // the places of a few (an edit), only those entries and their headers
    // change.
    void setItems(std::shared_ptr<const SharedList<InvoiceListItem>> items, int currentYear, std::string today);
    const Entry* entry(int row) const { return rowAt(row); }
    // The model row of the invoice, -1 when it is not listed.
    int rowOf(const std::string& invoiceId) const;
    // The model row of the quarter's section header, -1 when it is not listed.
    int headerRowOf(InvoiceQuarterGroup::Key quarter) const;

    QVariant data(const QModelIndex& index, int role) const override;
    // The entry's height class (HeightRole) without a QVariant: the view asks
    // it of every entry at each layout. -1 for a row that is not there.
    int heightClassAt(int row) const {
        const Entry* e = rowAt(row);
        return e ? heightClass(*e) : -1;
    }

protected:
    // The texts' roles while the entry's height class stays; every role else.
    QList<int> rolesChanged(const Entry& before, const Entry& after) const override;

private:
    int heightClass(const Entry& entry) const;
    bool showsSyncGlyph(const std::string& syncState) const;
    // Puts the few new rows of `items` in place, when that is all that
    // changed; false when the sections must be made again.
    bool updateChangedRows(const std::shared_ptr<const SharedList<InvoiceListItem>>& items, int currentYear);

    // Past this many changed rows the sections are made again.
    static constexpr std::size_t kMaximumUpdated = 64;

    std::shared_ptr<const SharedList<InvoiceListItem>> items_;
    std::vector<int> entryOfItem_;  // the entry row of each invoice of items_
    int currentYear_ = 0;
    std::string today_;
    mutable std::vector<std::pair<std::string, bool>> syncGlyphs_;
};

// Paints section headers and rows on their card; a draft's row carries a
// delete button at its right edge.
class InvoiceListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `rows` is the list's model, whose height classes it reads directly.
    explicit InvoiceListDelegate(const InvoiceListRows* rows, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), rows_(rows) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a row's delete button lies.
    static QRect deleteButtonRect(const QRect& rowRect);
    static QRect cardRect(const QRect& rowRect);

private:
    // An entry's height follows from the fonts, its kind and place and
    // whether a sync glyph shows, not from its texts: per height class
    // (InvoiceListRows::HeightRole), measured once.
    mutable std::array<int, 6> heights_{};
    const InvoiceListRows* rows_;
};

class InvoiceListScreen : public QWidget {
    Q_OBJECT
public:
    using OpenInvoice = std::function<void(const InvoiceRoute&)>;
    static inline const QString title = QStringLiteral("Facturen");
    static inline const QString searchPrompt = QStringLiteral("Zoek op nummer, klant of omschrijving");

    InvoiceListScreen(InvoicesEnvironment environment, const Clock& clock, InvoiceSegment segment, bool embedded,
                      OpenInvoice openInvoice, QWidget* parent = nullptr);
    ~InvoiceListScreen() override;

    InvoiceListModel& model() { return *model_; }
    bool isEmbedded() const { return embedded_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* filterButton() const { return filter_; }
    QMenu* filterMenu() const { return filterMenu_; }
    QToolButton* createButton() const { return create_; }
    QAction* refreshAction() const { return refresh_; }
    QListView* listView() const { return list_; }
    InvoiceListRows* rows() const { return rows_; }
    ui::EmptyState* emptyState() const { return empty_; }
    ui::InlineStatusBar* statusBar() const { return statusBar_; }
    // The delete confirmation while it is open.
    QMessageBox* deleteDialog() const { return deleteDialog_; }
    // The context menu of a row (its one action "Verwijder" for drafts), or null.
    QMenu* contextMenuFor(int row);
    bool showsList() const;
    bool hasStarted() const { return started_; }
    void setOpenInvoice(OpenInvoice open) { openInvoice_ = std::move(open); }

protected:

private:
    void refresh();
    void rebuildFilterMenu();
    void rebuildEmptyState();
    void openDeleteDialog();
    void activate(const QModelIndex& index);

    std::unique_ptr<InvoiceListModel> model_;
    bool embedded_;
    OpenInvoice openInvoice_;
    QLineEdit* search_;
    QToolButton* filter_;
    QMenu* filterMenu_;
    QToolButton* create_;
    QAction* refresh_;
    QStackedWidget* stack_;
    QWidget* emptyHolder_;
    ui::EmptyState* empty_ = nullptr;
    QString emptyKey_;
    QListView* list_;
    InvoiceListRows* rows_;
    ui::InlineStatusBar* statusBar_;
    QPointer<QMessageBox> deleteDialog_;
    QPointer<QMenu> contextMenu_;
    bool started_ = false;
};

// The sidebar's "Facturen" on the environment: all invoices, not embedded.
QWidget* makeInvoiceListScreen(ScreenContext& context, QWidget* parent);
// The list on `segment`; embedded in a stack that opens invoice routes (the dashboard's).
QWidget* makeInvoiceListScreen(ScreenContext& context, InvoiceSegment segment, bool embedded, QWidget* parent);

}  // namespace brevanto
