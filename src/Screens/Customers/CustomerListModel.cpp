#include "Screens/Customers/CustomerListModel.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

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
    startLiveQuery<std::vector<ContactPersonSummary>>(
        this, environment_.customers(),
        [](const CustomerRepository& repo) { return repo.observeContactPersonSummaries(); },
        [this](std::vector<ContactPersonSummary> summaries) {
            contactPersons_ = customers::contactPersonsByCustomer(std::move(summaries));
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
    customerQuery_ = startLiveQuery<SharedList<CustomerRecord>>(
        this, environment_.customers(),
        [search, archived](const CustomerRepository& repo) { return repo.observeSharedCustomers(search, archived); },
        [this](SharedList<CustomerRecord> list) { deliver(std::move(list)); });
}

std::vector<customers::LetterSection> CustomerListModel::sections() const {
    return customers::letterSections(customers_.size(),
                                     [this](std::size_t i) -> const std::string& { return customers_[i].companyName; });
}

void CustomerListModel::deliver(SharedList<CustomerRecord> list) {
    // A customer delivered again unchanged keeps its object (and the rows
    // sharing it): the new one goes at once rather than living beside it.
    std::unordered_map<std::string_view, const SharedList<CustomerRecord>::Element*> before;
    before.reserve(customers_.size());
    for (const auto& element : customers_.elements()) before.emplace(element->id, &element);
    SharedList<CustomerRecord> next;
    next.elements().reserve(list.size());
    for (SharedList<CustomerRecord>::Element& customer : list.elements()) {
        const auto found = before.find(customer->id);
        if (found != before.end() && **found->second == *customer) {
            next.elements().push_back(*found->second);
            customer.reset();
        } else {
            next.elements().push_back(std::move(customer));
        }
    }
    list.clear();
    customers_ = std::move(next);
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
