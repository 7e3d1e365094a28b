/*
 * Keeps the rules and suggestions fetched from the server, and turns an add, a delete or a toggle
 * into a server call followed by a fresh fetch. An action sets isBusy_, clears the old error and
 * goes through change(). On success load() fetches both lists and its callback clears isBusy_; on
 * failure finishAction() sets the message and clears it. Further actions return at once while
 * isBusy_ holds, so the changes of one model do not overlap. Listeners hear changed() and read the
 * new state from the getters.
 */
#include "Screens/Bank/BankRulesModel.hpp"

#include <QMetaObject>
#include <QPointer>
#include <unordered_set>

#include "APIClient/BankAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "App/ActionErrorMessage.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundCall.hpp"
#include "Domain/BankIgnoreRuleMatching.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Bank/BankEnvironment.hpp"

namespace brevanto {

BankRulesModel::BankRulesModel(const BankEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {}

BankRulesModel::~BankRulesModel() = default;

bool BankRulesModel::isOffline() const { return environment_.isOffline(); }

// Collects the suggestions' patterns first, since a rule is tested against the whole set. A rule
// that matches one is left out, because its suggestion's toggle already stands for it.
std::vector<BankIgnoreRule> BankRulesModel::customRules() const {
    std::unordered_set<std::string> patterns;
    for (const auto& suggestion : suggestions_) patterns.insert(suggestion.pattern);
    std::vector<BankIgnoreRule> custom;
    for (const auto& rule : rules_)
        if (BankIgnoreRuleMatching::isNotIgnored(rule.counterpartyPattern, patterns)) custom.push_back(rule);
    return custom;
}

bool BankRulesModel::canAdd() const {
    return !isBusy_ && !isOffline() && !isBlank(newPattern_.toStdString());
}

void BankRulesModel::start() {
    if (started_) return;
    // Set before the call, so another start() during or after the first fetch does not fetch
    // again.
    started_ = true;
    load([this] {
        loaded_ = true;
        emit changed();
    });
}

// Overlapping loads are settled by sequence number: if load 1 answers after load 2 was started,
// its lists are dropped. `then` runs for a failed or outdated answer too; the actions rely on that
// to clear isBusy_.
void BankRulesModel::load(std::function<void()> then) {
    const std::uint64_t sequence = loadSequence_.next();
    runApiCall(
        work_, this, environment_.client(),
        [](const SyncAPIClient& client, std::stop_token stop) { return client.bank().fetchBankRules(stop); },
        [this, sequence, then = std::move(then)](std::optional<BankRulesResponse> response, std::exception_ptr) {
            if (!response) {
                errorMessage_ = loadFailedText;
            } else if (loadSequence_.isNewest(sequence)) {
                // A reload started later decides the lists.
                rules_ = std::move(response->rules);
                suggestions_ = std::move(response->suggestions);
            }
            emit changed();
            if (then) then();
        });
}

void BankRulesModel::change(std::function<void(const SyncAPIClient&, SessionWork, std::stop_token)> call, QString fallback,
                            std::function<void()> succeeded) {
    BackgroundWork* session = environment_.work;
    runSessionApiCall(
        session, work_, this, environment_.client(),
        [call = std::move(call)](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            call(client, session, stop);
        },
        [this, fallback, succeeded = std::move(succeeded)](std::optional<bool> done, std::exception_ptr error) {
            // An empty `done` means the call failed: no reload follows, and finishAction() has to
            // end the busy state.
            if (!done) return finishAction(error, fallback);
            succeeded();
        },
        bankChangeLanding(environment_, [fallback](const std::exception_ptr&) { return fallback; }));
}

void BankRulesModel::setNewPattern(const QString& text) {
    // Ends the loop between field and model: text the model puts in the field comes back here
    // unchanged and emits nothing.
    if (text == newPattern_) return;
    newPattern_ = text;
    emit changed();
}

void BankRulesModel::finishAction(std::exception_ptr error, const QString& fallback) {
    errorMessage_ = actionErrorMessage(error, ActionErrorTexts{fallback, std::nullopt, std::nullopt});
    isBusy_ = false;
    emit changed();
}

void BankRulesModel::addRule() {
    const std::string pattern = trimSpaces(newPattern_.toStdString());
    if (pattern.empty() || isBusy_) return;
    isBusy_ = true;
    errorMessage_.reset();
    emit changed();
    change([pattern](const SyncAPIClient& c, SessionWork session, std::stop_token stop) { c.bank().createBankIgnoreRule(session, pattern, stop); },
           addFailedText, [this] {
               // Cleared only after success, so a failed add leaves the typed text for another
               // try. The reload's changed() makes the empty text visible.
               newPattern_.clear();
               load([this] {
                   isBusy_ = false;
                   emit changed();
               });
           });
}

void BankRulesModel::deleteRule(const BankIgnoreRule& rule) {
    if (isBusy_) return;
    isBusy_ = true;
    errorMessage_.reset();
    emit changed();
    change([id = rule.id](const SyncAPIClient& c, SessionWork session, std::stop_token stop) { c.bank().deleteBankRule(session, id, stop); },
           deleteFailedText, [this] {
               load([this] {
                   isBusy_ = false;
                   emit changed();
               });
           });
}

void BankRulesModel::toggleSuggestion(const BankSmartRuleSuggestion& suggestion) {
    if (isBusy_) return;
    isBusy_ = true;
    errorMessage_.reset();
    emit changed();
    // Switching a suggestion off means deleting the rule behind it, so its id is looked up in the
    // lists as they are now, before the call leaves this thread's state.
    std::optional<std::string> ruleToDelete;
    if (suggestion.enabled) {
        std::vector<BankIgnoreRuleMatching::Rule> triples;
        for (const auto& rule : rules_) triples.push_back({rule.id, rule.counterpartyPattern, rule.isInternalTransfer});
        ruleToDelete = BankIgnoreRuleMatching::matchingRule(suggestion.pattern, triples);
    }
    // An enabled suggestion gives enable = false and takes the delete branch. If no rule matched,
    // neither branch calls the server and the reload alone brings the lists up to date.
    change(
        [enable = !suggestion.enabled, pattern = suggestion.pattern, ruleToDelete](const SyncAPIClient& c, SessionWork session,
                                                                                   std::stop_token stop) {
            if (enable) c.bank().activateBankRuleSuggestion(session, pattern, stop);
            else if (ruleToDelete) c.bank().deleteBankRule(session, *ruleToDelete, stop);
        },
        toggleFailedText, [this] {
            load([this] {
                isBusy_ = false;
                emit changed();
            });
        });
}

}  // namespace brevanto
