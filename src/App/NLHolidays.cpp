/*
 * Answers a year from an in-memory map while the entry is young enough, and otherwise asks the
 * service and stores the decoded reply. A call to `holidays` builds the address, has
 * `isAllowedAddress` approve it, passes it to `fetch` and hands the body to `decode`. The last two
 * turn exceptions into an empty optional, so one test in `holidays` covers each kind of failure.
 * The mutex guards the map alone and is free during the request.
 */
#include "App/NLHolidays.hpp"

#include <algorithm>


#include <memory>

#include "APIClient/CurlHTTPTransport.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// One item of the service's reply, as it comes.
struct NLHolidayItem {
    std::string date;
    std::string name;
    std::string localName;
    std::vector<std::string> types;
    static const CodingFields<NLHolidayItem>& codingFields();
};

const CodingFields<NLHolidayItem>& NLHolidayItem::codingFields() {
    static const CodingFields<NLHolidayItem> fields{
        field::required<&NLHolidayItem::date>("date"),
        field::required<&NLHolidayItem::name>("name"),
        field::required<&NLHolidayItem::localName>("localName"),
        field::required<&NLHolidayItem::types>("types"),
    };
    return fields;
}

// The service's own session: no headers of ours, no redirects, its own time-outs.
std::shared_ptr<HTTPTransport> holidayTransport(const NLHolidays::Options& options) {
    // A transport from the options is used as it stands, so the time-outs in the same options are
    // then not applied here.
    if (options.transport) return options.transport;
    SessionConfiguration configuration;
    configuration.requestTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(options.connectTimeout);
    configuration.resourceTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(options.totalTimeout);
    configuration.maximumRedirects = 0;
    return std::make_shared<CurlHTTPTransport>(std::move(configuration));
}

}  // namespace

NLHolidays& NLHolidays::shared() {
    static NLHolidays instance;
    return instance;
}

// The options are moved into `options_` first, because it is declared before `transport_`. The
// transport must therefore be built from the member, not from the emptied parameter.
NLHolidays::NLHolidays(Options options) : options_(std::move(options)), transport_(holidayTransport(options_)) {}

TimePoint NLHolidays::now() const { return options_.clock ? options_.clock->now() : SystemClock::shared().now(); }

bool NLHolidays::isAllowedAddress(std::string_view url) const {
    if (startsWith(url, "https://")) return url.size() > 8;
    if (!options_.allowLoopbackHTTP) return false;
    for (std::string_view host : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
        if (startsWith(url, host)) return true;
    return false;
}

std::optional<std::vector<NLHolidayRecord>> NLHolidays::decode(std::string_view body) {
    std::vector<NLHolidayItem> items;
    try {
        items = decodeJSONText<std::vector<NLHolidayItem>>(body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A valid reply without a qualifying item gives an empty list, not an empty optional.
    // `holidays` caches that as a good answer.
    std::vector<NLHolidayRecord> records;
    for (const NLHolidayItem& item : items) {
        const bool qualifies = std::any_of(item.types.begin(), item.types.end(),
                                           [](const std::string& type) { return type == "Public" || type == "Bank"; });
        if (!qualifies) continue;
        records.push_back({item.date, item.localName.empty() ? item.name : item.localName});
    }
    return records;
}

std::optional<std::string> NLHolidays::fetch(const std::string& url, std::stop_token stop) const {
    HTTPRequest request;
    request.url = url;
    request.maximumReplyBytes = options_.maxBodyBytes;
    try {
        HTTPResponse response = transport_->send(request, stop);
        if (!response.isHTTP || response.status != 200) return std::nullopt;
        return std::move(response.body);
    } catch (const std::exception&) {
        return std::nullopt;  // offline, too large, stopped: the caller falls back
    }
}

std::vector<NLHolidayRecord> NLHolidays::holidays(int year, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        // The age must be below the limit: with 604800 seconds, an entry of exactly that age is
        // fetched again.
        if (const auto found = cache_.find(year); found != cache_.end() && now() - found->second.fetchedAt < options_.ttl)
            return found->second.records;
    }
    const std::string url = options_.baseURL + "api/v3/publicholidays/" + std::to_string(year) + "/NL";
    std::optional<std::vector<NLHolidayRecord>> records;
    if (isAllowedAddress(url)) {
        if (const auto body = fetch(url, stop)) records = decode(*body);
    }
    std::lock_guard lock(mutex_);
    if (records) {
        // The time is taken after the reply has arrived. A failed fetch leaves the old entry and
        // its time alone, so the next call asks the service again.
        cache_[year] = CacheEntry{*records, now()};
        return *records;
    }
    // The fallback: what an earlier fetch brought, of any age.
    if (const auto found = cache_.find(year); found != cache_.end()) return found->second.records;
    return {};
}

}  // namespace brevanto
