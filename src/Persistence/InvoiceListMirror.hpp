#pragma once
// The live invoice list kept on the observing side: the last list with, per
// row, its invoice's and customer's rowids and its sort keys. After a write
// it reads only the invoices the changed rows touch and puts them in place,
// so that a one-row edit does not re-read and re-decode the whole list. The
// list it hands over shares its rows (a copy of the pointers, not of the
// rows): after a one-row edit only that row is a new object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/InvoiceListItem.hpp"
#include "Support/SharedList.hpp"

namespace brevanto {

class InvoiceListMirror {
public:
    // `columns` is the list's SELECT ... FROM ... JOIN (invoice alias "i",
    // customer alias "c"); `filter` its WHERE clause with `arguments`. The list
    // is ordered newest issue date first, then newest created, then rowid.
    InvoiceListMirror(std::string columns, std::string filter, StatementArguments arguments);

    // The whole list, read afresh.
    SharedList<InvoiceListItem> fetch(DatabaseConnection& db);
    // The list after the changed rows, or absent when only a full read can
    // tell (rows of another table, too many rows, nothing read yet).
    std::optional<SharedList<InvoiceListItem>> refresh(DatabaseConnection& db, const ChangedRows& changed);

    // The order every list read uses.
    static constexpr const char* kOrder = " ORDER BY i.issue_date DESC, i.created_at DESC, i.rowid DESC";
    // Past this many invoices to re-read the full read is as quick.
    static constexpr std::size_t kMaximumRefreshed = 256;

    struct Key {
        std::int64_t rowid = 0;
        std::optional<std::int64_t> customerRowid;
        DatabaseValue issueDate;
        DatabaseValue createdAt;
    };

    // Past this many rows taken out and put in, they are taken out in one
    // pass over the list; up to it each is taken out and put in where it goes.
    static constexpr std::size_t kFewPlaces = 8;

private:
    // Per row, beside its key: what finding the rows a write touched asks of
    // each, close together (its rowid, and a hash of its id), so that a pass
    // over 100,000 rows reads no row and hashes no id.
    struct Mark {
        std::int64_t rowid = 0;
        std::size_t idHash = 0;
    };
    // Each key on its own: taking a row out or putting one in shifts the
    // rows after it, which moves a pointer each and no value.
    using Keys = std::vector<std::unique_ptr<Key>>;
    template <typename Items>
    void read(DatabaseConnection& db, const std::string& sql, const StatementArguments& arguments, Items& items,
              Keys& keys, std::vector<Mark>& marks) const;

    std::string columns_;
    std::string filter_;
    StatementArguments arguments_;
    bool known_ = false;
    SharedList<InvoiceListItem> items_;
    Keys keys_;
    std::vector<Mark> marks_;
};

}  // namespace brevanto
