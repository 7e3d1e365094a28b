/*
 * Turns the constexpr token data into Qt colours and fonts, and lists the tokens by name. A colour
 * is picked from its light or dark value when asked for, by default using the Theme's current
 * appearance. A text style goes through a table indexed by its enum value to a face name and pixel
 * size, which faceFont turns into a QFont through the BrevantoFonts registry. The tables are
 * constant and live as long as the program, so spans and references into them stay valid.
 */
#include "UI/BrevantoTokens.hpp"

#include <QColor>
#include <QFont>

#include "UI/BrevantoFonts.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

QColor ColorToken::resolve(Appearance appearance) const { return QColor::fromRgb(rgb(appearance)); }

// The result is a plain QColor that does not follow the Theme; ask again at each paint rather than
// keeping it.
QColor ColorToken::color() const { return resolve(Theme::current()); }

namespace BrevantoTokens {

namespace Colors {
namespace {
// Takes the name and the address from the same identifier, so the two cannot drift apart.
#define BREVANTO_TOKEN(name) Named{#name, &name}
// A new token needs a line here and a higher count. Too many entries fail to compile, but too few
// leave trailing ones with a null token pointer.
constexpr std::array<Named, 51> kAll{{
    BREVANTO_TOKEN(bgApp),          BREVANTO_TOKEN(bgSurface),      BREVANTO_TOKEN(bgSunken),
    BREVANTO_TOKEN(bgElevated),     BREVANTO_TOKEN(border),         BREVANTO_TOKEN(borderStrong),
    BREVANTO_TOKEN(fg),             BREVANTO_TOKEN(fgMuted),        BREVANTO_TOKEN(fgSubtle),
    BREVANTO_TOKEN(accent),         BREVANTO_TOKEN(accentInk),      BREVANTO_TOKEN(accentSoft),
    BREVANTO_TOKEN(hoverFg),        BREVANTO_TOKEN(okBg),           BREVANTO_TOKEN(okFg),
    BREVANTO_TOKEN(okDot),          BREVANTO_TOKEN(warnBg),         BREVANTO_TOKEN(warnFg),
    BREVANTO_TOKEN(warnDot),        BREVANTO_TOKEN(dangerBg),       BREVANTO_TOKEN(dangerFg),
    BREVANTO_TOKEN(dangerDot),      BREVANTO_TOKEN(infoBg),         BREVANTO_TOKEN(infoFg),
    BREVANTO_TOKEN(infoDot),        BREVANTO_TOKEN(amberDot),       BREVANTO_TOKEN(plumDot),
    BREVANTO_TOKEN(avatarPurpleBg), BREVANTO_TOKEN(avatarPurpleFg), BREVANTO_TOKEN(avatarIndigoBg),
    BREVANTO_TOKEN(avatarIndigoFg), BREVANTO_TOKEN(avatarTealBg),   BREVANTO_TOKEN(avatarTealFg),
    BREVANTO_TOKEN(avatarCyanBg),   BREVANTO_TOKEN(avatarCyanFg),   BREVANTO_TOKEN(avatarPinkBg),
    BREVANTO_TOKEN(avatarPinkFg),   BREVANTO_TOKEN(avatarRoseBg),   BREVANTO_TOKEN(avatarRoseFg),
    BREVANTO_TOKEN(avatarAmberBg),  BREVANTO_TOKEN(avatarAmberFg),  BREVANTO_TOKEN(avatarPlumBg),
    BREVANTO_TOKEN(avatarPlumFg),   BREVANTO_TOKEN(tagLimeBg),      BREVANTO_TOKEN(tagLimeFg),
    BREVANTO_TOKEN(tagOrangeBg),    BREVANTO_TOKEN(tagOrangeFg),    BREVANTO_TOKEN(tagBrownBg),
    BREVANTO_TOKEN(tagBrownFg),     BREVANTO_TOKEN(tagSlateBg),     BREVANTO_TOKEN(tagSlateFg),
}};
#undef BREVANTO_TOKEN
}  // namespace

std::span<const Named> all() { return kAll; }
}  // namespace Colors

namespace Shadow {
// The alpha is part of this value, so it needs fromRgba; fromRgb would make the shadow opaque
// black.
QColor cardQColor() { return QColor::fromRgba(cardColor); }
}  // namespace Shadow

namespace Typography {
namespace {
// Must keep the order of the Style enum, because definition() uses the enum value as the index:
// Style::bodyMd is 7 and has to find the eighth row. The style field in a row is not checked
// against its position.
constexpr std::array<TextStyleDefinition, 17> kStyles{{
    {Style::display, "display", sansSemiBold, 32},
    {Style::heroSerif, "heroSerif", serifRegular, 36},
    {Style::title, "title", sansSemiBold, 24},
    {Style::sectionTitle, "sectionTitle", sansSemiBold, 20},
    {Style::subtitle, "subtitle", sansMedium, 16},
    {Style::cardTitle, "cardTitle", sansSemiBold, 14},
    {Style::fieldLabel, "fieldLabel", sansSemiBold, 12},
    {Style::bodyMd, "bodyMd", sansRegular, 14},
    {Style::bodySm, "bodySm", sansRegular, 13},
    {Style::labelMd, "labelMd", sansMedium, 12},
    {Style::labelSm, "labelSm", sansMedium, 11},
    {Style::caption, "caption", sansRegular, 10},
    {Style::monoLg, "monoLg", monoRegular, 20},
    {Style::monoMd, "monoMd", monoRegular, 14},
    {Style::monoSm, "monoSm", monoRegular, 13},
    {Style::monoXs, "monoXs", monoRegular, 10},
    {Style::tagLabel, "tagLabel", sansMedium, 13},
}};
}  // namespace

std::span<const TextStyleDefinition> allStyles() { return kStyles; }

const TextStyleDefinition& definition(Style style) { return kStyles[static_cast<std::size_t>(style)]; }

QFont font(Style style) {
    const auto& s = definition(style);
    return faceFont(s.face, s.pixelSize);
}

QFont faceFont(std::string_view postScriptName, int pixelSize) {
    QFont font;
    if (const auto* face = BrevantoFonts::face(postScriptName)) {
        // A string_view need not end in a null character, so the length is passed along.
        font.setFamilies({QString::fromUtf8(face->family.data(), static_cast<qsizetype>(face->family.size()))});
        font.setWeight(static_cast<QFont::Weight>(face->weight));
        if (face->monospaced) font.setStyleHint(QFont::Monospace);
        else if (face->serif) font.setStyleHint(QFont::Serif);
        else font.setStyleHint(QFont::SansSerif);
    }
    // Set outside the lookup, so a face that is not found still gets the requested size.
    font.setPixelSize(pixelSize);
    return font;
}
}  // namespace Typography

}  // namespace BrevantoTokens
}  // namespace brevanto::ui
