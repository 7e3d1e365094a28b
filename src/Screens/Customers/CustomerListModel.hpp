#pragma once
// The customers of the list screen and of the main window's contacts
// column: the live customer query (restarted on every change of the search
// text or the archived flag, the search used untrimmed), the live contact
// persons, the letter sections and the selection. In the column the
// selection is kept on a listed customer: when it leaves the list the first
// listed customer (in the query's order) becomes selected.
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Screens/Customers/CustomerPresentation.hpp"
#include "Screens/Customers/CustomersEnvironment.hpp"
#include "Support/SharedList.hpp"

namespace brevanto {

class CustomerListModel final : public QObject {
    Q_OBJECT
public:
    enum class Selection {
        none,       // rows navigate; nothing is selected
        plain,      // rows select; the selection stays where the user put it
        keepListed  // rows select; the selection follows the list
    };

    CustomerListModel(CustomersEnvironment environment, Selection selection, QObject* parent = nullptr);

    // Starts the two live queries.
    void start();

    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    bool includeArchived() const { return includeArchived_; }
    void setIncludeArchived(bool include);

    // The delivered customers, each shared with the rows that show it (a
    // customer that comes back unchanged stays the same object).
    const SharedList<CustomerRecord>& customers() const { return customers_; }
    const customers::ContactPersonsByCustomer& contactPersons() const { return contactPersons_; }
    std::vector<customers::LetterSection> sections() const;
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

signals:
    void listChanged();
    void selectionChanged(const std::optional<std::string>& id);

private:
    void restartCustomers();
    void deliver(SharedList<CustomerRecord> customers);

    CustomersEnvironment environment_;
    Selection mode_;
    QString search_;
    bool includeArchived_ = false;
    SharedList<CustomerRecord> customers_;
    customers::ContactPersonsByCustomer contactPersons_;
    std::optional<std::string> selected_;
    QPointer<QObject> customerQuery_;
    bool started_ = false;
};

}  // namespace brevanto
