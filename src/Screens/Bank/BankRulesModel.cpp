#include "Screens/Bank/BankRulesModel.hpp"

#include <QMetaObject>
#include <unordered_set>

#include "App/BackgroundCall.hpp"
#include "App/ActionErrorMessage.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Domain/BankIgnoreRuleMatching.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Bank/BankEnvironment.hpp"

namespace brevanto {

namespace {

template <typename Call>
std::exception_ptr attempt(const std::shared_ptr<const SyncAPIClient>& client, Call call) {
    try {
        if (!client) throw SyncAPIClient::APIError::unauthorized();
        call(*client);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

BankRulesModel::BankRulesModel(BankEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {}

BankRulesModel::~BankRulesModel() = default;

bool BankRulesModel::isOffline() const { return environment_.isOffline(); }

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
    started_ = true;
    load([this] {
        loaded_ = true;
        emit changed();
    });
}

void BankRulesModel::load(std::function<void()> then) {
    const std::uint64_t sequence = ++loadSequence_;
    auto client = environment_.apiClient();
    runInBackground(
        work_, this,
        [client](std::stop_token stop) -> std::optional<BankRulesResponse> {
            try {
                if (client) return client->fetchBankRules(stop);
            } catch (...) {
            }
            return std::nullopt;
        },
        [this, sequence, then = std::move(then)](std::optional<std::optional<BankRulesResponse>> response,
                                                 std::exception_ptr) mutable {
            if (!response || !*response) {
                errorMessage_ = loadFailedText;
            } else if (sequence == loadSequence_) {
                // A reload started later decides the lists.
                rules_ = std::move((*response)->rules);
                suggestions_ = std::move((*response)->suggestions);
            }
            emit changed();
            if (then) then();
        });
}

void BankRulesModel::setNewPattern(const QString& text) {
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
    auto client = environment_.apiClient();
    runInBackground(
        work_, this,
        [client, pattern](std::stop_token stop) {
            return attempt(client, [&](const SyncAPIClient& c) { c.createBankIgnoreRule(pattern, stop); });
        },
        [this](std::optional<std::exception_ptr> error, std::exception_ptr) {
            if (error && *error) return finishAction(*error, addFailedText);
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
    auto client = environment_.apiClient();
    runInBackground(
        work_, this,
        [client, id = rule.id](std::stop_token stop) {
            return attempt(client, [&](const SyncAPIClient& c) { c.deleteBankRule(id, stop); });
        },
        [this](std::optional<std::exception_ptr> error, std::exception_ptr) {
            if (error && *error) return finishAction(*error, deleteFailedText);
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
    std::optional<std::string> ruleToDelete;
    if (suggestion.enabled) {
        std::vector<BankIgnoreRuleMatching::Rule> triples;
        for (const auto& rule : rules_) triples.push_back({rule.id, rule.counterpartyPattern, rule.isInternalTransfer});
        ruleToDelete = BankIgnoreRuleMatching::matchingRule(suggestion.pattern, triples);
    }
    auto client = environment_.apiClient();
    runInBackground(
        work_, this,
        [client, enable = !suggestion.enabled, pattern = suggestion.pattern, ruleToDelete](std::stop_token stop) {
            std::exception_ptr error;
            if (enable)
                error = attempt(client, [&](const SyncAPIClient& c) { c.activateBankRuleSuggestion(pattern, stop); });
            else if (ruleToDelete)
                error = attempt(client, [&](const SyncAPIClient& c) { c.deleteBankRule(*ruleToDelete, stop); });
            return error;
        },
        [this](std::optional<std::exception_ptr> error, std::exception_ptr) {
            if (error && *error) return finishAction(*error, toggleFailedText);
            load([this] {
                isBusy_ = false;
                emit changed();
            });
        });
}

}  // namespace brevanto
