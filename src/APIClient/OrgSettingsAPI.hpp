#pragma once
// The organisation settings, logo, font, profile and stored-file calls.
//
// Reached as client.orgSettings() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in OrgSettingsAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class OrgSettingsAPI {
public:
    explicit OrgSettingsAPI(const SyncAPIClient& client) : client_(&client) {}

    ConditionalData downloadUpload(const std::string& storageKey, const std::optional<std::string>& entityTag,
                                   std::stop_token stop = {}) const;
    NativeOrgSettings updateOrgSettings(SessionWork, const OrgSettingsPatch& patch, std::stop_token stop = {}) const;
    NativeOrgSettings fetchOrgSettings(std::stop_token stop = {}) const;
    // 400, 413, 415 conflict ("Het logo kon niet worden geüpload.").
    UploadOrgLogoResp uploadOrgLogo(SessionWork, const std::string& data, const std::string& fileName,
                                    const std::string& contentType, std::stop_token stop = {}) const;
    std::vector<NativeFontFamily> fetchFonts(std::stop_token stop = {}) const;
    // "font/otf" for a ".otf" name in any letter case, else "font/ttf"; 400, 409,
    // 413, 415 conflict ("Het lettertype kon niet worden geüpload.").
    NativeFontUploadResult uploadFont(SessionWork, const std::string& data, const std::string& fileName,
                                      std::stop_token stop = {}) const;
    void deleteFont(SessionWork, const std::string& variantId, std::stop_token stop = {}) const;
    // Every status outside 200-299 is httpError; a body over kMaxFontFileBytes is
    // TransportError replyTooLarge.
    static constexpr std::size_t kMaxFontFileBytes = 4 * 1024 * 1024;
    std::string downloadFontFile(const std::string& variantId, std::stop_token stop = {}) const;
    NativeProfile fetchProfile(std::stop_token stop = {}) const;
    NativeProfile updateProfile(SessionWork, const std::optional<std::string>& name, const std::optional<std::string>& phone,
                                std::stop_token stop = {}) const;
    // The stored image's address; 400, 413, 415 conflict ("De foto kon niet worden geüpload.").
    std::string uploadProfilePhoto(SessionWork, const std::string& data, const std::string& contentType,
                                   std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline OrgSettingsAPI SyncAPIClient::orgSettings() const { return OrgSettingsAPI(*this); }

}  // namespace brevanto
