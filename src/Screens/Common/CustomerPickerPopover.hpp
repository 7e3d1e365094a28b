#pragma once
// The searchable list of the organisation's customers that a popover shows
// when the customer of an invoice (or a schedule) is chosen. A live query of
// the local customers, archived ones left out; a click hands the customer to
// the caller, who closes the popover and saves the choice.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/KeyedListModel.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/CustomerRepository.hpp"

class QLabel;
class QListView;

namespace brevanto {

namespace ui {
class BrevantoTextField;
}

// One customer of the picker, and whether it is the one chosen now.
struct CustomerPickerRow {
    CustomerRecord customer;
    bool chosen = false;
    const std::string& key() const { return customer.id; }
    bool operator==(const CustomerPickerRow&) const = default;
};

class CustomerPickerRows : public ui::KeyedListModel<CustomerPickerRow> {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;
    void setCustomers(std::vector<CustomerRecord> customers, std::optional<std::string> selectedId);
    const std::vector<CustomerRecord>& customers() const { return customers_; }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<CustomerRecord> customers_;
};

class CustomerPickerPopover : public QWidget {
    Q_OBJECT
public:
    using Source = std::function<std::optional<CustomerRepository>()>;
    using OnPick = std::function<void(const CustomerRecord&)>;

    // `selectedId` marks the customer chosen now, when given.
    CustomerPickerPopover(Source customers, OnPick onPick, std::optional<std::string> selectedId = std::nullopt,
                          QWidget* parent = nullptr);
    ~CustomerPickerPopover() override;

    ui::BrevantoTextField* searchField() const { return search_; }
    QListView* listView() const { return list_; }
    QLabel* emptyText() const { return empty_; }
    const std::vector<CustomerRecord>& customers() const { return rows_->customers(); }
    const QString& search() const { return searchText_; }
    void setSearch(const QString& text);
    // Picks the customer of a row, as a click does.
    void pickRow(int row);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restartQuery();
    void deliver(std::vector<CustomerRecord> customers);

    Source source_;
    OnPick onPick_;
    std::optional<std::string> selectedId_;
    QString searchText_;
    ui::BrevantoTextField* search_;
    QListView* list_;
    QLabel* empty_;
    CustomerPickerRows* rows_;
    QObject* query_ = nullptr;
    bool started_ = false;
};

}  // namespace brevanto
