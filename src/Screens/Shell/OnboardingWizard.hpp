#pragma once
// The onboarding of a new account: company details with the terms, a
// passkey, integrations, a first customer and a closing page. Each step left
// forward is reported to the server; the closing page completes the sign-in.
#include <QWidget>
#include <cstdint>
#include <functional>

class QStackedLayout;
class QVBoxLayout;

namespace brevanto {
class AppEnvironment;
class BackgroundServices;
}

namespace brevanto::ui {
class OnboardingStepper;
}

namespace brevanto::shell {


class OnboardingWizard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepCount = 4;
    OnboardingWizard(AppEnvironment& environment, BackgroundServices& services, QWidget* parent = nullptr);
    int step() const { return step_; }
    void advance();
    void skipToDone();
    void finish();

signals:
    void stepChanged(int step);

private:
    void showStep();

    AppEnvironment& environment_;
    BackgroundServices& services_;
    int step_ = 0;
    ui::OnboardingStepper* stepper_;
    QVBoxLayout* body_;
    QWidget* page_ = nullptr;
};

}  // namespace brevanto::shell
