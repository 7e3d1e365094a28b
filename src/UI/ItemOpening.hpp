#pragma once
// Opening an item of a list by one gesture, once. A view reports a mouse
// pick as `clicked` and, on a desktop set to single-click activation, also as
// `activated`; a double click adds an `activated` to its first `clicked`;
// Return and Enter are `activated` alone. Connected through here, each of
// these opens the item exactly once.
#include <QModelIndex>
#include <functional>

class QAbstractItemView;
class QObject;

namespace brevanto::ui {

// `open` runs once per gesture on `view`, for as long as `context` lives.
void connectItemOpening(QAbstractItemView* view, QObject* context, std::function<void(const QModelIndex&)> open);

}  // namespace brevanto::ui
