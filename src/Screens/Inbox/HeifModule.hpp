#pragma once
// The table of the HEIF decoding module (libbrevanto-heif.so, built from
// src/Screens/Inbox/module/): libheif and its codecs are mapped the first time
// a HEIF receipt is shown, never at start.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevanto {

// Rows from the top, 4 bytes per pixel in the order R, G, B, A.
struct HeifPicture {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> rgba;
};

struct HeifModule {
    // The primary image of the bytes when it has at most `maximumPixels`
    // pixels; false otherwise. Never throws.
    bool (*decode)(const std::uint8_t* bytes, std::size_t size, std::int64_t maximumPixels, HeifPicture& picture);
};

inline constexpr const char* kHeifModule = "heif";
inline constexpr const char* kHeifEntry = "brevanto_heif_module";

}  // namespace brevanto
