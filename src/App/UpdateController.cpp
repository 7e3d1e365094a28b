/*
 * Asks a configured feed for the newest version and reports the outcome as a value that can later
 * open a page. checkForUpdates sends one request through the shared transport, decodes the reply
 * as an UpdateFeedEntry, ranks its version with compareVersions and checks the page address. The
 * resulting UpdateCheckResult goes to openReleasePage, which checks it again before calling the
 * openURL callback. Both methods are const and keep no record of earlier checks.
 */
#include "App/UpdateController.hpp"

#include <charconv>
#include <vector>

#include "APIClient/HTTPTransport.hpp"
#include "Support/Log.hpp"

#ifndef BREVANTO_UPDATE_FEED_URL
#define BREVANTO_UPDATE_FEED_URL ""
#endif

namespace brevanto {

namespace {

constexpr std::size_t kMaxFeedBytes = 64 * 1024;

// Splits at the dots and reads each piece as a number: "1.10" gives {1, 10}. An empty piece makes
// the whole text invalid, so "", "1..2" and "1." give nothing.
std::optional<std::vector<std::int64_t>> versionParts(std::string_view text) {
    std::vector<std::int64_t> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        std::int64_t value = 0;
        // At most nine characters keeps each value far inside the int64 range, so from_chars
        // cannot overflow.
        if (piece.empty() || piece.size() > 9) return std::nullopt;
        const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // from_chars stops at the first character it cannot use; comparing ptr with the end
        // refuses pieces such as "4b".
        if (result.ec != std::errc{} || result.ptr != piece.data() + piece.size()) return std::nullopt;
        parts.push_back(value);
        if (end == text.size()) break;
        start = end + 1;
    }
    return parts;
}

bool isHTTPS(const std::string& url) {
    const auto parts = URLs::parse(url);
    return parts && parts->scheme == "https" && !parts->host.empty();
}

}  // namespace

const CodingFields<UpdateFeedEntry>& UpdateFeedEntry::codingFields() {
    static const CodingFields<UpdateFeedEntry> fields{
        field::required<&UpdateFeedEntry::version>("version"),
        field::required<&UpdateFeedEntry::url>("url"),
    };
    return fields;
}

// An empty address is stored as no address, so canCheckForUpdates needs to test only for presence.
AppUpdater::AppUpdater(std::optional<std::string> feedURL, std::string currentVersion,
                       std::shared_ptr<HTTPTransport> transport, OpenURL openURL)
    : feedURL_(feedURL && !feedURL->empty() ? std::move(feedURL) : std::nullopt),
      currentVersion_(std::move(currentVersion)),
      transport_(std::move(transport)),
      openURL_(std::move(openURL)) {}

std::optional<std::string> AppUpdater::configuredFeedURL() {
    const std::string_view configured = BREVANTO_UPDATE_FEED_URL;
    if (configured.empty()) return std::nullopt;
    return std::string(configured);
}

std::optional<int> AppUpdater::compareVersions(std::string_view a, std::string_view b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    if (!left || !right) return std::nullopt;
    const std::size_t count = std::max(left->size(), right->size());
    // Vector comparison ranks a shorter list below a longer one with the same start. Padding with
    // zeros makes "1.4" equal to "1.4.0".
    left->resize(count, 0);
    right->resize(count, 0);
    if (*left < *right) return -1;
    if (*left > *right) return 1;
    return 0;
}

UpdateCheckResult AppUpdater::checkForUpdates(std::stop_token stop) const {
    UpdateCheckResult failed;
    if (!feedURL_ || !transport_) return failed;
    try {
        HTTPRequest request;
        request.url = *feedURL_;
        request.headers.set("Accept", "application/json");
        request.timeout = std::chrono::seconds(30);
        request.maximumReplyBytes = kMaxFeedBytes;
        const HTTPResponse response = transport_->send(request, stop);
        // The size is tested here too, so the limit holds however the transport treats
        // maximumReplyBytes.
        if (response.status < 200 || response.status > 299 || response.body.size() > kMaxFeedBytes) return failed;
        const auto entry = decodeJSONText<UpdateFeedEntry>(response.body);
        const auto order = compareVersions(entry.version, currentVersion_);
        // The page address is tested before the order is used, so a feed with a bad address counts
        // as failed even when its version is not newer.
        if (!order || !isHTTPS(entry.url)) return failed;
        if (*order <= 0) return {UpdateCheckResult::Case::upToDate, std::nullopt, std::nullopt};
        return {UpdateCheckResult::Case::updateAvailable, entry.version, entry.url};
    } catch (const std::exception& error) {
        Log::info(LogCategory::app, std::string("[AppUpdater] check failed: ") + error.what());
        return failed;
    }
}

bool AppUpdater::openReleasePage(const UpdateCheckResult& result) const {
    if (result.kind != UpdateCheckResult::Case::updateAvailable || !result.pageURL || !isHTTPS(*result.pageURL)) {
        return false;
    }
    return openURL_ && openURL_(*result.pageURL);
}

}  // namespace brevanto
