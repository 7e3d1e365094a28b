#pragma once
// The customer form and the contact-person form as window-modal sheets:
// a bar with the cancel and confirm buttons around the form's title, and the
// form in a scroll area, at most 640 wide. Saves run on the environment's
// worker, so closing a sheet never cancels a write that has started.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "Screens/Customers/ContactPersonFormModel.hpp"
#include "Screens/Customers/CustomerFormModel.hpp"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace brevanto {

namespace ui {
class ActivitySpinner;
class AvatarPicker;
class BrevantoAlert;
class FileDialogs;
class SettingsFieldRow;
class SettingsSelectRow;
class TokenLabel;
class SettingsToggleRow;
}  // namespace ui

// Window-modal, deleted on close, sized between the minimum and the ideal
// size within the screen, opened with open().
void presentSheet(QDialog* sheet, QWidget* over, QSize minimum, QSize ideal);

class CustomerEditDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimum{560, 640};
    static constexpr QSize kIdeal{680, 780};

    CustomerEditDialog(CustomersEnvironment environment, std::optional<std::string> customerId,
                       CustomerFormModel::OnCreated onCreated, QWidget* parent = nullptr);
    CustomerFormModel& model() { return *model_; }
    QAbstractButton* saveButton() const { return save_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    ui::SettingsFieldRow* field(const QString& label) const;

    // Builds and opens the sheet over `over`.
    static CustomerEditDialog* present(QWidget* over, CustomersEnvironment environment,
                                       std::optional<std::string> customerId,
                                       CustomerFormModel::OnCreated onCreated = {});

private:
    void refresh();
    void fill();

    CustomerFormModel* model_;
    QAbstractButton* cancel_;
    QAbstractButton* save_;
    ui::ActivitySpinner* spinner_;
    QWidget* column_;
    QVBoxLayout* alertSlot_;
    QPointer<ui::BrevantoAlert> alert_;
    // The widget of each row of customerFormRows().
    std::vector<std::pair<const CustomerFormRow*, ui::SettingsFieldRow*>> fields_;
    std::vector<std::pair<const CustomerFormRow*, ui::SettingsSelectRow*>> selects_;
};

class ContactPersonEditDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimum{480, 480};
    static constexpr QSize kIdeal{560, 640};

    ContactPersonEditDialog(CustomersEnvironment environment, std::string customerId,
                            std::optional<ContactPersonRecord> person, ui::FileDialogs& dialogs,
                            QWidget* parent = nullptr);
    ContactPersonFormModel& model() { return *model_; }
    QAbstractButton* saveButton() const { return save_; }
    // While the sheet edits a stored person; none for a new one.
    QAbstractButton* deleteButton() const { return actions_->isHidden() ? nullptr : delete_; }
    QString shownTitle() const;
    ui::SettingsFieldRow* nameField() const { return name_; }
    ui::SettingsFieldRow* emailField() const { return email_; }
    ui::AvatarPicker* picker() const { return picker_; }

    static ContactPersonEditDialog* present(QWidget* over, CustomersEnvironment environment, std::string customerId,
                                            std::optional<ContactPersonRecord> person);

private:
    void refresh();
    void confirmDelete();

    CustomersEnvironment environment_;
    ContactPersonFormModel* model_;
    QAbstractButton* save_;
    QAbstractButton* delete_ = nullptr;
    QWidget* actions_ = nullptr;
    ui::TokenLabel* title_ = nullptr;
    ui::AvatarPicker* picker_;
    ui::SettingsFieldRow* name_;
    ui::SettingsFieldRow* email_;
    ui::SettingsFieldRow* phone_;
    ui::SettingsToggleRow* primary_;
    ui::SettingsToggleRow* invoice_;
    QVBoxLayout* alertSlot_;
    QWidget* emailAlert_ = nullptr;
    QWidget* saveAlert_ = nullptr;
    std::optional<QString> shownEmailError_, shownSaveError_;
};

// Asks before a contact person is deleted; `confirmed` runs on "Verwijderen".
// The question, open (window-modal) over `parent`.
QWidget* askToDeleteContactPerson(QWidget* parent, std::function<void()> confirmed);

}  // namespace brevanto
