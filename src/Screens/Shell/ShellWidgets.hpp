#pragma once
// Small building blocks of the shell's forms, over the design system: a slot
// that shows an alert on demand, a group of labelled text fields, and the
// centred column the sign-in and onboarding pages are laid out in.
#include <QString>
#include <QWidget>

#include "Screens/Shell/ShellLook.hpp"
#include "UI/SemanticTone.hpp"

class QLabel;
class QLineEdit;
class QAbstractButton;
class QVBoxLayout;

namespace brevanto::ui {
class BrevantoAlert;
class SettingsGroup;
}

namespace brevanto::shell {

// Where an alert appears: hidden until show() puts a BrevantoAlert of the
// slot's tone in it (a dismissible one hides the slot again).
class Alert final : public QWidget {
    Q_OBJECT
public:
    Alert(ui::SemanticTone tone, QWidget* parent = nullptr, bool dismissible = false);
    void show(const QString& title, const QString& message = {});
    QString title() const { return title_; }
    QString message() const { return message_; }
    ui::BrevantoAlert* alert() const { return alert_; }

private:
    ui::SemanticTone tone_;
    bool dismissible_;
    QString title_, message_;
    ui::BrevantoAlert* alert_ = nullptr;
};

// A settings group of rows: one labelled line edit per row.
class FieldGroup final : public QWidget {
    Q_OBJECT
public:
    explicit FieldGroup(QWidget* parent = nullptr);
    QLineEdit* addField(const QString& label, const QString& placeholder, const QString& objectName);
    // A row holding any widget (a toggle, a link row).
    void addRow(QWidget* row);
    // The error text under the group's last field; empty hides it.
    void setError(const QString& error);

private:
    ui::SettingsGroup* group_;
    QLabel* error_;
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
