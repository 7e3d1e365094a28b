// A whole layout run on a template from any text: the sample document is laid
// out with it (the built-in template standing in for one that does not
// decode) and drawn to PDF. Layout never fails, so any escape, crash, hang or
// sanitizer report is a fault; a document always has a page.
#include "FuzzTarget.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Layout/LaidOutDocument.hpp"
#include "Layout/PdfRendering.hpp"

using namespace brevanto;

BREVANTO_FUZZ_TARGET(layout_run) {
    SampleTemplate sample;
    sample.config = std::string(fuzz::textOf(data, size));
    const InvoiceDocument document = sampleInvoiceDocument(sample, std::nullopt);
    const LaidOutDocument laidOut = layoutDocument(document);
    if (laidOut.pages.empty()) fuzz::fault("a document without pages");
    (void)renderPDF(laidOut);
    return 0;
}
