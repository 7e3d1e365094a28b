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
class QWidget;

namespace brevanto {

// "Factuur <label> en alle bijbehorende regelitems worden verwijderd. Dit kan
// niet ongedaan worden gemaakt."
QString deleteDraftDialogMessage(const QString& label);

// The draft's name in the confirmation: its number, else its local draft
// number, else "dit concept".
QString deleteDraftDialogLabel(const std::optional<std::string>& invoiceNumber,
                               const std::optional<std::string>& localDraftNumber);

// Opens the confirmation, window-modal on `parent`: "Verwijderen" runs
// `remove`, "Annuleren" (also Escape and closing it) runs `cancel` when given,
// each at most once. It is deleted when it closes.
QMessageBox* openDeleteDraftDialog(QWidget* parent, const QString& label, std::function<void()> remove,
                                   std::function<void()> cancel = {});

}  // namespace brevanto
