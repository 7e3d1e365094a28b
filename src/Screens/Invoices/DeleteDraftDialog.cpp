/*
 * Asks for confirmation before a draft invoice is removed, putting a label into a fixed Dutch
 * warning and leaving the showing and both callbacks to the shared destructive question helper.
 */
#include "Screens/Invoices/DeleteDraftDialog.hpp"
#include "UI/PlainMessageBox.hpp"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace brevanto {

QString deleteDraftDialogMessage(const QString& label) {
    return QStringLiteral("Factuur ") + label +
           QStringLiteral(" en alle bijbehorende regelitems worden verwijderd. Dit kan niet ongedaan worden gemaakt.");
}

// Only a missing number falls through to the next choice: a present but empty string is returned
// as it is. Without an invoice number, a local draft number "C-12" gives the label "C-12".
QString deleteDraftDialogLabel(const std::optional<std::string>& invoiceNumber,
                               const std::optional<std::string>& localDraftNumber) {
    if (invoiceNumber) return QString::fromStdString(*invoiceNumber);
    if (localDraftNumber) return QString::fromStdString(*localDraftNumber);
    return QStringLiteral("dit concept");
}

QMessageBox* openDeleteDraftDialog(QWidget* parent, const QString& label, std::function<void()> remove,
                                   std::function<void()> cancel) {
    // A slip of Enter must not delete.
    ui::DestructiveQuestion question{QStringLiteral("Factuur verwijderen?"), deleteDraftDialogMessage(label),
                                     std::nullopt, QStringLiteral("Verwijderen")};
    QMessageBox* dialog = ui::askDestructive(parent, question, std::move(remove), std::move(cancel));
    dialog->setObjectName(QStringLiteral("deleteDraftDialog"));
    // The role tells the buttons apart, so the names hold whatever order the box lists them in. A
    // button without the destructive role gets the cancel names.
    for (QAbstractButton* button : dialog->buttons()) {
        const bool removes = dialog->buttonRole(button) == QMessageBox::DestructiveRole;
        button->setObjectName(removes ? QStringLiteral("deleteDraftConfirm") : QStringLiteral("deleteDraftCancel"));
        button->setAccessibleName(removes ? QStringLiteral("Verwijderen") : QStringLiteral("Annuleren"));
    }
    return dialog;
}

}  // namespace brevanto
