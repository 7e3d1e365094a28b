/*
 * Keeps a searchable customer list current and turns each fetch into rows ready for display. Once
 * started, a changed search or archived flag replaces the live query. The query's job reuses
 * unchanged records, builds sections and rows and plans the row changes against its previous
 * result, so the main thread only swaps the finished delivery in. The selection is corrected after
 * that swap, and the signals go out last, so listeners read the new state.
 */
#include "Screens/Customers/CustomerListModel.hpp"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>

#include "App/LiveQuery.hpp"

namespace brevanto {

CustomerListModel::CustomerListModel(CustomersEnvironment environment, Selection selection, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), mode_(selection) {}

void CustomerListModel::start() {
    // A second start keeps the running query. Values set before the first start are only stored,
    // and that first query reads them.
    if (started_) return;
    started_ = true;
    restartCustomers();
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

namespace {

// `fetched` with each customer that is unchanged since `before` as the object
// `before` holds (the rows sharing it keep it, and the new copy goes at once).
SharedList<CustomerRecord> sharingWith(const SharedList<CustomerRecord>& before, SharedList<CustomerRecord> fetched) {
    // The keys view the id strings inside the records of `before`, which stays alive and unchanged
    // during the call.
    std::unordered_map<std::string_view, const SharedList<CustomerRecord>::Element*> known;
    known.reserve(before.size());
    for (const auto& element : before.elements()) known.emplace(element->id, &element);
    SharedList<CustomerRecord> shared;
    shared.elements().reserve(fetched.size());
    for (SharedList<CustomerRecord>::Element& customer : fetched.elements()) {
        const auto found = known.find(customer->id);
        // An equal id is not enough: an edited customer would keep its old values. A shared object
        // also lets the row comparison stop at the pointer.
        if (found != known.end() && **found->second == *customer) {
            shared.elements().push_back(*found->second);
        } else {
            shared.elements().push_back(std::move(customer));
        }
    }
    return shared;
}

}  // namespace

std::vector<CustomerListRow> CustomerListModel::rowsOf(const SharedList<CustomerRecord>& customers,
                                                       const std::vector<customers::LetterSection>& sections,
                                                       const customers::ContactPersonsByCustomer& persons) {
    std::vector<CustomerListRow> rows;
    rows.reserve(customers.size() + sections.size());
    const auto& delivered = customers.elements();
    for (const auto& section : sections) {
        // `rows.empty()` is read before the push, so only the very first header is marked first.
        // Sections of two and one customers give 3 + 2 = 5 rows.
        rows.push_back(CustomerListRow{true, section.letter, {}, std::nullopt, rows.empty(), false,
                                       std::make_shared<const std::string>("letter:" + section.letter.toStdString())});
        for (std::size_t i = 0; i < section.members.size(); ++i) {
            // Members are positions in `customers`, so the sections must have been made from this
            // same list.
            const auto& customer = delivered[section.members[i]];
            rows.push_back(CustomerListRow{false, section.letter, customer, customers::rowSubtitle(*customer, persons),
                                           i == 0, i + 1 == section.members.size(),
                                           std::make_shared<const std::string>("customer:" + customer->id)});
        }
    }
    return rows;
}

void CustomerListModel::restartCustomers() {
    // The old query's deliveries die with it; the shown list stays until the
    // new one delivers.
    delete customerQuery_.data();
    if (!environment_.customers) return;
    // The lambda captures copies, so this query keeps its own text and flag whatever the model is
    // set to later.
    const std::string search = search_.toStdString();
    const bool archived = includeArchived_;
    // What the last fetch handed over, for the next one's shared customers:
    // the fetches of one query run one at a time, so only the job of the
    // moment touches it. A new query starts from what is shown.
    struct Made {
        SharedList<CustomerRecord> customers;
        std::vector<CustomerListRow> rows;
        std::uint64_t generation = 0;
    };
    // Generation 0 and no rows: the first delivery of a query has base 0, for which
    // CustomerRowsModel ignores the plan and compares the rows itself.
    auto before = std::make_shared<Made>(Made{customers_, {}, 0});
    customerQuery_ = startPreparedLiveQuery<CustomerRepository::CustomerListFetch, CustomerListDelivery>(
        this, environment_.customers(),
        [search, archived](const CustomerRepository& repo) { return repo.observeCustomerList(search, archived); },
        // Everything that grows with the list is made here, on the fetch's
        // job: the main thread takes it as it is.
        std::function<CustomerListDelivery(CustomerRepository::CustomerListFetch)>(
            [before](CustomerRepository::CustomerListFetch fetched) {
                // One counter for the jobs of all list models, hence atomic. It is incremented
                // before use, so 0 stays free to mean no base.
                static std::atomic<std::uint64_t> generations{0};
                CustomerListDelivery delivery;
                delivery.customers = sharingWith(before->customers, std::move(fetched.customers));
                delivery.persons = customers::contactPersonsByCustomer(std::move(fetched.persons));
                const auto& customers = delivery.customers;
                delivery.sections = customers::letterSections(
                    customers.size(), [&](std::size_t i) -> const std::string& { return customers[i].companyName; });
                CustomerListRows& rows = delivery.rows;
                rows.rows = rowsOf(delivery.customers, delivery.sections, delivery.persons);
                // Plan and base are taken before `before` is overwritten below. After generation 7
                // the next delivery has base 7, and its plan starts from the rows of 7.
                rows.plan = ui::KeyedListModel<CustomerListRow>::plan(before->rows, rows.rows);
                rows.base = before->generation;
                rows.generation = ++generations;
                *before = Made{delivery.customers, rows.rows, rows.generation};
                return delivery;
            }),
        std::function<void(CustomerListDelivery)>(
            [this](CustomerListDelivery delivery) { deliver(std::move(delivery)); }));
}

void CustomerListModel::deliver(CustomerListDelivery delivery) {
    customers_ = std::move(delivery.customers);
    contactPersons_ = std::move(delivery.persons);
    sections_ = std::move(delivery.sections);
    rows_ = std::move(delivery.rows);
    if (mode_ == Selection::keepListed) {
        const bool listed = selected_ && std::any_of(customers_.begin(), customers_.end(),
                                                     [&](const CustomerRecord& c) { return c.id == *selected_; });
        auto next = customers_.empty() ? std::nullopt : std::optional<std::string>(customers_.front().id);
        // When the selected id is gone, the front customer takes over, or nothing if the list is
        // empty. The second test keeps an empty list without a selection from signalling again.
        if (!listed && next != selected_) {
            selected_ = std::move(next);
            emit selectionChanged(selected_);
        }
    }
    emit listChanged();
}

void CustomerListModel::select(std::optional<std::string> id) {
    // The id need not be listed yet; with keepListed the next delivery decides whether it stays.
    if (mode_ == Selection::none || id == selected_) return;
    selected_ = std::move(id);
    emit selectionChanged(selected_);
    // The rows are the same, but views need this signal to repaint and move their current row.
    emit listChanged();
}

}  // namespace brevanto
