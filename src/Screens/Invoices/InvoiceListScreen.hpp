#pragma once
// "Facturen": every outgoing invoice of the organisation, from the local
// database, filtered by status segment, year and search text, in sections per
// quarter of the issue date. Rows are painted by a delegate, so long lists
// scroll smoothly. Works offline; only "Vernieuwen" (F5) reaches the server.
#include <QAbstractListModel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "Screens/Invoices/InvoiceListModel.hpp"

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
class InvoiceListRows : public QAbstractListModel {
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
    };
    struct Entry {
        bool header = false;
        std::size_t group = 0;
        InvoiceListItem item;  // rows
        bool first = false;
        bool last = false;
    };

    using QAbstractListModel::QAbstractListModel;
    void setGroups(std::vector<InvoiceQuarterGroup> groups, std::string today);
    const std::vector<InvoiceQuarterGroup>& groups() const { return groups_; }
    const Entry* entry(int row) const;
    // The model row of the invoice, -1 when it is not listed.
    int rowOf(const std::string& invoiceId) const;
    // The model row of the quarter's section header, -1 when it is not listed.
    int headerRowOf(InvoiceQuarterGroup::Key quarter) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<InvoiceQuarterGroup> groups_;
    std::vector<Entry> entries_;
    std::string today_;
};

// Paints section headers and rows on their card; a draft's row carries a
// delete button at its right edge.
class InvoiceListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a row's delete button lies.
    static QRect deleteButtonRect(const QRect& rowRect);
    static QRect cardRect(const QRect& rowRect);

private:
    // An invoice row's height follows from the fonts and whether a sync glyph
    // shows, not from its texts; the view asks for every row of the list at
    // each delivery, so the two heights are measured once.
    mutable std::array<int, 2> rowHeights_{};
};

class InvoiceListScreen : public QWidget {
    Q_OBJECT
public:
    using OpenInvoice = std::function<void(const InvoiceRoute&)>;
    static inline const QString title = QStringLiteral("Facturen");
    static inline const QString searchPrompt = QStringLiteral("Zoek op nummer, klant of omschrijving");

    InvoiceListScreen(InvoiceListModel::Sources sources, const Clock& clock, InvoiceSegment segment, bool embedded,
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
