/*
 * Turns PNG bytes into premultiplied pixels through cairo and passes JPEG data on to
 * decodeJpegImage. Size, signature and dimensions are checked on the raw bytes first, so cairo
 * does not start on a PNG whose header exceeds the limits. The surface it yields is brought to
 * ARGB32 if need be and copied out row by row.
 */
#include "Layout/LayoutImage.hpp"

#include <cairo.h>

#include <cstring>

namespace brevanto {
namespace {

// PNG stores numbers high byte first: 00 00 02 58 gives 600.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Reader {
    std::string_view bytes;
    std::size_t offset = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    // offset never passes the end, so the subtraction cannot wrap; too short a rest is an error,
    // not a partial read.
    if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<const LayoutImage> decodeLayoutImage(std::string_view bytes, const ImageDecodeLimits& limits) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return decodeJpegImage(bytes, limits);
    // 33 bytes are the signature (8) and a whole IHDR chunk (25), so the fixed offsets below stay
    // inside the data.
    if (bytes.size() > limits.maxBytes || bytes.size() < 33) return nullptr;
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
    if (std::memcmp(u, signature, 8) != 0 || std::memcmp(u + 12, "IHDR", 4) != 0) return nullptr;
    const std::uint32_t width = bigEndian32(u + 16);
    const std::uint32_t height = bigEndian32(u + 20);
    if (width == 0 || height == 0 || width > std::uint32_t(limits.maxSide) || height > std::uint32_t(limits.maxSide))
        return nullptr;
    // Two permitted sides can still be too much: 16384 × 16384 is over 268 million pixels, against
    // a default limit of 40 million.
    if (std::int64_t(width) * std::int64_t(height) > limits.maxPixels) return nullptr;

    Reader reader{bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readChunk, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_t* argb = surface;
    // An opaque PNG can arrive as RGB24, whose top byte is undefined; painting it onto ARGB32
    // gives real alpha values.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                          cairo_image_surface_get_height(surface));
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_flush(argb);
    auto image = std::make_shared<LayoutImage>();
    image->width = cairo_image_surface_get_width(argb);
    image->height = cairo_image_surface_get_height(argb);
    // The stride may exceed width * 4, hence the copy row by row.
    const int stride = cairo_image_surface_get_stride(argb);
    const unsigned char* data = cairo_image_surface_get_data(argb);
    image->pixels.resize(std::size_t(image->width) * std::size_t(image->height));
    for (int row = 0; row < image->height; ++row)
        std::memcpy(image->pixels.data() + std::size_t(row) * std::size_t(image->width), data + std::size_t(row) * stride,
                    std::size_t(image->width) * 4);
    cairo_surface_destroy(argb);
    return image;
}

}  // namespace brevanto
