#pragma once
// Avatar upload and the addresses of uploaded pictures. A picture for a
// customer ("contact") or a contact person ("contactPerson") is uploaded
// once the server knows the record (at most two manual sync passes wait for
// a record made on this device), and the server's answer is written into the
// local row at once, without an outbox change: the change is the server's.
//
// uploadAvatar and isLocalOnly block (database, network, sync passes): run
// them on a worker thread. avatarURL is pure.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Persistence/AppDatabase.hpp"

namespace brevanto {

class SyncAPIClient;

class AvatarUploader {
public:
    struct Services {
        AppDatabase database;
        std::shared_ptr<const SyncAPIClient> apiClient;
        // Runs one sync pass with the trigger manual and returns when it ended.
        std::function<void(std::stop_token)> syncPass;
        std::function<void()> syncNow;
    };

    explicit AvatarUploader(Services services);

    // Throws the upload's error (nothing local changes) or the write's error.
    void uploadAvatar(const std::string& entity, const std::string& entityId, std::string_view data,
                      const std::string& mimeType, std::stop_token stop = {}) const;
    // The local row exists and its sync state is "localOnly"; false on any failure.
    bool isLocalOnly(const std::string& entity, const std::string& entityId) const;

    // A stored avatar or logo path as a full address on the server: an
    // absolute address as it is, "/x" on the base address, any other path
    // under "/api/uploads/". Nothing for an empty path or one that does not
    // resolve.
    static std::optional<std::string> avatarURL(const std::optional<std::string>& path, const std::string& baseURL);

private:
    Services services_;
};

}  // namespace brevanto
