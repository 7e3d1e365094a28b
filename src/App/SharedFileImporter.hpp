#pragma once
// Files shared from other applications wait in "PendingUploads/" of the
// container, each described by a JSON sidecar "<name>.meta.json" (written
// last by `brevanto --share`). The importer turns each sidecar it can trust
// into a pending-upload row and deletes the sidecar; the shared file stays
// until the drain has uploaded it.
//
// The folder is open to other programs, so a sidecar is refused (logged,
// deleted, and its file never read) when it is a symbolic link or no regular
// file, when it or its file exceeds kMaxFileBytes, when its "filename" is no
// bare name (a separator, "..", a NUL or a leading dot), when its "mimeType"
// is not PDF, JPEG, PNG or HEIC, when its file is a symbolic link, or when
// the file's first bytes are no document or picture of those kinds.
//
// Blocking (files and database): run it on a worker thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "App/PendingUploadStore.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

class PendingUploadRepository;

// The sidecar of one shared file; every field required text.
struct ShareMeta {
    std::string filename;
    std::string mimeType;
    std::string source;
    std::string idempotencyKey;
    std::string createdAt;  // not interpreted
    // The file's whole name where the staged one ("<key>_<name>") was cut short.
    std::optional<std::string> name;
    static const CodingFields<ShareMeta>& codingFields();
    bool operator==(const ShareMeta&) const = default;
};

namespace SharedFiles {
inline constexpr std::string_view kSidecarSuffix = ".meta.json";
inline constexpr std::uintmax_t kMaxFileBytes = 25ull * 1024 * 1024;
// application/pdf, image/jpeg, image/png, image/heic.
bool isAcceptedMimeType(std::string_view mimeType);
// The MIME type of a file name by its extension (case-insensitive); nothing
// for any other kind of file.
std::optional<std::string> mimeTypeForFileName(std::string_view fileName);
// How many of a file's first bytes `contentType` reads.
inline constexpr std::size_t kContentTypeBytes = 16;
// The MIME type of a file by its first bytes: a PDF, a JPEG, a PNG or a
// HEIC/HEIF picture; nothing for any other content, whatever its name says.
std::optional<std::string> contentType(std::string_view firstBytes);
// Not empty, no "/" or "\\", no NUL, no "..", no leading ".".
bool isBareName(std::string_view name);
}  // namespace SharedFiles

class SharedFileImporter {
public:
    SharedFileImporter(PendingUploadStore store, const PendingUploadRepository& repository);

    // One run over the folder; never throws.
    void importSharedFiles() const;

private:
    void importSidecar(const std::filesystem::path& sidecar) const;

    PendingUploadStore store_;
    const PendingUploadRepository& repository_;
};

}  // namespace brevanto
