/*
 * Keeps receipt files in one folder on disk and turns their stored relative paths back into full
 * ones. The two possible roots are fixed at construction, and root() picks the container when
 * there is one and application support otherwise. save() writes a side file, flushes it and
 * renames it, so the final name shows either the old content or the complete new one. The relative
 * path save() returns is what url() takes later, while wipeAll() goes by directoryURL() and so
 * reaches the container's folder alone.
 */
#include "App/PendingUploadStore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Support/ProgramFiles.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

namespace fs = std::filesystem;

// The message is composed once from the code's own text; the code is kept beside it so that
// callers can test it without parsing Dutch.
PendingUploadStoreError::PendingUploadStoreError(Case errorCase, std::error_code underlying)
    : std::runtime_error(describe(errorCase, underlying.message())), case_(errorCase), underlying_(underlying) {}

std::string PendingUploadStoreError::describe(Case errorCase, const std::string& underlyingDescription) {
    return (errorCase == Case::cannotCreateDirectory ? "Kan de uploadmap niet aanmaken: "
                                                      : "Kon het bon-bestand niet opslaan: ") +
           underlyingDescription;
}

PendingUploadStore::PendingUploadStore(std::optional<fs::path> container, fs::path applicationSupport)
    : container_(std::move(container)), applicationSupport_(std::move(applicationSupport)) {}

// The container is looked up once, here: one that becomes available later is not noticed by this
// object.
PendingUploadStore::PendingUploadStore(const AppLocations& locations)
    : PendingUploadStore(locations.availableContainer(), locations.applicationSupport) {}

// The reference points into this store and must not outlive it.
const fs::path& PendingUploadStore::root() const { return container_ ? *container_ : applicationSupport_; }

fs::path PendingUploadStore::stagingFolder() const { return root() / kFolderName; }

std::optional<fs::path> PendingUploadStore::directoryURL() const {
    if (!container_) return std::nullopt;
    return *container_ / kFolderName;
}

// A NUL has to be refused because the system calls in save() take C strings and would cut the name
// there.
bool PendingUploadStore::isBareFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::pair<fs::path, std::string> PendingUploadStore::save(std::string_view data, const std::string& name) const {
    using Case = PendingUploadStoreError::Case;
    if (!isBareFileName(name)) throw PendingUploadStoreError(Case::writeFailed, std::make_error_code(std::errc::invalid_argument));
    const fs::path folder = root() / kFolderName;
    try {
        makePrivateFolder(folder);
    } catch (const fs::filesystem_error& failure) {
        throw PendingUploadStoreError(Case::cannotCreateDirectory, failure.code());
    }
    std::error_code error;

    const fs::path file = folder / name;
    // The side file sits in the same folder because rename() cannot move a file across file
    // systems.
    const fs::path aside = folder / ("." + makeUUID() + ".part");
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw PendingUploadStoreError(Case::writeFailed, std::error_code(errno, std::generic_category()));
    std::size_t written = 0;
    int failure = 0;
    // write() may take fewer bytes than asked: of 10 bytes with 4 taken, the next round sends 6
    // from offset 4. Empty data skips the loop and gives an empty file.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The flush comes before the rename, so the final name is not given to content that failed to
    // reach the disk.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // close() stands left of the && so that it runs after a failed write too; the first error is
    // the one reported.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(aside.c_str(), file.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(aside.c_str());
        throw PendingUploadStoreError(Case::writeFailed, std::error_code(failure, std::generic_category()));
    }
    return {file, std::string(kFolderName) + "/" + name};
}

std::optional<fs::path> PendingUploadStore::url(std::string_view relativePath) const {
    // Normalising first resolves the harmless dots: "PendingUploads/../a" becomes "a" and passes,
    // while "../a" keeps its ".." and is refused.
    const fs::path relative = fs::path(relativePath).lexically_normal();
    if (relative.empty() || relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative) {
        if (part == "..") return std::nullopt;
    }
    return root() / relative;
}

void PendingUploadStore::wipeAll() const {
    const auto folder = directoryURL();
    if (!folder) return;
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
}

}  // namespace brevanto
