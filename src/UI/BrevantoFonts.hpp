#pragma once
// The six faces the design system carries (compiled into the UI library as a
// resource) and their one-time registration with the font database.
#include <span>
#include <string_view>

namespace brevanto::ui::BrevantoFonts {

struct Face {
    std::string_view postScriptName;  // also the file name, with ".ttf"
    std::string_view family;          // family name the font database knows it by
    int weight;                       // QFont::Weight value
    bool monospaced;
    bool serif;
};

// The six faces in registration order: Geist-Regular, Geist-Medium,
// Geist-SemiBold, GeistMono-Regular, GeistMono-Medium, InstrumentSerif-Regular.
std::span<const Face> faces();
// The face of a PostScript name, or null.
const Face* face(std::string_view postScriptName);

// Registers the faces the first time it is called in the process (thread-safe);
// later calls return at once. A missing or unreadable file is skipped.
void registerAll();
// True when registerAll() has made this face known to the font database.
bool isRegistered(std::string_view postScriptName);

}  // namespace brevanto::ui::BrevantoFonts
