#pragma once
// From the local records of one invoice to the layout engine's input: which
// printed value comes from the invoice's frozen snapshot, the live
// organisation settings or the live customer, and the amounts of every line.
// Stateless; no database, network or screen.
#include <optional>
#include <string>

#include "Domain/VatTreatment.hpp"
#include "Layout/InvoiceDocument.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Sync/InvoicePayloads.hpp"

namespace brevanto {

struct InvoicePreviewBuilder {
    // Nothing without a template or when its layout text cannot be read.
    static std::optional<InvoiceDocument> buildInvoiceDocument(const InvoiceDetail& detail,
                                                               const std::optional<InvoiceTemplateRecord>& templateRecord,
                                                               const std::optional<OrgSettingsRecord>& settings);

    static InvoiceContent buildInvoiceContent(const InvoiceDetail& detail,
                                              const std::optional<OrgSettingsRecord>& settings,
                                              const std::optional<InvoiceSnapshotPayload>& snapshot,
                                              std::string_view locale);

    // The frozen details of an invoice past the draft stage; nothing for a
    // draft, without a snapshot, or when it does not decode.
    static std::optional<InvoiceSnapshotPayload> decodeInvoiceSnapshot(const DraftInvoiceRecord& invoice);

    static InvoiceLineItem makeLayoutLineItem(const InvoiceLineRecord& line, VatTreatment invoiceTreatment);

    static OrganizationSnapshot makeOrganizationSnapshot(const OrgSettingsRecord& settings);

    // "yyyy-MM-dd": the stored due date, else issue date plus the payment term
    // in the Amsterdam calendar; the stored due date text when the issue date
    // cannot be read.
    static std::optional<std::string> effectiveDueDateText(const DraftInvoiceRecord& invoice,
                                                           const std::optional<OrgSettingsRecord>& settings);

    // "draft" and "readyForFinalize".
    static bool isDraftStatus(std::string_view status);
};

}  // namespace brevanto
