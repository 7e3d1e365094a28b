/*
 * Brings an organisation's fonts from the server into a folder and from there into the layout
 * engine, fontconfig and the interface. `sync` and `syncAtStartup` put `runPass` on a worker; it
 * lists the variants, fetches absent files, registers each one, rewrites the manifest and hands
 * over the usable list. When the listing fails, `registerCachedFonts` works from the manifest of
 * an earlier pass instead. The outcome lands in one locked state, which later calls read to skip a
 * finished organisation. A stop request travels as `CancellationError` and ends the pass before
 * that outcome is written.
 */
#include "App/OrgFontSync.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <system_error>

#include "APIClient/FontProfileModels.hpp"
#include "APIClient/OrgSettingsAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/AppEnvironment.hpp"
#include "App/AppLocations.hpp"
#include "App/OrgDocumentCache.hpp"
#include "App/BackgroundWork.hpp"
#include "Layout/FontMetrics.hpp"
#include "Support/Cancellation.hpp"
#include "Sync/JSONCoding.hpp"
#include "Support/UUID.hpp"

namespace brevanto::OrgFontSync {
namespace {

// The reasons a pass words itself for `failureLine`; a failed download gives the text of its
// exception instead.
constexpr std::string_view kEmptyReply = "leeg antwoord";
constexpr std::string_view kNotAFont = "het bestand is geen bruikbaar lettertype";
constexpr std::string_view kNotWritten = "het bestand kon niet worden bewaard";

// Created on first use and kept for the process: passes on workers may still
// run while static objects are destroyed at exit.
struct State {
    std::mutex lock;
    // Filled at the end of a pass and held in memory only, so each process asks the server at
    // least once for an organisation.
    std::set<std::string> synced;
    std::optional<std::string> message;
    // A path is added only after its face has opened, so a file that was refused can be tried
    // again once it is replaced.
    std::set<std::string> registeredPaths;
    std::function<void(const std::string&)> mainThreadRegistration;
};

State& state() {
    static State* instance = new State();
    return *instance;
}

// `sync` and `syncAtStartup` share this one group, which is how `cancelAndWait` reaches the passes
// of both. A direct call of `runPass` is not part of it.
BackgroundWork& passes() {
    static BackgroundWork* work = new BackgroundWork();
    return *work;
}

void setMessage(std::optional<std::string> message) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.message = std::move(message);
}

std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// Written beside the target and renamed over it, so that no reader sees half a file.
bool writeAtomically(const std::filesystem::path& target, std::string_view bytes) {
    // The same folder keeps the rename within one file system, and the UUID keeps two passes
    // writing the same target apart. The name ends in ".tmp", so `loadManifest` does not count a
    // leftover as a font.
    const auto temporary = target.parent_path() / ("." + target.filename().string() + "." + makeUUID() + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test below also sees an error that shows up only
        // then, such as a full disk. A file that could not be opened fails the same test.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

std::optional<std::vector<CachedVariantMeta>> readManifest(const std::filesystem::path& folder) {
    const auto text = readText(folder / kManifestName);
    if (!text) return std::nullopt;
    return decodeManifest(*text);
}

// The file joins the layout engine's catalogue (when FreeType opens its face),
// fontconfig's application fonts and, on the main thread, the interface's font
// database. A file registered before is not registered again.
bool registerFile(const std::filesystem::path& file) {
    const std::string path = file.string();
    auto& s = state();
    {
        std::lock_guard guard(s.lock);
        if (s.registeredPaths.contains(path)) return true;
    }
    if (FontMetrics::registerFontFile(path).empty()) return false;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard guard(s.lock);
        // The lock was free while the face was opened, so two passes may both get here with one
        // path; the set keeps it once. The hook is copied out because it must be called without
        // the lock.
        s.registeredPaths.insert(path);
        hook = s.mainThreadRegistration;
    }
    // Passes run on workers; fontconfig is changed on the interface thread,
    // where the interface's font database reads and changes it too.
    auto* application = QCoreApplication::instance();
    // Without an application object there is no main event loop to queue on, so fontconfig is
    // changed here and the hook is not called.
    if (!application) {
        FontMetrics::addFileToFontconfig(path);
        return true;
    }
    QMetaObject::invokeMethod(
        application,
        [hook, path] {
            FontMetrics::addFileToFontconfig(path);
            if (hook) hook(path);
        },
        Qt::QueuedConnection);
    // True means that the face opened for the layout engine; the queued part may still be waiting
    // for the event loop.
    return true;
}

// Registered, or, when its face does not open, removed so that a later pass
// downloads it again.
bool registerOrDiscard(const std::filesystem::path& file) {
    if (registerFile(file)) return true;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return false;
}

// ASCII letters only: file names and storage keys are compared with ".otf" and ".ttf".
std::string lowercased(std::string_view text) {
    std::string lower(text);
    // The `unsigned char` parameter matters: bytes above 127 can be negative as `char`, and
    // `tolower` is undefined for such values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// Both callers build their complete list first and pass it in one call, not variant by variant.
void handOver(std::vector<OrgFontVariant> variants) {
    FontMetrics::setOrgFontVariants(std::move(variants));
    FontMetrics::invalidateSystemFontLists();
}

}  // namespace

// The result names the file and also becomes the manifest's "ext", so it must stay within the two
// values `decodeManifest` accepts. "x/Brand.OTF" gives "otf", "x/brand.woff" gives "ttf".
std::string fileExtension(std::string_view storageKey) { return lowercased(storageKey).ends_with(".otf") ? "otf" : "ttf"; }

std::string normalisedStyle(std::string_view style) { return style == "italic" ? "italic" : "normal"; }

std::string failureLine(std::string_view family, std::int64_t weight, std::string_view reason) {
    return std::string(family) + " " + std::to_string(weight) + ": " + std::string(reason);
}

std::optional<std::string> summaryMessage(const std::vector<std::string>& failureLines, bool serverListedVariants,
                                          std::size_t usableCount) {
    if (!failureLines.empty()) {
        std::string message = std::to_string(failureLines.size()) + " lettertype(n) niet opgehaald \xE2\x80\x94 ";
        // The count covers all failures but only the first three are spelled out: five failures
        // give "5 lettertype(n)" and three lines joined by "; ".
        for (std::size_t i = 0; i < failureLines.size() && i < 3; ++i) {
            if (i > 0) message += "; ";
            message += failureLines[i];
        }
        return message;
    }
    // Reached without failure lines, for instance when each listed variant lacks a PostScript
    // name, since `runPass` skips those silently.
    if (serverListedVariants && usableCount == 0) return std::string(kNoneCameThrough);
    return std::nullopt;
}

bool marksSynchronised(bool serverListedVariants, std::size_t usableCount) {
    // Three variants listed and one usable marks the organisation, so the other two wait for a
    // forced pass or a new process. Three listed and none usable does not, and the next call tries
    // again. An empty listing counts as done.
    return usableCount > 0 || !serverListedVariants;
}

// One entry of the manifest file, as it is stored.
struct FontManifestItem {
    std::string variantId;
    std::string family;
    double weight = 0;
    std::string style;
    std::string postscriptName;
    std::string ext;
    static const CodingFields<FontManifestItem>& codingFields();
};

const CodingFields<FontManifestItem>& FontManifestItem::codingFields() {
    static const CodingFields<FontManifestItem> fields{
        field::required<&FontManifestItem::variantId>("variantId"),
        field::required<&FontManifestItem::family>("family"),
        field::required<&FontManifestItem::weight>("weight"),
        field::required<&FontManifestItem::style>("style"),
        field::required<&FontManifestItem::postscriptName>("postscriptName"),
        field::required<&FontManifestItem::ext>("ext"),
    };
    return fields;
}

std::optional<std::vector<CachedVariantMeta>> decodeManifest(std::string_view text) {
    std::vector<FontManifestItem> items;
    try {
        items = decodeJSONText<std::vector<FontManifestItem>>(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<CachedVariantMeta> entries;
    for (FontManifestItem& item : items) {
        // This runs before any path is built from the entry, since `registerCachedFonts` joins
        // both values into a file name without a further check.
        if (!isSinglePathComponent(item.variantId) || (item.ext != "otf" && item.ext != "ttf")) continue;
        entries.push_back({std::move(item.variantId), std::move(item.family), item.weight, std::move(item.style),
                           std::move(item.postscriptName), std::move(item.ext)});
    }
    return entries;
}

std::string encodeManifest(const std::vector<CachedVariantMeta>& entries) {
    std::vector<FontManifestItem> items;
    for (const auto& entry : entries)
        items.push_back({entry.variantId, entry.family, entry.weight, entry.style, entry.postscriptName, entry.ext});
    return encodeJSONText(items);
}

std::optional<std::filesystem::path> fontsDirectory(const std::string& organizationId) {
    // The check must precede the join: `operator/` lets an absolute right-hand path replace the
    // base, and a name with separators would lead to another folder.
    if (!isSinglePathComponent(organizationId)) return std::nullopt;
    return OrgDocumentCache::fontsFolder(AppLocations::standard().applicationSupport) / organizationId;
}

void registerCachedFonts(const std::filesystem::path& folder) {
    const auto manifest = readManifest(folder);
    if (!manifest) return;
    std::vector<OrgFontVariant> variants;
    for (const auto& entry : *manifest) {
        const auto file = folder / (entry.variantId + "." + entry.ext);
        std::error_code error;
        // A file that is gone is passed over, and one whose face does not open is deleted. The
        // manifest is not rewritten here, so its entry stays until a pass reaches the server.
        if (!std::filesystem::exists(file, error) || !registerOrDiscard(file)) continue;
        variants.push_back({entry.family, entry.weight, entry.style, entry.postscriptName});
    }
    // With nothing usable, the layout engine keeps the variants it has.
    if (!variants.empty()) handOver(std::move(variants));
}

void runPass(const SyncAPIClient& client, const std::string& organizationId, bool force, std::stop_token stop) {
    auto& s = state();
    {
        std::lock_guard guard(s.lock);
        // The organisation is marked only at the end of a pass, so two passes started close
        // together both do the work. `force` lifts this check and nothing else: files already in
        // the folder are still not downloaded again.
        if (organizationId.empty() || (s.synced.contains(organizationId) && !force)) return;
    }
    const auto folder = fontsDirectory(organizationId);
    if (!folder) return;
    std::error_code ignored;
    // A failure here is not reported by itself; the writes into the folder then fail and give each
    // variant its own failure line.
    std::filesystem::create_directories(*folder, ignored);

    try {
        std::vector<NativeFontFamily> families;
        try {
            families = client.orgSettings().fetchFonts(stop);
        } catch (const CancellationError&) {
            // Passed on ahead of the general handler, so that a stop is not reported as a failed
            // listing and does not start the cache fallback.
            throw;
        } catch (const std::exception& error) {
            // The organisation stays unmarked on this path, so the next call asks the server again
            // even though cached fonts may now be in use.
            setMessage(std::string(kListingFailedPrefix) + error.what());
            registerCachedFonts(*folder);
            return;
        }

        std::vector<OrgFontVariant> usable;
        std::vector<CachedVariantMeta> manifest;
        std::vector<std::string> failures;
        bool listedVariants = false;
        for (const auto& family : families) {
            for (const auto& variant : family.variants) {
                // Set before the checks that skip a variant, so that a server whose variants are
                // all skipped still counts as having fonts.
                listedVariants = true;
                // The later dereferences of `postscriptName` rely on this check.
                if (!variant.postscriptName || variant.postscriptName->empty()) continue;
                if (!isSinglePathComponent(variant.id)) continue;
                const std::string ext = fileExtension(variant.storageKey);
                const auto file = *folder / (variant.id + "." + ext);
                std::error_code error;
                // The name holds only the variant's identifier and extension, so an existing file
                // counts as current whatever its content. Variant "v1" with a key ending in ".OTF"
                // is looked for as "v1.otf".
                if (!std::filesystem::exists(file, error)) {
                    std::string bytes;
                    try {
                        bytes = client.orgSettings().downloadFontFile(variant.id, stop);
                    } catch (const CancellationError&) {
                        throw;
                    } catch (const std::exception& failure) {
                        // One failed variant does not end the pass; it is noted and the loop goes
                        // on with the next.
                        failures.push_back(failureLine(family.family, variant.weight, failure.what()));
                        continue;
                    }
                    if (bytes.empty()) {
                        failures.push_back(failureLine(family.family, variant.weight, kEmptyReply));
                        continue;
                    }
                    if (!writeAtomically(file, bytes)) {
                        failures.push_back(failureLine(family.family, variant.weight, kNotWritten));
                        continue;
                    }
                }
                if (!std::filesystem::exists(file, error)) continue;
                if (!registerOrDiscard(file)) {
                    // The file has been deleted by now, so the next pass downloads it afresh.
                    failures.push_back(failureLine(family.family, variant.weight, kNotAFont));
                    continue;
                }
                const std::string style = normalisedStyle(variant.style);
                const auto weight = static_cast<double>(variant.weight);
                usable.push_back({family.family, weight, style, *variant.postscriptName});
                manifest.push_back({variant.id, family.family, weight, style, *variant.postscriptName, ext});
            }
        }

        (void)writeAtomically(*folder / kManifestName, encodeManifest(manifest));
        // Counted before the list is moved away, as its size cannot be relied on afterwards.
        const std::size_t usableCount = usable.size();
        // Unlike the cached path, this also hands over an empty list, as when the server no longer
        // lists any fonts.
        handOver(std::move(usable));
        std::lock_guard guard(s.lock);
        s.message = summaryMessage(failures, listedVariants, usableCount);
        if (marksSynchronised(listedVariants, usableCount)) s.synced.insert(organizationId);
    } catch (const CancellationError&) {
        // A stopped pass changes nothing more; the next one starts afresh.
    }
}

void sync(std::shared_ptr<const SyncAPIClient> client, std::string organizationId, bool force, QObject* receiver,
          std::function<void()> done) {
    // The pointer turns null when the receiver is destroyed, which may happen while the pass runs.
    QPointer<QObject> target(receiver);
    // Nothing to do (no organisation, or one already synchronised in this run
    // and no force): no worker, so that a caller on the receiver's thread goes
    // on at once (an invoice window lays out its first page only after this).
    const QObject* home = receiver ? receiver : QCoreApplication::instance();
    // A caller on another thread skips this shortcut, and `runPass` then makes the same check on
    // the worker.
    if (home && QThread::currentThread() == home->thread()) {
        bool nothingToDo = organizationId.empty();
        if (!nothingToDo && !force) {
            auto& s = state();
            std::lock_guard guard(s.lock);
            nothingToDo = s.synced.contains(organizationId);
        }
        if (nothingToDo) {
            // The lock has been released by here, so `done` may itself call `lastError` or `sync`;
            // the mutex is not recursive and would otherwise block.
            if (done) done();
            return;
        }
    }
    passes().start([client = std::move(client), organizationId = std::move(organizationId), force, target,
                    done = std::move(done)](std::stop_token stop) {
        // The captured pointer keeps the client alive for the whole pass. Without a client there
        // is no pass, but the completion is still queued.
        if (client) runPass(*client, organizationId, force, stop);
        if (!done || !QCoreApplication::instance()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, done] {
                // Tested when the queued call runs, not when it is posted, because the receiver
                // can go in between.
                if (target) done();
            },
            Qt::QueuedConnection);
    });
}

void syncAtStartup(AppEnvironment& environment) {
    auto client = environment.apiClient();
    auto store = environment.tokenStore();
    if (!client || !store) return;
    // The worker gets its own copies of both and never touches `environment`, which is only a
    // reference.
    passes().start([client, store](std::stop_token stop) {
        std::optional<std::string> organizationId;
        try {
            if (const auto pair = store->load()) organizationId = pair->organizationId();
        } catch (const std::exception&) {
            return;  // no readable token pair: nothing to synchronise
        }
        if (organizationId && !organizationId->empty()) runPass(*client, *organizationId, false, stop);
    });
}

void cancelAndWait() {
    // All passes are asked to stop before the wait begins, so they wind down side by side. Calls
    // that `registerFile` has already queued for the main thread are not waited for.
    passes().cancelAll();
    passes().waitAll();
}

ManifestCounts loadManifest(const std::string& organizationId) {
    const auto folder = fontsDirectory(organizationId);
    if (!folder) return {};
    // The two counts can differ: a pass rewrites the manifest with its usable variants only, while
    // files of variants no longer listed stay in the folder. A folder that cannot be opened gives
    // zero for both, and an unreadable manifest gives zero known variants.
    ManifestCounts counts;
    std::error_code error;
    std::filesystem::directory_iterator entries(*folder, error);
    if (error) return {};
    for (const auto& entry : entries) {
        const std::string name = lowercased(entry.path().filename().string());
        if (name.ends_with(".otf") || name.ends_with(".ttf")) ++counts.filesOnDisk;
    }
    if (const auto manifest = readManifest(*folder)) counts.knownVariants = manifest->size();
    return counts;
}

std::optional<std::string> lastError() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    // Returned as a copy made under the lock, so the caller holds no reference into the shared
    // state.
    return s.message;
}

std::set<std::string> syncedOrganizations() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return s.synced;
}

void setMainThreadRegistration(std::function<void(const std::string& path)> registration) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    // Only files registered after this reach the new function; earlier ones are not replayed, so
    // it belongs before the first pass.
    s.mainThreadRegistration = std::move(registration);
}

}  // namespace brevanto::OrgFontSync
