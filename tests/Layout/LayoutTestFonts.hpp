#pragma once
// A fixed set of known font files for every layout test, so that resolution and
// widths never depend on what the machine has installed.
#include <memory>
#include <string>
#include <vector>

#include "Layout/FontMetrics.hpp"

namespace brevanto::testing {

inline const std::string kLiberationDir = "/usr/share/fonts/truetype/liberation2/";
inline const std::string kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

inline std::vector<std::string> testFontFiles() {
    return {kLiberationDir + "LiberationSans-Regular.ttf", kLiberationDir + "LiberationSans-Bold.ttf",
            kLiberationDir + "LiberationSans-Italic.ttf", kLiberationDir + "LiberationSans-BoldItalic.ttf",
            kDejaVuDir + "DejaVuSans.ttf", kDejaVuDir + "DejaVuSans-Bold.ttf"};
}

// Installs the fixed source and forgets every cached answer.
inline void useTestFonts() {
    FontMetrics::setFontSource(std::make_shared<FontFileSource>(testFontFiles()));
    FontMetrics::setOrgFontVariants({});
}

}  // namespace brevanto::testing
