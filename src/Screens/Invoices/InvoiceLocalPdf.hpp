#pragma once
// "Bekijk PDF": the PDF of an invoice composed on the device from the local
// records, laid out with the invoice's layout template and drawn as the
// canvas draws it. The build blocks (database reads, layout, image fetches,
// drawing): run it on a worker.
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Layout/LaidOutDocument.hpp"
#include "Layout/LayoutImage.hpp"
#include "Persistence/DatabaseObservation.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/OrgRepository.hpp"

namespace brevanto::invoicepdf {

inline const QString localPdfFailedText =
    QStringLiteral("De PDF kon niet worden samengesteld. Controleer of er een factuurtemplate is.");

struct LocalPdfSources {
    std::optional<InvoiceRepository> invoices;
    std::optional<OrgRepository> org;
    // The document's images (data addresses and server uploads); none without.
    std::function<DocumentImageMap(const std::vector<LaidOutPage>&)> loadImages;
};

// The current value of a live query, which then stops: nothing when the query
// failed, ended or was asked to stop.
template <typename T>
std::optional<T> firstValue(DatabaseObservation<T> observation, const std::stop_token& stop) {
    try {
        return observation.next(stop);
    } catch (...) {
        return std::nullopt;
    }
}

// The drawn PDF and the number it carries (the invoice's number, or its
// draft number as the document shows it).
struct LocalInvoicePdf {
    std::string bytes;
    std::optional<std::string> number;
};

// Nothing when the invoice is missing, no template fits it, the template's
// layout cannot be read, or nothing can be drawn. Absent organisation
// settings do not stop it. Reads only; never throws.
std::optional<LocalInvoicePdf> buildLocalInvoicePdf(const std::string& invoiceId, const LocalPdfSources& sources,
                                                    const std::stop_token& stop = {});

}  // namespace brevanto::invoicepdf
