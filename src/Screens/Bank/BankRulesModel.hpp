#pragma once
// The ignore rules of the organisation and the server's smart rule
// suggestions. They live on the server only: every change is a call after
// which the whole list is fetched again; nothing is stored locally.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "APIClient/BankModels.hpp"
#include "App/BackgroundWork.hpp"
#include "Screens/Bank/BankEnvironment.hpp"

namespace brevanto {


class BankRulesModel : public QObject {
    Q_OBJECT
public:
    static inline const QString loadFailedText = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");
    static inline const QString addFailedText = QStringLiteral("Aanmaken is niet gelukt. Controleer je verbinding.");
    static inline const QString deleteFailedText =
        QStringLiteral("Verwijderen is niet gelukt. Controleer je verbinding.");
    static inline const QString toggleFailedText = QStringLiteral("Bijwerken is niet gelukt. Controleer je verbinding.");

    explicit BankRulesModel(const BankEnvironment& environment, QObject* parent = nullptr);
    ~BankRulesModel() override;

    bool isLoaded() const { return loaded_; }
    const std::vector<BankIgnoreRule>& rules() const { return rules_; }
    const std::vector<BankSmartRuleSuggestion>& suggestions() const { return suggestions_; }
    const QString& newPattern() const { return newPattern_; }
    bool isBusy() const { return isBusy_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isOffline() const;

    // The rules that stand for no suggestion, in server order.
    std::vector<BankIgnoreRule> customRules() const;
    bool canAdd() const;

    // The first load; `loaded` holds afterwards, whatever its outcome.
    void start();
    void setNewPattern(const QString& text);
    void addRule();
    void deleteRule(const BankIgnoreRule& rule);
    void toggleSuggestion(const BankSmartRuleSuggestion& suggestion);

signals:
    void changed();

private:
    void load(std::function<void()> then);
    void finishAction(std::exception_ptr error, const QString& fallback);
    // A change of the rules, on the session's workers: it finishes after the
    // screen has gone (a sync, or a notice of `fallback`).
    void change(std::function<void(const SyncAPIClient&, SessionWork, std::stop_token)> call, QString fallback,
                std::function<void()> succeeded);

    BankEnvironment environment_;
    bool loaded_ = false;
    bool started_ = false;
    std::vector<BankIgnoreRule> rules_;
    std::vector<BankSmartRuleSuggestion> suggestions_;
    QString newPattern_;
    bool isBusy_ = false;
    std::optional<QString> errorMessage_;
    LatestOnly loadSequence_;
    BackgroundWork work_;  // last
};

}  // namespace brevanto
