#pragma once
// Small building blocks of the shell's forms: an alert box, a section header,
// a group of labelled text fields, and the centred column the sign-in and
// onboarding pages are laid out in.
#include <QFrame>
#include <QString>
#include <functional>

#include "Screens/Shell/ShellLook.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace brevanto::shell {

class Alert final : public QFrame {
    Q_OBJECT
public:
    // `onDismiss` empty: no dismiss button.
    Alert(Tone tone, QWidget* parent = nullptr, std::function<void()> onDismiss = {});
    void show(const QString& title, const QString& message = {});
    QString title() const;
    QString message() const;

private:
    QLabel* title_;
    QLabel* message_;
};

QLabel* sectionHeader(const QString& title, QWidget* parent = nullptr);

// A rounded group of rows: one labelled line edit per row (SettingsFieldRow).
class FieldGroup final : public QFrame {
    Q_OBJECT
public:
    explicit FieldGroup(QWidget* parent = nullptr);
    QLineEdit* addField(const QString& label, const QString& placeholder, const QString& objectName);
    // A row holding any widget (a toggle, a link row).
    void addRow(QWidget* row);
    // The error text under the group's last field; empty hides it.
    void setError(const QString& error);

private:
    QVBoxLayout* rows_;
    QLabel* error_;
    int rowCount_ = 0;
};

// The one column of a screen outside the sidebar, at most `maxWidth` wide
// and centred; `content` is where the caller adds its items.
struct CenteredColumn {
    QWidget* page = nullptr;
    QVBoxLayout* content = nullptr;
};
CenteredColumn centeredColumn(QWidget* parent, int maxWidth, int spacing, int padding, bool scrolling,
                              bool verticallyCentred);

}  // namespace brevanto::shell
