/*
 * Builds the PDF in one blocking sequence: read the records, pick a template, compose and lay out
 * the document, load its images, draw. A step that yields nothing ends the build with an empty
 * result. The stop token is checked between the slow steps, so a stopped build ends at the next
 * check and not halfway through a layout.
 */
#include "Screens/Invoices/InvoiceLocalPdf.hpp"

#include "App/InvoicePreviewBuilder.hpp"
#include "App/LayoutTemplateChoice.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Layout/PdfRendering.hpp"

namespace brevanto::invoicepdf {

std::optional<LocalInvoicePdf> buildLocalInvoicePdf(const std::string& invoiceId, const LocalPdfSources& sources,
                                                    const std::stop_token& stop) {
    try {
        if (!sources.invoices) return std::nullopt;
        // One read after the other: the invoice, the templates, the settings.
        const auto detail = firstValue(sources.invoices->observeInvoiceDetail(invoiceId), stop).value_or(std::nullopt);
        // firstValue wraps the query's own optional in a second one, and value_or folds the two: a
        // failed read and a missing invoice both arrive here as empty.
        if (!detail || stop.stop_requested()) return std::nullopt;
        std::vector<InvoiceTemplateRecord> templates;
        std::optional<OrgSettingsRecord> settings;
        if (sources.org) {
            // A failed read leaves the list empty and the settings absent; whether that is enough
            // is decided by pickInvoiceTemplate below.
            templates = firstValue(sources.org->observeInvoiceTemplates(), stop).value_or(templates);
            settings = firstValue(sources.org->observeOrgSettings(), stop).value_or(std::nullopt);
        }
        if (stop.stop_requested()) return std::nullopt;
        const auto chosen = pickInvoiceTemplate(detail->invoice, detail->customer, templates, settings);
        if (!chosen) return std::nullopt;
        const auto document = InvoicePreviewBuilder::buildInvoiceDocument(*detail, chosen, settings);
        if (!document) return std::nullopt;
        const LaidOutDocument laidOut = layoutDocument(*document);
        if (stop.stop_requested()) return std::nullopt;
        // The loader takes the laid-out pages, so images can be fetched only after the layout.
        const DocumentImageMap images = sources.loadImages ? sources.loadImages(laidOut.pages) : DocumentImageMap{};
        if (stop.stop_requested()) return std::nullopt;
        auto bytes = renderPDF(laidOut, images);
        if (!bytes) return std::nullopt;
        return LocalInvoicePdf{std::move(*bytes), document->content.invoiceNumber};
    } catch (...) {
        // A database or layout fault ends like every other failure of the build.
        return std::nullopt;
    }
}

}  // namespace brevanto::invoicepdf
