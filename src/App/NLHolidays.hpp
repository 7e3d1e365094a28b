#pragma once
// The Dutch public holidays of a year, from a public-holiday web service
// outside the system, kept in memory for seven days. It never fails towards
// its caller: when the service cannot be reached or answers badly, it returns
// what it fetched earlier for that year, of any age, or nothing.
//
// The request goes out on the client's HTTP transport in a session of its own:
// no bearer token, no headers of ours, no redirects, HTTPS with certificate
// and host verification only, 10 s without data, 30 s in all, and at most 1 MB
// of body. `holidays` blocks: call it on a worker. The
// cache is guarded by a mutex; two calls for the same uncached year both ask
// the service and the later answer wins.
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Support/Clock.hpp"

namespace brevanto {

class HTTPTransport;

struct NLHolidayRecord {
    std::string date;  // "yyyy-MM-dd" as the service gives it
    std::string name;  // the local name, else the other name
    bool operator==(const NLHolidayRecord&) const = default;
};

class NLHolidays {
public:
    struct Options {
        // The service's address, ending in "/"; requests go to
        // <base>api/v3/publicholidays/<year>/NL.
        std::string baseURL = std::string(kDefaultBaseURL);
        const Clock* clock = nullptr;  // SystemClock when none
        std::chrono::seconds ttl{604800};
        std::size_t maxBodyBytes = 1024 * 1024;
        std::chrono::seconds connectTimeout{10};
        std::chrono::seconds totalTimeout{30};
        // Plain HTTP to 127.0.0.1 or localhost, for a stand-in service in tests.
        bool allowLoopbackHTTP = false;
        // The transport the requests go out on; none: a session of its own on
        // the client's one HTTP transport.
        std::shared_ptr<HTTPTransport> transport;
    };
    static constexpr std::string_view kDefaultBaseURL = "https://date.nager.at/";

    // The process's one instance, with the default options.
    static NLHolidays& shared();

    explicit NLHolidays(Options options);
    NLHolidays() : NLHolidays(Options{}) {}

    // The holidays of a year ("Public" or "Bank" ones, in reply order).
    std::vector<NLHolidayRecord> holidays(int year, std::stop_token stop = {});

    // The records of a reply body; none when it is not an array of items with
    // "date", "name", "localName" (texts) and "types" (texts).
    static std::optional<std::vector<NLHolidayRecord>> decode(std::string_view body);
    // Whether an address may be asked: https, or loopback http when allowed.
    bool isAllowedAddress(std::string_view url) const;

private:
    struct CacheEntry {
        std::vector<NLHolidayRecord> records;
        TimePoint fetchedAt;
    };
    // The body of a 200 reply; none on any failure.
    std::optional<std::string> fetch(const std::string& url, std::stop_token stop) const;
    TimePoint now() const;

    const Options options_;
    std::shared_ptr<HTTPTransport> transport_;
    mutable std::mutex mutex_;
    std::map<int, CacheEntry> cache_;
};

}  // namespace brevanto
