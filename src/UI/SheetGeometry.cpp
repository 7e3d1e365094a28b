/*
 * Works out how large a dialog may be on a given screen and applies that as its minimum and
 * current size.
 */
#include "UI/SheetGeometry.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace brevanto::ui {

SheetSizes sheetSizes(QSize minimum, QSize ideal, QSize available) {
    // Leave room for the window frame and the desktop's panels.
    const QSize room(std::max(200, available.width() - 48), std::max(200, available.height() - 64));
    const QSize floor = minimum.boundedTo(room);
    // With 800 by 600 available, room is 752 by 536; a minimum of 600 by 560 and an ideal of 700
    // by 700 give a floor of 600 by 536 and a size of 700 by 536.
    const QSize size = ideal.expandedTo(minimum).boundedTo(room).expandedTo(floor);
    return {floor, size};
}

void fitSheetToScreen(QWidget* sheet, QSize minimum, QSize ideal, const QWidget* parent) {
    const QWidget* anchor = parent ? parent->window() : sheet;
    QScreen* screen = anchor ? anchor->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : ideal;
    const SheetSizes sizes = sheetSizes(minimum, ideal, available);
    sheet->setMinimumSize(sizes.minimum);
    sheet->resize(sizes.size);
}

}  // namespace brevanto::ui
