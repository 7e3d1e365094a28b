#pragma once
// Decoded bitmaps of image and logo blocks, keyed by the block's imageUrl text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

// Pixels as premultiplied 32-bit ARGB in native byte order, row after row.
struct LayoutImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

using DocumentImageMap = std::map<std::string, std::shared_ptr<const LayoutImage>, std::less<>>;

struct ImageDecodeLimits {
    std::size_t maxBytes = 10 * 1024 * 1024;
    std::int64_t maxPixels = 40'000'000;
    int maxSide = 16384;
};

// PNG data; nothing when the bytes are no readable PNG or exceed the limits
// (the dimensions are checked before any pixel is decoded).
std::shared_ptr<const LayoutImage> decodeLayoutImage(std::string_view bytes, const ImageDecodeLimits& limits = {});

}  // namespace brevanto
