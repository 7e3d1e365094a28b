// Compiled, never run: a change to the server as session work compiles; the
// same change started on a screen's own work does not, since nothing there
// can make the SessionWork it takes.
#include <memory>
#include <optional>
#include <stop_token>

#include "APIClient/BankAPI.hpp"
#include "APIClient/BankModels.hpp"
#include "App/BackgroundCall.hpp"

namespace brevanto {

void deleteRuleFrom(BackgroundWork& own, BackgroundWork& session, QObject* screen,
                    std::shared_ptr<const SyncAPIClient> client) {
    // A read stays open to the screen's own work.
    runApiCall(
        own, screen, client, [](const SyncAPIClient& c, std::stop_token stop) { return c.bank().fetchBankRules(stop); },
        [](std::optional<BankRulesResponse>, std::exception_ptr) {});
#ifdef CHANGE_ON_OWN_WORK
    runApiCall(
        own, screen, client,
        [](const SyncAPIClient& c, std::stop_token stop) {
            c.bank().deleteBankRule(SessionWork(), "r-1", stop);
            return true;
        },
        [](std::optional<bool>, std::exception_ptr) {});
#else
    runSessionApiCall(
        session, screen, client,
        [](const SyncAPIClient& c, SessionWork work, std::stop_token stop) {
            c.bank().deleteBankRule(work, "r-1", stop);
            return true;
        },
        [](std::optional<bool>, std::exception_ptr) {});
#endif
}

}  // namespace brevanto
