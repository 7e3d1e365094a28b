// JPEG logos and images: libjpeg-turbo decodes, the EXIF orientation turns the
// pixels upright, and the file itself stays with the image for the PDF.
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "Layout/LayoutImage.hpp"

namespace brevanto {
namespace {

// Progressive files may hold any number of scans; real ones have a dozen.
constexpr int kMaxScans = 500;

// `manager` must stay the first member: libjpeg hands back a pointer to it, which failJpeg casts
// to the whole struct to reach `jump`.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so this jumps back to the setjmp in runJpeg, which
// then returns false.
[[noreturn]] void failJpeg(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// Warnings are only fatal when the data ends early: a cut-off file would draw
// grey where its lower part should be.
void warnJpeg(j_common_ptr info, int level) {
    // Negative levels are warnings, the others trace messages; all but the early end are dropped
    // without printing.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) failJpeg(info);
}

// Runs as libjpeg's progress callback, so a file with too many scans is stopped in the middle of
// decoding: scan 500 passes, scan 501 fails.
void countScans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) failJpeg(info);
}

// The bytes 01 12 read as 0x0112 in big-endian order and as 0x1201 in little-endian order.
std::uint16_t read16(const unsigned char* p, bool little) {
    return little ? std::uint16_t(p[0] | (p[1] << 8)) : std::uint16_t((p[0] << 8) | p[1]);
}

std::uint32_t read32(const unsigned char* p, bool little) {
    return little ? std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                        (std::uint32_t(p[3]) << 24)
                  : (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                        std::uint32_t(p[3]);
}

// Everything the decoding writes lives here, on the heap: a long jump out of
// libjpeg leaves automatic variables of the jumping frame indeterminate.
struct JpegDecoding {
    // `info` holds pointers to `failure` and `progress`, so the object must not be copied or moved
    // once runJpeg has begun.
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    jpeg_progress_mgr progress{};
    std::vector<unsigned char> row;
    std::vector<std::uint32_t> stored;
    int orientation = 1;
    bool keepFile = false;
    bool created = false;

    // Frees libjpeg's memory on success and after a long jump alike, since the caller owns this
    // object. The body runs before the members go, so the pointers in `info` still hold.
    ~JpegDecoding() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// Alpha is full, so premultiplied and plain values are the same: (255, 128, 0) gives 0xffff8000.
std::uint32_t packRgb(unsigned r, unsigned g, unsigned b) { return 0xff000000u | (r << 16) | (g << 8) | b; }

// Returns false on any failure; the decoding state says how far it came.
bool runJpeg(JpegDecoding& d, std::string_view bytes, const ImageDecodeLimits& limits) {
    d.info.err = jpeg_std_error(&d.failure.manager);
    d.failure.manager.error_exit = failJpeg;
    d.failure.manager.emit_message = warnJpeg;
    // Must come before the first libjpeg call that can fail; a nonzero value means failJpeg jumped
    // here. Keep locals that need a destructor out of this function, because a jump past them is
    // undefined behaviour.
    if (setjmp(d.failure.jump) != 0) return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    // Set after jpeg_create_decompress, which clears the struct apart from the error manager and
    // creates `mem`.
    d.progress.progress_monitor = countScans;
    d.info.progress = &d.progress;
    d.info.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // Must precede jpeg_read_header, which otherwise skips APP1 segments; 0xffff keeps a segment
    // at its full length.
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xffff);
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;

    const JDIMENSION width = d.info.image_width, height = d.info.image_height;
    if (width == 0 || height == 0 || width > JDIMENSION(limits.maxSide) || height > JDIMENSION(limits.maxSide))
        return false;
    if (std::int64_t(width) * std::int64_t(height) > limits.maxPixels) return false;
    // A file may hold several APP1 segments, XMP among them. Those without a usable orientation
    // give 1, so the search goes on until another value turns up.
    for (auto* marker = d.info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) {
            d.orientation = exifOrientation({reinterpret_cast<const char*>(marker->data), marker->data_length});
            if (d.orientation != 1) break;
        }

    // libjpeg converts YCCK to CMYK but not to RGB, so both kinds are read as CMYK and turned into
    // RGB below.
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // A PDF takes grey and colour DCT data as it is; inverted Adobe CMYK is drawn from pixels.
    d.keepFile = !cmyk;
    jpeg_start_decompress(&d.info);
    if (d.info.output_width != width || d.info.output_height != height) return false;
    const int components = d.info.output_components;
    d.row.resize(std::size_t(width) * std::size_t(components));
    d.stored.resize(std::size_t(width) * std::size_t(height));
    const bool inverted = cmyk && d.info.saw_Adobe_marker;
    while (d.info.output_scanline < height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const JDIMENSION y = d.info.output_scanline;
        JSAMPROW rows[1] = {d.row.data()};
        if (jpeg_read_scanlines(&d.info, rows, 1) != 1) return false;
        std::uint32_t* out = d.stored.data() + std::size_t(y) * width;
        const unsigned char* in = d.row.data();
        for (JDIMENSION x = 0; x < width; ++x, in += components) {
            if (!cmyk) {
                out[x] = packRgb(in[0], in[1], in[2]);
                continue;
            }
            unsigned c = in[0], m = in[1], yy = in[2], k = in[3];
            // Brings both conventions to the inverted one, where 255 means no ink, so that one
            // formula serves: c = 200 and k = 100 give red 200 * 100 / 255 = 78.
            if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
            out[x] = packRgb(c * k / 255, m * k / 255, yy * k / 255);
        }
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

}  // namespace

int exifOrientation(std::string_view app1) {
    const auto* p = reinterpret_cast<const unsigned char*>(app1.data());
    const std::size_t size = app1.size();
    // Six bytes of identifier and eight of TIFF header; the length is tested before any byte is
    // read.
    if (size < 6 + 8 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
    const unsigned char* tiff = p + 6;
    const std::size_t tiffSize = size - 6;
    bool little;
    if (std::memcmp(tiff, "II*\0", 4) == 0)
        little = true;
    else if (std::memcmp(tiff, "MM\0*", 4) == 0)
        little = false;
    else
        return 1;
    const std::uint32_t ifd = read32(tiff + 4, little);
    // The offset counts from the TIFF header. Comparing it first keeps the subtraction from
    // wrapping.
    if (ifd > tiffSize || tiffSize - ifd < 2) return 1;
    const std::uint16_t entries = read16(tiff + ifd, little);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow the two-byte count: with the directory at 8, entry 1 starts
        // at 8 + 2 + 12 = 22.
        const std::size_t at = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (at + 12 > tiffSize) return 1;
        const unsigned char* entry = tiff + at;
        if (read16(entry, little) != 0x0112) continue;
        // SHORT, one value, held in the first two bytes of the value field.
        if (read16(entry + 2, little) != 3 || read32(entry + 4, little) != 1) return 1;
        const int value = read16(entry + 8, little);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// Orientation 6 with 4 × 3 stored pixels shows 3 × 4: upright (0, 0) comes from stored (0, 2) and
// upright (2, 0) from (0, 0). Coordinates are not checked, and an unknown orientation counts as 1.
StoredPixel storedPixelOf(int orientation, int u, int v, int w, int h) {
    switch (orientation) {
        case 2: return {w - 1 - u, v};
        case 3: return {w - 1 - u, h - 1 - v};
        case 4: return {u, h - 1 - v};
        case 5: return {v, u};
        case 6: return {v, h - 1 - u};
        case 7: return {w - 1 - v, h - 1 - u};
        case 8: return {w - 1 - v, u};
        default: return {u, v};
    }
}

std::shared_ptr<const LayoutImage> decodeJpegImage(std::string_view bytes, const ImageDecodeLimits& limits) {
    if (bytes.size() > limits.maxBytes || bytes.size() < 4) return nullptr;
    auto decoding = std::make_unique<JpegDecoding>();
    if (!runJpeg(*decoding, bytes, limits)) return nullptr;

    const int w = int(decoding->info.image_width), h = int(decoding->info.image_height);
    const int orientation = decoding->orientation;
    auto image = std::make_shared<LayoutImage>();
    // Orientations 5 to 8 swap the axes, so the upright width is the stored height.
    const bool turned = orientation >= 5;
    image->width = turned ? h : w;
    image->height = turned ? w : h;
    if (orientation == 1) {
        image->pixels = std::move(decoding->stored);
    } else {
        image->pixels.resize(decoding->stored.size());
        // Walks the upright pixels and fetches each from its stored place, so every target pixel
        // is written once.
        for (int v = 0; v < image->height; ++v)
            for (int u = 0; u < image->width; ++u) {
                const auto at = storedPixelOf(orientation, u, v, w, h);
                image->pixels[std::size_t(v) * std::size_t(image->width) + std::size_t(u)] =
                    decoding->stored[std::size_t(at.y) * std::size_t(w) + std::size_t(at.x)];
            }
    }
    // The file is copied, as `bytes` is only a view, and keeps its unturned pixels, hence the
    // orientation beside it. For CMYK jpegData stays null and the orientation 1, leaving just the
    // upright pixels.
    if (decoding->keepFile) {
        image->jpegData = std::make_shared<const std::string>(bytes);
        image->jpegOrientation = orientation;
    }
    return image;
}

}  // namespace brevanto
