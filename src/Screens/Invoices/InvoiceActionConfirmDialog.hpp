#pragma once
// The small confirmations "Factuur heropenen" (a reason) and "Factuur
// annuleren" (a reason and the word ANNULEER). Window-modal; open with open().
// The fields edit the texts kept in InvoiceLifecycleActions, so what was typed
// is still there the next time a confirmation opens. The confirming button
// closes the dialog and starts the checked action.
#include <QDialog>
#include <QPointer>

#include "Screens/Invoices/InvoiceLifecycleActions.hpp"

namespace brevanto {

namespace ui {
class BrevantoButton;
class BrevantoTextField;
}  // namespace ui

class InvoiceActionConfirmDialog final : public QDialog {
    Q_OBJECT
public:
    using Action = InvoiceLifecycleActions::Action;

    InvoiceActionConfirmDialog(Action action, InvoiceLifecycleActions& actions, QWidget* parent = nullptr);

    ui::BrevantoTextField* reasonField() const { return reason_; }
    ui::BrevantoTextField* confirmField() const { return confirm_; }  // cancel only
    ui::BrevantoButton* confirmButton() const { return confirmButton_; }
    ui::BrevantoButton* dismissButton() const { return dismissButton_; }

private:
    Action action_;
    QPointer<InvoiceLifecycleActions> actions_;
    ui::BrevantoTextField* reason_;
    ui::BrevantoTextField* confirm_ = nullptr;
    ui::BrevantoButton* confirmButton_;
    ui::BrevantoButton* dismissButton_;
};

}  // namespace brevanto
