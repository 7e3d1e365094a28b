#pragma once
// The one owner of the folder of receipt files that wait for upload:
// "PendingUploads/" in the container shared with the share helper, or, when
// the container is unavailable, in the application-support folder. Rows refer
// to a stored file only by its relative path "PendingUploads/<name>", which
// url() resolves against the root at use.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "App/AppLocations.hpp"

namespace brevanto {

class PendingUploadStoreError : public std::runtime_error {
public:
    enum class Case { cannotCreateDirectory, writeFailed };
    PendingUploadStoreError(Case errorCase, std::error_code underlying);

    Case errorCase() const { return case_; }
    const std::error_code& underlying() const { return underlying_; }
    // "Kan de uploadmap niet aanmaken: " / "Kon het bon-bestand niet opslaan: "
    // followed by the underlying error's description.
    static std::string describe(Case errorCase, const std::string& underlyingDescription);

private:
    Case case_;
    std::error_code underlying_;
};

class PendingUploadStore {
public:
    static constexpr std::string_view kFolderName = "PendingUploads";

    // `container`: the shared container's root, or nothing when unavailable;
    // `applicationSupport`: the fallback root.
    PendingUploadStore(std::optional<std::filesystem::path> container, std::filesystem::path applicationSupport);
    explicit PendingUploadStore(const AppLocations& locations);

    // Where save() writes: root + "PendingUploads". Creates nothing.
    std::filesystem::path stagingFolder() const;
    // container + "PendingUploads"; nothing without a container. Creates nothing.
    std::optional<std::filesystem::path> directoryURL() const;
    // Writes `data` as `name` in the folder (created owner-only when missing),
    // atomically: written aside, then moved over any file of that name.
    // Returns the file's path and its relative path "PendingUploads/<name>".
    // A name that is not a bare file name (empty, ".", "..", a "/" or a NUL)
    // is refused with writeFailed before anything is touched.
    std::pair<std::filesystem::path, std::string> save(std::string_view data, const std::string& name) const;
    // root + relativePath; nothing when the path is absolute or climbs out of
    // the root with "..". Touches no file.
    std::optional<std::filesystem::path> url(std::string_view relativePath) const;
    // Removes the container's folder with everything in it; never fails. Does
    // nothing without a container (a fallback folder is left alone).
    void wipeAll() const;

    static bool isBareFileName(std::string_view name);

private:
    const std::filesystem::path& root() const;

    std::optional<std::filesystem::path> container_;
    std::filesystem::path applicationSupport_;
};

}  // namespace brevanto
