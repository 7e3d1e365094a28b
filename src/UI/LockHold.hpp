#pragma once
// A window the app lock hides while it is locked is not closed: it is shown
// again, as it was, on unlock. Code that treats its window being hidden as
// closed (a popover that ends its presentation) asks this first.
#include <QVariant>
#include <QWidget>

namespace brevanto::ui {

inline constexpr const char* kHeldByLockProperty = "brevantoHeldByLock";

inline bool isHeldByLock(const QWidget* window) {
    return window != nullptr && window->property(kHeldByLockProperty).toBool();
}

}  // namespace brevanto::ui
