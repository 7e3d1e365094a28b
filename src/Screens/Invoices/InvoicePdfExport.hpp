#pragma once
// Saving the server's PDF of an invoice into the Downloads folder and showing
// it in the file manager.
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace brevanto::invoicepdf {

// The Downloads folder (`preferred`, normally the platform's), created when
// missing; empty when there is none or it cannot be made (the caller then
// asks where with the save dialog: never a shared temporary folder).
QString downloadFolder(const QString& preferred);

struct SavedFile {
    bool written = false;
    QString path;   // where the file is (or would have been)
    QString error;  // why it was not written: the folder and the reason, as the person reads it
};

// Writes "factuur-<nummer>.pdf" ("concept" without a number; "/" in the
// number cannot leave the folder) in one commit. An earlier file of that name
// stays: the new one is "factuur-<nummer> (2).pdf" and so on.
SavedFile save(const std::string& bytes, const std::optional<std::string>& invoiceNumber, const QString& folder);
// The file name save() starts from.
QString fileName(const std::optional<std::string>& invoiceNumber);
// Writes to `path` as chosen in a save dialog (which asked about replacing).
SavedFile saveAs(const std::string& bytes, const QString& path);

// Shows the file selected in the file manager (org.freedesktop.FileManager1
// ShowItems on the session bus), or opens its folder when nobody answers.
void revealInFileManager(const QString& path);

}  // namespace brevanto::invoicepdf
