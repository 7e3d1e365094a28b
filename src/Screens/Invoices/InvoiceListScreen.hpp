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
    // change. `layout`, when it was made of these rows for this year (on the
    // worker that read them), is taken as the new entries.
    void setItems(std::shared_ptr<const SharedList<InvoiceListItem>> items, int currentYear, std::string today,
                  std::shared_ptr<InvoiceListLayout> layout = nullptr);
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
    // Puts the few new rows of `items` in place, when that is all that
    // changed; false when the sections must be made again.
    bool updateChangedRows(const std::shared_ptr<const SharedList<InvoiceListItem>>& items, int currentYear);

    std::shared_ptr<const SharedList<InvoiceListItem>> items_;
    std::vector<int> entryOfItem_;  // the entry row of each invoice of items_
    int currentYear_ = 0;
    std::string today_;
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
