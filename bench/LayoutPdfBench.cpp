// Layout and PDF: the sample document with 10, 100 and 1,000 lines laid out
// and drawn to PDF, per page; against drawing the same laid-out text runs and
// table cells with cairo alone (one FreeType face, no layout, no page
// furniture): the drawing floor.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Layout/LaidOutDocument.hpp"
#include "Layout/PdfRendering.hpp"

using namespace brevanto;

namespace {

InvoiceDocument documentWithLines(int lines) {
    InvoiceDocument document = sampleInvoiceDocument(SampleTemplate{}, std::nullopt);
    const InvoiceLineItem pattern = document.content.lineItems.at(0);
    document.content.lineItems.clear();
    for (int i = 0; i < lines; ++i) {
        InvoiceLineItem line = pattern;
        line.id = "line-" + std::to_string(i);
        line.sortOrder = i;
        line.description = "Werkzaamheden week " + std::to_string(i % 52 + 1) + ": ontwerp, overleg en oplevering";
        document.content.lineItems.push_back(line);
    }
    return document;
}

cairo_status_t discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

void LayoutPdf_LayoutAndDraw(benchmark::State& state) {
    const InvoiceDocument document = documentWithLines(int(state.range(0)));
    std::size_t pages = 0;
    for (auto _ : state) {
        const LaidOutDocument laidOut = layoutDocument(document);
        auto pdf = renderPDF(laidOut);
        if (!pdf) state.SkipWithError("no PDF");
        pages = laidOut.pages.size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["pages"] = double(pages);
    state.counters["s_per_page"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

void showText(cairo_t* context, const std::string& text, double x, double y, double size) {
    cairo_set_font_size(context, size > 0 ? size : 9);
    cairo_move_to(context, x, y + size);
    cairo_show_text(context, text.c_str());
}

void drawBlockText(cairo_t* context, const std::optional<std::vector<TextRun>>& runs,
                   const std::optional<std::vector<LayoutTableRow>>& rows, double top) {
    if (runs)
        for (const auto& run : *runs) showText(context, run.text, run.x, top + run.y, run.fontSize);
    if (rows)
        for (const auto& row : *rows)
            for (const auto& cell : row.cells) showText(context, cell.text, cell.x, top + row.y, row.fontSize.value_or(9));
}

void LayoutPdf_CairoFloor(benchmark::State& state) {
    const LaidOutDocument laidOut = layoutDocument(documentWithLines(int(state.range(0))));
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (FT_New_Face(library, BREVANTO_ROBOTO_FILE, 0, &face) != 0) {
        state.SkipWithError("no Roboto file");
        return;
    }
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    for (auto _ : state) {
        const auto& first = laidOut.pages.at(0);
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(discard, nullptr, first.width, first.height);
        cairo_t* context = cairo_create(surface);
        cairo_set_font_face(context, cairoFace);
        for (const auto& page : laidOut.pages) {
            for (const auto& block : page.blocks) {
                drawBlockText(context, block.contentRuns, block.rows, 0);
                if (block.children)
                    for (const auto& child : *block.children) drawBlockText(context, child.contentRuns, child.rows, 0);
            }
            for (const auto* zone : {page.headerZone ? &*page.headerZone : nullptr, page.footerZone ? &*page.footerZone : nullptr})
                if (zone)
                    for (const auto& block : zone->subBlocks) drawBlockText(context, block.contentRuns, block.rows, 0);
            cairo_show_page(context);
        }
        cairo_destroy(context);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.counters["pages"] = double(laidOut.pages.size());
    state.counters["s_per_page"] = benchmark::Counter(double(laidOut.pages.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(LayoutPdf_LayoutAndDraw)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayoutPdf_CairoFloor)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
