#include "App/EnvironmentRepositories.hpp"

#include <stdexcept>

#include "Sync/JSONValue.hpp"

namespace brevanto {

std::map<std::string, std::string> QueuedServerAction::payloadValues() const {
    std::map<std::string, std::string> values;
    try {
        const JSONValue decoded = JSONValue::parse(payload);
        const auto* members = decoded.objectValue();
        if (members == nullptr) return values;
        for (const auto& [key, value] : *members) {
            // A JSON object of text values: anything else makes the whole payload unreadable.
            const std::string* text = value.stringValue();
            if (text == nullptr) return {};
            values.emplace(key, *text);
        }
    } catch (const std::exception&) {
        return {};
    }
    return values;
}

namespace {
[[noreturn]] void unavailable() { throw std::runtime_error("de lokale wachtrijen zijn niet beschikbaar"); }
}  // namespace

void UnavailableEnvironmentRepositories::resetInProgressUploads() { unavailable(); }
std::vector<QueuedServerAction> UnavailableEnvironmentRepositories::allActions() { unavailable(); }
void UnavailableEnvironmentRepositories::removeAction(const std::string&) { unavailable(); }
void UnavailableEnvironmentRepositories::recordActionFailure(const std::string&, const std::string&) { unavailable(); }
void UnavailableEnvironmentRepositories::setLastSuccessfulSyncAt(TimePoint) { unavailable(); }
std::unique_ptr<EnvironmentRepositories::CountStream> UnavailableEnvironmentRepositories::observeUnreadCount() {
    unavailable();
}

EnvironmentRepositoriesFactory UnavailableEnvironmentRepositories::factory() {
    return [](const AppDatabase&) { return std::make_shared<UnavailableEnvironmentRepositories>(); };
}

}  // namespace brevanto
