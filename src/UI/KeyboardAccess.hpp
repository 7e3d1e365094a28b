#pragma once
// What the whole program does for a person on the keyboard, in one place:
// - the one visible focus ring: an accent ring (drawn by the application style
//   from the colour tokens) around whichever control has the keyboard focus,
//   once the focus moved by the keyboard (Tab, Shift+Tab, a shortcut, a
//   window coming to the front); a mouse press hides it again, as desktop
//   users expect. Controls that draw their own ring set "drawsOwnFocusRing";
// - the context menu from the keyboard: Shift+F10 (and the menu key where the
//   platform does not already send it as a context menu) opens the focused
//   control's context menu at the control, or at its current row;
// - out of a multi-line text field by Ctrl+Tab and Ctrl+Shift+Tab (Tab
//   itself types a tab there).
#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace brevanto::ui {

class KeyboardAccess : public QObject {
    Q_OBJECT
public:
    // Installs it on the application once (later calls do nothing).
    static KeyboardAccess& install();
    // The control the focus ring surrounds now, or null.
    QWidget* ringed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardAccess();
    void ring(QWidget* widget);
    static bool openContextMenu(QWidget* focused);
    static bool leavesByCtrlTab(const QWidget* widget);

    QPointer<QFocusFrame> frame_;
    bool platformSendsMenuKey_ = false;
};

}  // namespace brevanto::ui
