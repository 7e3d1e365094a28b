/*
 * Distributes invoice blocks over pages with a left lane, a right lane and full-width rows.
 * paginateTwoColumns sorts the blocks into flow, repeats and footers, then TwoColumnPass runs the
 * flow through a queue of rows, starting a page when a row does not fit. The current page lives in
 * a TwoColumnPagingState: finishTwoColumnPage closes it, and the repeats are then placed before
 * the flow goes on. Footers are measured first, so that their height is kept free, and are placed
 * after the pages are complete.
 */
#include "Layout/TwoColumnPagination.hpp"

#include <limits>

#include <algorithm>
#include <deque>

#include "Layout/BlockMeasurement.hpp"
#include "Layout/BlockPlacement.hpp"
#include "Layout/BlockRules.hpp"

namespace brevanto {
namespace {

// Bounds the queue entries one call of run handles, with re-queued tables counted again.
constexpr int kMaxIterations = 1000;
// A table is sent to a new page at most this many times. The limit matters when repeated blocks
// leave no room for a row on each new page, as such a page is never empty.
constexpr int kMaxTableRetries = 5;

// The order is used: placePageFooters indexes its arrays by these values, left 0, right 1 and full
// 2.
enum class Lane { left, right, full };

// An unset column, or any value other than the two sides, counts as full width.
Lane laneOf(const BlockConfig& block) {
    if (block.column == "left") return Lane::left;
    if (block.column == "right") return Lane::right;
    return Lane::full;
}

double laneWidth(Lane lane, const TwoColumnGeometry& g) {
    return lane == Lane::left ? g.leftWidth : lane == Lane::right ? g.rightWidth : g.contentWidth;
}

double laneX(Lane lane, const TwoColumnGeometry& g) { return lane == Lane::right ? g.rightX : g.marginLeft; }

// asFooter turns a block of any type into a footer. Without it, a footerBlock set in the left or
// right column is laid out with the flow.
bool isFooterBlock(const BlockConfig& block) {
    if (block.asFooter == true) return true;
    return block.type == BlockType::footerBlock && (!block.column || *block.column == "full");
}

// A row of indices into one block list; -1 for an absent side.
struct IndexRow {
    bool paired = false;
    int full = -1;
    int left = -1;
    int right = -1;
};

// Pairs a left block with a right one, in whichever order they come, and keeps the rows in list
// order. A second block for a side that is already waiting closes the row: left A, left B, right C
// gives A alone, then B beside C. Full-width and table-flow blocks stand alone, as does every
// block when twoColumn is false.
std::vector<IndexRow> groupIndices(const std::vector<BlockConfig>& blocks, const std::vector<int>& indices,
                                   bool twoColumn) {
    std::vector<IndexRow> rows;
    int pendingLeft = -1, pendingRight = -1;
    auto flush = [&] {
        if (pendingLeft >= 0 || pendingRight >= 0) rows.push_back({true, -1, pendingLeft, pendingRight});
        pendingLeft = pendingRight = -1;
    };
    for (int index : indices) {
        const auto& block = blocks[static_cast<std::size_t>(index)];
        Lane lane = laneOf(block);
        if (!twoColumn || isTableFlowBlockType(block.type) || lane == Lane::full) {
            // The waiting pair came earlier in the list, so it has to be written out before this
            // block.
            flush();
            rows.push_back({false, index, -1, -1});
        } else if (lane == Lane::left) {
            if (pendingLeft >= 0) flush();
            pendingLeft = index;
        } else {
            if (pendingRight >= 0) flush();
            pendingRight = index;
        }
    }
    flush();
    return rows;
}

struct QueuedRow {
    IndexRow row;
    int retries = 0;
};

// One pagination: the flow list, the repeats, the state and the reserves.
struct TwoColumnPass {
    const InvoiceDocument& document;
    const TwoColumnGeometry& g;
    const std::vector<BlockConfig>& flow;
    const std::vector<BlockConfig>& repeats;
    std::vector<IndexRow> repeatRows;
    double firstReserve = 0;
    double laterReserve = 0;
    TwoColumnPagingState state;
    std::vector<bool> flowDone;  // flow blocks placed (or settled) anywhere in the document

    // The lowest y the flow may reach on the current page, not a height. With a page of 800, a
    // bottom margin of 40 and a reserve of 60 it is 700. It can change from the first page to the
    // second, so it must be asked again after a page break.
    double room() const {
        return g.pageHeight - g.marginBottom - (state.pageIndex == 0 ? firstReserve : laterReserve);
    }

    void place(const MeasuredBlock& measured, double x, double y, double width, bool continuation) {
        state.blocks.push_back(placeMeasuredBlockAt(measured, x, y, width, continuation));
    }

    // Closes the page, then places the repeats at the top of the next one. They run with paginate
    // false, so they cannot start a page themselves and this does not recurse. Cursors read before
    // the call are out of date after it.
    void startNewPage() {
        finishTwoColumnPage(state, g.pageWidth, g.pageHeight, g.marginTop);
        std::deque<QueuedRow> queue;
        for (const auto& row : repeatRows) queue.push_back({row, 0});
        run(std::move(queue), false, true);
    }

    double& cursor(Lane lane) { return lane == Lane::right ? state.yRight : state.yLeft; }
    // A full-width block starts below the lower of the two lanes; with the left at 300 and the
    // right at 450 it starts at 450.
    double top(Lane lane) const {
        if (lane == Lane::left) return state.yLeft;
        if (lane == Lane::right) return state.yRight;
        return std::max(state.yLeft, state.yRight);
    }
    void advance(Lane lane, double y) {
        // Both lanes continue below a full-width block, whichever was shorter before.
        if (lane == Lane::full)
            state.yLeft = state.yRight = y;
        else
            cursor(lane) = y;
    }

    // The skip test; true when the block takes part in this row.
    bool admit(int index, bool isRepeat) {
        const auto& list = isRepeat ? repeats : flow;
        const auto& block = list[static_cast<std::size_t>(index)];
        if (!isRepeat && flowDone[static_cast<std::size_t>(index)]) return false;
        std::string id = laidOutBlockId(block);
        if (state.placedIds.count(id)) {
            // The block is already on this page, for instance as a repeat, so the flow need not
            // place it again.
            if (!isRepeat) flowDone[static_cast<std::size_t>(index)] = true;
            return false;
        }
        state.placedIds.insert(std::move(id));
        return true;
    }
    void settle(int index, bool isRepeat) {
        if (!isRepeat) flowDone[static_cast<std::size_t>(index)] = true;
    }
    // A repeat with visibility "all" has its first showing in the flow and counts as a
    // continuation here; a "continuation-only" block does not.
    bool continuationMark(const BlockConfig& block, bool isRepeat) const {
        return isRepeat && effectivePageVisibility(block) == "all";
    }

    // Takes rows from the front of the queue until it is empty or the iteration limit is reached.
    // With paginate false everything is placed without a fit test; with it true, rows may start
    // pages and tables may be split.
    void run(std::deque<QueuedRow> queue, bool paginate, bool isRepeat) {
        const auto& list = isRepeat ? repeats : flow;
        for (int iteration = 0; iteration < kMaxIterations && !queue.empty(); ++iteration) {
            QueuedRow entry = std::move(queue.front());
            queue.pop_front();
            const IndexRow& row = entry.row;
            if (row.paired) {
                int left = row.left >= 0 && admit(row.left, isRepeat) ? row.left : -1;
                int right = row.right >= 0 && admit(row.right, isRepeat) ? row.right : -1;
                if (left < 0 && right < 0) continue;
                std::optional<MeasuredBlock> ml, mr;
                if (left >= 0) ml = measureBlock(list[static_cast<std::size_t>(left)], document, g.leftWidth);
                if (right >= 0) mr = measureBlock(list[static_cast<std::size_t>(right)], document, g.rightWidth);
                if (left >= 0) settle(left, isRepeat);
                if (right >= 0) settle(right, isRepeat);
                // Blocks without height take no space, not even their spacing. They are already
                // settled, so the second run over the flow does not measure them again.
                if (!(ml && ml->height > 0) && !(mr && mr->height > 0)) continue;
                if (paginate) {
                    // The row moves as a whole when either side does not fit. With lanes at 300
                    // and 500, heights of 150 and 250 and no spacing, `needed` is 750, so a room
                    // of 700 sends both sides on. On a page without blocks the row is placed
                    // regardless, as a new page would offer no more.
                    double needed = 0;
                    if (ml) needed = std::max(needed, ml->spacingBefore + state.yLeft + ml->height);
                    if (mr) needed = std::max(needed, mr->spacingBefore + state.yRight + mr->height);
                    if (needed > room() && !state.blocks.empty()) startNewPage();
                }
                if (ml && ml->height > 0) {
                    // Read after the possible page break, which resets the cursors. Each side
                    // starts at its own lane's cursor, so the tops of a pair may differ.
                    double y = ml->spacingBefore + state.yLeft;
                    place(*ml, g.marginLeft, y, g.leftWidth,
                          continuationMark(list[static_cast<std::size_t>(left)], isRepeat));
                    state.yLeft = y + ml->height + ml->spacingAfter;
                }
                if (mr && mr->height > 0) {
                    double y = mr->spacingBefore + state.yRight;
                    place(*mr, g.rightX, y, g.rightWidth,
                          continuationMark(list[static_cast<std::size_t>(right)], isRepeat));
                    state.yRight = y + mr->height + mr->spacingAfter;
                }
                continue;
            }

            const int index = row.full;
            if (!admit(index, isRepeat)) continue;
            const auto& block = list[static_cast<std::size_t>(index)];
            const Lane lane = laneOf(block);
            const double x = laneX(lane, g);
            const double width = laneWidth(lane, g);
            MeasuredBlock measured = measureBlock(block, document, width);
            if (measured.height == 0) {
                settle(index, isRepeat);
                continue;
            }
            const bool mark = continuationMark(block, isRepeat);
            double y0 = top(lane);
            // The repeats end here, before any code that could start a page.
            if (!paginate) {
                double y = y0 + measured.spacingBefore;
                place(measured, x, y, width, mark);
                advance(lane, y + measured.height + measured.spacingAfter);
                settle(index, isRepeat);
                continue;
            }
            // Only a table with at least one body row can be split; one with header rows alone is
            // treated like any other block.
            if (measured.type == BlockType::lineItemsBlock && measured.rows &&
                std::any_of(measured.rows->begin(), measured.rows->end(),
                            [](const LayoutTableRow& r) { return !r.isHeader; })) {
                if (!splitTable(measured, lane, x, width, mark, entry.retries)) {
                    // Not one row fits below other blocks: try again on a new page.
                    startNewPage();
                    // The new page has cleared placedIds and the table was not settled, so admit
                    // lets it in again. It goes to the front of the queue to keep its place before
                    // later rows.
                    queue.push_front({row, entry.retries + 1});
                    continue;
                }
                settle(index, isRepeat);
                continue;
            }
            placeWithFitTest(measured, lane, x, width, mark);
            settle(index, isRepeat);
        }
    }

    // Moves the block as a whole to a new page if it passes the room and the page already holds
    // something. spacingAfter is left out of the test, so it may run into the bottom margin.
    void placeWithFitTest(const MeasuredBlock& measured, Lane lane, double x, double width, bool mark) {
        double y0 = top(lane);
        if (y0 + measured.spacingBefore + measured.height > room() && !state.blocks.empty()) {
            startNewPage();
            y0 = top(lane);
        }
        double y = y0 + measured.spacingBefore;
        place(measured, x, y, width, mark);
        advance(lane, y + measured.height + measured.spacingAfter);
    }

    // False when the table must move to a new page first.
    bool splitTable(const MeasuredBlock& table, Lane lane, double x, double width, bool mark, int retries) {
        const LayoutTableRow* header = firstHeaderRow(*table.rows);
        std::vector<LayoutTableRow> body;
        for (const auto& r : *table.rows)
            if (!r.isHeader) body.push_back(r);
        const double headerHeight = header ? header->height : 0;
        // Without a rowsPerPage of at least 1, height alone limits a page's rows.
        const std::size_t limit = table.rowsPerPage && *table.rowsPerPage >= 1
                                      ? static_cast<std::size_t>(*table.rowsPerPage)
                                      : std::numeric_limits<std::size_t>::max();
        // Counts the body rows from `from` that fit below topY, with the header's height included.
        // With a room of 700, topY 600, a header of 20 and rows of 30, two rows fit: 80 is within
        // 100, 110 is not.
        auto fit = [&](std::size_t from, double topY) {
            std::size_t n = 0;
            double sum = headerHeight;
            while (from + n < body.size() && n < limit && sum + body[from + n].height <= room() - topY) {
                sum += body[from + n].height;
                ++n;
            }
            return n;
        };
        const double y0 = top(lane);
        // A row taller than a whole page is cut at a line boundary: its first
        // lines where the table starts, the rest on the pages after.
        const auto cutWhereTaller = [&](std::size_t at, double topY) {
            // A row is left uncut if it fits here, or if it would fit on a page holding just the
            // header and that row. With a room of 700, a top margin of 40 and a header of 20, that
            // page offers 640, so a row of 900 is cut and one of 600 waits.
            const double left = room() - topY - headerHeight;
            if (at >= body.size() || body[at].height <= left || body[at].height <= room() - g.marginTop - headerHeight)
                return;
            // If no cut is possible the row stays whole. Otherwise the remainder becomes the next
            // body row and may be cut again on its page.
            if (auto parts = splitTableRow(body[at], left)) {
                body[at] = std::move(parts->first);
                body.insert(body.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(parts->second));
            }
        };
        cutWhereTaller(0, y0 + table.spacingBefore);
        std::size_t n = fit(0, y0 + table.spacingBefore);
        if (n == 0) {
            // Retries run from 0, so the table is sent on up to five times. After that, or on a
            // page without blocks, one row is placed even though it does not fit, which keeps the
            // layout moving.
            if (!state.blocks.empty() && retries < kMaxTableRetries) return false;
            n = 1;
            // A single row leaves nothing to split off, so the measured table is placed whole.
            if (body.size() < 2) {
                double y = y0 + table.spacingBefore;
                place(table, x, y, width, mark);
                advance(lane, y + table.height + table.spacingAfter);
                return true;
            }
        }
        // Every row fits, so the measured table is used as it is. Its full height is still tested
        // once more.
        if (n >= body.size()) {
            placeWithFitTest(table, lane, x, width, mark);
            return true;
        }
        // Each page's part is made from the table without its rows, so that
        // it copies only its own rows.
        MeasuredBlock shell = table;
        shell.rows.reset();
        auto first = tablePart(shell, header, body, 0, n);
        double y = y0 + table.spacingBefore;
        place(first, x, y, width, mark);
        advance(lane, y + first.height + table.spacingAfter);
        std::size_t done = n;
        while (done < body.size()) {
            startNewPage();
            // Read after the repeats have been placed, so the part starts below them.
            double top0 = top(lane);
            cutWhereTaller(done, top0);
            // At least one row per page, so `done` grows and the loop ends even where nothing
            // fits.
            std::size_t count = std::max<std::size_t>(fit(done, top0), 1);
            auto part = tablePart(shell, header, body, done, count);
            // Later parts start right at the cursor, without spacingBefore, and are marked as
            // continuations.
            place(part, x, top0, width, true);
            advance(lane, top0 + part.height + table.spacingAfter);
            done += count;
        }
        return true;
    }
};

std::vector<int> allIndices(std::size_t count) {
    std::vector<int> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<int>(i);
    return out;
}

}  // namespace

// Offers the grouping used by the pagination, with copies of the blocks in place of indices. A
// side or full block that is absent comes back as an empty optional.
std::vector<BlockRowGroup> buildRowGroups(const std::vector<BlockConfig>& blocks, bool twoColumn) {
    std::vector<BlockRowGroup> out;
    for (const auto& row : groupIndices(blocks, allIndices(blocks.size()), twoColumn)) {
        BlockRowGroup group;
        auto at = [&](int i) { return i >= 0 ? std::optional<BlockConfig>(blocks[static_cast<std::size_t>(i)]) : std::nullopt; };
        group.kind = row.paired ? BlockRowGroup::Kind::paired : BlockRowGroup::Kind::full;
        group.block = at(row.full);
        group.left = at(row.left);
        group.right = at(row.right);
        out.push_back(std::move(group));
    }
    return out;
}

// The height to keep free for a set of footers: side footers share the same strip, so just the
// taller lane counts. Left 30, right 50 and full 20 give 70. It has to agree with the stacking in
// placePageFooters, or the flow would run into the footers.
double columnFooterReserve(const std::vector<BlockConfig>& footers, const InvoiceDocument& document,
                           const TwoColumnGeometry& geometry) {
    double left = 0, right = 0, full = 0;
    for (const auto& footer : footers) {
        Lane lane = laneOf(footer);
        double height = measureBlock(footer, document, laneWidth(lane, geometry)).height;
        (lane == Lane::left ? left : lane == Lane::right ? right : full) += height;
    }
    return full + std::max(left, right);
}

void finishTwoColumnPage(TwoColumnPagingState& state, double pageWidth, double pageHeight, double marginTop) {
    LaidOutPage page;
    page.pageIndex = state.pageIndex;
    page.width = pageWidth;
    page.height = pageHeight;
    page.blocks = std::move(state.blocks);
    state.pages.push_back(std::move(page));
    // Clearing after the move makes sure the next page starts with an empty list.
    state.blocks.clear();
    state.yLeft = state.yRight = marginTop;
    ++state.pageIndex;
    // Ids are unique per page only, so repeats can appear on the next page.
    state.placedIds.clear();
}

// Stacks the footers upwards from the bottom margin, with the side lanes at the very bottom and
// the full-width ones above the taller of them. Their spacing is not used, just as in
// columnFooterReserve.
void placePageFooters(LaidOutPage& page, const std::vector<BlockConfig>& footers, const InvoiceDocument& document,
                      const TwoColumnGeometry& geometry) {
    std::vector<MeasuredBlock> lanes[3];
    double sums[3] = {0, 0, 0};
    for (const auto& footer : footers) {
        Lane lane = laneOf(footer);
        auto measured = measureBlock(footer, document, laneWidth(lane, geometry));
        if (!(measured.height > 0)) continue;
        sums[static_cast<int>(lane)] += measured.height;
        lanes[static_cast<int>(lane)].push_back(std::move(measured));
    }
    const double bottom = geometry.pageHeight - geometry.marginBottom;
    for (Lane lane : {Lane::left, Lane::right, Lane::full}) {
        // The sums for the side lanes are complete by now. With bottom at 760 and lanes of 50 and
        // 30, full-width footers end at 710.
        double y = lane == Lane::full ? bottom - std::max(sums[0], sums[1]) : bottom;
        auto& list = lanes[static_cast<int>(lane)];
        // Walked backwards so that the footers read in list order from top to bottom. For heights
        // 20 then 30 and a bottom of 760, the second is placed at 730 and the first at 710.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            y -= it->height;
            page.blocks.push_back(placeMeasuredBlockAt(*it, laneX(lane, geometry), y, laneWidth(lane, geometry), false));
        }
    }
}

// A block with visibility "all" goes into both the first-page and the later-page list of its kind.
// The flow holds what starts on the first page, though it may run on to later ones.
std::vector<LaidOutPage> paginateTwoColumns(const InvoiceDocument& document, const std::vector<BlockConfig>& blocks,
                                            const TwoColumnGeometry& geometry) {
    std::vector<BlockConfig> firstFooters, laterFooters, flow, repeats;
    for (const auto& block : blocks) {
        const std::string visibility = effectivePageVisibility(block);
        const bool first = visibility == "first-only" || visibility == "all";
        const bool later = visibility == "continuation-only" || visibility == "all";
        if (isFooterBlock(block)) {
            if (first) firstFooters.push_back(block);
            if (later) laterFooters.push_back(block);
            continue;
        }
        if (first) flow.push_back(block);
        if (later && !isTableFlowBlockType(block.type)) repeats.push_back(block);
    }

    // Initialized by position, so these values must follow the order of the members. The reserves
    // are computed here because room needs them before any block is placed.
    TwoColumnPass pass{document, geometry, flow, repeats, groupIndices(repeats, allIndices(repeats.size()), true),
                       columnFooterReserve(firstFooters, document, geometry),
                       columnFooterReserve(laterFooters, document, geometry), {}, std::vector<bool>(flow.size())};
    pass.state.yLeft = pass.state.yRight = geometry.marginTop;

    // First every flow block that is not of a table-flow kind, then the whole
    // flow (the table-flow blocks land below that content); both break pages.
    std::vector<int> nonTable;
    for (std::size_t i = 0; i < flow.size(); ++i)
        if (!isTableFlowBlockType(flow[i].type)) nonTable.push_back(static_cast<int>(i));
    auto queued = [](std::vector<IndexRow> rows) {
        std::deque<QueuedRow> queue;
        for (auto& row : rows) queue.push_back({row, 0});
        return queue;
    };
    // This run and the next share one pass, so its cursors, pages and flowDone carry over, and the
    // second run skips what the first has settled.
    if (!nonTable.empty()) pass.run(queued(groupIndices(flow, nonTable, true)), true, false);
    pass.run(queued(groupIndices(flow, allIndices(flow.size()), true)), true, false);
    // Closes the page in progress, even one without blocks, so the result has at least one page.
    finishTwoColumnPage(pass.state, geometry.pageWidth, geometry.pageHeight, geometry.marginTop);

    // The choice by pageIndex matches the one in room, so each page gets the footers its space was
    // reserved for.
    for (auto& page : pass.state.pages)
        placePageFooters(page, page.pageIndex == 0 ? firstFooters : laterFooters, document, geometry);
    // A member is not moved implicitly on return; without std::move the pages would be copied.
    return std::move(pass.state.pages);
}

}  // namespace brevanto
