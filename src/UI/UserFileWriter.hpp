#pragma once
// Writing a file the person asked for (a back-up, a data export, a PDF, a
// CSV): all or nothing. The bytes go to a file beside the target that takes
// its name only once every byte is written, so a failure (a read-only
// folder, a full disk) leaves no half-written file; and a failure says
// which folder and why. A link at the name is replaced, never followed.
#include <QString>
#include <cstddef>
#include <optional>

class QWidget;

namespace brevanto::ui {

// Who may read the file: as the folder's other files (the umask decides), or
// its owner alone (0600 whatever the umask: a back-up, a privacy export).
enum class UserFileAccess { ordinary, ownerOnly };

// Writes `size` bytes to `path`. Nothing when the file is written; otherwise
// the Dutch message that names the folder and the reason.
std::optional<QString> writeUserFile(const QString& path, const char* data, std::size_t size,
                                     UserFileAccess access = UserFileAccess::ordinary);

// Whether something has the name `path`: a file, a folder, or a link, also
// one that points nowhere (a link is never followed to decide).
bool pathIsTaken(const QString& path);

// A path in `folder` for a file named `name` that replaces nothing: `name`
// itself when it is free, else "naam (2).pdf", "naam (3).pdf" and so on.
QString unusedFilePath(const QString& folder, const QString& name);
// The same for a copy of the file at `source`.
std::optional<QString> copyUserFile(const QString& source, const QString& path);

// "Opslaan is niet gelukt" over `parent`'s window with the message, window-modal, plain text.
void showUserFileFailure(QWidget* parent, const QString& message);

}  // namespace brevanto::ui
