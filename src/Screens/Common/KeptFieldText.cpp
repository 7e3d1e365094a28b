/*
 * Turns kept field values into labelled pairs of display text. The field's key does both jobs: it
 * finds the label in one map shared by invoices, customers and schedules, and it decides how the
 * kept and the stored value are formatted. A number that cannot be parsed is shown as its raw
 * text.
 */
#include "Screens/Common/KeptFieldText.hpp"

#include <map>
#include <string_view>

#include "UI/BrevantoFormat.hpp"

namespace brevanto {

namespace {

// Built once, on first use. A key has one label here whatever record it comes from, so a key used
// by two kinds of record must suit both.
const std::map<std::string_view, const char*>& fieldNames() {
    static const std::map<std::string_view, const char*> names{
        // An invoice and its lines.
        {"projectDescription", "Onderwerp"}, {"referenceNumber", "Referentie"}, {"invoiceEmail", "Factuur-e-mail"},
        {"internalNote", "Memo"}, {"freeText", "Vrije tekst"}, {"issueDate", "Factuurdatum"},
        {"dueDate", "Vervaldatum"}, {"vatTreatment", "BTW"}, {"paymentTermsOverride", "Betaaltermijn (dagen)"},
        {"idealEnabled", "Online betalen"}, {"portalLinkEnabled", "Portaallink"}, {"description", "Omschrijving"},
        {"lineMode", "Soort regel"}, {"quantityHundredths", "Aantal"}, {"unitPriceCents", "Tarief"},
        {"amountCents", "Bedrag"}, {"vatTreatmentOverride", "BTW van de regel"},
        // A customer.
        {"companyName", "Bedrijfsnaam"}, {"street", "Straat"}, {"houseNumber", "Huisnummer"}, {"postcode", "Postcode"},
        {"city", "Plaats"}, {"country", "Land"}, {"email", "E-mail"}, {"phone", "Telefoon"},
        {"vatNumber", "Btw-nummer"}, {"kvkNumber", "KvK-nummer"}, {"defaultHourlyRate", "Uurtarief"},
        {"notes", "Notities"}, {"language", "Taal"},
        // A schedule.
        {"rateCents", "Tarief"}, {"invoiceDescriptionTemplate", "Omschrijving op de factuur"},
        {"descriptionTemplate", "Omschrijving"}, {"billingFrequency", "Frequentie"}, {"startDate", "Startdatum"},
    };
    return names;
}

// An unknown code is shown as it is stored, so it stays visible on the banner.
QString vatText(const std::string& raw) {
    if (raw == "nl_21") return QStringLiteral("21%");
    if (raw == "nl_9") return QStringLiteral("9%");
    if (raw == "nl_0") return QStringLiteral("0%");
    if (raw == "verlegd") return QStringLiteral("Verlegd");
    return QString::fromStdString(raw);
}

// An absent value gives an empty text. The format follows from the field's key alone; no record
// type is passed in.
QString shown(std::string_view field, const std::optional<std::string>& value) {
    if (!value) return {};
    const std::string& text = *value;
    const auto number = [&]() -> std::optional<std::int64_t> {
        try {
            std::size_t used = 0;
            // The whole text must be a number: "12abc" parses as 12 but uses 2 of 5 characters, so
            // it counts as none.
            const long long parsed = std::stoll(text, &used);
            return used == text.size() ? std::optional<std::int64_t>(parsed) : std::nullopt;
        } catch (const std::exception&) {
            // std::stoll throws when there are no digits or the number is too large; both lead to
            // the raw text.
            return std::nullopt;
        }
    };
    // The suffix covers unitPriceCents, amountCents and rateCents; defaultHourlyRate also holds
    // cents but lacks it, so it is named. If parsing fails, control runs on to the raw text at the
    // end.
    if (field.ends_with("Cents") || field == "defaultHourlyRate") {
        if (const auto cents = number()) return ui::BrevantoFormat::euro(*cents);
    }
    if (field == "quantityHundredths") {
        if (const auto hundredths = number()) return ui::BrevantoFormat::quantity(*hundredths);
    }
    if (field == "vatTreatment" || field == "vatTreatmentOverride") return vatText(text);
    // Any text other than "1" or "true" reads as off, an empty one included.
    if (field == "idealEnabled" || field == "portalLinkEnabled")
        return text == "1" || text == "true" ? QStringLiteral("aan") : QStringLiteral("uit");
    return QString::fromStdString(text);
}

}  // namespace

std::vector<ui::ConflictBanner::FieldVersions> conflictFieldVersions(const std::vector<KeptFieldValue>& values) {
    std::vector<ui::ConflictBanner::FieldVersions> versions;
    for (const KeptFieldValue& value : values) {
        const auto name = fieldNames().find(value.field);
        // Keys without a label are skipped, so the result keeps the input's order but can be
        // shorter, or empty.
        if (name == fieldNames().end()) continue;
        versions.push_back({QString::fromUtf8(name->second), shown(value.field, value.kept),
                            shown(value.field, value.stored)});
    }
    return versions;
}

}  // namespace brevanto
