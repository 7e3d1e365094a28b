#pragma once
// What an invoice e-mail is made of before the server sends it: the kind of
// message (first send, credit note, resend, a reminder of a level), the twelve
// values the client fills into a template's placeholders, the filling itself
// and the tolerant reading of an invoice's date texts. Pure functions on values.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Persistence/CustomerRecords.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Support/Clock.hpp"

namespace brevanto::email {

// The kind of e-mail the send sheet sends. Kept apart from the send modes of
// recurring schedules, which mean something else.
class SendMode {
public:
    enum class Kind { reminder, invoice, creditnote, resend };

    static SendMode reminder(std::string level) { return SendMode(Kind::reminder, std::move(level)); }
    static SendMode invoice() { return SendMode(Kind::invoice); }
    static SendMode creditnote() { return SendMode(Kind::creditnote); }
    static SendMode resend() { return SendMode(Kind::resend); }

    Kind kind() const { return kind_; }
    // The reminder level the reminder request carries unchanged ("reminder_1");
    // empty for the other kinds.
    const std::string& level() const { return level_; }
    bool isReminder() const { return kind_ == Kind::reminder; }

    // "Factuur versturen", "Creditnota versturen", "Opnieuw versturen",
    // "1e herinnering versturen", "2e herinnering versturen", else
    // "Laatste herinnering versturen".
    std::string title() const;
    // The e-mail template type offered: "invoice", "credit_note", or the
    // reminder's level text unchanged.
    std::string templateType() const;
    // Sections of the form.
    bool showsAttachments() const { return kind_ != Kind::reminder; }
    bool showsSchedule() const { return kind_ == Kind::invoice || kind_ == Kind::creditnote; }

    bool operator==(const SendMode&) const = default;

private:
    explicit SendMode(Kind kind, std::string level = {}) : kind_(kind), level_(std::move(level)) {}
    Kind kind_;
    std::string level_;
};

using EmailVariables = std::map<std::string, std::string>;

// The values the client knows: klant_naam, klant_bedrijf, factuurnummer,
// bedrag, vervaldatum, factuur_datum, org_naam, bedrijfsnaam, iban, bic,
// betaaltermijn, betaallink and contactpersoon. Each missing source gives its
// empty value ("bedrag" is the money text of 0 cents, "betaaltermijn" is
// "30"). Dates are dd-MM-yyyy in Amsterdam; "vervaldatum" is the stored due
// date, else the issue date plus the payment term, as the invoice page shows
// it. "contactpersoon" is the name of the customer's invoice contact.
EmailVariables invoiceEmailVariables(const std::optional<DraftInvoiceRecord>& invoice,
                                     const std::optional<CustomerRecord>& customer,
                                     const std::optional<OrgSettingsRecord>& settings,
                                     const std::optional<std::string>& contactPerson = std::nullopt);

// The person an invoice of the customer is addressed to: the invoice contact,
// else the primary person, else the only one; nothing otherwise.
std::optional<std::string> invoiceContactName(const std::vector<ContactPersonRecord>& persons);

// Replaces, entry by entry, "{{key}}" and then "{key}" by the value. Matching
// is literal and case-sensitive; anything else stays as typed. An entry whose
// value is empty leaves its placeholder in the text: the server fills it when
// it sends (the number of a draft, the payment link), or the sheet warns
// about it before sending; a placeholder is never silently emptied.
std::string fillTemplateVariables(std::string text, const EmailVariables& variables);

// The keys of the placeholders ("{{key}}" or "{key}", a key of letters,
// digits, "_" and ".") still in the text, each once, in order of appearance.
std::vector<std::string> placeholdersIn(const std::string& text);

// The placeholders the server fills when it sends: the number a draft gets,
// the payment link and the action links.
bool filledWhenSent(std::string_view key);
// What such a placeholder stands for, in words for the user: the noun
// ("factuurnummer", "link Betaal factuur") and with its article
// ("het factuurnummer"); any other key as it stands.
std::string filledWhenSentNoun(std::string_view key);
std::string filledWhenSentName(std::string_view key);

// An ISO 8601 date-time, else the first ten characters as a "yyyy-MM-dd" day
// (that day's midnight in Amsterdam); nothing for a missing, empty or
// unreadable text.
std::optional<TimePoint> parseInvoiceDate(const std::optional<std::string>& text);

}  // namespace brevanto::email
