#pragma once
// The one confirmation before a draft invoice is deleted, shared by the
// invoice list and the invoice window: "Factuur verwijderen?", the draft
// named by its number, else its local draft number, else "dit concept", and
// the buttons "Verwijderen" (destructive) and "Annuleren" (cancel, default).
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QMessageBox;
class QPushButton;
class QWidget;

namespace brevanto {

// "Factuur <label> en alle bijbehorende regelitems worden verwijderd. Dit kan
// niet ongedaan worden gemaakt."
QString deleteDraftDialogMessage(const QString& label);

// The draft's name in the confirmation: its number, else its local draft
// number, else "dit concept".
QString deleteDraftDialogLabel(const std::optional<std::string>& invoiceNumber,
                               const std::optional<std::string>& localDraftNumber);

struct DeleteDraftDialogButtons {
    QPushButton* remove = nullptr;
    QPushButton* cancel = nullptr;
};

// Adds the two buttons to `dialog`: "Verwijderen" runs `remove`, "Annuleren"
// (also Escape and closing the dialog) runs `cancel` when given. Each runs at
// most once, when the dialog finishes.
DeleteDraftDialogButtons deleteDraftDialogActions(QMessageBox& dialog, std::function<void()> remove,
                                                  std::function<void()> cancel = {});

// The whole confirmation: window-modal on `parent`, plain text, deleted when
// it closes. The caller opens it with open().
QMessageBox* makeDeleteDraftDialog(QWidget* parent, const QString& label, std::function<void()> remove,
                                   std::function<void()> cancel = {});

}  // namespace brevanto
