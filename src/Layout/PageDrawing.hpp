#pragma once
// Draws one laid-out page into a cairo context: a PDF surface for the invoice
// PDF, an image surface for the screen. Nothing here measures or places: text
// is set from the same font bytes and HarfBuzz glyph advances that measured
// it, at the positions the layout gave.
#include <optional>
#include <string>
#include <string_view>

#include "Layout/LaidOutDocument.hpp"
#include "Layout/LayoutImage.hpp"

struct _cairo;
typedef struct _cairo cairo_t;

namespace brevanto {

struct LayoutColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const LayoutColor&, const LayoutColor&) = default;
};

// "#RRGGBB" or "#RRGGBBAA" (the "#" optional); any other length gives grey.
LayoutColor colorFromHex(std::string_view text);
// The standard grey of unreadable colour strings.
inline constexpr LayoutColor kUnreadableColor{0.5, 0.5, 0.5, 1};
// All text whose font cannot be resolved is drawn in this colour.
inline constexpr LayoutColor missingFontColor{0.82, 0.24, 0.11, 1};

struct PageDrawingInput {
    const LaidOutPage* page = nullptr;
    const DocumentImageMap* images = nullptr;  // may be null
    double scale = 1;
    std::optional<std::string> pageBackgroundColor;
};

// Scales by `scale`, fills the page, then header zone, blocks and footer zone.
// The context's state is restored afterwards.
void drawPage(cairo_t* context, const PageDrawingInput& input);

}  // namespace brevanto
