#pragma once
// An editor over a block of an invoice page whose Tab stops are not all inside
// it (the line table's delete buttons stand on the page beside their rows):
// the page chains these, in this order, where the block stands on the page.
#include <QList>

class QWidget;

namespace brevanto {

class PageEditorTabStops {
public:
    virtual ~PageEditorTabStops() = default;
    virtual QList<QWidget*> tabStops() const = 0;
};

}  // namespace brevanto
