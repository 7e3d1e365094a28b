#pragma once
// Read-only views of the receipt inbox (incoming_invoice), which pulls fill.
// Edits of an item go to the server and come back with the next pull; nothing
// here writes.
//
// Every call blocks on the database; run it off the main thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/InboxRecords.hpp"

namespace brevanto {

class MiraboRepository {
public:
    // The status tab of the inbox.
    enum class InboxFilter { alle, nieuw, verwerken, gecategoriseerd, gearchiveerd };
    // The category picker.
    enum class CategoryFilter { alle, zakelijk, prive, gemengd };

    // "Alle", "Nieuw", "Verwerken", "Gecategoriseerd", "Gearchiveerd".
    static std::string_view title(InboxFilter filter);
    // "Alle categorieën", "Zakelijk", "Privé", "Gemengd".
    static std::string_view title(CategoryFilter filter);
    // "deleted_at IS NULL", then the status and category conditions, joined by
    // " AND "; fixed texts only.
    static std::string filterText(InboxFilter status, CategoryFilter category);

    explicit MiraboRepository(AppDatabase database);

    // Matching items that are not deleted, newest received first (none last),
    // then newest created.
    DatabaseObservation<std::vector<IncomingInvoiceRecord>> observeInbox(InboxFilter status,
                                                                          CategoryFilter category) const;
    // One item by id, deleted ones included.
    DatabaseObservation<std::optional<IncomingInvoiceRecord>> observeIncomingInvoice(const std::string& id) const;
    // One item by id; absent when there is none or it is deleted.
    std::optional<IncomingInvoiceRecord> fetchIncomingInvoice(const std::string& id) const;
    // New items that are not deleted, of every category.
    DatabaseObservation<std::int64_t> observeUnreadCount() const;

private:
    AppDatabase database_;
};

template <>
struct RawValues<MiraboRepository::InboxFilter> {
    using F = MiraboRepository::InboxFilter;
    static constexpr std::array<RawCase<F>, 5> cases{{
        {F::alle, "alle"},
        {F::nieuw, "nieuw"},
        {F::verwerken, "verwerken"},
        {F::gecategoriseerd, "gecategoriseerd"},
        {F::gearchiveerd, "gearchiveerd"},
    }};
};

template <>
struct RawValues<MiraboRepository::CategoryFilter> {
    using F = MiraboRepository::CategoryFilter;
    static constexpr std::array<RawCase<F>, 4> cases{{
        {F::alle, "alle"},
        {F::zakelijk, "zakelijk"},
        {F::prive, "prive"},
        {F::gemengd, "gemengd"},
    }};
};

}  // namespace brevanto
