#pragma once
// The customers of the list screen and of the main window's contacts
// column: the live query of the customers and their contact persons
// (restarted on every change of the search text or the archived flag, the
// search used untrimmed), the letter sections and their rows (made on the
// query's job, off the main thread) and the selection. In the column the
// selection is kept on a listed customer: when it leaves the list the first
// listed customer (in the query's order) becomes selected.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Screens/Customers/CustomerPresentation.hpp"
#include "Screens/Customers/CustomersEnvironment.hpp"
#include "Support/SharedList.hpp"
#include "UI/KeyedListModel.hpp"

namespace brevanto {

// One row of the letter sections: a letter's header or a customer.
struct CustomerListRow {
    bool header = false;
    QString letter;
    // The delivered customer itself, shared with the list model (none for a header).
    SharedList<CustomerRecord>::Element record;
    std::optional<QString> subtitle;
    bool first = false;
    bool last = false;
    // "letter:<letter>" or "customer:<id>", made with the row and shared by its copies.
    std::shared_ptr<const std::string> keyText;

    const CustomerRecord& customer() const {
        static const CustomerRecord none;
        return record ? *record : none;
    }
    // A header by its letter, a customer by its id.
    std::string_view key() const { return keyText ? std::string_view(*keyText) : std::string_view(); }
    bool operator==(const CustomerListRow& other) const {
        return header == other.header && letter == other.letter &&
               (record == other.record || customer() == other.customer()) && subtitle == other.subtitle &&
               first == other.first && last == other.last;
    }
};

// What one fetch of the list hands to the main thread, made on the fetch's
// job: the customers (each one unchanged since the delivery before still its
// object), the summaries of their persons, the letter sections and the rows.
struct CustomerListRows {
    std::vector<CustomerListRow> rows;
    // What they change of the rows of the delivery `base` (ui::KeyedListModel::plan).
    ui::KeyedListModel<CustomerListRow>::Plan plan;
    std::uint64_t base = 0;
    std::uint64_t generation = 0;  // this delivery's, unique in the process
};
struct CustomerListDelivery {
    SharedList<CustomerRecord> customers;
    customers::ContactPersonsByCustomer persons;
    std::vector<customers::LetterSection> sections;
    CustomerListRows rows;
};

class CustomerListModel final : public QObject {
    Q_OBJECT
public:
    enum class Selection {
        none,       // rows navigate; nothing is selected
        plain,      // rows select; the selection stays where the user put it
        keepListed  // rows select; the selection follows the list
    };

    CustomerListModel(CustomersEnvironment environment, Selection selection, QObject* parent = nullptr);

    // Starts the live query.
    void start();

    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    bool includeArchived() const { return includeArchived_; }
    void setIncludeArchived(bool include);

    // The delivered customers, each shared with the rows that show it (a
    // customer that comes back unchanged stays the same object).
    const SharedList<CustomerRecord>& customers() const { return customers_; }
    const customers::ContactPersonsByCustomer& contactPersons() const { return contactPersons_; }
    const std::vector<customers::LetterSection>& sections() const { return sections_; }
    // The rows of the letter sections made with the last delivery, taken once
    // by whoever shows them (none once taken).
    std::optional<CustomerListRows> takeRows() { return std::exchange(rows_, std::nullopt); }
    std::vector<customers::LetterGroup> groups() const {
        return customers::letterGroups(std::vector<CustomerRecord>(customers_.begin(), customers_.end()));
    }
    // "Geen contacten gevonden" (a search, even of spaces) or "Nog geen contacten".
    bool isSearching() const { return !search_.isEmpty(); }

    Selection selectionMode() const { return mode_; }
    const std::optional<std::string>& selected() const { return selected_; }
    // A click on a row (or the creation of a customer).
    void select(std::optional<std::string> id);

    const CustomersEnvironment& environment() const { return environment_; }

    // The rows of `customers` in their letter sections, each with its subtitle.
    static std::vector<CustomerListRow> rowsOf(const SharedList<CustomerRecord>& customers,
                                               const std::vector<customers::LetterSection>& sections,
                                               const customers::ContactPersonsByCustomer& persons);

signals:
    // A new delivery (its rows to be taken), or the selection moved.
    void listChanged();
    void selectionChanged(const std::optional<std::string>& id);

private:
    void restartCustomers();
    void deliver(CustomerListDelivery delivery);

    CustomersEnvironment environment_;
    Selection mode_;
    QString search_;
    bool includeArchived_ = false;
    SharedList<CustomerRecord> customers_;
    customers::ContactPersonsByCustomer contactPersons_;
    std::vector<customers::LetterSection> sections_;
    std::optional<CustomerListRows> rows_;
    std::optional<std::string> selected_;
    QPointer<QObject> customerQuery_;
    bool started_ = false;
};

}  // namespace brevanto
