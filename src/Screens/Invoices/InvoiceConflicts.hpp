#pragma once
// A draft whose own values and another version's both changed (a field the
// user edited while a colleague's change of it was pulled, or a change the
// server refused): the invoice page and its panel show it with the conflict
// banner until the user chooses, and both choose the same way.
#include <optional>
#include <string>
#include <vector>

#include "Persistence/DatabaseObservation.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Screens/Common/KeptChangeView.hpp"

namespace brevanto {

// The draft's and its lines' kept change as the banners show it, kept
// current (a live query of the repository's database: a kept change written
// from another editor of the draft, or a choice made anywhere, shows at once).
DatabaseObservation<KeptChangeView> observeInvoiceKeptChange(const InvoiceRepository& invoices,
                                                             const std::string& invoiceId);

// "Lokale versie behouden" (`keepLocal`) or "Serverversie laden" for the draft
// and each of its lines in conflict or with kept values, on the calling
// worker's thread: the kept values are applied again, or let go.
void settleInvoiceConflicts(InvoiceRepository& invoices, const std::string& invoiceId, bool keepLocal);

}  // namespace brevanto
