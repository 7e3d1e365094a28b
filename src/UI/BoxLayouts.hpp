#pragma once
// Small helpers for the boxes screens fill and refill.
#include <QLayout>
#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>

namespace brevanto::ui {

// A vertical layout on box with the given spacing and margins.
inline QVBoxLayout* columnIn(QWidget* box, int spacing, QMargins margins = {}) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Takes every item out of layout; its widgets are deleted once the event that
// asked for it has finished (one of them may be its sender). Hidden at once
// when asked, so that nothing stale shows meanwhile.
enum class HideAtOnce { no, yes };
inline void emptyLater(QLayout* layout, HideAtOnce hide = HideAtOnce::no) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (hide == HideAtOnce::yes) widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}
inline void emptyLater(QWidget* box, HideAtOnce hide = HideAtOnce::no) { emptyLater(box->layout(), hide); }

// Deletes every item of layout now, nested layouts and their widgets included.
inline void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
            delete inner;  // the item is the layout itself
            continue;
        }
        delete item->widget();
        delete item;
    }
}

}  // namespace brevanto::ui
