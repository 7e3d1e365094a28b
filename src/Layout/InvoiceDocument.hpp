/*
 * Holds the values of one layout run as nested structs: an InvoiceDocument owns the layout
 * settings and an InvoiceContent, which owns the optional snapshots of the parties and the line
 * items. The structs neither check nor compute anything; they store what the caller passes, so
 * amounts, dates and codes must be right before they go in. Each content struct names a static
 * codingFields() table that ties its members to JSON keys. A new content member therefore needs
 * its declaration, a constructor parameter if callers should pass it there, and a table entry if
 * it is to have a key.
 */
#pragma once
// The one input of a layout run: what an invoice or credit note prints, plus
// the template that says how. Plain values built in memory; the content part
// has a JSON form (InvoiceDocumentCoding.hpp) whose keys are the field names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Layout/InvoiceLayoutConfig.hpp"

namespace brevanto {

// A declaration is enough here because the structs only return references to the table. This keeps
// the coding header out of the code that merely builds or reads documents.
template <typename R>
class CodingFields;

using OptionalText = std::optional<std::string>;

// Only the name is a plain string; any other detail may be absent. Absent and empty are different
// states: std::nullopt is not equal to an optional holding "".
struct OrganizationSnapshot {
    static const CodingFields<OrganizationSnapshot>& codingFields();  // JSON keys, InvoiceDocumentCoding.cpp

    std::string name;
    OptionalText address;
    OptionalText street;
    OptionalText houseNumber;
    OptionalText postcode;
    OptionalText city;
    OptionalText country;
    OptionalText phone;
    OptionalText email;
    OptionalText vatNumber;
    OptionalText kvkNumber;
    OptionalText iban;
    OptionalText bic;

    OrganizationSnapshot() = default;
    // Takes the strings by value and moves them into the members, so a caller passing temporaries
    // pays for no copies. Twelve neighbouring parameters share the type OptionalText, so two
    // swapped arguments (say iban and bic) still compile; keep to the declaration order. Inside
    // the parentheses a name means the parameter, not the member.
    OrganizationSnapshot(std::string name, OptionalText address, OptionalText street, OptionalText houseNumber,
                         OptionalText postcode, OptionalText city, OptionalText country, OptionalText phone,
                         OptionalText email, OptionalText vatNumber, OptionalText kvkNumber, OptionalText iban,
                         OptionalText bic)
        : name(std::move(name)), address(std::move(address)), street(std::move(street)),
          houseNumber(std::move(houseNumber)), postcode(std::move(postcode)), city(std::move(city)),
          country(std::move(country)), phone(std::move(phone)), email(std::move(email)),
          vatNumber(std::move(vatNumber)), kvkNumber(std::move(kvkNumber)), iban(std::move(iban)),
          bic(std::move(bic)) {}
    // Compares member by member in declaration order, so a member added later takes part without a
    // change here.
    friend bool operator==(const OrganizationSnapshot&, const OrganizationSnapshot&) = default;
};

// The customer counterpart of OrganizationSnapshot, with the company name as its one plain string.
// It is copied by value into the content, so later changes to the source object do not reach the
// document.
struct CustomerSnapshot {
    static const CodingFields<CustomerSnapshot>& codingFields();  // JSON keys, InvoiceDocumentCoding.cpp

    std::string companyName;
    OptionalText street;
    OptionalText houseNumber;
    OptionalText postcode;
    OptionalText city;
    OptionalText country;
    OptionalText vatNumber;

    CustomerSnapshot() = default;
    CustomerSnapshot(std::string companyName, OptionalText street, OptionalText houseNumber, OptionalText postcode,
                     OptionalText city, OptionalText country, OptionalText vatNumber)
        : companyName(std::move(companyName)), street(std::move(street)), houseNumber(std::move(houseNumber)),
          postcode(std::move(postcode)), city(std::move(city)), country(std::move(country)),
          vatNumber(std::move(vatNumber)) {}
    friend bool operator==(const CustomerSnapshot&, const CustomerSnapshot&) = default;
};

// Has no mandatory member: a default-constructed contact is valid and equal to any other contact
// whose four members are all absent.
struct ContactSnapshot {
    static const CodingFields<ContactSnapshot>& codingFields();  // JSON keys, InvoiceDocumentCoding.cpp

    OptionalText firstName;
    OptionalText lastName;
    OptionalText email;
    OptionalText phone;

    ContactSnapshot() = default;
    ContactSnapshot(OptionalText firstName, OptionalText lastName, OptionalText email, OptionalText phone)
        : firstName(std::move(firstName)), lastName(std::move(lastName)), email(std::move(email)),
          phone(std::move(phone)) {}
    friend bool operator==(const ContactSnapshot&, const ContactSnapshot&) = default;
};

// Amounts are whole numbers in hundredths or cents, which keeps them exact; only the VAT rate is
// floating point. An absent optional number differs from zero: a discount of 0 is a given value,
// std::nullopt means none was given.
struct InvoiceLineItem {
    static const CodingFields<InvoiceLineItem>& codingFields();  // JSON keys, InvoiceDocumentCoding.cpp

    std::string id;
    // Stored only; neither the constructor nor InvoiceContent puts the items in this order.
    std::int64_t sortOrder = 0;
    std::string description;
    // Two decimals as an integer: 250 stands for 2.50 and 1 for 0.01. It is separate from
    // hoursHundredths, and either, both or neither can be set.
    std::optional<std::int64_t> quantityHundredths;
    OptionalText unit;
    std::optional<std::int64_t> hoursHundredths;
    // 1250 stands for 12.50 in the currency that InvoiceDocument names.
    std::optional<std::int64_t> unitPriceCents;
    std::optional<std::int64_t> discountAmountCents;
    double vatRate = 0;  // per cent
    OptionalText vatTreatmentOverride;
    // The three totals come in ready-made and nothing here derives one from another. For 100.00 at
    // 21 per cent the caller supplies 10000, 2100 and 12100.
    std::int64_t subtotalExVatCents = 0;
    std::int64_t vatAmountCents = 0;
    std::int64_t totalIncVatCents = 0;
    OptionalText section;

    InvoiceLineItem() = default;
    InvoiceLineItem(std::string id, std::int64_t sortOrder, std::string description,
                    std::optional<std::int64_t> quantityHundredths, OptionalText unit,
                    std::optional<std::int64_t> hoursHundredths, std::optional<std::int64_t> unitPriceCents,
                    std::optional<std::int64_t> discountAmountCents, double vatRate, OptionalText vatTreatmentOverride,
                    std::int64_t subtotalExVatCents, std::int64_t vatAmountCents, std::int64_t totalIncVatCents,
                    OptionalText section)
        : id(std::move(id)), sortOrder(sortOrder), description(std::move(description)),
          quantityHundredths(quantityHundredths), unit(std::move(unit)), hoursHundredths(hoursHundredths),
          unitPriceCents(unitPriceCents), discountAmountCents(discountAmountCents), vatRate(vatRate),
          vatTreatmentOverride(std::move(vatTreatmentOverride)), subtotalExVatCents(subtotalExVatCents),
          vatAmountCents(vatAmountCents), totalIncVatCents(totalIncVatCents), section(std::move(section)) {}
    // The rate is compared exactly, without tolerance, so 21.0 and 21.0000001 make two items
    // unequal.
    friend bool operator==(const InvoiceLineItem&, const InvoiceLineItem&) = default;
};

// Gathers the printed content. The sender, customer and contact are each optional as a whole: a
// missing customer is not equal to a present one with only default members.
struct InvoiceContent {
    static const CodingFields<InvoiceContent>& codingFields();  // JSON keys, InvoiceDocumentCoding.cpp

    std::optional<OrganizationSnapshot> organizationSnapshot;
    std::optional<CustomerSnapshot> customerSnapshot;
    std::optional<ContactSnapshot> contactSnapshot;
    // Equality depends on the position in this vector: the same items in another order make
    // unequal contents.
    std::vector<InvoiceLineItem> lineItems;
    OptionalText paymentInstructions;
    OptionalText footerText;
    OptionalText title;
    OptionalText introText;
    OptionalText notesExternal;
    OptionalText invoiceNumber;
    // Kept as text and not parsed or checked here, so a malformed date is stored as it comes.
    OptionalText issueDate;  // "yyyy-MM-dd"
    OptionalText dueDate;    // "yyyy-MM-dd"
    OptionalText referenceNumber;
    OptionalText projectDescription;
    OptionalText freeText;
    OptionalText vatTreatment;  // "nl_21", "nl_9", "nl_0", "verlegd", "exempt"
    std::optional<std::int64_t> paymentTermsDays;
    // The organisation's note for a reverse-charge invoice ("verlegdNote");
    // drawn on the device only, not part of the document's wire form.
    OptionalText reverseChargeNote;

    InvoiceContent() = default;
    // Leaves out reverseChargeNote, which stays empty until the caller assigns it after
    // construction.
    InvoiceContent(std::optional<OrganizationSnapshot> organizationSnapshot,
                   std::optional<CustomerSnapshot> customerSnapshot, std::optional<ContactSnapshot> contactSnapshot,
                   std::vector<InvoiceLineItem> lineItems, OptionalText paymentInstructions, OptionalText footerText,
                   OptionalText title, OptionalText introText, OptionalText notesExternal, OptionalText invoiceNumber,
                   OptionalText issueDate, OptionalText dueDate, OptionalText referenceNumber,
                   OptionalText projectDescription, OptionalText freeText, OptionalText vatTreatment,
                   std::optional<std::int64_t> paymentTermsDays)
        : organizationSnapshot(std::move(organizationSnapshot)), customerSnapshot(std::move(customerSnapshot)),
          contactSnapshot(std::move(contactSnapshot)), lineItems(std::move(lineItems)),
          paymentInstructions(std::move(paymentInstructions)), footerText(std::move(footerText)),
          title(std::move(title)), introText(std::move(introText)), notesExternal(std::move(notesExternal)),
          invoiceNumber(std::move(invoiceNumber)), issueDate(std::move(issueDate)), dueDate(std::move(dueDate)),
          referenceNumber(std::move(referenceNumber)), projectDescription(std::move(projectDescription)),
          freeText(std::move(freeText)), vatTreatment(std::move(vatTreatment)), paymentTermsDays(paymentTermsDays) {}
    // Includes reverseChargeNote, so two contents that agree in every keyed member still differ if
    // only one carries a note.
    friend bool operator==(const InvoiceContent&, const InvoiceContent&) = default;
};

// Adds to the content what governs its presentation. Unlike the content structs it has neither a
// codingFields() table nor an equality operator. A default-constructed document has an empty
// locale and currency, so set both before use.
struct InvoiceDocument {
    std::string locale;    // "nl-NL", "en"
    std::string currency;  // ISO 4217
    OptionalText dateFormat;
    InvoiceLayoutConfig layout;
    InvoiceContent content;

    InvoiceDocument() = default;
    InvoiceDocument(std::string locale, std::string currency, OptionalText dateFormat, InvoiceLayoutConfig layout,
                    InvoiceContent content)
        : locale(std::move(locale)), currency(std::move(currency)), dateFormat(std::move(dateFormat)),
          layout(std::move(layout)), content(std::move(content)) {}
};

}  // namespace brevanto
