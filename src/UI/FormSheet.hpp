#pragma once
// The frame of a small form sheet, the kind that asks for a value or two
// before an action: window-modal on the app background and sized to the
// screen, the title (also the window's) over a muted message, the caller's
// fields, and at the bottom the dismissing and the confirming button at the
// trailing end.
#include <QSize>
#include <QString>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace brevanto::ui {

// Sets `sheet` up and gives the column the caller adds its fields to;
// `parent` picks the screen the sizes are fitted to.
QVBoxLayout* beginFormSheet(QDialog* sheet, const QString& title, const QString& message, QSize minimum,
                            QSize ideal, const QWidget* parent);

// Ends the column with the room that is left, then the two buttons.
void finishFormSheet(QVBoxLayout* column, QWidget* dismiss, QWidget* confirm);

}  // namespace brevanto::ui
