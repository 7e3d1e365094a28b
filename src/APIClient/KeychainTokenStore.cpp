#include "APIClient/KeychainTokenStore.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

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

struct KeychainTokenStore::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;       // an operation has the turn
    bool abandoned = false;  // the program quits: nobody waits any more
    std::function<void(bool)> observer;
};

class KeychainTokenStore::Turn {
public:
    explicit Turn(KeychainTokenStore& store) : store_(store), held_(store.takeTurn()) {}
    ~Turn() {
        if (held_) store_.endTurn();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    explicit operator bool() const { return held_; }

private:
    KeychainTokenStore& store_;
    bool held_;
};

KeychainTokenStore::KeychainTokenStore(std::string service, std::string origin)
    : gate_(std::make_shared<Gate>()), service_(std::move(service)), origin_(std::move(origin)) {}

std::shared_ptr<KeychainTokenStore> KeychainTokenStore::forServer(std::string service, std::string baseURL) {
    auto store = std::make_shared<KeychainTokenStore>(std::move(service));
    store->address_ = std::move(baseURL);
    store->originPending_ = true;
    return store;
}

bool KeychainTokenStore::takeTurn() {
    std::unique_lock lock(gate_->mutex);
    gate_->changed.wait(lock, [this] { return !gate_->busy || gate_->abandoned; });
    if (gate_->abandoned) return false;
    gate_->busy = true;
    return true;
}

void KeychainTokenStore::endTurn() {
    {
        std::lock_guard lock(gate_->mutex);
        gate_->busy = false;
    }
    gate_->changed.notify_all();
}

void KeychainTokenStore::abandonWaits() {
    {
        std::lock_guard lock(gate_->mutex);
        gate_->abandoned = true;
    }
    gate_->changed.notify_all();
}

void KeychainTokenStore::observeWaits(std::function<void(bool)> waiting) {
    std::lock_guard lock(gate_->mutex);
    gate_->observer = std::move(waiting);
}

template <typename Call>
auto KeychainTokenStore::onKeyringThread(Call call) -> std::optional<decltype(call())> {
    using Answer = decltype(call());
    auto gate = gate_;
    auto answer = std::make_shared<std::optional<Answer>>();
    try {
        // The thread owns what it touches: the call's own copies, the gate
        // and the answer's slot, which outlive the store when it is abandoned.
        std::thread([gate, answer, call = std::move(call)]() mutable {
            Answer value = call();
            {
                std::lock_guard lock(gate->mutex);
                *answer = std::move(value);
            }
            gate->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to be had: as if no keyring answered
    }
    std::unique_lock lock(gate->mutex);
    const auto over = [&] { return answer->has_value() || gate->abandoned; };
    if (!gate->changed.wait_for(lock, kPromptPatience, over)) {
        if (gate->observer) gate->observer(true);
        gate->changed.wait(lock, over);
        if (gate->observer) gate->observer(false);
    }
    if (!answer->has_value()) {
        Log::console("KeychainTokenStore", "het wachten op de sleutelbos is opgegeven: het programma stopt");
        return std::nullopt;
    }
    return std::move(*answer);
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
    std::lock_guard lock(gate_->mutex);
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
    const Turn turn(*this);
    if (!turn) return std::nullopt;
    return readKeychainInTurn();
}

std::optional<std::string> KeychainTokenStore::readKeychainInTurn() {
    bool byAddress = false;
    {
        std::lock_guard lock(gate_->mutex);
        byAddress = originPending_;
    }
    // A pair saved by a store for this very address belongs to its origin:
    // found so, the address need not be read (at start, that would open
    // libcurl while the application is still being built).
    if (byAddress) {
        struct Found {
            std::optional<std::string> byAddress;
            bool any = false;
        };
        auto found = onKeyringThread([service = service_, account = account_, address = address_] {
            Found result;
            result.byAddress = lookUp(Attributes(service, account, nullptr, &address));
            if (result.byAddress) return result;
            // No pair of this installation at all (signed out): nothing to
            // compare an origin with. The secret found here is not used.
            auto any = lookUp(Attributes(service, account, nullptr));
            result.any = any.has_value();
            if (any) std::fill(any->begin(), any->end(), '\0');
            return result;
        });
        if (!found) return std::nullopt;
        if (found->byAddress) return std::move(found->byAddress);
        if (!found->any) return std::nullopt;
    }
    const std::string origin = this->origin();
    auto data = onKeyringThread([service = service_, account = account_, origin] {
        return lookUp(Attributes(service, account, origin.empty() ? nullptr : &origin));
    });
    if (!data) return std::nullopt;
    return std::move(*data);
}

std::optional<TokenPair> KeychainTokenStore::load() {
    const Turn turn(*this);
    {
        std::lock_guard lock(gate_->mutex);
        if (cached_ || !turn) return cached_;
    }
    const auto data = readKeychainInTurn();
    std::lock_guard lock(gate_->mutex);
    // Abandoned while waiting: nothing is known of the keyring.
    if (gate_->abandoned && !data) return cached_;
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
    std::lock_guard lock(gate_->mutex);
    if (gate_->busy || !known_) return std::nullopt;
    return cached_;
}

void KeychainTokenStore::save(const TokenPair& pair) {
    const Turn turn(*this);
    {
        std::lock_guard lock(gate_->mutex);
        cached_ = pair;
        known_ = true;
    }
    if (!turn) return;
    std::string data;
    try {
        data = encodeJSONText(pair);
    } catch (const std::exception&) {
        return;
    }
    const std::string origin = this->origin();
    const auto stored = onKeyringThread([service = service_, account = account_, origin, address = address_,
                                         data = std::move(data)]() mutable {
        // The one pair of this installation, whatever origin an earlier one had.
        ErrorHolder removal;
        secret_password_clear_sync(tokenSchema(), nullptr, &removal.error, "service", service.c_str(), "account",
                                   account.c_str(), nullptr);
        ErrorHolder failure;
        const Attributes attributes(service, account, origin.empty() ? nullptr : &origin,
                                    address.empty() ? nullptr : &address);
        const gboolean done = secret_password_storev_sync(tokenSchema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                          "Brevanto", data.c_str(), nullptr, &failure.error);
        // Wipe the serialised secret before the buffer goes back to the heap.
        std::fill(data.begin(), data.end(), '\0');
        return done ? 0 : failure.error != nullptr ? failure.error->code : -1;
    });
    if (!stored || *stored != 0) {
        Log::console("KeychainTokenStore", "secret_password_store mislukt (GError " +
                                               std::to_string(stored ? *stored : -2) +
                                               ") — token alleen in-memory bewaard voor deze sessie.");
    }
}

bool KeychainTokenStore::clear() {
    const Turn turn(*this);
    {
        std::lock_guard lock(gate_->mutex);
        cached_.reset();
    }
    const auto cleared = turn ? onKeyringThread([service = service_, account = account_] {
        ErrorHolder failure;
        secret_password_clear_sync(tokenSchema(), nullptr, &failure.error, "service", service.c_str(), "account",
                                   account.c_str(), nullptr);
        return failure.error == nullptr;
    })
                              : std::nullopt;
    std::lock_guard lock(gate_->mutex);
    // Deleted, or there was nothing to delete: both leave no pair behind.
    known_ = cleared.value_or(false);
    return known_;
}

}  // namespace brevanto
