/*
 * Turns an invoice's stored records into the document that is laid out and printed.
 * buildInvoiceDocument decodes the template's layout and the invoice's snapshot, then has
 * buildInvoiceContent fill in the parties, lines, texts and dates. With a snapshot the parties
 * come from it and live records fill only some gaps; without one they come wholly from the live
 * settings and customer. Line amounts are recomputed by the domain's rules either way, and the
 * payment texts follow the current settings even for a frozen invoice.
 */
#include "App/InvoicePreviewBuilder.hpp"

#include <cmath>

#include "App/LayoutTemplateChoice.hpp"
#include "Domain/DraftInvoiceNumber.hpp"
#include "Domain/InvoiceDueDate.hpp"
#include "Domain/LineMode.hpp"
#include "Domain/Money.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/UnicodeText.hpp"
#include "Support/Calendar.hpp"
#include "Support/Checked.hpp"

namespace brevanto {
namespace {

// The view points into the caller's string, so the argument must outlive the result. Empty text
// gives a present, empty view, not nothing.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (text) return std::string_view(*text);
    return std::nullopt;
}

// Empty text counts as not filled in here, whereas firstOf takes it as a value.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

struct Address {
    OptionalText street, houseNumber, postcode, city;
};

// The structured fields when any of street, postcode and city is filled in;
// else the one-line address as the street; else nothing.
Address addressFrom(const OptionalText& street, const OptionalText& houseNumber, const OptionalText& postcode,
                    const OptionalText& city, const std::string& oneLine) {
    // A house number alone does not select the structured fields: with only "12" there and a
    // one-line address, the one-line text wins and the number is dropped.
    if (present(street) || present(postcode) || present(city)) return {street, houseNumber, postcode, city};
    if (!oneLine.empty()) return {oneLine, std::nullopt, std::nullopt, std::nullopt};
    return {};
}

// Falls back to the same field of the live record only when the preferred text is absent; an empty
// preferred text is kept and blocks the fallback.
template <typename T>
OptionalText firstOf(const OptionalText& preferred, const std::optional<T>& record, OptionalText T::*field) {
    if (preferred) return preferred;
    if (record) return (*record).*field;
    return std::nullopt;
}

}  // namespace

// The comparison is exact, so any other status, an unknown one included, counts as past the draft
// stage and has its snapshot read.
bool InvoicePreviewBuilder::isDraftStatus(std::string_view status) {
    return status == "draft" || status == "readyForFinalize";
}

std::optional<InvoiceSnapshotPayload> InvoicePreviewBuilder::decodeInvoiceSnapshot(const DraftInvoiceRecord& invoice) {
    // Snapshot data stored on a draft is ignored, so that a draft keeps following the live
    // settings and customer.
    if (isDraftStatus(invoice.status)) return std::nullopt;
    return InvoiceSnapshotPayload::fromStorage(invoice.snapshotData);
}

OrganizationSnapshot InvoicePreviewBuilder::makeOrganizationSnapshot(const OrgSettingsRecord& s) {
    OrganizationSnapshot org;
    org.name = s.orgName.value_or("");
    org.street = s.addressStreet;
    org.postcode = s.addressPostal;
    org.city = s.addressCity;
    org.phone = s.orgPhone;
    org.email = s.orgEmail;
    org.vatNumber = s.vatNumber;
    org.kvkNumber = s.kvkNumber;
    org.iban = s.iban;
    org.bic = s.bic;
    return org;
}

InvoiceLineItem InvoicePreviewBuilder::makeLayoutLineItem(const InvoiceLineRecord& line, VatTreatment invoiceTreatment) {
    // Unknown mode text is treated as hours_rate. The code below tests this corrected mode, not
    // the record's text, so the amounts and the printed column agree.
    const std::string mode = line.lineMode == "qty_price" || line.lineMode == "fixed" ? line.lineMode : "hours_rate";
    // The line's money by the domain's rules.
    CalcLine calc;
    calc.lineMode = fromRaw<LineMode>(mode).value_or(LineMode::hoursRate);
    // Absent numbers count as zero for the calculation only; the item below receives the unit
    // price and quantity as stored, absent ones included.
    calc.quantityHundredths = line.quantityHundredths.value_or(0);
    calc.unitPriceCents = line.unitPriceCents.value_or(0);
    calc.amountCents = line.amountCents.value_or(0);
    // Override text that cannot be read leaves the calculation without an override, while the item
    // still carries the stored text.
    if (line.vatTreatmentOverride) calc.vatTreatmentOverride = fromRaw<VatTreatment>(*line.vatTreatmentOverride);
    const LineTotals totals = calc.totals(invoiceTreatment);
    const int rate = ratePercent(calc.effectiveTreatment(invoiceTreatment));

    InvoiceLineItem item;
    item.id = line.id;
    item.sortOrder = line.sortOrder;
    item.description = line.description;
    // The one stored quantity goes to a different field by mode: 150 (1.50) becomes a quantity for
    // qty_price and hours for hours_rate. A fixed line gets neither.
    if (mode == "qty_price") item.quantityHundredths = line.quantityHundredths;
    if (mode == "hours_rate") item.hoursHundredths = line.quantityHundredths;
    item.unitPriceCents = line.unitPriceCents;
    item.vatRate = rate;
    item.vatTreatmentOverride = line.vatTreatmentOverride;
    item.subtotalExVatCents = totals.exclCents;
    item.vatAmountCents = totals.vatCents;
    item.totalIncVatCents = totals.inclCents;
    return item;
}

std::optional<std::string> InvoicePreviewBuilder::effectiveDueDateText(const DraftInvoiceRecord& invoice,
                                                                       const std::optional<OrgSettingsRecord>& settings) {
    // Only the first ten characters are read, so "2024-03-05T10:00:00Z" counts as 2024-03-05.
    auto issue = parseDay(std::string_view(invoice.issueDate).substr(0, 10));
    if (!issue) {
        // Without a readable issue day no term can be counted from it, so the stored due date is
        // passed on, cut to ten characters but not checked.
        if (invoice.dueDate) return invoice.dueDate->substr(0, 10);
        return std::nullopt;
    }
    // A stored due date that cannot be read counts as absent, which lets the payment term decide.
    std::optional<TimePoint> explicitDue;
    if (invoice.dueDate)
        if (auto due = parseDay(std::string_view(*invoice.dueDate).substr(0, 10))) explicitDue = startOfAmsterdamDay(*due);
    // Both days go in as the start of their Amsterdam day and the result is read back in the same
    // calendar, so that the conversion does not move the date.
    TimePoint moment = InvoiceDueDate::effectiveDueDate(explicitDue, startOfAmsterdamDay(*issue),
                                                        invoice.paymentTermsOverride,
                                                        settings ? settings->paymentTermsDays : std::nullopt);
    return formatDay(amsterdamDay(moment));
}

InvoiceContent InvoicePreviewBuilder::buildInvoiceContent(const InvoiceDetail& detail,
                                                          const std::optional<OrgSettingsRecord>& settings,
                                                          const std::optional<InvoiceSnapshotPayload>& snapshot,
                                                          std::string_view locale) {
    const auto& invoice = detail.invoice;
    const bool dutch = isDutchLocale(locale);
    InvoiceContent content;

    // Missing settings or a missing customer leave the matching party unset rather than filled
    // with empty fields.
    if (!snapshot) {
        if (settings) content.organizationSnapshot = makeOrganizationSnapshot(*settings);
        if (detail.customer) {
            const auto& c = *detail.customer;
            content.customerSnapshot =
                CustomerSnapshot(c.companyName, c.street, c.houseNumber, c.postcode, c.city, c.country, c.vatNumber);
        }
    } else {
        const auto& s = *snapshot;
        OrganizationSnapshot org;
        org.name = s.orgName;
        // The address is taken from the snapshot as a whole, with no fallback to the settings, so
        // that a frozen street is never joined to a live city.
        auto orgAddress = addressFrom(s.orgStreet, std::nullopt, s.orgPostcode, s.orgCity, s.orgAddress);
        org.street = orgAddress.street;
        org.postcode = orgAddress.postcode;
        org.city = orgAddress.city;
        // Phone and email are read from the live settings even beside a snapshot, so they can
        // change on an invoice already past the draft stage.
        if (settings) {
            org.phone = settings->orgPhone;
            org.email = settings->orgEmail;
        }
        org.vatNumber = firstOf(s.orgVatNumber, settings, &OrgSettingsRecord::vatNumber);
        org.kvkNumber = firstOf(s.orgKvkNumber, settings, &OrgSettingsRecord::kvkNumber);
        org.iban = firstOf(s.bankIban, settings, &OrgSettingsRecord::iban);
        org.bic = firstOf(s.bankBic, settings, &OrgSettingsRecord::bic);
        content.organizationSnapshot = std::move(org);

        CustomerSnapshot customer;
        customer.companyName = s.customerCompanyName;
        auto customerAddress = addressFrom(s.customerStreet, s.customerHouseNumber, s.customerPostcode,
                                           s.customerCity, s.customerAddress);
        customer.street = customerAddress.street;
        customer.houseNumber = customerAddress.houseNumber;
        customer.postcode = customerAddress.postcode;
        customer.city = customerAddress.city;
        // The country, too, comes from the live customer; without that record it stays unset.
        if (detail.customer) customer.country = detail.customer->country;
        customer.vatNumber = firstOf(s.customerVatNumber, detail.customer, &CustomerRecord::vatNumber);
        content.customerSnapshot = std::move(customer);
    }

    // Unreadable treatment text is calculated as nl21, though the content further down keeps the
    // text as stored. Lines keep the order of detail.lines; they are not sorted by sortOrder here.
    const VatTreatment treatment = fromRaw<VatTreatment>(invoice.vatTreatment).value_or(VatTreatment::nl21);
    for (const auto& line : detail.lines) content.lineItems.push_back(makeLayoutLineItem(line, treatment));

    if (settings) {
        content.paymentInstructions = settings->iban;
        content.footerText = settings->footerText;
        content.reverseChargeNote = settings->verlegdNote;
    }
    const bool credit = isCreditNote(invoice);
    content.title = credit ? (dutch ? "Credit factuur" : "Credit note") : (dutch ? "Factuur" : "Invoice");
    if (invoice.invoiceNumber) {
        content.invoiceNumber = invoice.invoiceNumber;
    } else {
        // The views point into the invoice and the settings, which both outlive this call. When no
        // number can be formatted, the plain local draft number is shown.
        auto formatted = DraftInvoiceNumber::format(view(invoice.localDraftNumber),
                                                    settings ? view(settings->invoiceTemplate) : std::nullopt,
                                                    settings ? view(settings->invoicePrefix) : std::nullopt,
                                                    settings ? settings->invoiceSeqPadding : std::nullopt);
        content.invoiceNumber = formatted ? formatted : invoice.localDraftNumber;
    }
    content.issueDate = invoice.issueDate.substr(0, 10);
    content.dueDate = effectiveDueDateText(invoice, settings);
    content.referenceNumber = invoice.referenceNumber;
    content.projectDescription = invoice.projectDescription;
    content.freeText = invoice.freeText;
    // The page's intro block shows the project description and its notes block
    // the free text: the two texts the editor edits on those blocks.
    content.introText = invoice.projectDescription;
    content.notesExternal = invoice.freeText;
    content.vatTreatment = invoice.vatTreatment;
    // The invoice's own term wins, then the settings' term, then 30 days. An override of 0 is
    // present and so counts: 0 beats a settings term of 14.
    content.paymentTermsDays = invoice.paymentTermsOverride
                                   ? invoice.paymentTermsOverride
                                   : (settings && settings->paymentTermsDays ? settings->paymentTermsDays
                                                                             : std::optional<std::int64_t>(30));
    return content;
}

std::optional<InvoiceDocument> InvoicePreviewBuilder::buildInvoiceDocument(
    const InvoiceDetail& detail, const std::optional<InvoiceTemplateRecord>& templateRecord,
    const std::optional<OrgSettingsRecord>& settings) {
    if (!templateRecord) return std::nullopt;
    // The layout is decoded before any content is built, so an unreadable one ends the work early.
    auto layout = decodeLayoutConfig(templateRecord->config);
    if (!layout) return std::nullopt;
    // Just the exact text "en" gives English; every other language value is laid out as "nl-NL".
    std::string locale = templateRecord->language == "en" ? "en" : "nl-NL";
    auto snapshot = decodeInvoiceSnapshot(detail.invoice);
    auto content = buildInvoiceContent(detail, settings, snapshot, locale);
    // The defaults apply when the settings or the field are absent; an empty stored text is passed
    // on as it is.
    std::string currency = settings && settings->currency ? *settings->currency : "EUR";
    std::string dateFormat = settings && settings->dateFormat ? *settings->dateFormat : "nl";
    return InvoiceDocument(std::move(locale), std::move(currency), std::move(dateFormat), std::move(*layout),
                           std::move(content));
}

}  // namespace brevanto
