/*
 * Turns customer, contact person, invoice and organisation records into the letter sections and
 * Dutch texts that are shown for them. Nothing here changes a record, and results depend on the
 * arguments alone. Two chains matter: letterKey feeds letterSections, which feeds letterGroups,
 * and contactPersonsByCustomer must prepare the summaries before rowSubtitle searches them. The
 * settings texts share one pattern: the customer's own value first, then the organisation's, then
 * a built-in fallback.
 */
#include "Screens/Customers/CustomerPresentation.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QChar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <charconv>
#include <map>

#include "Domain/TextTrim.hpp"

namespace brevanto::customers {

namespace {

// A stored empty string counts as missing, the same as no value at all.
bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

bool isLetterOrMark(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing: return true;
        default: return false;
    }
}

}  // namespace

// The key is the whole first grapheme in upper case and composed form, so "e" plus a combining
// accent and a ready-made "é" both land under "É". It can be longer than one letter: "ß" becomes
// "SS". An empty name, or one that starts with a digit, space or punctuation, goes under "#".
QString letterKey(const std::string& companyName) {
    static const QString hash = QStringLiteral("#");
    const QString name = QString::fromStdString(companyName);
    if (name.isEmpty()) return hash;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    const QString first = name.left(end > 0 ? end : name.size());
    const QString upper = first.toUpper().normalized(QString::NormalizationForm_C);
    const QList<uint> scalars = upper.toUcs4();
    if (scalars.isEmpty() || !isLetterOrMark(static_cast<char32_t>(scalars.front()))) return hash;
    return upper;
}

// Members are indices into the caller's list and keep its order within a section; no name is
// sorted here. For "bol", "Anna", "Bas" the result is A {1}, B {0, 2}.
std::vector<LetterSection> letterSections(std::size_t count,
                                          const std::function<const std::string&(std::size_t)>& companyName) {
    std::vector<LetterSection> sections;
    std::map<std::u32string, std::size_t> index;
    for (std::size_t i = 0; i < count; ++i) {
        const QString key = letterKey(companyName(i));
        const QList<uint> scalars = key.toUcs4();
        std::u32string codePoints(scalars.begin(), scalars.end());
        // A new key is mapped to the current size, which is the slot the push_back below fills.
        // These positions hold only until the sort, so the map must not be used after it.
        auto [at, inserted] = index.try_emplace(codePoints, sections.size());
        if (inserted) sections.push_back(LetterSection{key, {}});
        sections[at->second].members.push_back(i);
    }
    // Sorted by code points, compared as UTF-32 (UTF-16 would put the
    // supplementary planes before U+E000).
    std::sort(sections.begin(), sections.end(), [](const LetterSection& a, const LetterSection& b) {
        // No language rules apply: "#" (U+0023) comes before "A" (U+0041), and "É" (U+00C9) comes
        // after "Z" (U+005A).
        const QList<uint> left = a.letter.toUcs4();
        const QList<uint> right = b.letter.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    return sections;
}

std::vector<LetterGroup> letterGroups(const std::vector<CustomerRecord>& customers) {
    std::vector<LetterGroup> groups;
    for (LetterSection& section :
         letterSections(customers.size(), [&](std::size_t i) -> const std::string& { return customers[i].companyName; })) {
        LetterGroup group{std::move(section.letter), {}};
        group.customers.reserve(section.members.size());
        for (std::size_t i : section.members) group.customers.push_back(customers[i]);
        groups.push_back(std::move(group));
    }
    return groups;
}

// Puts the summaries in ascending customerId order, which the binary search in rowSubtitle relies
// on. Unsorted summaries would make it miss customers.
ContactPersonsByCustomer contactPersonsByCustomer(std::vector<ContactPersonSummary> summaries) {
    std::sort(summaries.begin(), summaries.end(),
              [](const ContactPersonSummary& a, const ContactPersonSummary& b) { return a.customerId < b.customerId; });
    return summaries;
}

// Joins the city and the contact persons, leaving out what is missing: Utrecht with three persons
// and no primary name gives "Utrecht · 3 contactpersonen". With neither part there is no subtitle,
// rather than an empty one.
std::optional<QString> rowSubtitle(const CustomerRecord& customer, const ContactPersonsByCustomer& persons) {
    QStringList parts;
    if (present(customer.city)) parts << qs(*customer.city);
    const auto found = std::lower_bound(
        persons.begin(), persons.end(), customer.id,
        [](const ContactPersonSummary& summary, const std::string& id) { return summary.customerId < id; });
    // The search returns the first id that is not smaller, which may be the end or another
    // customer, so both are ruled out before the count is read.
    if (found != persons.end() && found->customerId == customer.id && found->count > 0) {
        if (found->primaryName) {
            parts << qs(*found->primaryName);
        } else if (found->count == 1) {
            parts << QStringLiteral("1 contactpersoon");
        } else {
            parts << QStringLiteral("%1 contactpersonen").arg(found->count);
        }
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

bool hasAddress(const CustomerRecord& c) {
    return present(c.street) || present(c.houseNumber) || present(c.postcode) || present(c.city) ||
           present(c.country);
}

// For the flags and numbers it is presence that counts, not the value: iDEAL explicitly set to off
// is an override too.
bool hasInvoicingOverrides(const CustomerRecord& c) {
    return c.vatRateOverride.has_value() || c.paymentTermsOverride.has_value() || c.defaultHourlyRate.has_value() ||
           present(c.billingEmail) || c.idealEnabled.has_value() || c.portalLinkEnabled.has_value();
}

// Accepts an optional sign and digits, nothing else: "+21" gives 21 and "-5" gives -5, while
// "21%", " 21" and "" give nothing. std::from_chars does not take a plus, so it is removed first;
// the extra check then refuses "+-5".
std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars stops at the first character it can't use without reporting an error, so the
    // end must be compared as well. A number too large for 64 bits is reported through the error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Override "9" gives "9%". Text that is not a whole number falls through to the organisation's
// rate.
QString vatRateText(const std::optional<std::string>& vatRateOverride, const std::optional<OrgSettingsRecord>& org) {
    if (vatRateOverride) {
        if (const auto rate = parseWholeNumber(*vatRateOverride)) return QStringLiteral("%1%").arg(*rate);
    }
    const std::int64_t standard = org && org->vatRateDefault ? *org->vatRateDefault : 21;
    return QStringLiteral("Org standaard (%1%)").arg(standard);
}

QString paymentTermsText(const std::optional<std::int64_t>& paymentTermsOverride,
                         const std::optional<OrgSettingsRecord>& org) {
    if (paymentTermsOverride) return QStringLiteral("%1 dagen").arg(*paymentTermsOverride);
    const std::int64_t standard = org && org->paymentTermsDays ? *org->paymentTermsDays : 30;
    return QStringLiteral("Org standaard (%1 dagen)").arg(standard);
}

QString overrideText(const std::optional<bool>& customerFlag, bool organisationStandard) {
    const auto onOff = [](bool on) { return on ? QStringLiteral("Aan") : QStringLiteral("Uit"); };
    if (customerFlag) return onOff(*customerFlag);
    return QStringLiteral("Standaard (org: %1)").arg(onOff(organisationStandard));
}

// Without settings or a stored flag iDEAL counts as off, whereas the portal link below counts as
// on.
bool organisationIdealDefault(const std::optional<OrgSettingsRecord>& org) {
    return org && org->idealEnabledDefault.value_or(false);
}

bool organisationPortalDefault(const std::optional<OrgSettingsRecord>& org) {
    return !org || org->portalLinkEnabled.value_or(true);
}

// A template id that is not in the list falls through to the first default invoice template in the
// chosen language: the customer's, else the organisation's, else "nl".
QString emailTemplateText(const CustomerRecord& customer, const std::vector<EmailTemplateRecord>& templates,
                          const std::optional<OrgSettingsRecord>& org) {
    if (present(customer.emailTemplateId)) {
        for (const auto& t : templates) {
            if (t.id == *customer.emailTemplateId) return qs(t.name);
        }
    }
    std::string language = "nl";
    if (present(customer.language)) {
        language = *customer.language;
    } else if (org && org->defaultLanguage) {
        language = *org->defaultLanguage;
    }
    for (const auto& t : templates) {
        if (t.type == std::optional<std::string>("invoice") && t.isDefault.value_or(false) && t.language &&
            *t.language == language) {
            return QStringLiteral("Org standaard (%1)").arg(qs(t.name));
        }
    }
    return QStringLiteral("Nog geen sjabloon ingesteld");
}

QString countryName(const std::string& code) {
    const icu::Locale region("", code.c_str());
    icu::UnicodeString name;
    region.getDisplayCountry(icu::Locale("nl"), name);
    if (region.isBogus() || name.isEmpty()) return qs(code);
    // Both libraries store UTF-16, so the buffer can be read as QChar. The length is passed
    // because the ICU buffer need not end in a null, and QString makes its own copy before the ICU
    // string goes away.
    return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
}

QString streetLine(const CustomerRecord& c) {
    QStringList parts;
    if (present(c.street)) parts << qs(*c.street);
    if (present(c.houseNumber)) parts << qs(*c.houseNumber);
    return parts.join(QLatin1Char(' '));
}

// Dates are compared as text, so both must use one format that sorts by date, such as 2024-05-09.
// An invoice due today is not yet overdue.
std::string displayedInvoiceStatus(const DraftInvoiceRecord& invoice, const std::string& today) {
    // A credit note (a negative total) is never late.
    if (invoice.status == "sent" && invoice.totalCents > 0 && invoice.dueDate && *invoice.dueDate < today)
        return "overdue";
    return invoice.status;
}

QString invoiceTitle(const DraftInvoiceRecord& invoice) {
    if (invoice.invoiceNumber) return qs(*invoice.invoiceNumber);
    if (invoice.localDraftNumber) return qs(*invoice.localDraftNumber);
    return QStringLiteral("CONCEPT");
}

QString contactDisplayName(const ContactPersonRecord& person) {
    const auto trimmed = trimmedSpaces(person.name);
    if (trimmed.empty()) return QStringLiteral("Naamloos");
    return QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size()));
}

std::optional<QString> contactLine(const ContactPersonRecord& person) {
    QStringList parts;
    if (present(person.email)) parts << qs(*person.email);
    if (present(person.phone)) parts << qs(*person.phone);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The list is never empty: a person with both roles gets two badges, primary first, and one with
// neither gets the muted badge. A missing flag counts as false.
std::vector<RoleBadge> roleBadges(const ContactPersonRecord& person) {
    std::vector<RoleBadge> badges;
    const bool primary = person.isPrimary.value_or(false);
    const bool invoice = person.isInvoiceContact.value_or(false);
    if (primary) badges.push_back({QStringLiteral("Primair contact"), ui::SemanticTone::info});
    if (invoice) badges.push_back({QStringLiteral("Factuurcontact"), ui::SemanticTone::info});
    if (!primary && !invoice) badges.push_back({QStringLiteral("Contactpersoon"), ui::SemanticTone::muted});
    return badges;
}

}  // namespace brevanto::customers
