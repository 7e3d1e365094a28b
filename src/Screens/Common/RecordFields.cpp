/*
 * Describes the fields of four kinds of record by key, label and shape, and formats stored text
 * according to that shape. A lookup goes from the entity type to its table and then to the key;
 * the description found is what shownFieldValue needs to format a value. Numbers and dates that do
 * not parse are shown as stored instead of being dropped. The tables are constants that live as
 * long as the program, so the spans and pointers handed out stay valid.
 */
#include "Screens/Common/RecordFields.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "Support/Calendar.hpp"
#include "UI/BrevantoFormat.hpp"

namespace brevanto {

namespace {

using S = FieldShape;

// The count in the type must match the rows. More rows than the count do not compile, while a
// higher count leaves default entries at the end that fieldsOf hands out too.
constexpr std::array<FieldDescription, 11> kDraftInvoice{{
    {"projectDescription", "Onderwerp"},
    {"referenceNumber", "Referentie"},
    {"invoiceEmail", "Factuur-e-mail"},
    {"internalNote", "Memo"},
    {"freeText", "Vrije tekst"},
    {"issueDate", "Factuurdatum", S::date},
    {"dueDate", "Vervaldatum", S::date},
    {"paymentTermsOverride", "Betaaltermijn", S::days},
    {"vatTreatment", "BTW", S::vat},
    {"portalLinkEnabled", "Klantportaal-link in e-mail", S::toggle},
    {"idealEnabled", "Online betalen", S::toggle},
}};

// A line has its own table because keys such as unitPriceCents exist only here, and a lookup under
// draftInvoice would not find them.
constexpr std::array<FieldDescription, 6> kInvoiceLine{{
    {"description", "Omschrijving"},
    {"lineMode", "Soort regel"},
    {"quantityHundredths", "Aantal", S::quantity},
    {"unitPriceCents", "Tarief", S::amount},
    {"amountCents", "Bedrag", S::amount},
    {"vatTreatmentOverride", "BTW", S::vat},
}};

// vatRateOverride has the percent shape, unlike the VAT fields of invoices and lines, which hold
// codes that vatText translates.
constexpr std::array<FieldDescription, 12> kCustomer{{
    {"companyName", "Bedrijfsnaam"},
    {"billingEmail", "Factuur-e-mail"},
    {"street", "Straat"},
    {"houseNumber", "Huisnummer"},
    {"postcode", "Postcode"},
    {"city", "Plaats"},
    {"kvkNumber", "KvK-nummer"},
    {"vatNumber", "BTW-nummer"},
    {"vatRateOverride", "BTW-tarief", S::percent},
    {"paymentTermsOverride", "Betaaltermijn", S::days},
    {"idealEnabled", "Online betalen", S::toggle},
    {"portalLinkEnabled", "Klantportaal-link in e-mail", S::toggle},
}};

constexpr std::array<FieldDescription, 6> kSchedule{{
    {"startDate", "Startdatum", S::date},
    {"rateCents", "Tarief", S::amount},
    {"billingFrequency", "Frequentie"},
    {"invoiceDescriptionTemplate", "Factuuromschrijving"},
    {"descriptionTemplate", "Regelomschrijving"},
    {"reviewWindowHours", "Review-venster"},
}};

// Accepts a text only if all of it is one decimal number. For "12a" parsing stops at the a, before
// the end, so the result is nothing; empty text and numbers too large for 64 bits fail as well. A
// minus sign is accepted, a leading space or plus is not.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A code not listed here is returned unchanged, so it still shows.
QString vatText(const std::string& code) {
    if (code == "nl_21") return QStringLiteral("21%");
    if (code == "nl_9") return QStringLiteral("9%");
    if (code == "nl_0") return QStringLiteral("0%");
    if (code == "verlegd") return QStringLiteral("Verlegd");
    return QString::fromStdString(code);
}

}  // namespace

// An entity type without a table gives an empty span, so describedField finds nothing for it and
// fieldLabel falls back to the key.
std::span<const FieldDescription> fieldsOf(SyncEntityType entityType) {
    switch (entityType) {
        case SyncEntityType::draftInvoice: return kDraftInvoice;
        case SyncEntityType::invoiceLine: return kInvoiceLine;
        case SyncEntityType::customer: return kCustomer;
        case SyncEntityType::invoiceSchedule: return kSchedule;
        default: return {};
    }
}

// Returns null for an unknown key, which callers must check. The pointer leads into a constant
// table, so it is never freed.
const FieldDescription* describedField(SyncEntityType entityType, std::string_view key) {
    const auto fields = fieldsOf(entityType);
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const FieldDescription& f) { return f.key == key; });
    return found == fields.end() ? nullptr : &*found;
}

// An unknown key serves as its own label. Its size is passed along because a string_view need not
// end in a null character.
QString fieldLabel(SyncEntityType entityType, std::string_view key) {
    const FieldDescription* field = describedField(entityType, key);
    return field ? QString::fromUtf8(field->label) : QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString shownFieldValue(const FieldDescription& field, const std::optional<std::string>& value,
                        const std::optional<std::string>& dateFormat) {
    // Absent and empty values both show as nothing, whatever the shape; an empty toggle therefore
    // does not read as "uit".
    if (!value || value->empty()) return {};
    const std::string& text = *value;
    // A break leads to the raw text at the end: plain text goes there directly, other shapes when
    // their value does not parse.
    switch (field.shape) {
        case S::text: break;
        case S::amount:
            if (const auto cents = wholeNumber(text)) return ui::BrevantoFormat::euro(*cents);
            break;
        case S::quantity:
            // Counted in hundredths, so a stored 150 means one and a half.
            if (const auto hundredths = wholeNumber(text)) return ui::BrevantoFormat::quantity(*hundredths);
            break;
        case S::date:
            // A stored day has no time, so it is formatted from the moment that day starts in
            // Amsterdam. The format is only borrowed from the caller for this call.
            if (const auto day = parseDay(text))
                return ui::BrevantoFormat::date(startOfAmsterdamDay(*day),
                                                dateFormat ? std::optional<std::string_view>(*dateFormat) : std::nullopt);
            break;
        case S::vat: return vatText(text);
        case S::percent:
            // The parsed number serves only as a check; the stored text itself gets the sign, so
            // "21" becomes "21%".
            if (wholeNumber(text)) return QString::fromStdString(text) + QLatin1Char('%');
            break;
        case S::days:
            // Only exactly 1 takes the singular: 1 gives "1 dag", while 0 and 14 give "0 dagen"
            // and "14 dagen".
            if (const auto days = wholeNumber(text))
                return *days == 1 ? QStringLiteral("1 dag") : QStringLiteral("%1 dagen").arg(*days);
            break;
        // Has no fallback to raw text: whatever is not "1" or "true" shows as off.
        case S::toggle: return text == "1" || text == "true" ? QStringLiteral("aan") : QStringLiteral("uit");
    }
    return QString::fromStdString(text);
}

}  // namespace brevanto
