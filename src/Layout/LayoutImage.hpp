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

// Pixels as premultiplied 32-bit ARGB in native byte order, row after row,
// upright (a JPEG's EXIF orientation already applied).
struct LayoutImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // A JPEG keeps its file, so that a PDF embeds it as it is (DCT data) instead of
    // the decoded pixels; `jpegOrientation` is the EXIF orientation (1 to 8) that
    // turns the file's stored pixels into the upright ones above.
    std::shared_ptr<const std::string> jpegData;
    int jpegOrientation = 1;
};

using DocumentImageMap = std::map<std::string, std::shared_ptr<const LayoutImage>, std::less<>>;

struct ImageDecodeLimits {
    std::size_t maxBytes = 10 * 1024 * 1024;
    std::int64_t maxPixels = 40'000'000;
    int maxSide = 16384;
};

// PNG or JPEG data; nothing when the bytes are neither, cannot be read or exceed
// the limits (the dimensions are checked before any pixel is decoded).
std::shared_ptr<const LayoutImage> decodeLayoutImage(std::string_view bytes, const ImageDecodeLimits& limits = {});

// JPEG data through libjpeg-turbo, turned upright by its EXIF orientation.
std::shared_ptr<const LayoutImage> decodeJpegImage(std::string_view bytes, const ImageDecodeLimits& limits = {});

// The EXIF orientation (1 to 8) of a JPEG's APP1 segment; 1 when absent or unreadable.
int exifOrientation(std::string_view app1);

// Where the upright pixel (u, v) of an image shown with `orientation` lies in
// the stored pixels of `storedWidth` × `storedHeight`.
struct StoredPixel {
    int x = 0;
    int y = 0;
};
StoredPixel storedPixelOf(int orientation, int u, int v, int storedWidth, int storedHeight);

}  // namespace brevanto
