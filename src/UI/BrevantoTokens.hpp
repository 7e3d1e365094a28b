#pragma once
// The design tokens: the colour palette (a light and a dark value per token),
// spacing, corner radii, the card shadow and the 17 text styles.
//
// Colours are read at paint time: `Colors::fg.color()` is the token in the
// current appearance of the Theme, `resolve(appearance)` in a given one.
// Lengths are device-independent pixels.
#include <QMargins>
#include <QtGui/qrgb.h>

#include <array>
#include <span>
#include <string_view>

#include "UI/Appearance.hpp"

class QColor;
class QFont;

namespace brevanto::ui {

struct ColorToken {
    QRgb light;  // 0xRRGGBB, opaque
    QRgb dark;

    constexpr QRgb rgb(Appearance appearance) const {
        return 0xFF000000u | (appearance == Appearance::dark ? dark : light);
    }
    QColor resolve(Appearance appearance) const;
    // In the Theme's current appearance.
    QColor color() const;
};

namespace BrevantoTokens {

namespace Colors {
// Neutrals and surfaces
inline constexpr ColorToken bgApp{0xECEEF2, 0x0C0C0C};
inline constexpr ColorToken bgSurface{0xFFFFFF, 0x141414};
inline constexpr ColorToken bgSunken{0xF4F5F8, 0x090909};
inline constexpr ColorToken bgElevated{0xFFFFFF, 0x1A1A1A};
inline constexpr ColorToken border{0xE4E6EA, 0x242424};
inline constexpr ColorToken borderStrong{0xC3C6CD, 0x333333};
inline constexpr ColorToken fg{0x101114, 0xEDEDED};
inline constexpr ColorToken fgMuted{0x6A6E78, 0x9A9A9A};
inline constexpr ColorToken fgSubtle{0x969AA4, 0x666666};
inline constexpr ColorToken accent{0x101114, 0xEDEDED};
inline constexpr ColorToken accentInk{0xFFFFFF, 0x141414};
inline constexpr ColorToken accentSoft{0xF4F5F8, 0x1A1A1A};
inline constexpr ColorToken hoverFg{0xFFFFFF, 0xFFFFFF};
// Semantic tones
inline constexpr ColorToken okBg{0xD1F0D5, 0x1A2A1C};
inline constexpr ColorToken okFg{0x0D4A2A, 0xB2D3A4};
inline constexpr ColorToken okDot{0x16A34A, 0x16A34A};
inline constexpr ColorToken warnBg{0xFDE0A0, 0x2B2314};
inline constexpr ColorToken warnFg{0x6E3F08, 0xE6C884};
inline constexpr ColorToken warnDot{0xE89611, 0xE89611};
inline constexpr ColorToken dangerBg{0xFCCFC2, 0x2A1613};
inline constexpr ColorToken dangerFg{0x7A1D10, 0xE8A598};
inline constexpr ColorToken dangerDot{0xE63B1A, 0xE63B1A};
inline constexpr ColorToken infoBg{0xD0E0F9, 0x15212B};
inline constexpr ColorToken infoFg{0x0F3A73, 0x9BC0DD};
inline constexpr ColorToken infoDot{0x2563EB, 0x2563EB};
inline constexpr ColorToken amberDot{0xE89611, 0xE89611};
inline constexpr ColorToken plumDot{0x963C69, 0x963C69};
// Hues for avatars and tags
inline constexpr ColorToken avatarPurpleBg{0xE8DCF7, 0x221534};
inline constexpr ColorToken avatarPurpleFg{0x4A1D7A, 0xC8A8E8};
inline constexpr ColorToken avatarIndigoBg{0xD9E0FC, 0x161A36};
inline constexpr ColorToken avatarIndigoFg{0x1E2A72, 0xA5B0E8};
inline constexpr ColorToken avatarTealBg{0xC9EEE8, 0x0E2622};
inline constexpr ColorToken avatarTealFg{0x0A4A45, 0x88D8CC};
inline constexpr ColorToken avatarCyanBg{0xC5E8F4, 0x0D2330};
inline constexpr ColorToken avatarCyanFg{0x0D3A52, 0x84CCE8};
inline constexpr ColorToken avatarPinkBg{0xFBD7E6, 0x2C1320};
inline constexpr ColorToken avatarPinkFg{0x791438, 0xE69BBF};
inline constexpr ColorToken avatarRoseBg{0xFCD2D2, 0x2C1416};
inline constexpr ColorToken avatarRoseFg{0x7A1820, 0xE89AA0};
inline constexpr ColorToken avatarAmberBg{0xFDE7AA, 0x2B2114};
inline constexpr ColorToken avatarAmberFg{0x6B3A08, 0xE6C884};
inline constexpr ColorToken avatarPlumBg{0xE6D2DC, 0x2A1620};
inline constexpr ColorToken avatarPlumFg{0x4A1936, 0xD49ABE};
inline constexpr ColorToken tagLimeBg{0xDCF0B0, 0x1C2410};
inline constexpr ColorToken tagLimeFg{0x2E4D0A, 0xC4D99A};
inline constexpr ColorToken tagOrangeBg{0xFCDCB9, 0x2C1D10};
inline constexpr ColorToken tagOrangeFg{0x7A3409, 0xE8B388};
inline constexpr ColorToken tagBrownBg{0xEAD6C0, 0x20180E};
inline constexpr ColorToken tagBrownFg{0x4D2E16, 0xC5A070};
inline constexpr ColorToken tagSlateBg{0xD9DDE2, 0x1C2026};
inline constexpr ColorToken tagSlateFg{0x2A323B, 0xAAB4C0};

struct Named {
    std::string_view name;
    const ColorToken* token;
};
// Every token with its name, in declaration order (51 entries).
std::span<const Named> all();
}  // namespace Colors

namespace Radius {
inline constexpr int xs = 2;
inline constexpr int sm = 4;
inline constexpr int md = 8;
inline constexpr int lg = 12;
inline constexpr int xl = 16;
}  // namespace Radius

namespace Spacing {
inline constexpr int none = 0;
inline constexpr int hairline = 1;
inline constexpr int xxs = 2;
// Between a row's title and its caption lines.
inline constexpr int captionGap = 3;
inline constexpr int xs = 4;
inline constexpr int xsm = 6;
inline constexpr int sm = 8;
inline constexpr int smd = 10;
inline constexpr int md = 12;
inline constexpr int mdl = 14;
inline constexpr int lg = 16;
inline constexpr int xl = 24;
inline constexpr int xxl = 32;
inline constexpr int pageGutter = 32;
inline constexpr int listRowH = 12;
inline constexpr int listRowV = 11;
// The space between the sections of a settings form.
inline constexpr int sectionGap = 20;
// The inset of a box laid inside an already padded panel.
inline constexpr int nestedInset = 9;
// The top and bottom inset of a form sheet.
inline constexpr int sheetInsetV = 20;
// The same inset on every side.
inline QMargins all(int inset) { return QMargins(inset, inset, inset, inset); }
}  // namespace Spacing

// Sizes that recur across screens.
namespace Size {
// The widest a column of reading text and form rows grows (details, sheets).
inline constexpr int readableColumn = 640;
// The least height of a row of a settings group or a record list.
inline constexpr int rowHeight = 44;
// The height of the large buttons of sign-in and onboarding.
inline constexpr int largeButton = 40;
}  // namespace Size

// One soft drop shadow; declared for completeness, the same in both looks.
namespace Shadow {
inline constexpr QRgb cardColor = 0x0D000000;  // black at 5 % (alpha 13/255)
inline constexpr int cardRadius = 3;
inline constexpr int cardX = 0;
inline constexpr int cardY = 1;
QColor cardQColor();
}  // namespace Shadow

namespace Typography {
// Faces the design system carries, by PostScript name.
inline constexpr std::string_view sansRegular = "Geist-Regular";
inline constexpr std::string_view sansMedium = "Geist-Medium";
inline constexpr std::string_view sansSemiBold = "Geist-SemiBold";
inline constexpr std::string_view serifRegular = "InstrumentSerif-Regular";
inline constexpr std::string_view monoRegular = "GeistMono-Regular";
inline constexpr std::string_view monoMedium = "GeistMono-Medium";

enum class Style {
    display,
    heroSerif,
    title,
    sectionTitle,
    subtitle,
    cardTitle,
    fieldLabel,
    bodyMd,
    bodySm,
    labelMd,
    labelSm,
    caption,
    monoLg,
    monoMd,
    monoSm,
    monoXs,
    tagLabel,
};

struct TextStyleDefinition {
    Style style;
    std::string_view name;  // the case name
    std::string_view face;  // PostScript name
    int pixelSize;
};
// The 17 styles in declaration order.
std::span<const TextStyleDefinition> allStyles();
const TextStyleDefinition& definition(Style style);

// The font of a style: its face at its size in pixels. A face that is not
// registered falls back to the platform's default family at the same size.
QFont font(Style style);
// A carried face by PostScript name at a pixel size.
QFont faceFont(std::string_view postScriptName, int pixelSize);
}  // namespace Typography

}  // namespace BrevantoTokens
}  // namespace brevanto::ui
