#pragma once
// Colour roles of states: semantic tones (foreground, background, dot), avatar
// and tag hues, and the label and tone of an invoice status.
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

#include "Domain/InvoiceStatus.hpp"
#include "Domain/RawValue.hpp"
#include "UI/BrevantoTokens.hpp"

class QString;

namespace brevanto::ui {

enum class SemanticTone { ok, warn, danger, info, muted, amber, plum };

const ColorToken& foreground(SemanticTone tone);
const ColorToken& background(SemanticTone tone);
const ColorToken& dot(SemanticTone tone);

enum class AvatarTone { purple = 0, indigo = 1, teal = 2, cyan = 3, pink = 4, rose = 5, amber = 6, plum = 7 };

const ColorToken& foreground(AvatarTone tone);
const ColorToken& background(AvatarTone tone);
// 0 to 7; any other number gives no tone.
std::optional<AvatarTone> avatarToneFromRaw(int raw);
// The stable avatar hue of a seed text (a djb2-style hash over its UTF-16 code
// units, modulo 8); the seed is hashed as it is.
AvatarTone avatarTone(QStringView seed);

enum class TagTone { purple, indigo, teal, cyan, pink, rose, lime, amber, orange, brown, slate, plum };

const ColorToken& foreground(TagTone tone);
const ColorToken& background(TagTone tone);

namespace InvoiceStatusStyle {
// The Dutch label of a status text; an unknown text is shown as itself.
QString label(std::string_view status);
// The tone of a status text; an unknown text is muted.
SemanticTone tone(std::string_view status);
SemanticTone tone(InvoiceStatus status);
// The dot colour of the status's tone.
const ColorToken& color(std::string_view status);
}  // namespace InvoiceStatusStyle

}  // namespace brevanto::ui

namespace brevanto {
template <>
struct RawValues<ui::SemanticTone> {
    static constexpr std::array<RawCase<ui::SemanticTone>, 7> cases{{
        {ui::SemanticTone::ok, "ok"},
        {ui::SemanticTone::warn, "warn"},
        {ui::SemanticTone::danger, "danger"},
        {ui::SemanticTone::info, "info"},
        {ui::SemanticTone::muted, "muted"},
        {ui::SemanticTone::amber, "amber"},
        {ui::SemanticTone::plum, "plum"},
    }};
};

template <>
struct RawValues<ui::TagTone> {
    static constexpr std::array<RawCase<ui::TagTone>, 12> cases{{
        {ui::TagTone::purple, "purple"},
        {ui::TagTone::indigo, "indigo"},
        {ui::TagTone::teal, "teal"},
        {ui::TagTone::cyan, "cyan"},
        {ui::TagTone::pink, "pink"},
        {ui::TagTone::rose, "rose"},
        {ui::TagTone::lime, "lime"},
        {ui::TagTone::amber, "amber"},
        {ui::TagTone::orange, "orange"},
        {ui::TagTone::brown, "brown"},
        {ui::TagTone::slate, "slate"},
        {ui::TagTone::plum, "plum"},
    }};
};
}  // namespace brevanto
