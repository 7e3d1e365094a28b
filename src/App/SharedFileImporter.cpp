#include "App/SharedFileImporter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "App/ReceiptUploader.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Support/CappedFile.hpp"
#include "Support/Log.hpp"

namespace brevanto {

namespace fs = std::filesystem;

const CodingFields<ShareMeta>& ShareMeta::codingFields() {
    static const CodingFields<ShareMeta> fields{
        field::required<&ShareMeta::filename>("filename"),
        field::required<&ShareMeta::mimeType>("mimeType"),
        field::required<&ShareMeta::source>("source"),
        field::required<&ShareMeta::idempotencyKey>("idempotencyKey"),
        field::required<&ShareMeta::createdAt>("createdAt"),
        field::optional<&ShareMeta::name>("name"),
    };
    return fields;
}

namespace SharedFiles {

bool isAcceptedMimeType(std::string_view mimeType) {
    return mimeType == "application/pdf" || mimeType == "image/jpeg" || mimeType == "image/png" ||
           mimeType == "image/heic";
}

std::optional<std::string> mimeTypeForFileName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension(fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "pdf") return "application/pdf";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "png") return "image/png";
    if (extension == "heic") return "image/heic";
    return std::nullopt;
}

std::optional<std::string> contentType(std::string_view bytes) {
    if (bytes.starts_with("%PDF-")) return "application/pdf";
    if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
    // An ISO media file whose major brand is one of HEIF's.
    if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") {
        static constexpr std::array<std::string_view, 10> brands{"heic", "heix", "hevc", "hevx", "heim",
                                                                 "heis", "hevm", "hevs", "mif1", "msf1"};
        const std::string_view brand = bytes.substr(8, 4);
        if (std::find(brands.begin(), brands.end(), brand) != brands.end()) return "image/heic";
    }
    return std::nullopt;
}

bool isBareName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

}  // namespace SharedFiles

namespace {

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);  // removes a link itself, never its target
}

// The sidecar's bytes, read without following a link; nothing when it is no
// regular file or too large (`why` says which).
std::optional<std::string> readSidecar(const fs::path& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = errno == ELOOP ? "symbolische koppeling" : "niet leesbaar";
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "geen gewoon bestand";
    } else if (static_cast<std::uintmax_t>(info.st_size) > SharedFiles::kMaxFileBytes) {
        why = "te groot";
    } else {
        std::string text(static_cast<std::size_t>(info.st_size), '\0');
        // A failed read keeps what came before it.
        readIntoBuffer(fd, text);
        bytes = std::move(text);
    }
    ::close(fd);
    return bytes;
}

// The first bytes of the file at `path`, never through a link; empty when it cannot be read.
std::string firstBytes(const fs::path& path) {
    std::string bytes(SharedFiles::kContentTypeBytes, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    if (!readIntoBuffer(fd, bytes)) bytes.clear();
    ::close(fd);
    return bytes;
}

void refuse(const fs::path& sidecar, const std::string& why) {
    // The name is the other program's; it goes to the log only as a quoted value.
    Log::console("AppEnvironment", "importSharedFiles: geweigerd " + sidecar.filename().string() + " (" + why + ")");
    removeQuietly(sidecar);
}

// The name the file had where it was shared from: "brevanto --share" stages
// it as "<key>_<name>" (two shares of "bon.pdf" never meet on disk), and the
// inbox and the server know it by <name>. A file staged otherwise keeps the
// name it has.
std::string ownName(const ShareMeta& meta) {
    if (meta.name && SharedFiles::isBareName(*meta.name)) return *meta.name;
    const std::string prefix = meta.idempotencyKey + "_";
    if (!meta.idempotencyKey.empty() && meta.filename.size() > prefix.size() && meta.filename.starts_with(prefix))
        return meta.filename.substr(prefix.size());
    return meta.filename;
}

}  // namespace

SharedFileImporter::SharedFileImporter(PendingUploadStore store, const PendingUploadRepository& repository)
    : store_(std::move(store)), repository_(repository) {}

void SharedFileImporter::importSharedFiles() const {
    const auto folder = store_.directoryURL();
    if (!folder) return;
    std::vector<fs::path> sidecars;
    std::error_code error;
    fs::directory_iterator entries(*folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".json" && name.size() > SharedFiles::kSidecarSuffix.size() &&
            name.ends_with(SharedFiles::kSidecarSuffix)) {
            sidecars.push_back(entry.path());
        }
    }
    for (const auto& sidecar : sidecars) importSidecar(sidecar);
}

void SharedFileImporter::importSidecar(const fs::path& sidecar) const {
    std::string why;
    const auto bytes = readSidecar(sidecar, why);
    if (!bytes) {
        if (why == "niet leesbaar") return;  // gone meanwhile
        return refuse(sidecar, why);
    }
    ShareMeta meta;
    try {
        meta = decodeJSONText<ShareMeta>(*bytes);
    } catch (const std::exception&) {
        return removeQuietly(sidecar);
    }
    if (!SharedFiles::isBareName(meta.filename)) return refuse(sidecar, "ongeldige bestandsnaam");
    if (!SharedFiles::isAcceptedMimeType(meta.mimeType)) return refuse(sidecar, "bestandstype niet toegestaan");

    const std::string relativePath = std::string(PendingUploadStore::kFolderName) + "/" + meta.filename;
    const auto file = store_.url(relativePath);
    std::error_code error;
    const auto status = file ? fs::symlink_status(*file, error) : fs::file_status{};
    if (!file || error || !fs::exists(status)) return removeQuietly(sidecar);
    if (fs::is_symlink(status)) return refuse(sidecar, "symbolische koppeling");
    if (!fs::is_regular_file(status)) return refuse(sidecar, "geen gewoon bestand");
    const auto size = fs::file_size(*file, error);
    if (error || size > SharedFiles::kMaxFileBytes) return refuse(sidecar, "te groot");
    // Sent as what its bytes are, and only when they are a document or a picture.
    const auto kind = SharedFiles::contentType(firstBytes(*file));
    if (!kind) return refuse(sidecar, "geen document of afbeelding");

    try {
        const auto row = repository_.enqueue(ownName(meta), *kind, meta.source, relativePath,
                                             meta.idempotencyKey);
        if (row) Log::console("AppEnvironment", "importSharedFiles: geïmporteerd " + meta.filename);
        removeQuietly(sidecar);
    } catch (const std::exception&) {
        Log::console("AppEnvironment", "importSharedFiles: enqueue mislukt voor " + meta.filename + ": " +
                                           describeServiceFailure(std::current_exception()));
    }
}

}  // namespace brevanto
