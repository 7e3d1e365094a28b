#pragma once
// The avatar upload and the authorised fetch of a full address.
//
// Reached as client.uploads() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in UploadAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <stop_token>
#include <string>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class UploadAPI {
public:
    explicit UploadAPI(const SyncAPIClient& client) : client_(&client) {}

    // Parts "entity", "entityId", "file"; 404, 413, 415 conflict ("De avatar kon niet worden geüpload.").
    AvatarUploadResponse uploadAvatar(const std::string& entity, const std::string& entityId, const std::string& data,
                                      const std::string& mimeType, std::stop_token stop = {}) const;
    // The body of a full address. The bearer token goes only to the base
    // address's scheme, host and port, over https or plain http to this machine;
    // any other address is fetched without it, and a scheme other than http(s) is
    // refused. Every status outside 200-299 is httpError.
    std::string fetchAuthorizedData(const std::string& url, std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline UploadAPI SyncAPIClient::uploads() const { return UploadAPI(*this); }

}  // namespace brevanto
