/*
 * Sorts a finished HTTP reply into a plain return for 200-299 or a thrown APIError for the rest.
 * The throwing functions draw on the same small helpers and differ in which failures become a
 * conflict with readable text and which stay a bare httpError. Nothing is kept between calls, so
 * the outcome depends on the arguments alone.
 */
#include "APIClient/FeatureCallStatus.hpp"

#include <algorithm>

#include "APIClient/SyncAPIClient.hpp"

namespace brevanto::FeatureCallStatus {

namespace {
using APIError = SyncAPIClient::APIError;

// A reply without the header still becomes rateLimited, just with no waiting time in it.
APIError rateLimited(const HTTPResponse& response) {
    const auto header = response.headers.value("Retry-After");
    return APIError::rateLimited(header ? SyncAPIClient::parseRetryAfter(*header) : std::nullopt);
}
}  // namespace

bool isSuccess(int status) { return status >= 200 && status <= 299; }

std::string refusalMessage(const HTTPResponse& response, std::string_view fallback) {
    // A body that cannot be decoded, such as an HTML error page, must not replace the refusal with
    // a decoding error, so the exception ends here.
    try {
        return decodeJSONText<SyncAPIClient::ConflictBody>(response.body).error;
    } catch (const std::exception&) {
        return std::string(fallback);
    }
}

void throwForStatus(const HTTPResponse& response, std::initializer_list<int> refusals, std::string_view fallback) {
    const int status = response.status;
    if (isSuccess(status)) return;
    // The refusals are checked before the fixed codes, so a caller that lists 401 gets a conflict
    // instead of unauthorized.
    if (std::find(refusals.begin(), refusals.end(), status) != refusals.end()) {
        throw APIError::conflict(refusalMessage(response, fallback));
    }
    if (status == 401) throw APIError::unauthorized();
    if (status == 429) throw rateLimited(response);
    throw APIError::httpError(status);
}

void throwRefusingAll(const HTTPResponse& response, std::string_view fallback) {
    const int status = response.status;
    if (isSuccess(status)) return;
    if (status == 429) throw rateLimited(response);
    if (status == 401) throw APIError::unauthorized();
    throw APIError::conflict(refusalMessage(response, fallback));
}

void throwForDownload(const HTTPResponse& response) {
    const int status = response.status;
    if (isSuccess(status)) return;
    if (status == 429) throw rateLimited(response);
    if (status == 401) throw APIError::unauthorized();
    throw APIError::httpError(status);
}

void throwForPlainFetch(const HTTPResponse& response) {
    if (!isSuccess(response.status)) throw APIError::httpError(response.status);
}

}  // namespace brevanto::FeatureCallStatus
