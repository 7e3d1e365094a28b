#include "App/NLHolidays.hpp"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace brevanto {

namespace {

struct Download {
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
    std::stop_token stop;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto* download = static_cast<Download*>(context);
    const std::size_t bytes = size * count;
    if (download->body.size() + bytes > download->limit) {
        download->tooLarge = true;
        return 0;  // ends the transfer
    }
    download->body.append(data, bytes);
    return bytes;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Download*>(context)->stop.stop_requested() ? 1 : 0;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

NLHolidays& NLHolidays::shared() {
    static NLHolidays instance;
    return instance;
}

NLHolidays::NLHolidays(Options options) : options_(std::move(options)) {}

TimePoint NLHolidays::now() const { return options_.clock ? options_.clock->now() : SystemClock::shared().now(); }

bool NLHolidays::isAllowedAddress(std::string_view url) const {
    if (startsWith(url, "https://")) return url.size() > 8;
    if (!options_.allowLoopbackHTTP) return false;
    for (std::string_view host : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
        if (startsWith(url, host)) return true;
    return false;
}

std::optional<std::vector<NLHolidayRecord>> NLHolidays::decode(std::string_view body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<NLHolidayRecord> records;
    for (const auto& item : json) {
        if (!item.is_object()) return std::nullopt;
        const auto date = item.find("date");
        const auto name = item.find("name");
        const auto localName = item.find("localName");
        const auto types = item.find("types");
        if (date == item.end() || !date->is_string() || name == item.end() || !name->is_string() ||
            localName == item.end() || !localName->is_string() || types == item.end() || !types->is_array())
            return std::nullopt;
        bool qualifies = false;
        for (const auto& type : *types) {
            if (!type.is_string()) return std::nullopt;
            const auto& text = type.get_ref<const std::string&>();
            if (text == "Public" || text == "Bank") qualifies = true;
        }
        if (!qualifies) continue;
        const auto& local = localName->get_ref<const std::string&>();
        records.push_back({date->get<std::string>(), local.empty() ? name->get<std::string>() : local});
    }
    return records;
}

std::optional<std::string> NLHolidays::fetch(const std::string& url, std::stop_token stop) const {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return std::nullopt;
    Download download;
    download.limit = options_.maxBodyBytes;
    download.stop = stop;
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, options_.allowLoopbackHTTP ? "http,https" : "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count() * 1000));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count() * 1000));
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &download);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (curl_easy_perform(handle) != CURLE_OK || download.tooLarge) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::nullopt;
    return std::move(download.body);
}

std::vector<NLHolidayRecord> NLHolidays::holidays(int year, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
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
        cache_[year] = CacheEntry{*records, now()};
        return *records;
    }
    // The fallback: what an earlier fetch brought, of any age.
    if (const auto found = cache_.find(year); found != cache_.end()) return found->second.records;
    return {};
}

}  // namespace brevanto
