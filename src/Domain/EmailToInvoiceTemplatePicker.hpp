#pragma once
// Which invoice layout template goes with an e-mail template.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

struct EmailToInvoiceTemplatePicker {
    // One invoice layout template that can be chosen.
    struct Option {
        std::string id;
        std::string name;
        std::string language;  // "nl", "en", ...
        std::optional<std::string> defaultFor;  // "factuur", "creditnota", ...

        bool operator==(const Option&) const = default;
    };

    // E-mail template type -> document type of invoice templates:
    // invoice -> factuur, credit_note -> creditnota, reminder_1 and
    // reminder_2 -> herinnering, reminder_final -> aanmaning.
    static const std::map<std::string, std::string, std::less<>>& templateKindMap();

    // The explicitly linked option when it exists; else, among the options for
    // the e-mail type's document type, the first in the e-mail's language, then
    // the first in the fallback language, then the first of any language; else
    // the first option in the e-mail's language; else none. An unknown e-mail
    // type gives none unless the linked option exists.
    static std::optional<Option> pick(std::string_view emailTemplateType, std::string_view language,
                                      std::optional<std::string_view> linkedInvoiceTemplateId,
                                      const std::vector<Option>& options, std::string_view fallbackLanguage);
};

}  // namespace brevanto
