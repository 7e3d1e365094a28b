/*
 * Supplies a layout in every case and builds a sample invoice to show it with. Stored layout text
 * is decoded and its image addresses adjusted; when that yields nothing, the layout compiled in
 * here as JSON is used, which is decoded once and then shared. The sample document combines the
 * layout chosen this way with fixed invoice content, in which the organization's own settings
 * replace the sample values where they are set.
 */
#include "Layout/BuiltInLayout.hpp"

#include <cstdlib>
#include <mutex>

#include "Layout/LayoutTemplateCoding.hpp"
#include "Layout/UnicodeText.hpp"
#include "Support/Log.hpp"

namespace brevanto {

// This text is only checked when defaultLayout first decodes it, and a mistake there ends the
// process, so run that path after each edit. The `order` values follow the list positions from 0
// to 13. The totals block switches off `subtotaal` and `btw`, since the subtotal and VAT blocks
// stand directly before it.
const std::string_view defaultLayoutJSON = R"JSON({
  "preset": "classic",
  "page": {
    "pageSize": "A4",
    "orientation": "portrait",
    "marginTop": 40,
    "marginRight": 40,
    "marginBottom": 40,
    "marginLeft": 40,
    "contentWidthMode": "fullWithinMargins"
  },
  "typography": {
    "headingFontFamily": "Helvetica",
    "bodyFontFamily": "Helvetica",
    "headingFontSize": 20,
    "bodyFontSize": 9,
    "metaFontSize": 8,
    "tableFontSize": 9,
    "smallPrintFontSize": 7,
    "lineHeightHeading": 1.3,
    "lineHeightBody": 1.4,
    "lineHeightTable": 1.3,
    "headingFontWeight": 700,
    "headingFontStyle": "normal",
    "bodyFontWeight": 400,
    "bodyFontStyle": "normal"
  },
  "spacing": {
    "blockGap": 16,
    "sectionGap": 24,
    "rowGap": 0,
    "tableRowPaddingY": 5,
    "tableRowPaddingX": 4,
    "headerBottomGap": 24,
    "footerTopGap": 16,
    "totalsTopGap": 8
  },
  "colors": {
    "textColor": "#101114",
    "mutedTextColor": "#6A6E78",
    "accentColor": "#101114",
    "borderColor": "#E4E6EA",
    "dividerWeight": 0.5
  },
  "logo": {
    "visible": true,
    "position": "topLeft",
    "maxWidth": 120,
    "maxHeight": 60,
    "marginBottom": 16
  },
  "blocks": [
    {"type": "organizationBlock", "id": "org", "visible": true, "order": 0, "alignment": "left", "spacingBefore": 0, "spacingAfter": 16},
    {"type": "logoBlock", "id": "logo", "visible": true, "order": 1, "alignment": "right", "spacingBefore": 0, "spacingAfter": 0},
    {"type": "customerBlock", "id": "customer", "visible": true, "order": 2, "alignment": "left", "spacingBefore": 24, "spacingAfter": 16},
    {"type": "documentMetaBlock", "id": "meta", "visible": true, "order": 3, "alignment": "right", "spacingBefore": 0, "spacingAfter": 0},
    {"type": "dividerBlock", "id": "divider1", "visible": true, "order": 4, "alignment": "left", "spacingBefore": 16, "spacingAfter": 16},
    {"type": "titleBlock", "id": "title", "visible": true, "order": 5, "alignment": "left", "spacingBefore": 0, "spacingAfter": 8},
    {"type": "introBlock", "id": "intro", "visible": true, "order": 6, "alignment": "left", "spacingBefore": 0, "spacingAfter": 16},
    {"type": "lineItemsBlock", "id": "lines", "visible": true, "order": 7, "alignment": "left", "spacingBefore": 0, "spacingAfter": 0},
    {"type": "subtotalBlock", "id": "subtotal", "visible": true, "order": 8, "alignment": "right", "spacingBefore": 8, "spacingAfter": 0},
    {"type": "vatBlock", "id": "vat", "visible": true, "order": 9, "alignment": "right", "spacingBefore": 0, "spacingAfter": 0},
    {"type": "totalsBlock", "id": "totals", "visible": true, "order": 10, "alignment": "right", "spacingBefore": 0, "spacingAfter": 16, "visibleFields": {"subtotaal": false, "btw": false}},
    {"type": "paymentBlock", "id": "payment", "visible": true, "order": 11, "alignment": "left", "spacingBefore": 16, "spacingAfter": 0},
    {"type": "notesBlock", "id": "notes", "visible": true, "order": 12, "alignment": "left", "spacingBefore": 8, "spacingAfter": 0},
    {"type": "footerBlock", "id": "footer", "visible": true, "order": 13, "alignment": "center", "spacingBefore": 0, "spacingAfter": 0}
  ],
  "table": {
    "showUnitColumn": false,
    "showHoursColumn": true,
    "showQuantityColumn": false,
    "showRateColumn": true,
    "showVatColumn": false,
    "showDiscountColumn": false,
    "showLineTotalColumn": true,
    "allowWrappedDescriptions": true,
    "columnWidths": {},
    "headerStyle": "underline",
    "zebraRows": false,
    "tableBorderStyle": "none"
  },
  "twoColumnEnabled": false
})JSON";

// The static local is initialised once, on the first call, also when several threads call at the
// same time. The reference stays valid for the rest of the program; a caller that wants to change
// the layout must copy it.
const InvoiceLayoutConfig& defaultLayout() {
    static const InvoiceLayoutConfig layout = [] {
        try {
            return decodeInvoiceLayoutConfig(defaultLayoutJSON);
        } catch (const std::exception&) {
            Log::console("InvoicePreviewBuilder", "built-in defaultLayout JSON is malformed");
            // There is no further layout to fall back on, and as the text is part of the program,
            // no input or retry could mend it.
            std::abort();
        }
    }();
    return layout;
}

// Absent, empty and malformed text all give nothing, so the caller cannot tell them apart.
// Exceptions other than DecodingError pass through.
std::optional<InvoiceLayoutConfig> decodeLayoutConfig(const std::optional<std::string>& jsonText) {
    if (!jsonText || jsonText->empty()) return std::nullopt;
    try {
        auto layout = decodeInvoiceLayoutConfig(*jsonText);
        // Done here, so that each layout decoded from stored text has its image addresses settled
        // before it is used.
        layout.blocks = preferPngImageUrls(std::move(layout.blocks));
        return layout;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

InvoiceLayoutConfig layoutConfigOrDefault(const std::optional<std::string>& jsonText) {
    // The move avoids copying the layout out of the optional, which is about to be destroyed.
    if (auto layout = decodeLayoutConfig(jsonText)) return std::move(*layout);
    // Returned by value, so this is a copy and the caller may change it without touching the
    // shared default.
    return defaultLayout();
}

// Works on its own copy of the list and returns it. A non-empty PNG address overwrites `imageUrl`,
// while an empty or unset one leaves it alone. As the PNG field itself is kept, a second pass
// changes nothing.
std::vector<BlockConfig> preferPngImageUrls(std::vector<BlockConfig> blocks) {
    for (auto& block : blocks) {
        if (block.imagePngDataUrl && !block.imagePngDataUrl->empty()) block.imageUrl = block.imagePngDataUrl;
        if (block.type == BlockType::columnsBlock) {
            // Columns can hold further columns, hence the recursion. An unset side comes back as
            // an empty list, so after this call both sides of a columns block are set.
            block.columnsLeft = preferPngImageUrls(block.columnsLeft.value_or(std::vector<BlockConfig>{}));
            block.columnsRight = preferPngImageUrls(block.columnsRight.value_or(std::vector<BlockConfig>{}));
        }
    }
    return blocks;
}

// Searches depth first and stops at the first match. A logo block counts only with a non-empty
// `imageUrl`, so the one in the built-in layout does not. A block with just a PNG address counts
// once preferPngImageUrls has copied it over. The `visible` flag plays no part.
bool layoutHasOwnLogo(const std::vector<BlockConfig>& blocks) {
    for (const auto& block : blocks) {
        if (block.type == BlockType::logoBlock && block.imageUrl && !block.imageUrl->empty()) return true;
        if (block.type == BlockType::columnsBlock) {
            if (block.columnsLeft && layoutHasOwnLogo(*block.columnsLeft)) return true;
            if (block.columnsRight && layoutHasOwnLogo(*block.columnsRight)) return true;
        }
    }
    return false;
}

namespace {

// The member pointer picks the field, so one function serves all settings. The choice is made per
// field: partly filled settings are mixed with sample values.
std::string settingOr(const std::optional<SampleOrgSettings>& settings, OptionalText SampleOrgSettings::*field,
                      std::string_view sample) {
    if (settings && (*settings).*field) return *((*settings).*field);
    return std::string(sample);
}

// The amounts are passed in, not calculated, so they must be kept consistent by hand. Quantity and
// hours are in hundredths: 800 at a price of 12500 is 8 × 12500 = 100000 net, 21 percent of that
// is 21000, and together they make 121000 gross.
InvoiceLineItem sampleLine(std::string id, std::int64_t sortOrder, std::string description,
                           std::optional<std::int64_t> quantity, OptionalText unit, std::optional<std::int64_t> hours,
                           std::int64_t price, std::int64_t net, std::int64_t vat, std::int64_t gross) {
    return InvoiceLineItem(std::move(id), sortOrder, std::move(description), quantity, std::move(unit), hours, price,
                           std::nullopt, 21, std::nullopt, net, vat, gross, std::nullopt);
}

}  // namespace

InvoiceContent sampleInvoiceContent(const std::optional<SampleOrgSettings>& settings, std::string title) {
    // Shared by the organization and the invoice's own IBAN below, so that both show the same
    // number when no setting is given.
    constexpr std::string_view sampleIban = "NL91ABNA0417164300";
    // The arguments are matched by position and many neighbours are plain texts, so a swapped pair
    // would compile and show up only in the sample.
    OrganizationSnapshot organization(
        settingOr(settings, &SampleOrgSettings::orgName, "Studio Voorbeeld B.V."), std::nullopt,
        settingOr(settings, &SampleOrgSettings::addressStreet, "Prinsengracht"), std::nullopt,
        settingOr(settings, &SampleOrgSettings::addressPostal, "1017 KH"),
        settingOr(settings, &SampleOrgSettings::addressCity, "Amsterdam"), std::string("Nederland"),
        settingOr(settings, &SampleOrgSettings::orgPhone, "+31 20 123 4567"),
        settingOr(settings, &SampleOrgSettings::orgEmail, "hallo@studio-voorbeeld.nl"),
        settingOr(settings, &SampleOrgSettings::vatNumber, "NL001234567B01"),
        settingOr(settings, &SampleOrgSettings::kvkNumber, "12345678"),
        settingOr(settings, &SampleOrgSettings::iban, sampleIban),
        settingOr(settings, &SampleOrgSettings::bic, "ABNANL2A"));
    CustomerSnapshot customer("Klant & Co B.V.", std::string("Kalverstraat"), std::string("100"),
                              std::string("1012 PH"), std::string("Amsterdam"), std::string("Nederland"),
                              std::string("NL987654321B02"));
    // The first two lines carry the same value as quantity and hours, the third a quantity with a
    // unit and no hours, so both kinds of line appear. The escapes are the UTF-8 bytes of a dash;
    // the space after them ends the last escape, as the "c" of the next word would otherwise be
    // read as a hex digit.
    std::vector<InvoiceLineItem> lines{
        sampleLine("placeholder-001", 0, "Strategie & advies \xE2\x80\x94 kickoff sessie", 800, std::nullopt, 800,
                   12500, 100000, 21000, 121000),
        sampleLine("placeholder-002", 1, "UX onderzoek & wireframes", 1600, std::nullopt, 1600, 11500, 184000, 38640,
                   222640),
        sampleLine("placeholder-003", 2, "Ontwerp systeem \xE2\x80\x94 componenten", 500, std::string("stuks"),
                   std::nullopt, 45000, 225000, 47250, 272250),
    };
    return InvoiceContent(std::move(organization), std::move(customer), std::nullopt, std::move(lines),
                          settingOr(settings, &SampleOrgSettings::iban, sampleIban),
                          settingOr(settings, &SampleOrgSettings::footerText,
                                    "Betaling binnen 30 dagen. IBAN: NL91ABNA0417164300"),
                          std::move(title), std::string("Hartelijk dank voor uw opdracht."),
                          std::string("Alle prijzen zijn exclusief BTW tenzij anders vermeld."),
                          std::string("2026-001"), std::string("2026-06-01"), std::string("2026-07-01"),
                          std::string("REF-2026-001"), std::string("Voorbeeldproject"), std::nullopt,
                          std::string("nl_21"), std::nullopt);
}

InvoiceDocument sampleInvoiceDocument(const SampleTemplate& templateRecord,
                                      const std::optional<SampleOrgSettings>& settings) {
    auto layout = layoutConfigOrDefault(templateRecord.config);
    // Only exactly "en" selects English; other values and an unset language give Dutch.
    std::string locale = templateRecord.language == "en" ? "en" : "nl-NL";
    bool creditNote = templateRecord.defaultFor == "creditnota";
    bool dutch = isDutchLocale(locale);
    // Both switches together choose one of four titles: language "en" with defaultFor "creditnota"
    // gives "Credit note", and neither gives "Factuur".
    std::string title = creditNote ? (dutch ? "Credit factuur" : "Credit note") : (dutch ? "Factuur" : "Invoice");
    std::string currency = settingOr(settings, &SampleOrgSettings::currency, "EUR");
    std::string dateFormat = settingOr(settings, &SampleOrgSettings::dateFormat, "nl");
    // The locale is moved away here, so the Dutch check has to be done before. Each argument moves
    // a different variable, so their evaluation order does not matter.
    return InvoiceDocument(std::move(locale), std::move(currency), std::move(dateFormat), std::move(layout),
                           sampleInvoiceContent(settings, std::move(title)));
}

}  // namespace brevanto
