#include "Screens/Customers/CustomerListModel.hpp"

#include <algorithm>

#include "App/LiveQuery.hpp"

namespace brevanto {

CustomerListModel::CustomerListModel(CustomersEnvironment environment, Selection selection, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), mode_(selection) {}

void CustomerListModel::start() {
    if (started_) return;
    started_ = true;
    restartCustomers();
    // The persons do not depend on the search: one query for the model's life.
    if (!environment_.customers) return;
    startLiveQuery<std::vector<ContactPersonRecord>>(
        this, environment_.customers(), [](const CustomerRepository& repo) { return repo.observeAllContactPersons(); },
        [this](std::vector<ContactPersonRecord> persons) {
            contactPersons_ = customers::contactPersonsByCustomer(persons);
            emit listChanged();
        });
}

void CustomerListModel::setSearch(const QString& search) {
    if (search == search_) return;
    search_ = search;
    if (started_) restartCustomers();
}

void CustomerListModel::setIncludeArchived(bool include) {
    if (include == includeArchived_) return;
    includeArchived_ = include;
    if (started_) restartCustomers();
}

void CustomerListModel::restartCustomers() {
    // The old query's deliveries die with it; the shown list stays until the
    // new one delivers.
    delete customerQuery_.data();
    if (!environment_.customers) return;
    const std::string search = search_.toStdString();
    const bool archived = includeArchived_;
    customerQuery_ = startLiveQuery<std::vector<CustomerRecord>>(
        this, environment_.customers(),
        [search, archived](const CustomerRepository& repo) { return repo.observeCustomers(search, archived); },
        [this](std::vector<CustomerRecord> list) { deliver(std::move(list)); });
}

void CustomerListModel::deliver(std::vector<CustomerRecord> list) {
    customers_ = std::move(list);
    if (mode_ == Selection::keepListed) {
        const bool listed = selected_ && std::any_of(customers_.begin(), customers_.end(),
                                                     [&](const CustomerRecord& c) { return c.id == *selected_; });
        auto next = customers_.empty() ? std::nullopt : std::optional<std::string>(customers_.front().id);
        if (!listed && next != selected_) {
            selected_ = std::move(next);
            emit selectionChanged(selected_);
        }
    }
    emit listChanged();
}

void CustomerListModel::select(std::optional<std::string> id) {
    if (mode_ == Selection::none || id == selected_) return;
    selected_ = std::move(id);
    emit selectionChanged(selected_);
    emit listChanged();
}

}  // namespace brevanto
