#pragma once
// The app lock's face in a window: laid over the whole window, the privacy
// cover while the window is obscured, the unlock screen while locked (which
// asks for the authentication at once). One lock serves every window. When the
// lock finds no way to authenticate on this machine it stays locked and the
// unlock screen offers signing out (`signOut`, given the covered window).
// The rest of the application (other windows, input, shortcuts, focus, the
// accessibility tree) is the shield's (AppLockShield), which every gate
// registers with.
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QAbstractButton;

namespace brevanto {
class BiometricAppLock;
}

namespace brevanto::shell {

// The privacy cover's face: the lower-case word "brevanto" centred on the
// background, nothing else.
QWidget* makePrivacyCover(QWidget* parent);

// The privacy cover over a window without a gate of its own (a sheet, a
// message box, a menu, a popover) while the client is in the background: laid
// over the whole window and kept in front of what the window adds.
class AppLockVeil final : public QWidget {
    Q_OBJECT
public:
    explicit AppLockVeil(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class AppLockGate final : public QWidget {
    Q_OBJECT
public:
    using SignOut = std::function<void(QWidget* window)>;
    // Covers `window` (its child), following `lock` live.
    AppLockGate(BiometricAppLock& lock, QWidget* window, SignOut signOut = {});
    // Installs a gate on a window.
    static AppLockGate* install(BiometricAppLock& lock, QWidget* window, SignOut signOut = {});
    bool showsOverlay() const;
    // The sign-out offer of a lock that cannot authenticate here.
    QAbstractButton* signOutButton() const { return signOut_; }
    QAbstractButton* unlockButton() const { return unlock_; }
    // Shows the cover the lock's state asks for.
    void refresh();
    // The keyboard focus on the cover: the sign-out offer, else the unlock
    // button, else the cover itself (while the button waits for the prompt).
    void focusCover();
    // Tab inside the cover: the next (or previous) of its buttons.
    void focusNextInCover(bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    QPointer<BiometricAppLock> lock_;
    QWidget* overlay_;
    QWidget* cover_;
    QAbstractButton* unlock_;
    QLabel* refusedNote_;
    QLabel* signOutNote_;
    QAbstractButton* signOut_;
    SignOut signOutAction_;
    bool wasLocked_ = false;
};

}  // namespace brevanto::shell
