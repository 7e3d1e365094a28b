/*
 * Wraps items into rows with one shared row breaker, so the height promised for a width and the
 * positions set at that width follow the same breaks. breakRows works on plain sizes, fittingSize
 * adds up its rows, and the layout's overrides feed them the hints of the items that are not
 * empty. The layout owns its items until takeAt hands one out.
 */
#include "Screens/Schedules/ScheduleFlowLayout.hpp"

#include <QWidget>
#include <algorithm>

namespace brevanto {

ScheduleFlowLayout::ScheduleFlowLayout(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing) {
    setContentsMargins(QMargins());
}

// QLayout leaves deleting the items to the subclass. takeAt(0) gives null once the list is empty,
// which ends the loop.
ScheduleFlowLayout::~ScheduleFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

std::vector<ScheduleFlowLayout::Row> ScheduleFlowLayout::breakRows(const std::vector<QSize>& sizes,
                                                                   int availableWidth, int spacing) {
    const bool bounded = availableWidth >= 0;
    std::vector<Row> rows;
    Row current;
    for (const QSize& size : sizes) {
        const int candidate = current.sizes.empty() ? size.width() : current.width + spacing + size.width();
        // A row that is exactly full still fits, and an empty row takes an item of any width, so
        // no empty row is pushed. Widths 50, 40 and 30 in 100 with spacing 10: 50 + 10 + 40 = 100
        // stays, 100 + 10 + 30 = 140 breaks, giving rows of 100 and 30.
        if (bounded && availableWidth < candidate && !current.sizes.empty()) {
            rows.push_back(std::move(current));
            // Moving a Row only copies its width and height, so without this reset they would
            // carry over into the next row.
            current = Row{};
        }
        current.width = current.sizes.empty() ? size.width() : current.width + spacing + size.width();
        current.height = std::max(current.height, size.height());
        current.sizes.push_back(size);
    }
    if (!current.sizes.empty()) rows.push_back(std::move(current));
    return rows;
}

QSize ScheduleFlowLayout::fittingSize(const std::vector<QSize>& sizes, int availableWidth, int spacing) {
    const auto rows = breakRows(sizes, availableWidth, spacing);
    // Must come before the spacing sum: with no rows the unsigned size() - 1 would wrap around.
    if (rows.empty()) return {0, 0};
    int height = 0;
    int widest = 0;
    for (const Row& row : rows) {
        height += row.height;
        widest = std::max(widest, row.width);
    }
    height += spacing * static_cast<int>(rows.size() - 1);
    return {availableWidth >= 0 ? std::min(availableWidth, widest) : widest, height};
}

std::vector<QSize> ScheduleFlowLayout::itemSizes() const {
    std::vector<QSize> sizes;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        sizes.push_back(item->sizeHint());
    }
    return sizes;
}

void ScheduleFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int ScheduleFlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* ScheduleFlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }
QLayoutItem* ScheduleFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int ScheduleFlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Clamped at zero because a negative width means unbounded to breakRows and would give the
    // height of a single row.
    return fittingSize(itemSizes(), std::max(0, width - m.left() - m.right()), gap_).height() + m.top() + m.bottom();
}

QSize ScheduleFlowLayout::sizeHint() const {
    // Unbounded: every item in one row.
    const QMargins m = contentsMargins();
    return fittingSize(itemSizes(), -1, gap_) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize ScheduleFlowLayout::minimumSize() const {
    // As narrow as the widest item, which then stands alone.
    QSize minimum(0, 0);
    for (const QSize& size : itemSizes()) minimum = minimum.expandedTo(size);
    const QMargins m = contentsMargins();
    return minimum + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void ScheduleFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    std::vector<QLayoutItem*> shown;
    // The same filter and order as itemSizes: `next` below runs through both in step, so a
    // difference would give items each other's sizes.
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.push_back(item);
    const auto rows = breakRows(itemSizes(), area.width(), gap_);
    std::size_t next = 0;
    int y = area.top();
    for (const Row& row : rows) {
        int x = area.left();
        for (const QSize& size : row.sizes) {
            shown[next++]->setGeometry(QRect(QPoint(x, y), size));  // rows share their top edge
            x += size.width() + gap_;
        }
        y += row.height + gap_;
    }
}

}  // namespace brevanto
