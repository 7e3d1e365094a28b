#pragma once

// The organisation's uploaded fonts ("api/native/v1/fonts") and the signed-in
// user's profile ("api/native/v1/profile"). Replies only; each can be written back
// under the same keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// One uploaded font file; identified by id.
struct NativeFontVariant {
    std::string id{};
    std::int64_t weight = 0;  // 100 to 900
    std::string style{};        // "normal" or "italic"
    std::string displayName{};
    std::optional<std::string> subfamilyName{};
    std::string storageKey{};
    std::optional<std::string> postscriptName{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }
    // The font sync treats "italic" as an italic face and any other style as normal.
    [[nodiscard]] bool isItalic() const noexcept { return style == "italic"; }

    static const CodingFields<NativeFontVariant>& codingFields();
    friend bool operator==(const NativeFontVariant&, const NativeFontVariant&) = default;
};

// The variants of one family; identified by family.
struct NativeFontFamily {
    std::string family{};
    std::vector<NativeFontVariant> variants{};

    [[nodiscard]] const std::string& identity() const noexcept { return family; }

    static const CodingFields<NativeFontFamily>& codingFields();
    friend bool operator==(const NativeFontFamily&, const NativeFontFamily&) = default;
};

// The reply of a font upload: the stored variant and the family it joined.
struct NativeFontUploadResult {
    std::string id{};
    std::string displayName{};
    std::string family{};
    std::int64_t weight = 0;
    std::string style{};
    std::string storageKey{};
    std::optional<std::string> postscriptName{};

    static const CodingFields<NativeFontUploadResult>& codingFields();
    friend bool operator==(const NativeFontUploadResult&, const NativeFontUploadResult&) = default;
};

struct NativeProfile {
    std::string id{};
    std::string name{};
    std::string email{};
    std::optional<std::string> phone{};
    std::optional<std::string> image{};
    std::string createdAt{};

    static const CodingFields<NativeProfile>& codingFields();
    friend bool operator==(const NativeProfile&, const NativeProfile&) = default;
};

// The reply of a profile photo upload; "" is a valid (empty) address, null is not.
struct ProfilePhotoResponse {
    std::string image{};

    static const CodingFields<ProfilePhotoResponse>& codingFields();
    friend bool operator==(const ProfilePhotoResponse&, const ProfilePhotoResponse&) = default;
};

// Texts of the font and profile screens that belong to these records.
namespace FontProfileTexts {
inline constexpr std::string_view familyGroupingHint =
    "Varianten (Regular, Bold, Italic) worden automatisch aan dezelfde familie toegevoegd.";
inline constexpr std::string_view nameLabel = "Je naam";
inline constexpr std::string_view phoneLabel = "Telefoonnummer";
inline constexpr std::string_view emailReadOnlyText = "E-mailadres kan niet worden gewijzigd.";
}  // namespace FontProfileTexts

}  // namespace brevanto
