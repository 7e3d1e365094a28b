// A whole layout run on a template from any text: the sample document is laid
// out with it and drawn to PDF. Layout never fails, so any escape, crash, hang
// or sanitizer report is a fault; a document always has a page.
//
// The document stays small (the sample's three lines, a few blocks, a few zone
// blocks, one child per column), so that each run is quick and the fuzzer tries
// many templates rather than long ones. A text that does not decode is left
// out: the layout would take the built-in template, the same every time.
#include <algorithm>

#include "FuzzTarget.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Layout/LaidOutDocument.hpp"
#include "Layout/PdfRendering.hpp"

using namespace brevanto;

namespace {

constexpr std::size_t kMaxBlocks = 6;
constexpr std::size_t kMaxZoneBlocks = 3;
constexpr std::size_t kMaxColumnChildren = 1;

void keepFew(std::vector<BlockConfig>& blocks, std::size_t most) {
    if (blocks.size() > most) blocks.resize(most);
    for (auto& block : blocks)
        for (auto* children : {&block.columnsLeft, &block.columnsRight})
            if (*children) keepFew(**children, kMaxColumnChildren);
}

void keepFew(std::optional<ZonePanelConfig>& zone) {
    if (zone && zone->subBlocks) keepFew(*zone->subBlocks, kMaxZoneBlocks);
}

}  // namespace

BREVANTO_FUZZ_TARGET(layout_run) {
    auto layout = decodeLayoutConfig(std::string(fuzz::textOf(data, size)));
    if (!layout) return 0;
    keepFew(layout->blocks, kMaxBlocks);
    for (auto* zone : {&layout->headerZone, &layout->footerZone, &layout->headerContinuation,
                       &layout->footerContinuation})
        keepFew(*zone);
    InvoiceDocument document = sampleInvoiceDocument({}, std::nullopt);
    document.layout = std::move(*layout);
    const LaidOutDocument laidOut = layoutDocument(document);
    if (laidOut.pages.empty()) fuzz::fault("a document without pages");
    (void)renderPDF(laidOut);
    return 0;
}
