#pragma once
// The app lock over the whole application, not only over the windows that
// carry a gate. While the lock is locked:
//   - every other top-level window of the client (sheets, message boxes,
//     popovers, menus, tooltips) is hidden, also one that opens while locked,
//     and shown again at its place on unlock, with what was typed in it;
//     a dialog running its own exec() loop keeps that loop (it is hidden,
//     not finished), a menu in an exec() loop ends as if nothing was chosen;
//   - no input event and no shortcut reaches anything but the gates' own
//     controls (Tab moves only between them), and the keyboard focus sits on
//     the unlock button of the window that was in front;
//   - the accessibility tree holds only the gates: a window's content and
//     the hidden windows are no children of the application or of their
//     window; and no covered object answers on its own either (an
//     accessibility client can address an object by its path, without the
//     tree): every covered widget and action stands for an object that is
//     not there (not valid, no text, no action) until the unlock.
// Input the window system hands to a window is judged at the widget it goes
// to, so the cover's own controls take keys and clicks like any other.
// While the client is in the background (obscured) every window without a
// gate of its own (sheets, message boxes, menus, popovers, also one that
// opens meanwhile) carries the privacy cover too, and tooltips close.
// On unlock the focus goes back where it was. One shield per lock; the gates
// register with it when they are installed.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

namespace brevanto {
class BiometricAppLock;
}

namespace brevanto::shell {

class AppLockGate;

class AppLockShield final : public QObject {
    Q_OBJECT
public:
    // The lock's shield, made at the first call.
    static AppLockShield& of(BiometricAppLock& lock);
    // The shield whose lock is locked now, if any.
    static AppLockShield* engagedShield();
    ~AppLockShield() override;

    bool engaged() const { return engaged_; }
    void addGate(AppLockGate* gate);
    // The gate laid over `window`, if it has one.
    AppLockGate* gateOf(const QWidget* window) const;
    // Whether `object` is one of the gates or inside one.
    bool isCover(const QObject* object) const;
    // The gates of the visible windows.
    std::vector<AppLockGate*> visibleGates() const;
    // Whether `object` (a widget or an action) is under the lock now: an
    // accessibility client finds nothing there.
    bool coversAccessible(const QObject* object) const;
    // Runs `action` (a control of the cover acting); the windows it opens
    // (the sign-out confirmation) belong to the cover while the lock holds.
    void admitWindowsOf(const std::function<void()>& action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppLockShield(BiometricAppLock& lock);
    void lockChanged();
    void obscuredChanged();
    void veil(QWidget* window);
    // The application's event filter is there while locked or obscured.
    void updateFilter();
    void coverAccessibleObjects();
    // Every covered object, or those of `within` only.
    void uncoverAccessibleObjects(const QWidget* within = nullptr);
    void engage();
    void release();
    void hold(QWidget* window);
    void forget(const QObject* window);
    void focusChanged(QWidget* now);
    void focusFront();
    void rememberFocus(QWidget* window, QWidget* focus);

    struct Held {
        QPointer<QWidget> window;
        QRect geometry;
        QPointer<QWidget> focus;
        bool popup = false;
    };

    QPointer<BiometricAppLock> lock_;
    std::vector<QPointer<AppLockGate>> gates_;
    std::vector<Held> held_;
    std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> gatedFocus_;  // window, its focus widget
    std::vector<QPointer<QWidget>> admitted_;
    bool admitting_ = false;
    std::vector<QPointer<QWidget>> veils_;
    QPointer<QWidget> activeWindow_;
    QPointer<QWidget> focusWidget_;
    bool engaged_ = false;
    bool filtering_ = false;
};

}  // namespace brevanto::shell
