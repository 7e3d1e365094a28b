/*
 * Picks a layout option in steps from the most to the least specific, each a search from the front
 * of `options`, so list order breaks ties. A linked id is tried before the e-mail type is looked
 * at; the type is then mapped to the document type that the defaults are compared with.
 */
#include "Domain/EmailToInvoiceTemplatePicker.hpp"

#include <algorithm>

namespace brevanto {

const std::map<std::string, std::string, std::less<>>& EmailToInvoiceTemplatePicker::templateKindMap() {
    static const std::map<std::string, std::string, std::less<>> map{
        {"invoice", "factuur"},
        {"credit_note", "creditnota"},
        {"reminder_1", "herinnering"},
        {"reminder_2", "herinnering"},
        {"reminder_final", "aanmaning"},
    };
    return map;
}

std::optional<EmailToInvoiceTemplatePicker::Option> EmailToInvoiceTemplatePicker::pick(
    std::string_view emailTemplateType, std::string_view language,
    std::optional<std::string_view> linkedInvoiceTemplateId, const std::vector<Option>& options,
    std::string_view fallbackLanguage) {
    const auto firstWhere = [&](auto predicate) -> std::optional<Option> {
        const auto it = std::find_if(options.begin(), options.end(), predicate);
        if (it == options.end()) return std::nullopt;
        return *it;
    };

    if (linkedInvoiceTemplateId && !linkedInvoiceTemplateId->empty()) {
        // A linked id that no option carries falls through to the automatic choice.
        if (auto linked = firstWhere([&](const Option& o) { return o.id == *linkedInvoiceTemplateId; })) return linked;
    }
    const auto& kinds = templateKindMap();
    const auto kind = kinds.find(emailTemplateType);
    if (kind == kinds.end() || options.empty()) return std::nullopt;
    const std::string& documentType = kind->second;
    // An option without `defaultFor` equals no document type, so it can only be reached by its id
    // or by the last step.
    const auto isDefault = [&](const Option& o) { return o.defaultFor == documentType; };

    if (auto o = firstWhere([&](const Option& o) { return isDefault(o) && o.language == language; })) return o;
    if (auto o = firstWhere([&](const Option& o) { return isDefault(o) && o.language == fallbackLanguage; })) return o;
    if (auto o = firstWhere(isDefault)) return o;
    return firstWhere([&](const Option& o) { return o.language == language; });
}

}  // namespace brevanto
