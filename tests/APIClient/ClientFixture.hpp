#pragma once
// A client of the real core wired to the stand-in server on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "support/SessionWorkInTests.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {

inline constexpr const char* kDeviceId = "7d1c2a9e-5b0f-4c3e-8a11-3f2d6e9b0c44";

class ClientTest : public ::testing::Test {
protected:
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<CurlHTTPTransport> transport = std::make_shared<CurlHTTPTransport>();

    SyncAPIClient client(const std::string& deviceId = kDeviceId) {
        return SyncAPIClient(server.baseURL(), store, deviceId, transport);
    }

    // Signs the store in as a redemption would.
    TokenPair signIn(const std::string& organizationId = "org-1") {
        const auto tokens = server.issueTokens(organizationId, kDeviceId);
        TokenPair pair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn};
        store->save(pair);
        return pair;
    }

    static std::string bearer(const TokenPair& pair) { return "Bearer " + pair.accessToken; }
};

// Runs `body` and returns the APIError it throws; fails the test otherwise.
template <typename Body>
SyncAPIClient::APIError apiErrorOf(Body&& body) {
    try {
        body();
    } catch (const SyncAPIClient::APIError& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "expected an APIError, got: " << other.what();
        return SyncAPIClient::APIError::invalidResponse();
    }
    ADD_FAILURE() << "expected an APIError, nothing was thrown";
    return SyncAPIClient::APIError::invalidResponse();
}

}  // namespace brevanto::testing
