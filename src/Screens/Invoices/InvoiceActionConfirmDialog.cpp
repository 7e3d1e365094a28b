/*
 * Builds one dialog in two shapes, reopening or cancelling an invoice, chosen once in the
 * constructor. The fields start from texts held by the shared actions object and write each edit
 * straight back to it. That object also drives the confirming button through its changed signal.
 * Confirming closes the dialog first and then hands control to the matching action.
 */
#include "Screens/Invoices/InvoiceActionConfirmDialog.hpp"

#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/FormFields.hpp"
#include "UI/FormSheet.hpp"

namespace brevanto {

using ui::ButtonTreatment;

InvoiceActionConfirmDialog::InvoiceActionConfirmDialog(Action action, InvoiceLifecycleActions& actions,
                                                       QWidget* parent)
    : QDialog(parent), action_(action), actions_(&actions) {
    const bool reopen = action == Action::reopen;
    auto* column = ui::beginFormSheet(
        this, reopen ? QStringLiteral("Factuur heropenen") : QStringLiteral("Factuur annuleren"),
        reopen ? QStringLiteral("Zet de status terug naar concept.")
               : QStringLiteral("Status wordt geannuleerd; het factuurnummer blijft behouden."),
        QSize(400, reopen ? 220 : 280), QSize(440, reopen ? 240 : 300), parent);

    reason_ = new ui::BrevantoTextField(std::nullopt, reopen ? actions.reopenReason : actions.cancelReason,
                                        QStringLiteral("Reden (min. 10 tekens)"), std::nullopt, std::nullopt, this);
    reason_->setAccessibleName(QStringLiteral("Reden"));
    // Each action has its own reason text, so typing in one shape leaves the other's untouched.
    // The pointer is checked because the actions object can be destroyed while the dialog is open.
    // Text length does not affect the button here: the texts are stored as typed.
    connect(reason_, &ui::BrevantoTextField::textChanged, this, [this, reopen](const QString& text) {
        if (!actions_) return;
        (reopen ? actions_->reopenReason : actions_->cancelReason) = text;
    });
    column->addWidget(reason_);
    if (!reopen) {
        confirm_ = new ui::BrevantoTextField(std::nullopt, actions.cancelConfirm, QStringLiteral("Typ ANNULEER"),
                                             std::nullopt, std::nullopt, this);
        confirm_->setAccessibleName(QStringLiteral("Bevestiging"));
        connect(confirm_, &ui::BrevantoTextField::textChanged, this, [this](const QString& text) {
            if (actions_) actions_->cancelConfirm = text;
        });
        column->addWidget(confirm_);
    }

    dismissButton_ = new ui::BrevantoButton(reopen ? QStringLiteral("Annuleer") : QStringLiteral("Sluiten"),
                                            ButtonTreatment::secondary, this);
    dismissButton_->setObjectName(QStringLiteral("dismiss"));
    confirmButton_ = new ui::BrevantoButton(reopen ? QStringLiteral("Heropen") : QStringLiteral("Annuleer factuur"),
                                            reopen ? ButtonTreatment::primary : ButtonTreatment::destructive, this);
    confirmButton_->setObjectName(QStringLiteral("confirm"));
    ui::finishFormSheet(column, dismissButton_, confirmButton_);

    // A request already running: the confirmation can be read but not sent again.
    confirmButton_->setEnabled(!actions.isRunning());
    connect(&actions, &InvoiceLifecycleActions::changed, this, [this] {
        if (actions_) confirmButton_->setEnabled(!actions_->isRunning());
    });
    connect(dismissButton_, &QAbstractButton::clicked, this, &QDialog::reject);
    // The pointer and the action are copied before accept(), so nothing after it reads a member,
    // even if a handler of the closing destroys the dialog. The copy is a QPointer, so an actions
    // object destroyed during accept() is noticed too.
    connect(confirmButton_, &QAbstractButton::clicked, this, [this] {
        QPointer<InvoiceLifecycleActions> actions = actions_;
        const Action chosen = action_;
        accept();
        if (!actions) return;
        if (chosen == Action::reopen) actions->confirmReopen();
        else actions->confirmCancel();
    });
    // The chain is linked front to back: reason, then the typed word if that field exists, then
    // dismiss, then confirm. When reopening, the reason leads straight to dismiss.
    setTabOrder(reason_->input(), confirm_ ? confirm_->input() : dismissButton_);
    if (confirm_) setTabOrder(confirm_->input(), dismissButton_);
    setTabOrder(dismissButton_, confirmButton_);
}

}  // namespace brevanto
