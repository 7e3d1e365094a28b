#include "APIClient/KeychainTokenStore.hpp"

#include <libsecret/secret.h>

#include <algorithm>

#include "APIClient/HTTPTransport.hpp"
#include "Support/Log.hpp"

namespace brevanto {

namespace {

const SecretSchema* tokenSchema() {
    static const SecretSchema schema = {
        "nl.brevanto.app.TokenPair",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"origin", SECRET_SCHEMA_ATTRIBUTE_STRING},
            // The server address, as given, of the store that saved the pair.
            {"address", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error != nullptr) g_error_free(error);
    }
};

struct Attributes {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const std::string& service, const std::string& account, const std::string* origin,
               const std::string* address = nullptr) {
        // The table borrows the strings; they outlive it.
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
        if (origin != nullptr) g_hash_table_insert(table, const_cast<char*>("origin"), const_cast<char*>(origin->c_str()));
        if (address != nullptr) g_hash_table_insert(table, const_cast<char*>("address"), const_cast<char*>(address->c_str()));
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

}  // namespace

KeychainTokenStore::KeychainTokenStore(std::string service, std::string origin)
    : service_(std::move(service)), origin_(std::move(origin)) {}

std::shared_ptr<KeychainTokenStore> KeychainTokenStore::forServer(std::string service, std::string baseURL) {
    auto store = std::make_shared<KeychainTokenStore>(std::move(service));
    store->address_ = std::move(baseURL);
    store->originPending_ = true;
    return store;
}

const std::string& KeychainTokenStore::originLocked() {
    if (originPending_) {
        origin_ = URLs::origin(address_);
        originPending_ = false;
        // An address with no origin must not widen the store to every origin.
        if (origin_.empty()) origin_ = "-";
    }
    return origin_;
}

std::string KeychainTokenStore::origin() {
    std::lock_guard lock(mutex_);
    return originLocked();
}

namespace {

std::optional<std::string> lookUp(const Attributes& attributes) {
    ErrorHolder failure;
    gchar* secret = secret_password_lookupv_sync(tokenSchema(), attributes.table, nullptr, &failure.error);
    if (secret == nullptr) return std::nullopt;
    std::string data(secret);
    secret_password_free(secret);
    return data;
}

}  // namespace

std::optional<std::string> KeychainTokenStore::readKeychain() {
    // A pair saved by a store for this very address belongs to its origin:
    // found so, the address need not be read (at start, that would open
    // libcurl while the application is still being built).
    if (originPending_) {
        if (auto data = lookUp(Attributes(service_, account_, nullptr, &address_))) return data;
        // No pair of this installation at all (signed out): nothing to compare
        // an origin with. The secret found here is not used.
        auto any = lookUp(Attributes(service_, account_, nullptr));
        if (!any) return std::nullopt;
        std::fill(any->begin(), any->end(), '\0');
    }
    const std::string& origin = originLocked();
    return lookUp(Attributes(service_, account_, origin.empty() ? nullptr : &origin));
}

std::optional<TokenPair> KeychainTokenStore::load() {
    std::lock_guard lock(mutex_);
    if (cached_) return cached_;
    const auto data = readKeychain();
    known_ = true;
    if (!data) return std::nullopt;
    try {
        cached_ = decodeJSONText<TokenPair>(*data);
    } catch (const std::exception&) {
        // An item that is no pair counts as signed out; it stays until the
        // next save or clear replaces it.
        return std::nullopt;
    }
    return cached_;
}

std::optional<std::optional<TokenPair>> KeychainTokenStore::loadedWithoutWaiting() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !known_) return std::nullopt;
    return cached_;
}

void KeychainTokenStore::save(const TokenPair& pair) {
    std::lock_guard lock(mutex_);
    cached_ = pair;
    known_ = true;
    std::string data;
    try {
        data = encodeJSONText(pair);
    } catch (const std::exception&) {
        return;
    }
    // The one pair of this installation, whatever origin an earlier one had.
    ErrorHolder removal;
    secret_password_clear_sync(tokenSchema(), nullptr, &removal.error, "service", service_.c_str(), "account",
                               account_.c_str(), nullptr);
    ErrorHolder failure;
    const std::string& origin = originLocked();
    const Attributes attributes(service_, account_, origin.empty() ? nullptr : &origin,
                                address_.empty() ? nullptr : &address_);
    const gboolean stored = secret_password_storev_sync(tokenSchema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                        "Brevanto", data.c_str(), nullptr, &failure.error);
    // Wipe the serialised secret before the buffer goes back to the heap.
    std::fill(data.begin(), data.end(), '\0');
    if (!stored) {
        const int code = failure.error != nullptr ? failure.error->code : -1;
        Log::console("KeychainTokenStore", "secret_password_store mislukt (GError " + std::to_string(code) +
                                               ") — token alleen in-memory bewaard voor deze sessie.");
    }
}

bool KeychainTokenStore::clear() {
    std::lock_guard lock(mutex_);
    cached_.reset();
    ErrorHolder failure;
    secret_password_clear_sync(tokenSchema(), nullptr, &failure.error, "service", service_.c_str(), "account",
                               account_.c_str(), nullptr);
    // Deleted, or there was nothing to delete: both leave no pair behind.
    known_ = failure.error == nullptr;
    return known_;
}

}  // namespace brevanto
