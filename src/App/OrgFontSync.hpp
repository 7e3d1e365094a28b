#pragma once
// The organisation's uploaded fonts on this device: a pass lists them at the
// server, downloads the files the cache folder lacks, registers every file whose
// face opens (the layout engine's catalogue, fontconfig, and on the main thread
// the hook the interface installs) and hands the usable variants to the layout
// engine. Offline, it registers what the cache's manifest names.
//
// Process-wide state (one lock): the organisations synchronised in this process
// and the summary message of the last pass. The lock is never held across a
// request or a file access. Passes run on worker threads; a caller on the main
// thread gets the end of a pass back as a queued call.
//
// Cache folder: $XDG_DATA_HOME/Brevanto/Fonts/<organisation>/ with one file per
// usable variant ("<variantId>.otf" or ".ttf") and the manifest "variants.json".
// Sign-out and an organisation switch leave it alone.
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

class AppEnvironment;
class SyncAPIClient;

namespace OrgFontSync {

// One manifest entry; the file is "<variantId>.<ext>" in the cache folder.
struct CachedVariantMeta {
    std::string variantId;
    std::string family;
    double weight = 400;
    std::string style;  // "italic" or "normal"
    std::string postscriptName;
    std::string ext;  // "otf" or "ttf"
    friend bool operator==(const CachedVariantMeta&, const CachedVariantMeta&) = default;
};

struct ManifestCounts {
    std::size_t filesOnDisk = 0;    // ".otf" and ".ttf" files in the folder
    std::size_t knownVariants = 0;  // entries of the manifest
    friend bool operator==(const ManifestCounts&, const ManifestCounts&) = default;
};

inline constexpr std::string_view kManifestName = "variants.json";
inline constexpr std::string_view kListingFailedPrefix = "Lettertypen ophalen mislukt: ";
inline constexpr std::string_view kNoneCameThrough = "De server heeft lettertypen, maar er kwam er geen één door.";

// One pass on the calling thread, which must not be the main thread. Never throws.
void runPass(const SyncAPIClient& client, const std::string& organizationId, bool force, std::stop_token stop = {});

// One pass on a worker; `done` (when given) then runs on `receiver`'s thread,
// unless the receiver is gone by then. Called on the receiver's thread with
// nothing to do (no organisation, or one already synchronised in this run and
// no force), there is no pass: `done` runs at once, before the call returns.
void sync(std::shared_ptr<const SyncAPIClient> client, std::string organizationId, bool force,
          QObject* receiver = nullptr, std::function<void()> done = {});

// At start-up: reads the stored token pair on a worker and, when it names an
// organisation, runs one pass without force for it.
void syncAtStartup(AppEnvironment& environment);

// Asks every running pass to stop and waits until they have ended.
void cancelAndWait();

ManifestCounts loadManifest(const std::string& organizationId);
std::optional<std::string> lastError();
std::set<std::string> syncedOrganizations();

// The organisation's cache folder (not created); nothing when the identifier
// cannot be one path component.
std::optional<std::filesystem::path> fontsDirectory(const std::string& organizationId);

// Registers the fonts the folder's manifest names and whose files open; hands
// them to the layout engine when there is at least one.
void registerCachedFonts(const std::filesystem::path& folder);

// Installs what registers a font file with the interface's own font database
// (QFontDatabase). It is called on the main thread, once per file.
void setMainThreadRegistration(std::function<void(const std::string& path)> registration);

// MARK: The rules of a pass, for the diagnostics and their tests

// "otf" when the storage key, lower-cased, ends in ".otf"; otherwise "ttf".
std::string fileExtension(std::string_view storageKey);
// "italic" for exactly "italic", otherwise "normal".
std::string normalisedStyle(std::string_view style);
// "<family> <weight>: <reason>"
std::string failureLine(std::string_view family, std::int64_t weight, std::string_view reason);
// The summary message of a pass that reached the server.
std::optional<std::string> summaryMessage(const std::vector<std::string>& failureLines, bool serverListedVariants,
                                          std::size_t usableCount);
// Whether such a pass marks the organisation synchronised.
bool marksSynchronised(bool serverListedVariants, std::size_t usableCount);

// The manifest: a JSON array of objects with the six keys, each of its type;
// anything else rejects the whole text. An entry whose "variantId" cannot be
// one path component, or whose "ext" is not "otf" or "ttf", is left out: both
// name a file in the cache folder.
std::optional<std::vector<CachedVariantMeta>> decodeManifest(std::string_view text);
std::string encodeManifest(const std::vector<CachedVariantMeta>& entries);

}  // namespace OrgFontSync
}  // namespace brevanto
