#pragma once
// The size of a sheet (a window-modal dialog): its ideal size, never below
// its minimum, and both clamped to the screen the parent window is on, so a
// sheet on a small screen still fits whole.
#include <QSize>

class QWidget;

namespace brevanto::ui {

// Sets the minimum and the current size of `sheet`; `parent` picks the screen
// (the sheet's own screen when null).
void fitSheetToScreen(QWidget* sheet, QSize minimum, QSize ideal, const QWidget* parent = nullptr);

// The sizes `fitSheetToScreen` gives for a screen of `available` size.
struct SheetSizes {
    QSize minimum;
    QSize size;
};
SheetSizes sheetSizes(QSize minimum, QSize ideal, QSize available);

}  // namespace brevanto::ui
