#pragma once
// What the whole program does for a person on the keyboard, in one place:
// - the one visible focus ring: an accent ring (drawn by the application style
//   from the colour tokens) around whichever control has the keyboard focus,
//   once the focus moved by the keyboard (Tab, Shift+Tab, a shortcut, a
//   window coming to the front, the program moving it after a key); a mouse
//   press hides it again, also where the click makes the program move the
//   focus, as desktop users expect. Controls that draw their own ring set "drawsOwnFocusRing";
// - the context menu from the keyboard: Shift+F10 (and the menu key where the
//   platform does not already send it as a context menu) opens the focused
//   control's context menu at the control, or at its current row;
// - out of a multi-line text field by Ctrl+Tab and Ctrl+Shift+Tab (Tab
//   itself types a tab there, and the field's accessible description says so);
// - a popup menu nobody named is named after its title or the control it opens from;
// - a popup menu closes once one of its entries was chosen, however it was
//   chosen (a click and a key close it themselves; an entry pressed through
//   the accessibility interface, as a screen reader or a voice control does,
//   left it open).
#include <QObject>
#include <QPointer>
#include <QString>

class QFocusFrame;
class QMenu;
class QWidget;

namespace brevanto::ui {

class KeyboardAccess : public QObject {
    Q_OBJECT
public:
    // Installs it on the application once (later calls do nothing).
    static KeyboardAccess& install();
    // The control the focus ring surrounds now, or null.
    QWidget* ringed() const;
    // Whether `widget` shows that it has the keyboard's focus now: the ring is
    // on it (or around it). A list draws its current row's focus mark only
    // then, not after a click. Without the install, always (Qt's own way).
    static bool showsKeyboardFocus(const QWidget* widget);
    // The description of a multi-line field that keeps Tab as text.
    static inline const QString leaveByCtrlTabText =
        QStringLiteral("Tab voegt een tab in; Ctrl+Tab gaat naar het volgende veld, Ctrl+Shift+Tab naar het vorige.");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardAccess();
    void ring(QWidget* widget);
    static bool openContextMenu(QWidget* focused);
    static bool leavesByCtrlTab(const QWidget* widget);
    static void describeLeaving(QWidget* widget);
    static void nameMenu(QMenu* menu);
    void closeAfterChoice(QMenu* menu);
    void closeChosenMenu();

    QPointer<QFocusFrame> frame_;
    bool platformSendsMenuKey_ = false;
    // The last press came from the mouse (not from a key).
    bool pointerLast_ = false;
};

}  // namespace brevanto::ui
