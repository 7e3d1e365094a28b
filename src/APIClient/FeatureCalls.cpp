// The one result mode the feature calls add to the client core: the send
// rule without a reply record.
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

void SyncAPIClient::performWithoutResult(const HTTPRequest& request, std::stop_token stop) const {
    throwForSendStatus(perform(request, stop));
}

}  // namespace brevanto
