/*
 * Turns invoice, customer and organisation records into the texts an invoice e-mail needs. The
 * values are collected in a map, the filling step writes the non-empty ones into a template, and a
 * scan then finds the placeholders that remain. A small table tells which of those are filled at
 * sending and how to name them to the user. Missing data travels as empty text, which keeps its
 * placeholder visible. Nothing here keeps state between calls.
 */
#include "Screens/Invoices/EmailVariables.hpp"

#include <algorithm>

#include "App/InvoicePreviewBuilder.hpp"
#include "Support/Calendar.hpp"
#include "UI/BrevantoFormat.hpp"

namespace brevanto::email {

// A reminder leaves the switch so that its level decides the title. Any level other than the first
// two, including an empty one, is titled as the last reminder.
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

// An unreadable date becomes empty text, so fillTemplateVariables leaves its placeholder standing.
// The language is fixed to Dutch and does not follow the user's settings.
std::string dayText(const std::optional<std::string>& text) {
    const auto moment = parseInvoiceDate(text);
    if (!moment) return {};
    return ui::BrevantoFormat::date(*moment, std::string_view("nl")).toStdString();
}

}  // namespace

// Records may be absent one by one, and each lookup guards its own source. The payment term comes
// from the organisation alone: 14 days gives "14", no setting gives "30". The payment link is
// deliberately an empty entry, so its placeholder survives the filling.
EmailVariables invoiceEmailVariables(const std::optional<DraftInvoiceRecord>& invoice,
                                     const std::optional<CustomerRecord>& customer,
                                     const std::optional<OrgSettingsRecord>& settings,
                                     const std::optional<std::string>& contactPerson) {
    const std::string customerName = customer ? customer->companyName : std::string();
    const std::string orgName = settings ? settings->orgName.value_or("") : std::string();
    std::string paymentTerm = "30";
    if (settings && settings->paymentTermsDays) paymentTerm = std::to_string(*settings->paymentTermsDays);
    return {
        {"klant_naam", customerName},
        {"klant_bedrijf", customerName},
        {"factuurnummer", invoice ? invoice->invoiceNumber.value_or("") : std::string()},
        {"bedrag", ui::BrevantoFormat::euro(invoice ? invoice->totalCents : 0).toStdString()},
        {"vervaldatum", invoice ? dayText(InvoicePreviewBuilder::effectiveDueDateText(*invoice, settings)) : std::string()},
        {"factuur_datum", invoice ? dayText(invoice->issueDate) : std::string()},
        {"org_naam", orgName},
        {"bedrijfsnaam", orgName},
        {"iban", settings ? settings->iban.value_or("") : std::string()},
        {"bic", settings ? settings->bic.value_or("") : std::string()},
        {"betaaltermijn", paymentTerm},
        {"betaallink", std::string()},
        {"contactpersoon", contactPerson.value_or("")},
    };
}

// Deleted and nameless persons are dropped first, so they count neither for a flag nor for being
// the only one. Within each pass the first match in list order wins, and an unset flag counts as
// false. Two live persons without flags give nothing, while one live and one deleted person give
// the live one. The pointers refer into `persons` and are used only during the call.
std::optional<std::string> invoiceContactName(const std::vector<ContactPersonRecord>& persons) {
    std::vector<const ContactPersonRecord*> live;
    for (const auto& person : persons)
        if (!person.deletedAt && !person.name.empty()) live.push_back(&person);
    for (const auto* person : live)
        if (person->isInvoiceContact.value_or(false)) return person->name;
    for (const auto* person : live)
        if (person->isPrimary.value_or(false)) return person->name;
    if (live.size() == 1) return live.front()->name;
    return std::nullopt;
}

namespace {

void replaceAll(std::string& text, const std::string& pattern, const std::string& value) {
    // An empty pattern matches at every position, so the loop below would not end.
    if (pattern.empty()) return;
    std::string::size_type position = 0;
    while ((position = text.find(pattern, position)) != std::string::npos) {
        text.replace(position, pattern.size(), value);
        // Skipping the inserted value keeps the search from matching inside it. Otherwise a value
        // that contains its own placeholder would be replaced forever.
        position += value.size();
    }
}

}  // namespace

std::string fillTemplateVariables(std::string text, const EmailVariables& variables) {
    for (const auto& [key, value] : variables) {
        if (value.empty()) continue;
        // The doubled form must go first, because it contains the single one. With the order
        // reversed, "{{bic}}" and the value X would become "{X}".
        replaceAll(text, "{{" + key + "}}", value);
        replaceAll(text, "{" + key + "}", value);
    }
    return text;
}

// Scans from brace to brace and accepts a key only when its closing matches its opening. In
// "{{iban}}" the key starts at 2 and ends at 6, and the scan goes on at 8. "{}" and "{a b}" give
// nothing. The duplicate check is a linear search, which keeps the order of appearance.
std::vector<std::string> placeholdersIn(const std::string& text) {
    const auto isKeyChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    };
    std::vector<std::string> keys;
    std::string::size_type position = 0;
    while ((position = text.find('{', position)) != std::string::npos) {
        std::string::size_type start = position + 1;
        const bool doubled = start < text.size() && text[start] == '{';
        if (doubled) ++start;
        std::string::size_type end = start;
        while (end < text.size() && isKeyChar(text[end])) ++end;
        const bool closed = end > start && end < text.size() && text[end] == '}' &&
                            (!doubled || (end + 1 < text.size() && text[end + 1] == '}'));
        if (closed) {
            std::string key = text.substr(start, end - start);
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
            position = end + (doubled ? 2 : 1);
        } else {
            // Resumes just after the opening braces, so every round advances and a later brace is
            // still seen: "{a{iban}" gives iban.
            position = start;
        }
    }
    return keys;
}

namespace {

// The placeholders the server fills when it sends, with what each stands for.
struct FilledWhenSent {
    std::string_view key;
    std::string_view article;
    std::string_view noun;
};
// The article is stored because Dutch nouns take either "de" or "het". The invoice number is also
// a client value, but a draft without one leaves it empty, so its placeholder can reach this
// table.
constexpr FilledWhenSent kFilledWhenSent[] = {
    {"factuurnummer", "het", "factuurnummer"},
    {"betaallink", "de", "betaallink"},
    {"betaal_factuur", "de", "link Betaal factuur"},
    {"bekijk_factuur", "de", "link Bekijk factuur"},
};

const FilledWhenSent* filledWhenSentEntry(std::string_view key) {
    for (const auto& entry : kFilledWhenSent)
        if (entry.key == key) return &entry;
    return nullptr;
}

}  // namespace

bool filledWhenSent(std::string_view key) { return filledWhenSentEntry(key) != nullptr; }

std::string filledWhenSentNoun(std::string_view key) {
    const auto* entry = filledWhenSentEntry(key);
    return entry ? std::string(entry->noun) : std::string(key);
}

std::string filledWhenSentName(std::string_view key) {
    const auto* entry = filledWhenSentEntry(key);
    return entry ? std::string(entry->article) + " " + std::string(entry->noun) : std::string(key);
}

// The full date-time is tried first, because cutting it to ten characters would lose the time and
// offset that decide the Amsterdam day. A text shorter than ten characters is passed to parseDay
// whole, since substr clamps its length.
std::optional<TimePoint> parseInvoiceDate(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    if (auto moment = ui::BrevantoFormat::parseWireDate(*text)) return moment;
    const auto day = parseDay(std::string_view(*text).substr(0, 10));
    if (!day) return std::nullopt;
    return startOfAmsterdamDay(*day);
}

}  // namespace brevanto::email
