#pragma once
// The VAT return calls: a quarter's position, its export and the VAT rate of
// another cost.
//
// Reached as client.vat() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in VatAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <cstdint>
#include <stop_token>
#include <string>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class VatAPI {
public:
    explicit VatAPI(const SyncAPIClient& client) : client_(&client) {}

    BtwQuarterSummary fetchBtwSummary(std::int64_t year, std::int64_t quarter, std::stop_token stop = {}) const;
    // 422 conflict ("Ongeldige periode."); default name "btw-aangifte-Q<quarter>-<year>.csv".
    NamedFileData exportBtwReturn(std::int64_t year, std::int64_t quarter, std::stop_token stop = {}) const;
    BtwOverigeKosten setOverigeKostenVatRate(SessionWork, const std::string& transactionId, std::int64_t vatRatePercent,
                                             std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline VatAPI SyncAPIClient::vat() const { return VatAPI(*this); }

}  // namespace brevanto
