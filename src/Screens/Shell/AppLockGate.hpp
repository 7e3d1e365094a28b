#pragma once
// The app lock's face in a window: laid over the whole window, the privacy
// cover while the window is obscured, the unlock screen while locked (which
// asks for the authentication at once). One lock serves every window.
#include <QPointer>
#include <QWidget>

class QLabel;
class QAbstractButton;

namespace brevanto {
class BiometricAppLock;
}

namespace brevanto::shell {

class AppLockGate final : public QWidget {
    Q_OBJECT
public:
    // Covers `window` (its child), following `lock` live.
    AppLockGate(BiometricAppLock& lock, QWidget* window);
    // Installs a gate on a window.
    static AppLockGate* install(BiometricAppLock& lock, QWidget* window);
    bool showsOverlay() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QPointer<BiometricAppLock> lock_;
    QWidget* overlay_;
    QWidget* cover_;
    QAbstractButton* unlock_;
    bool wasLocked_ = false;
};

}  // namespace brevanto::shell
