#pragma once
// The app lock's face in a window: laid over the whole window, the privacy
// cover while the window is obscured, the unlock screen while locked (which
// asks for the authentication at once). One lock serves every window. When the
// lock finds no way to authenticate on this machine it stays locked and the
// unlock screen offers signing out (`signOut`, given the covered window).
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QAbstractButton;

namespace brevanto {
class BiometricAppLock;
}

namespace brevanto::shell {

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QPointer<BiometricAppLock> lock_;
    QWidget* overlay_;
    QWidget* cover_;
    QAbstractButton* unlock_;
    QLabel* signOutNote_;
    QAbstractButton* signOut_;
    SignOut signOutAction_;
    bool wasLocked_ = false;
};

}  // namespace brevanto::shell
