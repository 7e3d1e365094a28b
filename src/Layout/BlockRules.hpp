#pragma once
// Rules about template blocks that both paginations and block measurement
// share: ordering, the table-flow kinds, page visibility, laid-out identifiers,
// section filters, per-field switches and the built-in texts of the text kinds.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Layout/InvoiceDocument.hpp"
#include "Layout/InvoiceLayoutConfig.hpp"

namespace brevanto {

// Stable sort by ascending `order`.
void sortBlocksByOrder(std::vector<BlockConfig>& blocks);

// Never repeated on continuation pages; always full rows in two columns.
inline constexpr std::array<BlockType, 4> tableFlowBlockTypes{BlockType::lineItemsBlock, BlockType::subtotalBlock,
                                                              BlockType::vatBlock, BlockType::totalsBlock};
bool isTableFlowBlockType(BlockType type);

// `pageVisibility` when set; else "all" for a footerBlock or a block with
// asFooter true; else "first-only".
std::string effectivePageVisibility(const BlockConfig& block);

// The block's `id`, else "block-<kind>" (body blocks and columns children) or
// "zone-<zoneName>-<kind>" (zone sub-blocks, zoneName "header" or "footer").
std::string laidOutBlockId(const BlockConfig& block, std::optional<std::string_view> zoneName = std::nullopt);

// The lines whose section, trimmed of spaces and tabs (unset counts as empty),
// equals the trimmed filter; all lines for an unset or empty filter.
std::vector<InvoiceLineItem> filterLineItemsBySection(const std::vector<InvoiceLineItem>& lines,
                                                      const std::optional<std::string>& sectionFilter);

// The block's visibleFields entry for `key`; true when the map or key is absent.
bool isFieldVisible(std::string_view key, const BlockConfig& block);

// Text of the section heading row of a line-items block: the trimmed label when
// not empty, else the trimmed filter; none when the filter is empty or
// showSectionHeader is false.
std::optional<std::string> sectionHeadingText(const BlockConfig& block);

// The text an organization, customer, document-details or payment block shows
// without `content`, in Dutch or English; none for the other kinds.
std::optional<std::string> builtInBlockText(BlockType type, bool dutch);

}  // namespace brevanto
