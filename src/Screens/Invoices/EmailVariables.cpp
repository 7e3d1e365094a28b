#include "Screens/Invoices/EmailVariables.hpp"

#include "Support/Calendar.hpp"
#include "UI/BrevantoFormat.hpp"

namespace brevanto::email {

std::string SendMode::title() const {
    switch (kind_) {
    case Kind::invoice: return "Factuur versturen";
    case Kind::creditnote: return "Creditnota versturen";
    case Kind::resend: return "Opnieuw versturen";
    case Kind::reminder: break;
    }
    if (level_ == "reminder_1") return "1e herinnering versturen";
    if (level_ == "reminder_2") return "2e herinnering versturen";
    return "Laatste herinnering versturen";
}

std::string SendMode::templateType() const {
    switch (kind_) {
    case Kind::invoice:
    case Kind::resend: return "invoice";
    case Kind::creditnote: return "credit_note";
    case Kind::reminder: break;
    }
    return level_;
}

namespace {

std::string dayText(const std::optional<std::string>& text) {
    const auto moment = parseInvoiceDate(text);
    if (!moment) return {};
    return ui::BrevantoFormat::date(*moment, std::string_view("nl")).toStdString();
}

}  // namespace

EmailVariables invoiceEmailVariables(const std::optional<DraftInvoiceRecord>& invoice,
                                     const std::optional<CustomerRecord>& customer,
                                     const std::optional<OrgSettingsRecord>& settings) {
    const std::string customerName = customer ? customer->companyName : std::string();
    const std::string orgName = settings ? settings->orgName.value_or("") : std::string();
    std::string paymentTerm = "30";
    if (settings && settings->paymentTermsDays) paymentTerm = std::to_string(*settings->paymentTermsDays);
    return {
        {"klant_naam", customerName},
        {"klant_bedrijf", customerName},
        {"factuurnummer", invoice ? invoice->invoiceNumber.value_or("") : std::string()},
        {"bedrag", ui::BrevantoFormat::euro(invoice ? invoice->totalCents : 0).toStdString()},
        {"vervaldatum", invoice ? dayText(invoice->dueDate) : std::string()},
        {"factuur_datum", invoice ? dayText(invoice->issueDate) : std::string()},
        {"org_naam", orgName},
        {"bedrijfsnaam", orgName},
        {"iban", settings ? settings->iban.value_or("") : std::string()},
        {"bic", settings ? settings->bic.value_or("") : std::string()},
        {"betaaltermijn", paymentTerm},
        {"betaallink", std::string()},
    };
}

namespace {

void replaceAll(std::string& text, const std::string& pattern, const std::string& value) {
    if (pattern.empty()) return;
    std::string::size_type position = 0;
    while ((position = text.find(pattern, position)) != std::string::npos) {
        text.replace(position, pattern.size(), value);
        position += value.size();
    }
}

}  // namespace

std::string fillTemplateVariables(std::string text, const EmailVariables& variables) {
    for (const auto& [key, value] : variables) {
        replaceAll(text, "{{" + key + "}}", value);
        replaceAll(text, "{" + key + "}", value);
    }
    return text;
}

std::optional<TimePoint> parseInvoiceDate(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    if (auto moment = ui::BrevantoFormat::parseWireDate(*text)) return moment;
    const auto day = parseDay(std::string_view(*text).substr(0, 10));
    if (!day) return std::nullopt;
    return startOfAmsterdamDay(*day);
}

}  // namespace brevanto::email
