/*
 * Builds the SELECT statements over incoming_invoice and hands them to the database, either as a
 * one-off read or as an observation. The inbox list takes its WHERE clause from filterText, while
 * the single-item and count queries carry fixed text of their own. Ids travel as bound parameters;
 * the two filters reach the SQL only as literals picked by a switch.
 */
#include "Persistence/MiraboRepository.hpp"

#include "Persistence/DatabaseConnection.hpp"

namespace brevanto {

std::string_view MiraboRepository::title(InboxFilter filter) {
    switch (filter) {
        case InboxFilter::alle: return "Alle";
        case InboxFilter::nieuw: return "Nieuw";
        case InboxFilter::verwerken: return "Verwerken";
        case InboxFilter::gecategoriseerd: return "Gecategoriseerd";
        case InboxFilter::gearchiveerd: return "Gearchiveerd";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; the title
    // is then an empty view.
    return {};
}

std::string_view MiraboRepository::title(CategoryFilter filter) {
    switch (filter) {
        case CategoryFilter::alle: return "Alle categorieën";
        case CategoryFilter::zakelijk: return "Zakelijk";
        case CategoryFilter::prive: return "Privé";
        case CategoryFilter::gemengd: return "Gemengd";
    }
    return {};
}

// Each switch adds at most one condition with its own leading AND, so the deleted_at test has to
// come first. nieuw with zakelijk gives "deleted_at IS NULL AND status = 'nieuw' AND category =
// 'zakelijk'"; alle twice leaves the first test alone.
std::string MiraboRepository::filterText(InboxFilter status, CategoryFilter category) {
    std::string text = "deleted_at IS NULL";
    switch (status) {
        case InboxFilter::alle: break;
        case InboxFilter::nieuw: text += " AND status = 'nieuw'"; break;
        case InboxFilter::verwerken: text += " AND status = 'verwerken'"; break;
        case InboxFilter::gecategoriseerd: text += " AND status = 'gecategoriseerd'"; break;
        case InboxFilter::gearchiveerd: text += " AND status = 'gearchiveerd'"; break;
    }
    // A row whose category is NULL equals none of these texts, so it appears only under alle.
    switch (category) {
        case CategoryFilter::alle: break;
        case CategoryFilter::zakelijk: text += " AND category = 'zakelijk'"; break;
        case CategoryFilter::prive: text += " AND category = 'prive'"; break;
        case CategoryFilter::gemengd: text += " AND category = 'gemengd'"; break;
    }
    return text;
}

MiraboRepository::MiraboRepository(AppDatabase database) : database_(std::move(database)) {}

DatabaseObservation<std::vector<IncomingInvoiceRecord>> MiraboRepository::observeInbox(InboxFilter status,
                                                                                        CategoryFilter category) const {
    const std::string sql = "SELECT * FROM incoming_invoice\nWHERE " + filterText(status, category) +
                            "\nORDER BY received_at DESC NULLS LAST, created_at DESC";
    // The closure owns a copy of the text, because a reference to the local string would dangle
    // once this method returns.
    return database_.observe<std::vector<IncomingInvoiceRecord>>(
        [sql](DatabaseConnection& db) { return db.fetchRecords<IncomingInvoiceRecord>(sql); });
}

DatabaseObservation<std::optional<IncomingInvoiceRecord>> MiraboRepository::observeIncomingInvoice(
    const std::string& id) const {
    // id is copied for the same reason: the caller's string may be gone when the closure runs.
    return database_.observe<std::optional<IncomingInvoiceRecord>>([id](DatabaseConnection& db) {
        return db.fetchRecord<IncomingInvoiceRecord>("SELECT * FROM incoming_invoice WHERE id = ?", {id});
    });
}

std::optional<IncomingInvoiceRecord> MiraboRepository::fetchIncomingInvoice(const std::string& id) const {
    return database_.read([&](DatabaseConnection& db) {
        return db.fetchRecord<IncomingInvoiceRecord>(
            "SELECT * FROM incoming_invoice WHERE id = ? AND deleted_at IS NULL", {id});
    });
}

DatabaseObservation<std::int64_t> MiraboRepository::observeUnreadCount() const {
    // Counts the rows that filterText(nieuw, alle) selects; change both together, or the count and
    // the tab will disagree.
    return database_.observe<std::int64_t>([](DatabaseConnection& db) {
        return db
            .fetchValue<std::int64_t>(
                "SELECT COUNT(*) FROM incoming_invoice WHERE status = 'nieuw' AND deleted_at IS NULL")
            .value_or(0);
    });
}

}  // namespace brevanto
