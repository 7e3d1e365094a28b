#pragma once

// E-mail templates as the server's template actions return them
// ("api/native/v1/email-templates"), the partial update the editor sends, the
// rendered preview, and the groups of built-in template variables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// One e-mail template; identified by id.
struct NativeEmailTemplate {
    std::string id{};
    std::string organizationId{};
    std::string name{};
    std::optional<std::string> type{};      // "invoice", "proposal", ...; the editor reads none as "invoice"
    std::optional<std::string> language{};
    std::optional<std::string> subject{};
    std::optional<std::string> body{};
    std::optional<bool> isDefault{};        // none is neither true nor false
    std::optional<std::string> invoiceTemplateId{};  // none: the layout is chosen by language and type
    std::optional<std::string> style{};     // "html_cta" or "plain"; none: the organisation's default
    std::string createdAt{};
    std::string updatedAt{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeEmailTemplate>& codingFields();
    friend bool operator==(const NativeEmailTemplate&, const NativeEmailTemplate&) = default;
};

// The body of a template update. The first five members are left out or set; the
// last two can also be null: invoiceTemplateId null links no layout template
// (automatic), style null returns to the organisation's default style.
struct EmailTemplatePatch {
    std::optional<std::string> name{};
    std::optional<std::string> type{};
    std::optional<std::string> language{};
    std::optional<std::string> subject{};
    std::optional<std::string> body{};
    Patch<std::string> invoiceTemplateId{};
    Patch<std::string> style{};

    [[nodiscard]] bool isEmpty() const;

    static const CodingFields<EmailTemplatePatch>& codingFields();
    friend bool operator==(const EmailTemplatePatch&, const EmailTemplatePatch&) = default;
};

// The template rendered by the server with sample data.
struct NativeEmailTemplatePreview {
    std::string text{};
    std::optional<std::string> html{};

    static const CodingFields<NativeEmailTemplatePreview>& codingFields();
    friend bool operator==(const NativeEmailTemplatePreview&,
                           const NativeEmailTemplatePreview&) = default;
};

// One built-in variable; a text refers to it as "{{" key "}}". Identified by key.
struct NativeBuiltinVar {
    std::string key{};
    std::string label{};
    std::string sample{};

    [[nodiscard]] const std::string& identity() const noexcept { return key; }

    static const CodingFields<NativeBuiltinVar>& codingFields();
    friend bool operator==(const NativeBuiltinVar&, const NativeBuiltinVar&) = default;
};

// A named group of built-in variables; identified by category.
struct NativeBuiltinVarGroup {
    std::string category{};
    std::vector<NativeBuiltinVar> rows{};

    [[nodiscard]] const std::string& identity() const noexcept { return category; }

    static const CodingFields<NativeBuiltinVarGroup>& codingFields();
    friend bool operator==(const NativeBuiltinVarGroup&, const NativeBuiltinVarGroup&) = default;
};

namespace TemplateTexts {
// What the editor assumes for a template without a type.
inline constexpr std::string_view defaultType = "invoice";
inline constexpr std::string_view styleHtmlCta = "html_cta";
inline constexpr std::string_view stylePlain = "plain";
inline constexpr std::string_view automaticLayout = "Automatisch (op taal/type)";
inline constexpr std::string_view previewTitle = "Voorbeeld met testgegevens";
}  // namespace TemplateTexts

}  // namespace brevanto
