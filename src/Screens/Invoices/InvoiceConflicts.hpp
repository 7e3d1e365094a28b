#pragma once
// A draft whose own values and another version's both changed (a field the
// user edited while a colleague's change of it was pulled, or a change the
// server refused): the invoice page and its panel show it with the conflict
// banner until the user chooses, and both choose the same way.
#include <optional>
#include <string>

#include <QString>

#include "Persistence/InvoiceRepository.hpp"

namespace brevanto {

// The banner's sentence when the draft or one of its lines is in conflict.
std::optional<QString> invoiceConflictText(const InvoiceDetail& detail);

// "Lokale versie behouden" (`keepLocal`) or "Serverversie laden" for the draft
// and each of its lines in conflict or with kept values, on the calling
// worker's thread: the kept values are applied again, or let go.
void settleInvoiceConflicts(InvoiceRepository& invoices, const std::string& invoiceId, bool keepLocal);

}  // namespace brevanto
