#include "Screens/Invoices/DeleteDraftDialog.hpp"
#include "UI/PlainMessageBox.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace brevanto {

QString deleteDraftDialogMessage(const QString& label) {
    return QStringLiteral("Factuur ") + label +
           QStringLiteral(" en alle bijbehorende regelitems worden verwijderd. Dit kan niet ongedaan worden gemaakt.");
}

QString deleteDraftDialogLabel(const std::optional<std::string>& invoiceNumber,
                               const std::optional<std::string>& localDraftNumber) {
    if (invoiceNumber) return QString::fromStdString(*invoiceNumber);
    if (localDraftNumber) return QString::fromStdString(*localDraftNumber);
    return QStringLiteral("dit concept");
}

DeleteDraftDialogButtons deleteDraftDialogActions(QMessageBox& dialog, std::function<void()> remove,
                                                  std::function<void()> cancel) {
    DeleteDraftDialogButtons buttons;
    buttons.remove = dialog.addButton(QStringLiteral("Verwijderen"), QMessageBox::DestructiveRole);
    buttons.remove->setObjectName(QStringLiteral("deleteDraftConfirm"));
    buttons.remove->setAccessibleName(QStringLiteral("Verwijderen"));
    buttons.cancel = dialog.addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    buttons.cancel->setObjectName(QStringLiteral("deleteDraftCancel"));
    buttons.cancel->setAccessibleName(QStringLiteral("Annuleren"));
    // A slip of Enter must not delete.
    dialog.setDefaultButton(buttons.cancel);
    dialog.setEscapeButton(buttons.cancel);
    ui::whenAnswered(&dialog, buttons.remove, std::move(remove), std::move(cancel));
    return buttons;
}

QMessageBox* makeDeleteDraftDialog(QWidget* parent, const QString& label, std::function<void()> remove,
                                   std::function<void()> cancel) {
    auto* dialog = ui::plainMessageBox(QMessageBox::Warning, QStringLiteral("Factuur verwijderen?"),
                                       deleteDraftDialogMessage(label), QMessageBox::NoButton, parent);
    dialog->setObjectName(QStringLiteral("deleteDraftDialog"));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    deleteDraftDialogActions(*dialog, std::move(remove), std::move(cancel));
    return dialog;
}

}  // namespace brevanto
