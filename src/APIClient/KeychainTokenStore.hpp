#pragma once
// The token store the application uses: one item in the desktop's Secret
// Service (GNOME Keyring, KWallet) through libsecret, under the attributes
// service = "nl.brevanto.app.tokens" and account = "native-token-pair", and
// origin = the server's "scheme://host:port" the pair was issued by. A store
// made for one origin never loads a pair stored for another (a start with
// another base address must not send the first server's token to the second).
// When no Secret Service answers, the pair lives in this object's memory for
// the rest of the session and nowhere else.
#include <mutex>
#include <optional>
#include <string>

#include "APIClient/TokenStore.hpp"

namespace brevanto {

class KeychainTokenStore final : public TokenStore {
public:
    static constexpr const char* kDefaultService = "nl.brevanto.app.tokens";
    static constexpr const char* kAccount = "native-token-pair";

    // `origin` empty (tools, tests): the item of any origin is read.
    explicit KeychainTokenStore(std::string service = kDefaultService, std::string origin = {});

    std::optional<TokenPair> load() override;
    void save(const TokenPair& pair) override;
    bool clear() override;

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }
    const std::string& origin() const { return origin_; }

    // The item's data (the pair's JSON), or nothing; bypasses the cache.
    std::optional<std::string> readKeychain();

private:
    std::mutex mutex_;
    std::string service_;
    std::string account_ = kAccount;
    std::string origin_;
    std::optional<TokenPair> cached_;
};

}  // namespace brevanto
