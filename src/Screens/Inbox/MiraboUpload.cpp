/*
 * Turns a picked or dropped file into a ReceiptFile ready for upload, and words the result for the
 * user. The extension helpers are a first sieve by name; readReceiptFile() then judges the opened
 * file by its type, size and contents, and throws a MiraboFileError for what it refuses.
 * uploadFailureText() turns that error, or any other, into a message, while uploadSummary()
 * reports on the files that went through.
 */
#include "Screens/Inbox/MiraboUpload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/SharedFileImporter.hpp"
#include "Screens/Inbox/MiraboDocumentViewer.hpp"
#include "UI/BrevantoFormat.hpp"
#include "Support/CheckedFile.hpp"
#include "UI/FileDialogs.hpp"

namespace brevanto::mirabo {

// Fixed English text for the exception itself; the user gets description() instead, by way of
// uploadFailureText(). The readFailed case leaves the switch for the return at the end.
const char* MiraboFileError::what() const noexcept {
    switch (kind_) {
        case Case::tooBig: return "receipt file too big";
        case Case::empty: return "receipt file empty";
        case Case::undecodable: return "receipt picture does not decode";
        case Case::notDocument: return "receipt file holds no document or picture";
        case Case::foreignLink: return "receipt file reached through another user's link";
        case Case::readFailed: break;
    }
    return "receipt file unreadable";
}

QString MiraboFileError::description() const {
    if (kind_ == Case::empty) return QStringLiteral("Het bestand is leeg.");
    if (kind_ == Case::undecodable) return QStringLiteral("De afbeelding is beschadigd of onvolledig.");
    if (kind_ == Case::notDocument) return QStringLiteral("Het bestand is geen PDF of afbeelding.");
    if (kind_ == Case::foreignLink) {
        return QStringLiteral("Het bestand is een koppeling van een andere gebruiker in een map waarin anderen "
                              "kunnen schrijven.");
    }
    return kind_ == Case::tooBig ? QStringLiteral("Het bestand is te groot (max 25 MB).")
                                 : QStringLiteral("Het bestand kon niet worden gelezen.");
}

// The same six extensions as in dropFileExtensions(), written out a second time. Change both
// together, or a type could be picked but not dropped, or the reverse.
QStringList importContentTypes() {
    return {ui::nameFilter(QStringLiteral("PDF en afbeeldingen"),
                           {"pdf", "jpg", "jpeg", "png", "heic", "heif"})};
}

const std::set<std::string>& dropFileExtensions() {
    static const std::set<std::string> extensions{"pdf", "jpg", "jpeg", "png", "heic", "heif"};
    return extensions;
}

// Gives the extension without its dot: "Scan.PDF" becomes "pdf", and a name without an extension
// gives an empty string. The cast to unsigned char matters, as std::tolower is undefined for
// negative values, which bytes above 127 can be in a plain char.
std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Looks at the name alone: a folder called "bonnen.pdf" passes here and is refused only when
// readReceiptFile() checks the opened file.
bool isDroppableFile(const std::filesystem::path& path) { return dropFileExtensions().count(lowerExtension(path)) > 0; }

namespace {
bool picturesDecodes(const std::string& bytes, bool jpeg) {
    // Wraps the bytes without copying them, so this view may not outlive the string it was made
    // from.
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // A JPEG cut short still decodes, grey below the cut: its end marker must be there.
    if (jpeg) {
        // The marker may stand anywhere in the last 65,536 bytes, not just at the very end, so a
        // photo with some extra data after its picture still passes. A shorter file is searched
        // whole.
        const qsizetype tail = std::min<qsizetype>(data.size(), 64 * 1024);
        if (!data.right(tail).contains(QByteArrayLiteral("\xFF\xD9"))) return false;
    }
    return !decodeReceiptImage(QByteArray(data)).isNull();
}
}  // namespace

ReceiptFile readReceiptFile(const std::filesystem::path& path, TimePoint now) {
    using Case = MiraboFileError::Case;
    // Opening a FIFO does not wait for a writer; it is refused below.
    const CheckedFile opened = CheckedFile::open(path);
    if (opened.refusal() == CheckedFile::Refusal::foreignLink) throw MiraboFileError(Case::foreignLink);
    const int fd = opened.fd();
    if (fd < 0) throw MiraboFileError(Case::readFailed);
    struct stat info {};
    // Asks the open descriptor, not the path, so the checks hold for the very file that is read
    // below even if the name is pointed elsewhere meanwhile. Folders, pipes and devices are
    // refused here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw MiraboFileError(Case::readFailed);
    // Checked before the buffer is sized, so an oversized file costs no memory.
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxReceiptBytes) throw MiraboFileError(Case::tooBig);

    ReceiptFile file;
    file.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < file.bytes.size()) {
        // One read may return less than was asked for, so each call continues at `done` until the
        // size measured above is reached.
        const ssize_t n = ::read(fd, file.bytes.data() + done, file.bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw MiraboFileError(Case::readFailed);
        }
        if (n == 0) break;  // shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    // Cuts off the part of the buffer that was never filled if the file shrank; otherwise the
    // receipt would end in zero bytes. A file that was empty from the start also arrives here with
    // `done` at 0.
    file.bytes.resize(done);
    if (done == 0) throw MiraboFileError(Case::empty);
    // A file that grew while it was read may not pass the limit after all.
    char extra = 0;
    if (::read(fd, &extra, 1) > 0) throw MiraboFileError(Case::tooBig);

    const std::string extension = lowerExtension(path);
    // What the bytes are, whatever the name says: anything but a document or
    // a picture stays on the device.
    const auto kind = SharedFiles::contentType(file.bytes);
    if (!kind) throw MiraboFileError(Case::notDocument);
    // A photo that does not decode (cut short, damaged) is no receipt:
    // refused here, by name, as an empty file is. (A PDF and a HEIF photo are
    // checked by the server, which reads them.)
    const bool photo = *kind == "image/jpeg" || *kind == "image/png";
    if (photo && !picturesDecodes(file.bytes, *kind == "image/jpeg")) throw MiraboFileError(Case::undecodable);
    // Taken from the contents, so a PNG named "bon.jpg" is sent as image/png while keeping its
    // file name.
    file.mimeType = *kind;
    file.fileName = path.filename().string();
    if (file.fileName.empty()) {
        file.fileName = "document_" + ui::BrevantoFormat::dateText(now, "yyyy-MM-dd_HHmmss").toStdString() + "." +
                        extension;
    }
    return file;
}

// With 3 files, of which 1 is queued and 2 were handled on the device, this gives "2 bonnen staan
// in de inbox (lokaal verwerkt). De bon wordt verstuurd zodra er verbinding is." Without files the
// text is empty.
QString uploadSummary(std::size_t fileCount, const std::vector<UploadOutcome>& outcomes) {
    // A receipt queued while offline reached no server yet: it says it goes
    // out once there is a connection, and is not counted as in the inbox.
    const auto queued = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const UploadOutcome& o) { return o.kind == UploadOutcome::Case::queued; }));
    // The counts are unsigned, so a plain subtraction would wrap to a huge number if more outcomes
    // were queued than files counted.
    const std::size_t arrived = fileCount > queued ? fileCount - queued : 0;
    QString text;
    if (arrived > 0) {
        // Queued receipts are let through here, so that one waiting receipt does not take the
        // suffix away from the others.
        const bool allOnDevice = std::all_of(outcomes.begin(), outcomes.end(), [](const UploadOutcome& outcome) {
            return outcome.kind == UploadOutcome::Case::onDevice || outcome.kind == UploadOutcome::Case::queued;
        });
        const QString suffix = allOnDevice ? QStringLiteral(" (lokaal verwerkt)") : QString();
        text = arrived == 1 ? QStringLiteral("Bon staat in de inbox") + suffix + QLatin1Char('.')
                            : QString::number(arrived) + QStringLiteral(" bonnen staan in de inbox") + suffix +
                                  QLatin1Char('.');
    }
    if (queued > 0) {
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += queued == 1 ? QStringLiteral("De bon wordt verstuurd zodra er verbinding is.")
                            : QString::number(queued) + QStringLiteral(" bonnen worden verstuurd zodra er verbinding is.");
    }
    return text;
}

// Rethrows the stored error to find its type. A MiraboFileError explains itself; anything else is
// swallowed here and worded by actionErrorMessage(). A null pointer skips the rethrow, which would
// be undefined for it, and takes that general path too.
QString uploadFailureText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const MiraboFileError& failure) {
        return failure.description();
    } catch (...) {
    }
    return actionErrorMessage(error, ActionErrorTexts{QStringLiteral("Kon het bestand niet versturen. Controleer je "
                                                                     "verbinding."),
                                                      QStringLiteral("Te veel uploads. Probeer het over een minuut "
                                                                     "opnieuw."),
                                                      kSessionExpired});
}

}  // namespace brevanto::mirabo
