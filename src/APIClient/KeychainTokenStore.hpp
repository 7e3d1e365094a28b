#pragma once
// The token store the application uses: one item in the desktop's Secret
// Service (GNOME Keyring, KWallet) through libsecret, under the attributes
// service = "nl.brevanto.app.tokens" and account = "native-token-pair", and
// origin = the server's "scheme://host:port" the pair was issued by. A store
// made for one origin never loads a pair stored for another (a start with
// another base address must not send the first server's token to the second).
// A store made for a server address also writes address = that address as
// given, so that a later start with the same address finds its pair without
// working out the origin first.
// When no Secret Service answers, the pair lives in this object's memory for
// the rest of the session and nowhere else.
//
// A keyring call can wait for as long as the user leaves the keyring's
// password prompt open, or for ever when the service never answers it. So
// each call runs on a thread of its own that nobody joins, and the caller
// waits for its answer until the store is abandoned (the program quits):
// then the caller goes on at once and the call is left to end with the
// process. Calls run one at a time; a call that has waited for
// kPromptPatience is reported to the wait observer.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "APIClient/TokenStore.hpp"

namespace brevanto {

class KeychainTokenStore final : public TokenStore {
public:
    static constexpr const char* kDefaultService = "nl.brevanto.app.tokens";
    static constexpr const char* kAccount = "native-token-pair";
    // How long a keyring call runs before it counts as waiting on the user.
    static constexpr std::chrono::milliseconds kPromptPatience{700};

    // `origin` empty (tools, tests): the item of any origin is read.
    explicit KeychainTokenStore(std::string service = kDefaultService, std::string origin = {});
    // The store of the server at `baseURL`: its origin is read from the
    // address on first use, on the thread that uses it (reading an address
    // opens libcurl, which making the store at start need not wait for).
    static std::shared_ptr<KeychainTokenStore> forServer(std::string service, std::string baseURL);

    std::optional<TokenPair> load() override;
    void save(const TokenPair& pair) override;
    bool clear() override;
    std::optional<std::optional<TokenPair>> loadedWithoutWaiting() override;
    void abandonWaits() override;
    void observeWaits(std::function<void(bool)> waiting) override;

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }
    std::string origin();

    // The item's data (the pair's JSON), or nothing; bypasses the cache.
    std::optional<std::string> readKeychain();

private:
    struct Gate;
    // The store's turn: one operation at a time; false once abandoned.
    bool takeTurn();
    void endTurn();
    class Turn;
    // Runs `call` on a thread of its own and waits for its answer; nothing
    // when the store was abandoned first.
    template <typename Call>
    auto onKeyringThread(Call call) -> std::optional<decltype(call())>;
    std::optional<std::string> readKeychainInTurn();

    std::shared_ptr<Gate> gate_;
    std::string service_;
    std::string account_ = kAccount;
    std::string origin_;
    std::string address_;          // forServer: the server address as given
    bool originPending_ = false;   // forServer: origin_ is still to be worked out from address_
    // Under the gate's lock:
    std::optional<TokenPair> cached_;
    bool known_ = false;  // cached_ is what the keychain holds (read or written by this store)

    const std::string& originLocked();
};

}  // namespace brevanto
