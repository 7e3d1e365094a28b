#pragma once
// The data and privacy calls: the GDPR export, deleting the organisation, the
// backup bundle's export and import, and the data figures.
//
// Reached as client.dataPrivacy() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in DataPrivacyAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class DataPrivacyAPI {
public:
    explicit DataPrivacyAPI(const SyncAPIClient& client) : client_(&client) {}

    // Every status but 200-299, 401 and 429 is conflict ("Export mislukt."); default name "brevanto-export.zip".
    NamedFileData downloadAvgExport(std::stop_token stop = {}) const;
    void deleteOrganization(SessionWork, const std::string& confirmationName, std::stop_token stop = {}) const;
    // As downloadAvgExport; default name "brevanto-export.bvbs".
    NamedFileData exportDataBundle(const std::optional<std::string>& password, std::stop_token stop = {}) const;
    // Parts "mode", "password" (only when not empty), "bundle"; every status but
    // 200-299, 401 and 429 is conflict ("Import mislukt."). The bundle is read
    // from its file while it is sent, never held in memory (backups can be large).
    NativeImportResult importDataBundle(SessionWork, const std::filesystem::path& bundleFile, const std::string& fileName,
                                        const std::string& mode, const std::optional<std::string>& password,
                                        std::stop_token stop = {}) const;
    NativeDataStats fetchDataStats(std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline DataPrivacyAPI SyncAPIClient::dataPrivacy() const { return DataPrivacyAPI(*this); }

}  // namespace brevanto
