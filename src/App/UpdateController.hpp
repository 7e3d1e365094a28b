#pragma once
// The update checker: notify-only. When the build is configured with a feed
// address (BREVANTO_UPDATE_FEED_URL at build time, an https address), a check
// reads the feed, a small JSON document {"version": "1.4", "url": "https://..."},
// and tells whether a newer version than this build exists; the user can then
// open its page in the browser. Nothing is downloaded or run: installing is
// the system's package manager's work.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

class HTTPTransport;

struct UpdateFeedEntry {
    std::string version;
    std::string url;  // the release page
    static const CodingFields<UpdateFeedEntry>& codingFields();
};

struct UpdateCheckResult {
    enum class Case { upToDate, updateAvailable, failed };
    Case kind = Case::failed;
    std::optional<std::string> version;  // updateAvailable
    std::optional<std::string> pageURL;  // updateAvailable
    bool operator==(const UpdateCheckResult&) const = default;
};

class AppUpdater {
public:
    using OpenURL = std::function<bool(const std::string& url)>;

    // `feedURL`: the build's feed, or nothing (no checks). `currentVersion`:
    // this build's version ("1.3").
    AppUpdater(std::optional<std::string> feedURL, std::string currentVersion, std::shared_ptr<HTTPTransport> transport,
               OpenURL openURL);
    // The build's own configuration.
    static std::optional<std::string> configuredFeedURL();

    // Whether the menu item "Controleer op updates" is enabled.
    bool canCheckForUpdates() const { return feedURL_.has_value(); }
    // Reads the feed; blocking (run it on a worker thread). failed without a
    // feed, on any transport failure, a status outside 2xx, a document that
    // does not fit, a version that is no dotted number or a page that is not https.
    UpdateCheckResult checkForUpdates(std::stop_token stop = {}) const;
    // Opens the page of an available update in the browser (https only).
    bool openReleasePage(const UpdateCheckResult& result) const;

    // -1, 0 or 1 for dotted decimal versions ("1.10" > "1.9"); nothing when
    // either is not of that form.
    static std::optional<int> compareVersions(std::string_view a, std::string_view b);

private:
    std::optional<std::string> feedURL_;
    std::string currentVersion_;
    std::shared_ptr<HTTPTransport> transport_;
    OpenURL openURL_;
};

}  // namespace brevanto
