#include "Persistence/InvoiceListMirror.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace brevanto {

namespace {

constexpr std::string_view kInvoiceTable = "draft_invoice";
constexpr std::string_view kCustomerTable = "customer";
constexpr const char* kKeyColumns =
    "       , i.rowid AS list_rowid, c.rowid AS list_customer_rowid, i.created_at AS list_created_at\n";

// SQLite's order of values in ORDER BY: NULL, then numbers, then text (bytes).
int compareStored(const DatabaseValue& a, const DatabaseValue& b) {
    auto rank = [](const DatabaseValue& v) { return v.isNull() ? 0 : (v.text() != nullptr ? 2 : 1); };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) return 0;
    if (ra == 2) {
        const int c = a.text()->compare(*b.text());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double x = a.integer() ? double(*a.integer()) : (a.real() ? *a.real() : 0.0);
    const double y = b.integer() ? double(*b.integer()) : (b.real() ? *b.real() : 0.0);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// True when `a` comes before `b` in the list (every key descending).
bool listsBefore(const InvoiceListMirror::Key& a, const InvoiceListMirror::Key& b) {
    if (const int c = compareStored(a.issueDate, b.issueDate)) return c > 0;
    if (const int c = compareStored(a.createdAt, b.createdAt)) return c > 0;
    return a.rowid > b.rowid;
}

std::string rowidList(const std::set<std::int64_t>& rows, StatementArguments& arguments) {
    std::string marks;
    for (std::int64_t rowid : rows) {
        marks += marks.empty() ? "?" : ", ?";
        arguments.emplace_back(rowid);
    }
    return marks;
}

}  // namespace

InvoiceListMirror::InvoiceListMirror(std::string columns, std::string filter, StatementArguments arguments)
    : columns_(std::move(columns)), filter_(std::move(filter)), arguments_(std::move(arguments)) {
    // The keys are selected last, before the FROM.
    const auto from = columns_.rfind("FROM ");
    columns_.insert(from == std::string::npos ? columns_.size() : from, kKeyColumns);
    if (!columns_.empty() && columns_.back() != '\n') columns_ += '\n';
}

template <typename Items>
void InvoiceListMirror::read(DatabaseConnection& db, const std::string& sql, const StatementArguments& arguments,
                             Items& items, Keys& keys, std::vector<Mark>& marks) const {
    InvoiceListItem::fetchEach(db, sql, arguments, [&](InvoiceListItem&& item, const RowView& row) {
        const std::size_t n = row.size();
        Key key;
        const DatabaseValue rowid = row.value(n - 3);
        const DatabaseValue customer = row.value(n - 2);
        key.rowid = rowid.integer() ? *rowid.integer() : 0;
        if (customer.integer()) key.customerRowid = *customer.integer();
        key.createdAt = row.value(n - 1);
        key.issueDate = DatabaseValue(item.issueDate);
        marks.push_back({key.rowid, std::hash<std::string_view>{}(item.id)});
        items.push_back(std::move(item));
        keys.push_back(std::make_unique<Key>(std::move(key)));
    });
}

SharedList<InvoiceListItem> InvoiceListMirror::fetch(DatabaseConnection& db) {
    items_.clear();
    keys_.clear();
    marks_.clear();
    known_ = false;
    read(db, columns_ + filter_ + kOrder, arguments_, items_, keys_, marks_);
    known_ = true;
    return items_;
}

std::optional<SharedList<InvoiceListItem>> InvoiceListMirror::refresh(DatabaseConnection& db,
                                                                      const ChangedRows& changed) {
    if (!known_ || !changed.complete) return std::nullopt;
    for (const auto& entry : changed.tables) {
        if (entry.first != kInvoiceTable && entry.first != kCustomerTable) return std::nullopt;
    }
    // The invoices to read again: those changed, those listed with a changed
    // customer, and those now joined to one (a customer arriving after its invoices).
    std::set<std::int64_t> invoices;
    if (const auto* rows = changed.rowsOf(kInvoiceTable)) invoices = *rows;
    if (const auto* customers = changed.rowsOf(kCustomerTable)) {
        for (const auto& key : keys_) {
            if (key->customerRowid && customers->count(*key->customerRowid)) invoices.insert(key->rowid);
        }
        StatementArguments arguments;
        const std::string sql = "SELECT i.rowid FROM draft_invoice i JOIN customer c ON c.id = i.customer_id "
                                "WHERE c.rowid IN (" + rowidList(*customers, arguments) + ")";
        db.forEachRow(sql, arguments, [&](const RowView& row) {
            if (const auto rowid = row.value(0); rowid.integer()) invoices.insert(*rowid.integer());
        });
    }
    if (invoices.size() > kMaximumRefreshed) {
        known_ = false;
        return std::nullopt;
    }

    std::vector<InvoiceListItem> fresh;
    Keys freshKeys;
    std::vector<Mark> freshMarks;
    if (!invoices.empty()) {
        StatementArguments arguments = arguments_;
        const std::string sql =
            columns_ + filter_ + " AND i.rowid IN (" + rowidList(invoices, arguments) + ")" + kOrder;
        read(db, sql, arguments, fresh, freshKeys, freshMarks);
    }
    // The ids now at the changed rowids, listed or not: a row replaced (INSERT
    // OR REPLACE) comes back under a new rowid and its old one is never reported.
    std::unordered_set<std::string> freshIds;
    if (!invoices.empty()) {
        StatementArguments arguments;
        db.forEachRow("SELECT id FROM draft_invoice WHERE rowid IN (" + rowidList(invoices, arguments) + ")", arguments,
                      [&](const RowView& row) {
                          if (row.isText(0)) freshIds.emplace(row.text(0));
                      });
    }

    // The usual edit: one changed invoice, listed, still passing the filter,
    // keeping its id and its place in the order. Its row is replaced where it
    // stands and nothing else moves. (A row replaced under a new rowid, one
    // that leaves or joins the list or moves, and writes of several invoices
    // take the way below.)
    if (fresh.size() == 1 && freshIds.size() == 1) {
        std::unordered_map<std::int64_t, std::size_t> freshAt;
        for (std::size_t n = 0; n < fresh.size(); ++n) freshAt.emplace(freshKeys[n]->rowid, n);
        std::vector<std::size_t> listedAt(fresh.size(), items_.size());
        std::size_t listedAgain = 0;
        bool stays = true;
        for (std::size_t at = 0; stays && at < marks_.size(); ++at) {
            if (!invoices.count(marks_[at].rowid)) continue;
            ++listedAgain;
            const auto it = freshAt.find(marks_[at].rowid);
            if (it == freshAt.end() || items_[at].id != fresh[it->second].id) {
                stays = false;
                break;
            }
            const Key& key = *freshKeys[it->second];
            stays = (at == 0 || listsBefore(*keys_[at - 1], key)) &&
                    (at + 1 == keys_.size() || listsBefore(key, *keys_[at + 1]));
            listedAt[it->second] = at;
        }
        if (stays && listedAgain == fresh.size()) {
            for (std::size_t n = 0; n < fresh.size(); ++n) {
                items_.replace(listedAt[n], std::move(fresh[n]));
                keys_[listedAt[n]] = std::move(freshKeys[n]);
                marks_[listedAt[n]] = freshMarks[n];
            }
            return items_;
        }
    }

    // Out with every listed row read again (or gone), then each fresh row in
    // place. The rows to take out are found on the marks: a row's own id is
    // read only when its hash is one of the fresh ids'.
    auto& rows = items_.elements();
    std::vector<std::size_t> freshHashes;
    for (const std::string& id : freshIds) freshHashes.push_back(std::hash<std::string_view>{}(id));
    const auto goes = [&](std::size_t at) {
        const Mark& mark = marks_[at];
        if (invoices.count(mark.rowid)) return true;
        return std::find(freshHashes.begin(), freshHashes.end(), mark.idHash) != freshHashes.end() &&
               freshIds.count(rows[at]->id) > 0;
    };
    std::vector<std::size_t> out;  // ascending
    for (std::size_t at = 0; at < rows.size() && out.size() <= kFewPlaces; ++at)
        if (goes(at)) out.push_back(at);
    const auto offset = [](std::size_t n) { return static_cast<std::ptrdiff_t>(n); };
    if (out.size() + fresh.size() <= kFewPlaces) {
        // A few: each taken out and put in on its own (the rows between shift, none is read).
        for (auto it = out.rbegin(); it != out.rend(); ++it) {
            rows.erase(rows.begin() + offset(*it));
            keys_.erase(keys_.begin() + offset(*it));
            marks_.erase(marks_.begin() + offset(*it));
        }
    } else {
        std::size_t kept = 0;
        for (std::size_t n = 0; n < rows.size(); ++n) {
            if (goes(n)) continue;
            if (kept != n) {
                rows[kept] = std::move(rows[n]);
                keys_[kept] = std::move(keys_[n]);
                marks_[kept] = marks_[n];
            }
            ++kept;
        }
        rows.resize(kept);
        keys_.resize(kept);
        marks_.resize(kept);
    }
    for (std::size_t n = 0; n < fresh.size(); ++n) {
        const auto place = std::upper_bound(keys_.begin(), keys_.end(), freshKeys[n],
                                            [](const auto& a, const auto& b) { return listsBefore(*a, *b); }) -
                           keys_.begin();
        keys_.insert(keys_.begin() + place, std::move(freshKeys[n]));
        marks_.insert(marks_.begin() + place, freshMarks[n]);
        rows.insert(rows.begin() + place, std::make_shared<const InvoiceListItem>(std::move(fresh[n])));
    }
    return items_;
}

}  // namespace brevanto
