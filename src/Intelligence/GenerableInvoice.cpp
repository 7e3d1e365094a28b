/*
 * Ties each answer type of the invoice questions to the model's structured output in three ways: a
 * schema with Dutch field descriptions, a reader and a writer. Each reader first validates content
 * against its own schema and then picks properties by name, relying on that validation for the
 * required ones. The writers build the same structure back and leave absent values out. A property
 * name therefore has to be spelled alike in schema, reader and writer, and a new field needs an
 * entry in all three.
 */
#include "Intelligence/GenerableInvoice.hpp"

#include <utility>

namespace brevanto {
namespace {

using Property = GenerationSchemaProperty;
using ValueType = Property::ValueType;
using Properties = std::vector<std::pair<std::string, GeneratedContent>>;

// The false marks the property as not optional. elements describes the items of an array and is
// passed as a plain pointer; the schemas given here are function-local statics, which last until
// the program ends.
Property required(std::string name, ValueType type, std::string description, std::vector<GenerationGuide> guides = {},
                  const GenerationSchema* elements = nullptr) {
    return {std::move(name), std::move(description), type, false, std::move(guides), elements};
}

// The true lets the model leave the property out. No guides or element schema can be given, so
// optional lists are not covered by this helper.
Property optional(std::string name, ValueType type, std::string description) {
    return {std::move(name), std::move(description), type, true, {}, nullptr};
}

// Readers for content that passed the schema's validation.
const GeneratedContent* present(const GeneratedContent& content, std::string_view name) {
    // A property left out and one set to null are treated alike, since the model may express a
    // missing value either way.
    const auto* value = content.property(name);
    return value == nullptr || value->isNull() ? nullptr : value;
}

std::string requiredString(const GeneratedContent& content, std::string_view name) {
    // The result of present is dereferenced unchecked, so name must be a property the schema marks
    // as required; for an optional one this could follow a null pointer.
    return present(content, name)->stringValue();
}

double requiredNumber(const GeneratedContent& content, std::string_view name) {
    // The same precondition as requiredString: validated content and a required property.
    return present(content, name)->numberValue();
}

std::optional<std::string> optionalString(const GeneratedContent& content, std::string_view name) {
    // Absence becomes nullopt, while an empty string stays a value; later steps decide what an
    // empty text means.
    const auto* value = present(content, name);
    return value ? std::optional<std::string>(value->stringValue()) : std::nullopt;
}

std::optional<double> optionalNumber(const GeneratedContent& content, std::string_view name) {
    const auto* value = present(content, name);
    return value ? std::optional<double>(value->numberValue()) : std::nullopt;
}

template <typename Element>
std::vector<Element> requiredList(const GeneratedContent& content, std::string_view name) {
    // Keeps the order of the content, and an empty array gives an empty vector. Each element is
    // validated again by its own reader, and an exception from one of them abandons the whole
    // list.
    std::vector<Element> out;
    for (const auto& element : present(content, name)->elements()) {
        out.push_back(Element::fromGeneratedContent(element));
    }
    return out;
}

void add(Properties& out, std::string name, GeneratedContent value) { out.emplace_back(std::move(name), std::move(value)); }

// An absent value is left out, not written as null; present reads both as missing, so nothing is
// lost when the content is read back.
void addOptional(Properties& out, std::string name, const std::optional<std::string>& value) {
    if (value) add(out, std::move(name), GeneratedContent::string(*value));
}

void addOptional(Properties& out, std::string name, const std::optional<double>& value) {
    // Tests whether there is a value, not its size, so a quantity of 0 is still written.
    if (value) add(out, std::move(name), GeneratedContent::number(*value));
}

template <typename Element>
GeneratedContent list(const std::vector<Element>& elements) {
    // The counterpart of requiredList: elements are written in their order, and an empty vector
    // becomes an empty array, which a required list needs.
    std::vector<GeneratedContent> out;
    out.reserve(elements.size());
    for (const auto& element : elements) out.push_back(element.generatedContent());
    return GeneratedContent::array(std::move(out));
}

}  // namespace

// GenerableLineItem

const GenerationSchema& GenerableLineItem::generationSchema() {
    // Built once, on the first call. Initialisation of a local static is thread-safe, which
    // matters because the base and lines questions run on different threads. The description
    // insists on the line total because amounts are summed later: for 3 pieces at 4.50 the amount
    // must be 13.50, with 4.50 only as unitPrice.
    static const GenerationSchema schema{
        "GenerableLineItem",
        std::nullopt,
        {
            required("description", ValueType::string, "Omschrijving van het product of de dienst"),
            optional("quantity", ValueType::decimal, "Aantal/hoeveelheid (optioneel)"),
            optional("unitPrice", ValueType::decimal,
                     "Prijs per eenheid in euro's (optioneel). Bij meerdere stuks: alleen de stukprijs, NIET het "
                     "regeltotaal"),
            required("amount", ValueType::decimal,
                     "Regeltotaal voor deze regel in euro's: aantal \u00D7 stukprijs zoals vermeld in de meest "
                     "rechtse bedragkolom van die regel. Is er een hoeveelheid > 1, dan is dit NIET de stukprijs"),
        },
    };
    return schema;
}

GenerableLineItem GenerableLineItem::fromGeneratedContent(const GeneratedContent& content) {
    // Must come before the reads below, which dereference the required properties without a check.
    generationSchema().validate(content);
    // The values are matched to members by position. quantity and unitPrice have the same type, so
    // swapping them, here or in the declaration, would still compile.
    return {requiredString(content, "description"), optionalNumber(content, "quantity"),
            optionalNumber(content, "unitPrice"), requiredNumber(content, "amount")};
}

GeneratedContent GenerableLineItem::generatedContent() const {
    // A line without quantity or unit price yields just description and amount.
    Properties out;
    add(out, "description", GeneratedContent::string(description));
    addOptional(out, "quantity", quantity);
    addOptional(out, "unitPrice", unitPrice);
    add(out, "amount", GeneratedContent::number(amount));
    return GeneratedContent::structure(std::move(out));
}

// GenerableVatItem

const GenerationSchema& GenerableVatItem::generationSchema() {
    // The range guide is wider than the rates scoring knows: 19 fits the schema, but
    // vatConsistency then gives 0.4. The amount is the tax itself; for 100.00 excluding and 121.00
    // including VAT it is 21.00, the figure vatConsistency expects at a rate of 21.
    static const GenerationSchema schema{
        "GenerableVatItem",
        std::nullopt,
        {
            required("rate", ValueType::decimal, "BTW-tarief in procent, verwachte waarden: 0, 9, 21",
                     {GenerationGuide::range(0, 100)}),
            required("amount", ValueType::decimal,
                     "Het BTW-/belastingbedrag zelf in euro's \u2014 dit is de 'Btw'- of 'VAT'-kolom, NIET de "
                     "'Incl.'- of 'Excl.'-kolom. In een tabel met Excl./Btw/Incl. is dit de middelste (Btw) kolom"),
        },
    };
    return schema;
}

GenerableVatItem GenerableVatItem::fromGeneratedContent(const GeneratedContent& content) {
    generationSchema().validate(content);
    // Both members are plain numbers filled by position, so the order here must follow the
    // declaration.
    return {requiredNumber(content, "rate"), requiredNumber(content, "amount")};
}

GeneratedContent GenerableVatItem::generatedContent() const {
    Properties out;
    add(out, "rate", GeneratedContent::number(rate));
    add(out, "amount", GeneratedContent::number(amount));
    return GeneratedContent::structure(std::move(out));
}

// GenerableInvoiceBase

const GenerationSchema& GenerableInvoiceBase::generationSchema() {
    // isInvoice and currency are the required fields, so an answer with nothing else is still
    // valid and its gaps show up later as a lower score. The sender stays optional, despite the
    // urging in its description, so that an anonymous document need not get an invented name. The
    // total is asked for in euros, as combine converts it to cents.
    static const GenerationSchema schema{
        "GenerableInvoiceBase",
        std::nullopt,
        {
            required("isInvoice", ValueType::boolean,
                     "true als dit document een factuur is, false voor polissen, NDA's, marketingmateriaal"),
            optional("senderCompany", ValueType::string,
                     "Naam van het verzendende bedrijf zoals gedrukt bovenaan het document \u2014 ALTIJD invullen. "
                     "Geef de zichtbare bedrijfs-/winkelnaam (bv. 'Bakkerij de Korenschoof', 'Fietsenmaker Jansen', "
                     "'Drukkerij Noord'). Verwijder labels zoals 'Factuurgegevens', 'ORIGINEEL', 'Invoice'. Alleen "
                     "null als het document werkelijk anoniem is zonder zichtbare afzender"),
            optional("senderAddress", ValueType::string, "Adres van het verzendende bedrijf (optioneel)"),
            optional("senderCountry", ValueType::string, "ISO 3166-1 alpha-2 landcode, bv. NL, DE, BE (optioneel)"),
            optional("senderVatNumber", ValueType::string,
                     "BTW-nummer van de afzender, bv. NL123456789B01 (optioneel)"),
            optional("senderKvkNumber", ValueType::string, "KVK-nummer van de afzender (optioneel)"),
            optional("totalAmount", ValueType::decimal,
                     "Totaalbedrag inclusief BTW in euro's (optioneel). Zoek naar 'Totaalbedrag', 'Totaal incl. btw', "
                     "'Total amount', 'Total due'. Bv. \u20AC78,00 \u2192 78.00"),
            required("currency", ValueType::string, "Valutacode ISO 4217, bv. EUR, USD"),
            optional("invoiceDate", ValueType::string, "Factuurdatum in formaat DD-MM-YYYY (optioneel)"),
            optional("invoiceNumber", ValueType::string,
                     "Factuur-/bonidentificatie bij labels 'Factuurnummer', 'Factuur-ID', 'Bonnummer', 'Invoice #', "
                     "'Receipt #', 'Reference'. NIET het klantnummer of productcodes (optioneel)"),
        },
    };
    return schema;
}

GenerableInvoiceBase GenerableInvoiceBase::fromGeneratedContent(const GeneratedContent& content) {
    generationSchema().validate(content);
    // Filled member by member because many fields share the type optional string, where a slip in
    // a positional list would go unnoticed by the compiler.
    GenerableInvoiceBase base;
    base.isInvoice = present(content, "isInvoice")->boolValue();
    base.senderCompany = optionalString(content, "senderCompany");
    base.senderAddress = optionalString(content, "senderAddress");
    base.senderCountry = optionalString(content, "senderCountry");
    base.senderVatNumber = optionalString(content, "senderVatNumber");
    base.senderKvkNumber = optionalString(content, "senderKvkNumber");
    base.totalAmount = optionalNumber(content, "totalAmount");
    // Required, yet possibly an empty string; combine replaces that with EUR.
    base.currency = requiredString(content, "currency");
    base.invoiceDate = optionalString(content, "invoiceDate");
    base.invoiceNumber = optionalString(content, "invoiceNumber");
    return base;
}

GeneratedContent GenerableInvoiceBase::generatedContent() const {
    // isInvoice and currency are written unconditionally, since reading the content back requires
    // them.
    Properties out;
    add(out, "isInvoice", GeneratedContent::boolean(isInvoice));
    addOptional(out, "senderCompany", senderCompany);
    addOptional(out, "senderAddress", senderAddress);
    addOptional(out, "senderCountry", senderCountry);
    addOptional(out, "senderVatNumber", senderVatNumber);
    addOptional(out, "senderKvkNumber", senderKvkNumber);
    addOptional(out, "totalAmount", totalAmount);
    add(out, "currency", GeneratedContent::string(currency));
    addOptional(out, "invoiceDate", invoiceDate);
    addOptional(out, "invoiceNumber", invoiceNumber);
    return GeneratedContent::structure(std::move(out));
}

// GenerableInvoiceLines

const GenerationSchema& GenerableInvoiceLines::generationSchema() {
    // Calling the element types' generationSchema() here builds those schemas first if needed, so
    // the pointers refer to finished objects whatever the order of first use. The counts bound the
    // answer to 50 lines and 5 VAT items.
    static const GenerationSchema schema{
        "GenerableInvoiceLines",
        std::nullopt,
        {
            required("lines", ValueType::array, "Lijst van factuurregels", {GenerationGuide::maximumCount(50)},
                     &GenerableLineItem::generationSchema()),
            required("vatBreakdown", ValueType::array, "BTW-uitsplitsing per tarief",
                     {GenerationGuide::maximumCount(5)}, &GenerableVatItem::generationSchema()),
        },
    };
    return schema;
}

GenerableInvoiceLines GenerableInvoiceLines::fromGeneratedContent(const GeneratedContent& content) {
    generationSchema().validate(content);
    // Both lists must be present, even if empty: a document without VAT items needs an empty
    // vatBreakdown, not a missing one.
    return {requiredList<GenerableLineItem>(content, "lines"), requiredList<GenerableVatItem>(content, "vatBreakdown")};
}

GeneratedContent GenerableInvoiceLines::generatedContent() const {
    Properties out;
    add(out, "lines", list(lines));
    add(out, "vatBreakdown", list(vatBreakdown));
    return GeneratedContent::structure(std::move(out));
}

// GenerableInvoiceTotal

const GenerationSchema& GenerableInvoiceTotal::generationSchema() {
    // The one field is optional so that the model can say there is no total instead of making one
    // up; combine then tries the base answer's total.
    static const GenerationSchema schema{
        "GenerableInvoiceTotal",
        std::nullopt,
        {
            optional("totalAmount", ValueType::decimal,
                     "Het totaalbedrag dat betaald moet worden, in euro's. Zoek naar 'Totaal', 'Te betalen', "
                     "'Totaalbedrag', 'Total due', 'Total amount'. Bijna elke bon/factuur heeft dit. Bv. 78.00"),
        },
    };
    return schema;
}

GenerableInvoiceTotal GenerableInvoiceTotal::fromGeneratedContent(const GeneratedContent& content) {
    generationSchema().validate(content);
    // A missing or null total gives nullopt, which stays distinct from an answer of 0.
    return {optionalNumber(content, "totalAmount")};
}

GeneratedContent GenerableInvoiceTotal::generatedContent() const {
    // Without a total this yields a structure with no properties, which reads back as nullopt.
    Properties out;
    addOptional(out, "totalAmount", totalAmount);
    return GeneratedContent::structure(std::move(out));
}

}  // namespace brevanto
