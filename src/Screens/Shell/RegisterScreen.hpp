#pragma once
// Account creation without a password: the sheet's form asks for an e-mail
// address and has the environment send a magic link; the waiting view then
// names the address and offers to send the link again, at most once a minute.
#include <QDialog>
#include <QString>
#include <chrono>

class QLabel;
class QLineEdit;
class QAbstractButton;
class QStackedWidget;
class QTimer;

namespace brevanto {
class AppEnvironment;
}

namespace brevanto::shell {

class FieldGroup;

// Trims the space separators (category Zs) and tabs at both ends; line breaks stay.
QString trimSpaces(const QString& text);

class VerifyEmailScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCooldownSeconds = 60;
    VerifyEmailScreen(AppEnvironment& environment, QString email, QWidget* parent = nullptr);
    int cooldown() const { return cooldown_; }
    bool resending() const { return resending_; }
    QAbstractButton* resendButton() const { return resend_; }
    void resend();
    // One countdown step; the tests shorten it.
    void setTickInterval(std::chrono::milliseconds interval);

private:
    void setCooldown(int seconds);
    void refresh();

    AppEnvironment& environment_;
    QString email_;
    int cooldown_ = 0;
    bool resending_ = false;
    QAbstractButton* resend_;
    QTimer* tick_;
};

class RegisterScreen final : public QDialog {
    Q_OBJECT
public:
    explicit RegisterScreen(AppEnvironment& environment, QWidget* parent = nullptr);

    static bool isEmailValid(const QString& email);
    void submit();
    QLineEdit* emailField() const { return email_; }
    QAbstractButton* sendButton() const { return send_; }
    VerifyEmailScreen* verifyScreen() const { return verify_; }
    bool sending() const { return sending_; }
    QString error() const { return error_; }

private:
    void refresh();
    void showForm();

    AppEnvironment& environment_;
    QStackedWidget* pages_;
    QLineEdit* email_;
    FieldGroup* group_;
    QAbstractButton* send_;
    VerifyEmailScreen* verify_ = nullptr;
    bool sending_ = false;
    QString error_;
};

}  // namespace brevanto::shell
