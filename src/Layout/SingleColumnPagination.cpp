#include "Layout/SingleColumnPagination.hpp"

#include <deque>

#include "Layout/BlockPlacement.hpp"
#include "Layout/BlockRules.hpp"

namespace brevanto {

std::string effectivePageVisibility(const MeasuredBlock& block) {
    if (block.pageVisibility) return *block.pageVisibility;
    if (block.type == BlockType::footerBlock || block.asFooter == true) return "all";
    return "first-only";
}

namespace {

constexpr int kMaxSteps = 1000;
constexpr int kMaxTableRetries = 5;

struct Pagination {
    const SingleColumnGeometry& geometry;
    std::vector<MeasuredBlock> repeated;
    double firstReserve = 0;
    double continuationReserve = 0;

    std::deque<MeasuredBlock> queue;
    std::vector<LaidOutBlock> current;
    std::vector<LaidOutPage> pages;
    int pageIndex = 0;
    double y = 0;

    double bottom() const { return geometry.pageHeight - geometry.marginBottom; }
    double reserve() const { return pageIndex == 0 ? firstReserve : continuationReserve; }

    void place(const MeasuredBlock& block, double top) {
        current.push_back(placeMeasuredBlock(block, top, geometry.contentX, geometry.contentWidth));
    }

    void closePage() {
        LaidOutPage page;
        page.pageIndex = pageIndex;
        page.width = geometry.pageWidth;
        page.height = geometry.pageHeight;
        page.blocks = std::move(current);
        pages.push_back(std::move(page));
        current.clear();
        ++pageIndex;
    }

    // The room a new continuation page gives the flow.
    double freshRoom() const {
        double top = geometry.flowTop;
        for (const auto& block : repeated) {
            if (block.height == 0) continue;
            top += block.spacingBefore + block.height + block.spacingAfter;
        }
        return bottom() - top - continuationReserve;
    }

    void startPage() {
        double top = geometry.flowTop;
        for (const auto& block : repeated) {
            if (block.height == 0) continue;
            top += block.spacingBefore;
            auto placed = placeMeasuredBlock(block, top, geometry.contentX, geometry.contentWidth);
            if (effectivePageVisibility(block) == "all") placed.isContinuation = true;
            current.push_back(std::move(placed));
            top += block.height + block.spacingAfter;
        }
        y = top;
    }

    int steps = 0;
    bool stopped = false;  // the step limit was reached

    // Splits a table over as many pages as it needs. The rows are moved out of
    // the table once; each page's part copies only its own rows, so a long
    // table costs the same per page wherever it is split.
    void splitTable(MeasuredBlock table, double top, double available, int depth) {
        std::vector<LayoutTableRow> allRows = std::move(*table.rows);
        table.rows.reset();  // the shell every part is made from
        std::optional<LayoutTableRow> headerRow;
        if (const LayoutTableRow* found = firstHeaderRow(allRows)) headerRow = *found;
        std::vector<LayoutTableRow> body;
        body.reserve(allRows.size());
        for (auto& row : allRows)
            if (!row.isHeader) body.push_back(std::move(row));
        allRows.clear();
        const LayoutTableRow* header = headerRow ? &*headerRow : nullptr;
        const double headerHeight = header ? header->height : 0;
        // The height of the body rows from each row on, for the parts still to place.
        std::vector<double> heightFrom(body.size() + 1, 0);
        for (std::size_t i = body.size(); i-- > 0;) heightFrom[i] = heightFrom[i + 1] + body[i].height;

        std::size_t first = 0;
        bool continuation = false;
        auto nextPage = [&](int nextDepth) {
            closePage();
            startPage();
            top = y;
            available = bottom() - y - reserve();
            depth = nextDepth;
        };
        while (true) {
            const std::size_t left = body.size() - first;
            if (depth < kMaxTableRetries) {
                if (!(available > 0) || (!current.empty() && header && header->height > available)) {
                    nextPage(depth + 1);
                    continue;
                }
            }
            if (left == 0) {
                if (!header) return;
                auto part = tablePart(table, header, body, first, 0);
                if (continuation) {
                    part.spacingBefore = 0;
                    part.isContinuation = true;
                }
                place(part, top);
                y = top + headerHeight + table.spacingAfter;
                return;
            }
            // A row taller than a whole page would run over the footer and the
            // margin wherever it starts: it is cut at a line boundary, its first
            // lines here, the rest on the next page (which it may cut again).
            const double page = freshRoom() - headerHeight;
            if (body[first].height > page && body[first].height > available - headerHeight) {
                if (auto parts = splitTableRow(body[first], available - headerHeight)) {
                    body[first] = std::move(parts->first);
                    body.insert(body.begin() + static_cast<std::ptrdiff_t>(first) + 1, std::move(parts->second));
                    heightFrom.assign(body.size() + 1, 0);
                    for (std::size_t i = body.size(); i-- > 0;) heightFrom[i] = heightFrom[i + 1] + body[i].height;
                    continue;
                }
            }
            const std::size_t limit = table.rowsPerPage && *table.rowsPerPage >= 1
                                          ? static_cast<std::size_t>(*table.rowsPerPage)
                                          : left;
            std::size_t n = 0;
            double sum = headerHeight;
            while (n < left && n < limit && sum + body[first + n].height <= available) {
                sum += body[first + n].height;
                ++n;
            }
            if (n == 0) {
                if (!current.empty() && depth <= kMaxTableRetries - 1) {
                    nextPage(depth + 1);
                    continue;
                }
                n = 1;
            }
            auto part = tablePart(table, header, body, first, n);
            if (continuation) {
                part.spacingBefore = 0;
                part.isContinuation = true;
            }
            place(part, top);
            y = top + part.height + table.spacingAfter;
            if (n == left) return;
            // The rest is the next block of the flow: it takes a step and
            // starts on a new page, as any block that moves on.
            first += n;
            continuation = true;
            closePage();
            startPage();
            if (steps == kMaxSteps) {
                stopped = true;
                return;
            }
            ++steps;
            if (headerHeight + heightFrom[first] == 0) return;
            top = y;
            available = bottom() - top - reserve();
            depth = 0;
        }
    }
};

}  // namespace

std::vector<LaidOutPage> paginateSingleColumn(const std::vector<MeasuredBlock>& blocks,
                                              const SingleColumnGeometry& geometry) {
    Pagination p{geometry, {}, 0, 0, {}, {}, {}, 0, geometry.flowTop};
    std::vector<MeasuredBlock> firstFooters, continuationFooters;
    for (const auto& block : blocks) {
        const bool footer = (block.type == BlockType::footerBlock || block.asFooter == true) && block.height > 0;
        const std::string visibility = effectivePageVisibility(block);
        const bool first = visibility == "first-only" || visibility == "all";
        const bool later = visibility == "continuation-only" || visibility == "all";
        if (footer) {
            if (first) {
                firstFooters.push_back(block);
                p.firstReserve += block.height;
            }
            if (later) {
                continuationFooters.push_back(block);
                p.continuationReserve += block.height;
            }
            continue;
        }
        if (first) p.queue.push_back(block);
        if (later && !isTableFlowBlockType(block.type)) p.repeated.push_back(block);
    }

    while (!p.queue.empty() && !p.stopped) {
        if (p.steps == kMaxSteps) break;
        MeasuredBlock block = std::move(p.queue.front());
        p.queue.pop_front();
        ++p.steps;
        if (block.height == 0) continue;
        const double top = p.y + block.spacingBefore;
        const double available = p.bottom() - top - p.reserve();
        if (block.type == BlockType::lineItemsBlock && block.rows && !block.rows->empty()) {
            p.splitTable(std::move(block), top, available, 0);
            continue;
        }
        if (block.height <= available || p.current.empty()) {
            p.place(block, top);
            p.y = top + block.height + block.spacingAfter;
            continue;
        }
        p.closePage();
        p.startPage();
        p.place(block, p.y);
        p.y = p.y + block.height + block.spacingAfter;
    }
    p.closePage();

    // Footers stack upwards from the bottom margin, without gaps.
    auto stackFooters = [&](LaidOutPage& page, const std::vector<MeasuredBlock>& footers) {
        double total = 0;
        for (const auto& footer : footers) total += footer.height;
        double top = p.bottom() - total;
        for (const auto& footer : footers) {
            auto placed = placeMeasuredBlock(footer, top, geometry.contentX, geometry.contentWidth);
            placed.isContinuation.reset();
            page.blocks.push_back(std::move(placed));
            top += footer.height;
        }
    };
    // Every page carries its footers in the room its reserve kept free: the first page the
    // first-page footers, each later page the continuation footers.
    for (auto& page : p.pages) stackFooters(page, page.pageIndex == 0 ? firstFooters : continuationFooters);
    return std::move(p.pages);
}

}  // namespace brevanto
