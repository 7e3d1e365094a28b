#pragma once
// The token pair the server signs a client in with, and the stores that hold
// the one pair of this installation. A pair is a secret: it is never logged,
// never shown and never written to a plain file.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

struct TokenPair {
    std::string accessToken;   // a JSON Web Token, sent as "Bearer <token>"
    std::string refreshToken;  // traded for a new pair at the server
    std::int64_t expiresIn = 0;  // seconds, as the server states it; stored, never read

    static const CodingFields<TokenPair>& codingFields();
    bool operator==(const TokenPair&) const = default;

    // The "org" claim of the access token, when it is a text.
    std::optional<std::string> organizationId() const;
    // The payload of a JSON Web Token, read without any check of signature or
    // expiry; nothing when the token is not three parts of Base64url JSON with
    // an object on top.
    static std::optional<JSONValue::Object> jwtClaims(std::string_view token);
};

// The place that holds at most one token pair. Implementations run their
// operations one at a time and may be called from any thread.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The stored pair, or nothing. Never fails.
    virtual std::optional<TokenPair> load() = 0;
    // Replaces the stored pair. Never fails towards the caller.
    virtual void save(const TokenPair& pair) = 0;
    // Removes the pair; true when no pair remains stored.
    virtual bool clear() = 0;
    // What load() would give, when the store knows it without waiting (it was
    // read before and no read or write is under way); nothing otherwise.
    virtual std::optional<std::optional<TokenPair>> loadedWithoutWaiting() { return std::nullopt; }
    // Gives up every wait on the store for good, for a program that quits: a
    // call under way returns at once (a read finds nothing, a write is kept in
    // memory only) and later calls do the same without reaching the store.
    virtual void abandonWaits() {}
    // `waiting` is told true when a call has waited on the store for a while
    // (a keyring that asks for its password) and false when that call ended.
    // It runs on the calling thread, under the store's lock: it must only
    // post. An empty function stops the reports; once this returns, none runs.
    virtual void observeWaits(std::function<void(bool)> waiting) { (void)waiting; }
};

// Keeps the pair in memory only; for tests and tools.
class InMemoryTokenStore final : public TokenStore {
public:
    InMemoryTokenStore() = default;
    explicit InMemoryTokenStore(std::optional<TokenPair> tokens) : tokens_(std::move(tokens)) {}
    std::optional<TokenPair> load() override;
    void save(const TokenPair& pair) override;
    bool clear() override;

private:
    std::mutex mutex_;
    std::optional<TokenPair> tokens_;
};

}  // namespace brevanto
