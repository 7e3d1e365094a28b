#include "UI/ItemOpening.hpp"

#include <QAbstractItemView>
#include <QStyle>
#include <QTimer>
#include <memory>

namespace brevanto::ui {

void connectItemOpening(QAbstractItemView* view, QObject* context, std::function<void(const QModelIndex&)> open) {
    struct Gesture {
        bool doubleClickSeen = false;  // until the double click's own events are done
    };
    auto gesture = std::make_shared<Gesture>();
    const auto activatesOnSingleClick = [view] {
        return view->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, view) != 0;
    };
    QObject::connect(view, &QAbstractItemView::clicked, context, [open, activatesOnSingleClick](const QModelIndex& index) {
        // The activation that follows in the same release opens it.
        if (!activatesOnSingleClick()) open(index);
    });
    QObject::connect(view, &QAbstractItemView::doubleClicked, context, [gesture, context](const QModelIndex&) {
        gesture->doubleClickSeen = true;
        QTimer::singleShot(0, context, [gesture] { gesture->doubleClickSeen = false; });
    });
    QObject::connect(view, &QAbstractItemView::activated, context, [open, gesture](const QModelIndex& index) {
        // A double click's activation: its first click opened the item already.
        if (gesture->doubleClickSeen) return;
        open(index);
    });
}

}  // namespace brevanto::ui
