#include "Screens/Bank/BankRulesModel.hpp"

#include <QMetaObject>
#include <unordered_set>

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

BankRulesModel::~BankRulesModel() {
    work_.cancelAll();
    work_.waitAll();
}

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
    work_.start([this, client, sequence, then = std::move(then)](std::stop_token stop) mutable {
        std::optional<BankRulesResponse> response;
        try {
            if (client) response = client->fetchBankRules(stop);
        } catch (...) {
        }
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this,
            [this, sequence, response = std::move(response), then = std::move(then)]() mutable {
                if (!response) {
                    errorMessage_ = loadFailedText;
                } else if (sequence == loadSequence_) {
                    // A reload started later decides the lists.
                    rules_ = std::move(response->rules);
                    suggestions_ = std::move(response->suggestions);
                }
                emit changed();
                if (then) then();
            },
            Qt::QueuedConnection);
    });
}

void BankRulesModel::setNewPattern(const QString& text) {
    if (text == newPattern_) return;
    newPattern_ = text;
    emit changed();
}

void BankRulesModel::finishAction(std::exception_ptr error, const QString& fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& apiError) {
        errorMessage_ = apiError.errorCase() == SyncAPIClient::APIError::Case::conflict
                            ? QString::fromStdString(apiError.message())
                            : fallback;
    } catch (...) {
        errorMessage_ = fallback;
    }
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
    work_.start([this, client, pattern](std::stop_token stop) {
        auto error = attempt(client, [&](const SyncAPIClient& c) { c.createBankIgnoreRule(pattern, stop); });
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (error) return finishAction(error, addFailedText);
                newPattern_.clear();
                load([this] {
                    isBusy_ = false;
                    emit changed();
                });
            },
            Qt::QueuedConnection);
    });
}

void BankRulesModel::deleteRule(const BankIgnoreRule& rule) {
    if (isBusy_) return;
    isBusy_ = true;
    errorMessage_.reset();
    emit changed();
    auto client = environment_.apiClient();
    work_.start([this, client, id = rule.id](std::stop_token stop) {
        auto error = attempt(client, [&](const SyncAPIClient& c) { c.deleteBankRule(id, stop); });
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (error) return finishAction(error, deleteFailedText);
                load([this] {
                    isBusy_ = false;
                    emit changed();
                });
            },
            Qt::QueuedConnection);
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
    work_.start([this, client, enable = !suggestion.enabled, pattern = suggestion.pattern,
                 ruleToDelete](std::stop_token stop) {
        std::exception_ptr error;
        if (enable)
            error = attempt(client, [&](const SyncAPIClient& c) { c.activateBankRuleSuggestion(pattern, stop); });
        else if (ruleToDelete)
            error = attempt(client, [&](const SyncAPIClient& c) { c.deleteBankRule(*ruleToDelete, stop); });
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (error) return finishAction(error, toggleFailedText);
                load([this] {
                    isBusy_ = false;
                    emit changed();
                });
            },
            Qt::QueuedConnection);
    });
}

}  // namespace brevanto
