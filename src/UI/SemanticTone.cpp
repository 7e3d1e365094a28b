/*
 * Turns tones into colour tokens through constant tables indexed by the enum's number, so the row
 * order must follow the enumerators. The tables hold pointers and the accessors return references
 * to the tokens themselves, leaving the choice of an actual colour to the token. An invoice status
 * goes from raw text to enum, from there to a semantic tone, and then to that tone's dot colour.
 */
#include "UI/SemanticTone.hpp"

#include <QString>

#include <cstdint>

namespace brevanto::ui {

namespace C = BrevantoTokens::Colors;

namespace {
struct Pair {
    const ColorToken* fg;
    const ColorToken* bg;
};

constexpr std::array<Pair, 8> kAvatar{{
    {&C::avatarPurpleFg, &C::avatarPurpleBg},
    {&C::avatarIndigoFg, &C::avatarIndigoBg},
    {&C::avatarTealFg, &C::avatarTealBg},
    {&C::avatarCyanFg, &C::avatarCyanBg},
    {&C::avatarPinkFg, &C::avatarPinkBg},
    {&C::avatarRoseFg, &C::avatarRoseBg},
    {&C::avatarAmberFg, &C::avatarAmberBg},
    {&C::avatarPlumFg, &C::avatarPlumBg},
}};

// In TagTone order, which parts from the avatar order after rose: amber is avatar row 6 but tag
// row 7, and plum is 7 there but 11 here. Shared hues are copied from kAvatar, so a change there
// reaches the tags too.
constexpr std::array<Pair, 12> kTag{{
    kAvatar[0],
    kAvatar[1],
    kAvatar[2],
    kAvatar[3],
    kAvatar[4],
    kAvatar[5],
    {&C::tagLimeFg, &C::tagLimeBg},
    kAvatar[6],
    {&C::tagOrangeFg, &C::tagOrangeBg},
    {&C::tagBrownFg, &C::tagBrownBg},
    {&C::tagSlateFg, &C::tagSlateBg},
    kAvatar[7],
}};

struct Triple {
    const ColorToken* fg;
    const ColorToken* bg;
    const ColorToken* dot;
};

// In SemanticTone order. Amber and plum borrow their avatar pairs and add a dot of their own.
constexpr std::array<Triple, 7> kSemantic{{
    {&C::okFg, &C::okBg, &C::okDot},
    {&C::warnFg, &C::warnBg, &C::warnDot},
    {&C::dangerFg, &C::dangerBg, &C::dangerDot},
    {&C::infoFg, &C::infoBg, &C::infoDot},
    {&C::fgMuted, &C::bgSunken, &C::fgSubtle},
    {&C::avatarAmberFg, &C::avatarAmberBg, &C::amberDot},
    {&C::avatarPlumFg, &C::avatarPlumBg, &C::plumDot},
}};

// Checks no range, so a tone given to the accessors must be a declared enumerator.
template <typename E>
constexpr std::size_t index(E e) {
    return static_cast<std::size_t>(e);
}
}  // namespace

const ColorToken& foreground(SemanticTone tone) { return *kSemantic[index(tone)].fg; }
const ColorToken& background(SemanticTone tone) { return *kSemantic[index(tone)].bg; }
const ColorToken& dot(SemanticTone tone) { return *kSemantic[index(tone)].dot; }

const ColorToken& foreground(AvatarTone tone) { return *kAvatar[index(tone)].fg; }
const ColorToken& background(AvatarTone tone) { return *kAvatar[index(tone)].bg; }

std::optional<AvatarTone> avatarToneFromRaw(int raw) {
    // 7 is the last row of kAvatar; the limit must move with the table.
    if (raw < 0 || raw > 7) return std::nullopt;
    return static_cast<AvatarTone>(raw);
}

// An empty seed keeps 5381, and 5381 % 8 = 5 gives rose. For "A", 5381 * 33 = 177573, XOR 65 makes
// 177636, and % 8 = 4 gives pink. Changing any constant would give existing seeds other hues.
AvatarTone avatarTone(QStringView seed) {
    std::uint32_t h = 5381;  // unsigned arithmetic wraps like the 32-bit signed hash
    for (QChar unit : seed) h = (h * 33u) ^ unit.unicode();
    const auto signedHash = static_cast<std::int32_t>(h);
    // Magnitude as an unsigned 32-bit number; the most negative value gives 2^31.
    const std::uint32_t magnitude = signedHash < 0 ? 0u - h : h;
    return static_cast<AvatarTone>(magnitude % 8u);
}

const ColorToken& foreground(TagTone tone) { return *kTag[index(tone)].fg; }
const ColorToken& background(TagTone tone) { return *kTag[index(tone)].bg; }

namespace InvoiceStatusStyle {

SemanticTone tone(InvoiceStatus status) {
    switch (status) {
    case InvoiceStatus::draft:
    case InvoiceStatus::cancelled: return SemanticTone::muted;
    case InvoiceStatus::readyForFinalize:
    case InvoiceStatus::finalizing:
    case InvoiceStatus::finalized: return SemanticTone::info;
    case InvoiceStatus::sent:
    case InvoiceStatus::delivered:
    case InvoiceStatus::viewed: return SemanticTone::warn;
    case InvoiceStatus::partiallyPaid: return SemanticTone::amber;
    case InvoiceStatus::paid: return SemanticTone::ok;
    case InvoiceStatus::overdue: return SemanticTone::danger;
    case InvoiceStatus::credited: return SemanticTone::plum;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about a status without a case.
    return SemanticTone::muted;
}

SemanticTone tone(std::string_view status) {
    if (auto known = fromRaw<InvoiceStatus>(status)) return tone(*known);
    return SemanticTone::muted;
}

QString label(std::string_view status) {
    const auto known = fromRaw<InvoiceStatus>(status);
    // The view may point into the caller's text, so it is copied into the QString with its
    // explicit length.
    const std::string_view text = known ? brevanto::label(*known) : status;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An unknown status ends at the muted row, whose dot is fgSubtle.
const ColorToken& color(std::string_view status) { return dot(tone(status)); }

}  // namespace InvoiceStatusStyle
}  // namespace brevanto::ui
