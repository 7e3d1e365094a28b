/*
 * Gives the places and preference keys of the cached documents, and clears them. `wipeAll` needs
 * its order: font passes end first, then the entity tags go, then the folders.
 */
#include "App/OrgDocumentCache.hpp"

#include <system_error>

#include "App/OrgFontSync.hpp"
#include "App/Preferences.hpp"
#include "Support/Log.hpp"

namespace brevanto::OrgDocumentCache {

namespace fs = std::filesystem;

fs::path fontsFolder(const fs::path& applicationSupport) { return applicationSupport / "Fonts"; }

fs::path proposalPdfFolder(const fs::path& applicationSupport) { return applicationSupport / "proposal-pdf-cache"; }

std::string proposalPdfETagKey(const std::string& proposalId) { return "nl.brevanto.proposalPdfETag." + proposalId; }

void wipeAll(const fs::path& applicationSupport, Preferences& preferences) {
    // A pass still running would write the fonts back.
    OrgFontSync::cancelAndWait();
    std::error_code error;
    const fs::path pdfs = proposalPdfFolder(applicationSupport);
    // The tag keys exist only as file names here, so they are read before the files are deleted:
    // "q1.pdf" removes the tag of "q1". A folder that cannot be opened sets `error` and skips the
    // loop.
    for (fs::directory_iterator entry(pdfs, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path name = entry->path().filename();
        if (name.extension() == ".pdf") preferences.remove(proposalPdfETagKey(name.stem().string()));
    }
    for (const fs::path& folder : {pdfs, fontsFolder(applicationSupport)}) {
        error.clear();
        fs::remove_all(folder, error);
        if (error) Log::error(LogCategory::app, "cached documents in " + folder.string() + " not removed: " + error.message());
    }
}

}  // namespace brevanto::OrgDocumentCache
