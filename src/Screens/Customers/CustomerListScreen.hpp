#pragma once
// The customers ("contacten") in letter sections: the main window's
// contacts column (search bar shown on demand, rows select, the selection
// kept on a listed customer, a new customer selected) and the stand-alone
// list screen (search field, "Toon gearchiveerd", rows open the customer,
// "Vernieuwen" with F5 or Ctrl+R). Rows are painted by a delegate from the
// live query's values.
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Screens/Customers/CustomerListModel.hpp"
#include "UI/KeyedListModel.hpp"

class QLineEdit;
class QListView;
class QStackedLayout;
class QAbstractButton;

namespace brevanto {

namespace ui {
class BrevantoToggle;
class TokenIconView;
class EmptyState;
class PlainButton;
struct ColorToken;
enum class BrevantoIcon;
}  // namespace ui

// A borderless icon button tinted by a colour token (follows the appearance).
ui::PlainButton* tokenIconButton(ui::BrevantoIcon icon, int size, const ui::ColorToken& color, const QString& tip,
                                 QWidget* parent, ui::TokenIconView** view);

// The flattened rows of the letter sections, for a QListView.
class CustomerRowsModel final : public ui::KeyedListModel<CustomerListRow> {
    Q_OBJECT
public:
    enum Role { kindRole = Qt::UserRole + 1, idRole, letterRole, subtitleRole, firstRole, lastRole, selectedRole };
    using Row = CustomerListRow;

    CustomerRowsModel(CustomerListModel& list, int avatarSize, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int rowOf(const std::string& id) const { return rowOfKey("customer:" + id); }
    // The fetched picture of a customer's avatar address, when it has arrived.
    const QImage* picture(const CustomerRecord& customer) const;
    CustomerListModel& list() const { return list_; }
    int avatarSize() const { return avatarSize_; }

private:
    void rebuild();
    std::optional<QString> avatarAddress(const CustomerRecord& customer) const;

    CustomerListModel& list_;
    int avatarSize_;
    mutable QHash<QString, QImage> pictures_;
    mutable QSet<QString> requested_;
    std::uint64_t shownGeneration_ = 0;  // the delivery whose rows are shown
    BackgroundWork release_;  // last: lets go of replaced rows
};

class CustomerRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable QHash<QString, QPixmap> initials_;
    struct Heights {
        int header = 0;
        int name = 0;
        int subtitle = 0;
    };
    mutable std::optional<Heights> heights_;
};

// The list, its empty states and the new-customer sheet; shared by the column and the screen.
class CustomerListPane : public QWidget {
    Q_OBJECT
public:
    CustomerListPane(CustomersEnvironment environment, CustomerListModel::Selection mode, int avatarSize,
                     QWidget* parent = nullptr);
    CustomerListModel& model() { return *model_; }
    QListView* listView() const { return view_; }
    ui::EmptyState* emptyState() const { return empty_; }
    // Opens the new-customer sheet; a created customer is selected when the rows select.
    void newCustomer();

signals:
    // A row of a list whose rows navigate.
    void opened(const CustomerRecord& customer);

private:
    void refresh();
    void syncSelection();

    CustomersEnvironment environment_;
    CustomerListModel* model_;
    CustomerRowsModel* rows_;
    QListView* view_;
    QStackedLayout* stack_;
    ui::EmptyState* empty_ = nullptr;
    std::optional<bool> emptyForSearch_;
    bool updatingSelection_ = false;
};

class ContactsListColumn final : public QWidget {
    Q_OBJECT
public:
    // `selected`: the customer chosen before (kept while it is listed).
    ContactsListColumn(CustomersEnvironment environment, std::optional<std::string> selected,
                       std::function<void(std::optional<std::string>)> onSelect, QWidget* parent = nullptr);
    CustomerListPane& pane() { return *pane_; }
    QWidget* searchBar() const { return searchBar_; }
    QLineEdit* searchField() const { return searchField_; }
    QAbstractButton* searchButton() const { return searchButton_; }
    QAbstractButton* clearButton() const { return clear_; }
    void toggleSearch();

    QSize sizeHint() const override { return {340, 600}; }

private:
    CustomerListPane* pane_;
    QWidget* searchBar_;
    QLineEdit* searchField_;
    QAbstractButton* searchButton_;
    QAbstractButton* clear_;
    ui::TokenIconView* searchIcon_ = nullptr;
};

class CustomerListScreen final : public QWidget {
    Q_OBJECT
public:
    // `open` shows a customer (pushes its detail).
    CustomerListScreen(CustomersEnvironment environment, std::function<void(const CustomerRecord&)> open,
                       std::function<void()> refresh, QWidget* parent = nullptr);
    CustomerListPane& pane() { return *pane_; }
    QLineEdit* searchField() const { return searchField_; }
    ui::BrevantoToggle* archivedToggle() const { return archived_; }

private:
    CustomerListPane* pane_;
    QLineEdit* searchField_;
    ui::BrevantoToggle* archived_;
};

}  // namespace brevanto
