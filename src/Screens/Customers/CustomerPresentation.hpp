#pragma once
// The rules of how customers and contact persons are shown: letter sections,
// row subtitles, the invoicing values of a customer against the
// organisation's standards, the address lines, the displayed invoice status
// and the contact-person row texts. Pure functions over records.
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Persistence/CustomerRecords.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/OrgRecords.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/QtText.hpp"

namespace brevanto::customers {

struct LetterGroup {
    QString letter;  // the section key: an upper-cased first character, or "#"
    std::vector<CustomerRecord> customers;
    bool operator==(const LetterGroup&) const = default;
};

// One section as places in the delivered list: for the screen's rows, which
// point at the delivered customers rather than copy them.
struct LetterSection {
    QString letter;
    std::vector<std::size_t> members;  // places in the list, in delivered order
};

// The section key of one company name: "#" for an empty name or one whose
// first character is no letter; otherwise the first grapheme, fully
// upper-cased, in its composed (NFC) form.
QString letterKey(const std::string& companyName);
// The customers in sections, in their delivered order inside each section;
// the sections by the code points of their keys ("#" first).
std::vector<LetterGroup> letterGroups(const std::vector<CustomerRecord>& customers);
// The same sections of `count` customers, `companyName(i)` being the name of the i-th.
std::vector<LetterSection> letterSections(std::size_t count,
                                          const std::function<const std::string&(std::size_t)>& companyName);

// The summaries of the customers' contact persons, by customer id.
using ContactPersonsByCustomer = std::vector<ContactPersonSummary>;
// The delivered summaries in customer-id order, for `rowSubtitle`'s lookup.
ContactPersonsByCustomer contactPersonsByCustomer(std::vector<ContactPersonSummary> summaries);
// "Utrecht · Jan", "3 contactpersonen", "1 contactpersoon", or nothing.
std::optional<QString> rowSubtitle(const CustomerRecord& customer, const ContactPersonsByCustomer& persons);

// The invoicing block of the customer detail.
bool hasAddress(const CustomerRecord& customer);
bool hasInvoicingOverrides(const CustomerRecord& customer);
QString vatRateText(const std::optional<std::string>& vatRateOverride, const std::optional<OrgSettingsRecord>& org);
QString paymentTermsText(const std::optional<std::int64_t>& paymentTermsOverride,
                         const std::optional<OrgSettingsRecord>& org);
QString overrideText(const std::optional<bool>& customerFlag, bool organisationStandard);
bool organisationIdealDefault(const std::optional<OrgSettingsRecord>& org);
bool organisationPortalDefault(const std::optional<OrgSettingsRecord>& org);
QString emailTemplateText(const CustomerRecord& customer, const std::vector<EmailTemplateRecord>& templates,
                          const std::optional<OrgSettingsRecord>& org);

// The Dutch name of a region code ("NL" gives "Nederland"), else the code.
QString countryName(const std::string& code);
// Street and house number joined by a space, leaving out the empty ones.
QString streetLine(const CustomerRecord& customer);

// The status an outgoing invoice shows: "sent" with a due date before today
// (an Amsterdam "yyyy-MM-dd") reads "overdue".
std::string displayedInvoiceStatus(const DraftInvoiceRecord& invoice, const std::string& today);
// Invoice number, else local draft number, else "CONCEPT".
QString invoiceTitle(const DraftInvoiceRecord& invoice);

// The contact-person row.
QString contactDisplayName(const ContactPersonRecord& person);
std::optional<QString> contactLine(const ContactPersonRecord& person);
struct RoleBadge {
    QString label;
    ui::SemanticTone tone;
    bool operator==(const RoleBadge&) const = default;
};
std::vector<RoleBadge> roleBadges(const ContactPersonRecord& person);

// A whole decimal number with an optional leading sign, within 64 bits.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);


}  // namespace brevanto::customers
