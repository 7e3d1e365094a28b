#pragma once
// What the main window shows while nobody is signed in or a sign-in runs: the
// logo, the tagline, "Inloggen bij Brevanto" and "Account aanmaken" (the
// registration sheet), the progress while signing in, and the environment's
// last sign-in failure with its technical detail on request.
#include <QPointer>
#include <QWidget>

#include "Screens/Shell/RegisterScreen.hpp"

class QLabel;
class QAbstractButton;

namespace brevanto {
class AppEnvironment;
}

namespace brevanto::shell {



class LoginScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(AppEnvironment& environment, QWidget* parent = nullptr);
    RegisterScreen* registerSheet() const { return registerSheet_.data(); }
    void openRegistration();

private:
    void refresh();

    AppEnvironment& environment_;
    QWidget* actions_;
    QWidget* progress_;
    QLabel* keyringNotice_;
    QWidget* errorPanel_;
    QLabel* errorMessage_;
    QLabel* errorDetail_;
    QAbstractButton* detailToggle_;
    bool showLoginErrorDetail_ = false;
    QPointer<RegisterScreen> registerSheet_;
};

}  // namespace brevanto::shell
