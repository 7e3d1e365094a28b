// Layout and PDF: the sample document with 100, 1,000 and 5,000 lines laid out
// and drawn to PDF, per page; against drawing the same laid-out text runs and
// table cells with cairo alone (one FreeType face, no layout, no page
// furniture): the drawing floor.
//
// A text of 4,000, 16,000 and 64,000 characters without a space (broken
// between characters) against the same number of characters in words.
//
// Beside the steady state, the first document of a fresh process (fonts and
// every cache still to be loaded): each side runs in a process of its own and
// times one document. The floor's process lays the document out first,
// untimed, then times its font loading and drawing.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Layout/LaidOutDocument.hpp"
#include "Layout/PdfRendering.hpp"
#include "Layout/TextWrapping.hpp"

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

// Draws every page of `laidOut` with `face`, to a PDF stream that is thrown away.
void drawWithCairo(const LaidOutDocument& laidOut, cairo_font_face_t* face) {
    const auto& first = laidOut.pages.at(0);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(discard, nullptr, first.width, first.height);
    cairo_t* context = cairo_create(surface);
    cairo_set_font_face(context, face);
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
    for (auto _ : state) drawWithCairo(laidOut, cairoFace);
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.counters["pages"] = double(laidOut.pages.size());
    state.counters["s_per_page"] = benchmark::Counter(double(laidOut.pages.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// --- A long run without a space ---------------------------------------------

// One text block's line of `characters` letters and digits drawn from `seed`,
// with a space after every `word` characters (0: none). Each iteration gets
// text of its own, so no width comes from an earlier one's cache.
std::string runOf(std::size_t characters, std::size_t word, unsigned seed) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    text.reserve(characters + characters / 4);
    for (std::size_t i = 0; i < characters; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += kAlphabet[(seed >> 16) % kAlphabet.size()];
        if (word && i + 1 < characters && (i + 1) % word == 0) text += ' ';
    }
    return text;
}

// Laid out in a text block's width (the sample template's content width); the
// break of a run wider than its box should cost about what the same characters
// cost as words.
void wrapRuns(benchmark::State& state, std::size_t word) {
    const auto characters = std::size_t(state.range(0));
    unsigned seed = 1;
    std::size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string text = runOf(characters, word, seed++);
        state.ResumeTiming();
        auto layout = layoutTextLines(text, 10, 1.4, 515, 40, 40, "Helvetica", "left", 0, 400, "normal");
        lines = layout.runs.size();
        benchmark::DoNotOptimize(layout);
    }
    state.counters["lines"] = double(lines);
}

void LayoutPdf_LongRun(benchmark::State& state) { wrapRuns(state, 0); }
void LayoutPdf_LongRunAsWords(benchmark::State& state) { wrapRuns(state, 12); }

// --- The first document of a fresh process ----------------------------------

// The child: one document with `lines` lines, timed from nothing loaded; prints
// "<ms> <pages>".
int firstDocument(const std::string& which, int lines) {
    const InvoiceDocument document = documentWithLines(lines);
    double ms = 0;
    std::size_t pages = 0;
    if (which == "product") {
        const auto start = std::chrono::steady_clock::now();
        const LaidOutDocument laidOut = layoutDocument(document);
        auto pdf = renderPDF(laidOut);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!pdf) return 1;
        pages = laidOut.pages.size();
    } else {
        const LaidOutDocument laidOut = layoutDocument(document);
        const auto start = std::chrono::steady_clock::now();
        FT_Library library;
        FT_Init_FreeType(&library);
        FT_Face face;
        if (FT_New_Face(library, BREVANTO_ROBOTO_FILE, 0, &face) != 0) return 1;
        cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
        drawWithCairo(laidOut, cairoFace);
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        pages = laidOut.pages.size();
    }
    std::cout << ms << ' ' << pages << std::endl;
    return 0;
}

// Each iteration starts a fresh process for one first document.
void measureFirstDocument(benchmark::State& state, const std::string& which) {
    double pages = 0;
    for (auto _ : state) {
        bench::ChildProcess child({"--first-document", which, std::to_string(state.range(0))});
        std::vector<std::string> figures;
        try {
            figures = bench::words(child.readLine());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        state.SetIterationTime(std::stod(figures.at(0)) / 1000.0);
        pages = std::stod(figures.at(1));
    }
    state.counters["pages"] = pages;
}

void LayoutPdf_FirstDocument(benchmark::State& state) { measureFirstDocument(state, "product"); }
void LayoutPdf_FirstDocumentCairoFloor(benchmark::State& state) { measureFirstDocument(state, "floor"); }

}  // namespace

BENCHMARK(LayoutPdf_LayoutAndDraw)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayoutPdf_CairoFloor)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayoutPdf_LongRun)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayoutPdf_LongRunAsWords)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayoutPdf_FirstDocument)->Arg(10)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(LayoutPdf_FirstDocumentCairoFloor)->Arg(10)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--first-document") == 0) return firstDocument(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
