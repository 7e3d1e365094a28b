#pragma once
// What the inbox accepts as a receipt file and how one is read, typed and
// named before it goes to the environment's receipt upload; the texts of an
// upload run's outcome.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/ReceiptUploader.hpp"
#include "Support/Clock.hpp"

namespace brevanto::mirabo {

inline constexpr std::uintmax_t kMaxReceiptBytes = 26'214'400;  // 25 × 1024 × 1024

// A receipt file that could not be taken.
class MiraboFileError : public std::exception {
public:
    enum class Case { readFailed, tooBig, empty, undecodable, notDocument, foreignLink };
    explicit MiraboFileError(Case kind) : kind_(kind) {}
    Case kind() const { return kind_; }
    const char* what() const noexcept override;
    QString description() const;

private:
    Case kind_;
};

// The file dialog's filters: PDF, JPEG, PNG, HEIC and HEIF, in both letter cases.
QStringList importContentTypes();
// "pdf", "jpg", "jpeg", "png", "heic", "heif".
const std::set<std::string>& dropFileExtensions();
// Whether a dropped path's lower-cased extension is one of them.
bool isDroppableFile(const std::filesystem::path& path);
std::string lowerExtension(const std::filesystem::path& path);

struct ReceiptFile {
    std::string bytes;
    std::string fileName;
    std::string mimeType;
};

// Reads a receipt file: only a regular file (no FIFO, device or folder), its
// size checked before a byte is read, reached by no link of another user in a
// folder others may write (`NamedFile`), and holding a PDF or a picture by its
// first bytes, which also give its MIME type. Blocking: run it on a worker.
// Throws MiraboFileError.
ReceiptFile readReceiptFile(const std::filesystem::path& path, TimePoint now);

// "Bon staat in de inbox." or "N bonnen staan in de inbox.", with
// " (lokaal verwerkt)" when every file was read on the device.
QString uploadSummary(std::size_t fileCount, const std::vector<UploadOutcome>& outcomes);
// The status bar's text for a failed run.
QString uploadFailureText(const std::exception_ptr& error);

}  // namespace brevanto::mirabo
