#pragma once
// The status rules of the feature calls that map their replies themselves
// (uploads and downloads), built from the same pieces as SyncAPIClient's read
// and send rules. Every function returns for 200-299 and throws
// SyncAPIClient::APIError otherwise.
#include <initializer_list>
#include <string>
#include <string_view>

#include "APIClient/HTTPTransport.hpp"

namespace brevanto::FeatureCallStatus {

bool isSuccess(int status);

// The "error" text of a refusal body, or `fallback` when the body is not a
// JSON object with a text "error".
std::string refusalMessage(const HTTPResponse& response, std::string_view fallback);

// 401 unauthorized; a status in `refusals` conflict with the body's text or
// `fallback`; 429 rateLimited with the "Retry-After" seconds; anything else
// httpError.
void throwForStatus(const HTTPResponse& response, std::initializer_list<int> refusals, std::string_view fallback);

// 401 unauthorized; 429 rateLimited; every other status conflict with the
// body's text or `fallback` (the data exports and the bundle import).
void throwRefusingAll(const HTTPResponse& response, std::string_view fallback);

// 401 unauthorized; 429 rateLimited; anything else httpError (the
// conditional downloads; 304 is theirs to handle first).
void throwForDownload(const HTTPResponse& response);

// Anything else httpError (the plain byte fetches).
void throwForPlainFetch(const HTTPResponse& response);

}  // namespace brevanto::FeatureCallStatus
