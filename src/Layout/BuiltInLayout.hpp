#pragma once
// The template the engine carries itself ("classic"), the decoding of template
// texts with it as the whole-template fallback, the two block-list operations
// that prepare a decoded template for use, and the fixed sample invoice that
// template previews are filled with.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Layout/InvoiceDocument.hpp"
#include "Layout/InvoiceLayoutConfig.hpp"

namespace brevanto {

// The built-in template as JSON text.
extern const std::string_view defaultLayoutJSON;

// defaultLayoutJSON decoded once, on first use (thread-safe), kept for the
// process. A malformed built-in text stops the process.
const InvoiceLayoutConfig& defaultLayout();

// Absent or empty text, text that is not JSON and a template that breaks a
// record rule all give nothing (the error is dropped). On success the blocks
// have passed through preferPngImageUrls.
std::optional<InvoiceLayoutConfig> decodeLayoutConfig(const std::optional<std::string>& jsonText);
// decodeLayoutConfig, with defaultLayout() whole in place of nothing.
InvoiceLayoutConfig layoutConfigOrDefault(const std::optional<std::string>& jsonText);

// A non-empty imagePngDataUrl replaces imageUrl, in columns blocks too (whose
// absent child lists become empty lists).
std::vector<BlockConfig> preferPngImageUrls(std::vector<BlockConfig> blocks);
// True when a logo block (also inside columns blocks) has a non-empty imageUrl.
bool layoutHasOwnLogo(const std::vector<BlockConfig>& blocks);

// The organisation settings a sample document takes over when present.
struct SampleOrgSettings {
    OptionalText orgName;
    OptionalText addressStreet;
    OptionalText addressPostal;
    OptionalText addressCity;
    OptionalText orgPhone;
    OptionalText orgEmail;
    OptionalText vatNumber;
    OptionalText kvkNumber;
    OptionalText iban;
    OptionalText bic;
    OptionalText footerText;
    OptionalText currency;
    OptionalText dateFormat;
};

// What a template record contributes to its sample document.
struct SampleTemplate {
    OptionalText config;      // the template's layout JSON
    OptionalText language;    // "en" gives an English sample
    OptionalText defaultFor;  // "creditnota" gives a credit note
};

InvoiceContent sampleInvoiceContent(const std::optional<SampleOrgSettings>& settings, std::string title);
InvoiceDocument sampleInvoiceDocument(const SampleTemplate& templateRecord,
                                      const std::optional<SampleOrgSettings>& settings);

}  // namespace brevanto
