#pragma once
// Writing a file the person asked for (a back-up, a data export, a PDF, a
// CSV): all or nothing. The bytes go to a file beside the target that takes
// its name only once every byte is written, so a failure (a read-only
// folder, a full disk) leaves no half-written file; and a failure says
// which folder and why.
#include <QString>
#include <cstddef>
#include <optional>

class QWidget;

namespace brevanto::ui {

// Writes `size` bytes to `path`. Nothing when the file is written; otherwise
// the Dutch message that names the folder and the reason.
std::optional<QString> writeUserFile(const QString& path, const char* data, std::size_t size);
// The same for a copy of the file at `source`.
std::optional<QString> copyUserFile(const QString& source, const QString& path);

// "Opslaan is niet gelukt" over `parent`'s window with the message, window-modal, plain text.
void showUserFileFailure(QWidget* parent, const QString& message);

}  // namespace brevanto::ui
