/*
 * Renders a laid-out document into PDF bytes in memory. One cairo surface, sized from the first
 * page, takes the pages in order and streams its output through appendBytes into a local string,
 * which is returned only if the surface finishes without error.
 */
#include "Layout/PdfRendering.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

#include "Layout/PageDrawing.hpp"

namespace brevanto {
namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// NaN, infinite and negative sizes become 0, so callers need one test against 0.
double usable(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

}  // namespace

std::optional<std::string> renderPDF(const LaidOutDocument& document, const DocumentImageMap& images) {
    if (document.pages.empty()) return std::nullopt;
    const double width = usable(document.pages.front().width);
    const double height = usable(document.pages.front().height);
    if (width == 0 || height == 0) return std::nullopt;

    std::string bytes;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, width, height);
    // Cairo reports failure through an error surface, not a null pointer, so it is destroyed on
    // this path too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_5);
    // An empty date clears the creation date cairo would stamp from the clock.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
    cairo_t* context = cairo_create(surface);
    for (const auto& page : document.pages) {
        if (usable(page.width) == 0 || usable(page.height) == 0) continue;
        drawPage(context, {&page, &images, 1, document.pageBackgroundColor});
        cairo_show_page(context);
    }
    cairo_destroy(context);
    // Finishing writes the rest of the PDF through appendBytes, so it comes before the status
    // check and while the string still exists.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) return std::nullopt;
    return bytes;
}

}  // namespace brevanto
