#pragma once
// The invoice PDF: one PDF page per laid-out page, drawn by drawPage, every
// page with the first page's media box. No creation date or other document
// information, so the same document always gives the same bytes.
#include <optional>
#include <string>

#include "Layout/LaidOutDocument.hpp"
#include "Layout/LayoutImage.hpp"

namespace brevanto {

// Nothing when the document has no pages, its first page has no positive
// finite size, or cairo cannot make the PDF. Later pages without a positive
// size are left out.
std::optional<std::string> renderPDF(const LaidOutDocument& document, const DocumentImageMap& images = {});

}  // namespace brevanto
