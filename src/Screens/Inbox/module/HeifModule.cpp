// The HEIF decoding module: the only place that links libheif (see
// Screens/Inbox/HeifModule.hpp).
#include <libheif/heif.h>

#include <cstring>

#include "Screens/Inbox/HeifModule.hpp"

namespace brevanto {
namespace {

// Decodes the primary image into picture as RGBA rows and returns true once it is filled. Failures
// come back as false, exceptions included, so none crosses the module's table; on false, picture
// must not be read.
bool decode(const std::uint8_t* bytes, std::size_t size, std::int64_t maximumPixels, HeifPicture& picture) {
    try {
        heif_context* context = heif_context_alloc();
        if (!context) return false;
        bool decoded = false;
        heif_image_handle* handle = nullptr;
        heif_image* image = nullptr;
        // The context reads straight from bytes, so the caller's buffer must stay alive until the
        // context is freed below.
        if (heif_context_read_from_memory_without_copy(context, bytes, size, nullptr).code == heif_error_Ok &&
            heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
            const int width = heif_image_handle_get_width(handle);
            const int height = heif_image_handle_get_height(handle);
            // The size is tested before decoding, so an oversized picture costs no pixel memory.
            // The product is taken in 64 bits: 50,000 × 50,000 is 2,500,000,000, too much for a
            // 32-bit int.
            if (width > 0 && height > 0 && std::int64_t(width) * height <= maximumPixels &&
                heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
                    heif_error_Ok) {
                int stride = 0;
                const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
                const int w = heif_image_get_width(image, heif_channel_interleaved);
                const int h = heif_image_get_height(image, heif_channel_interleaved);
                if (plane && stride > 0 && w > 0 && h > 0) {
                    picture.width = w;
                    picture.height = h;
                    picture.stride = stride;
                    // Rows are copied with their padding: a stride of 416 and 10 rows give 4,160
                    // bytes, even if a row holds 100 pixels (400 bytes). Readers must step by
                    // stride.
                    picture.rgba.assign(plane, plane + std::size_t(stride) * std::size_t(h));
                    decoded = true;
                }
            }
        }
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        heif_context_free(context);
        return decoded;
    } catch (...) {
        return false;
    }
}

const HeifModule table{&decode};

}  // namespace
}  // namespace brevanto

extern "C" __attribute__((visibility("default"))) const brevanto::HeifModule* brevanto_heif_module() {
    return &brevanto::table;
}
