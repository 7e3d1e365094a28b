#pragma once
// The state of one bank transaction's detail: the live row, the label of the
// linked invoice or receipt, the server's match suggestion, linking and
// unlinking, the manual search, categorising and always-ignore. Local reads
// and server calls run on workers; results come back to the main thread.
// One server action runs at a time (isWorking).
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/BankModels.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/BankRecords.hpp"
#include "Screens/Bank/BankEnvironment.hpp"

namespace brevanto {

template <typename T>
class LiveQuery;

class BankTransactionDetailModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds searchDelay{300};

    static inline const QString linkOfflineText = QStringLiteral("Geen verbinding — koppelacties vereisen internet.");
    static inline const QString searchLinkFailedText =
        QStringLiteral("Koppelen is niet gelukt. Controleer je verbinding.");
    static inline const QString categorizeFailedText =
        QStringLiteral("Geen verbinding — categoriseren vereist internet.");
    static inline const QString ignoreFailedText = QStringLiteral("Geen verbinding — regel aanmaken vereist internet.");

    BankTransactionDetailModel(const BankEnvironment& environment, BankTransactionRecord transaction,
                               TimerFactory timers = qtTimerFactory(), QObject* parent = nullptr);
    ~BankTransactionDetailModel() override;

    const BankTransactionRecord& transaction() const { return transaction_; }
    // The live row once delivered, else the row the screen was opened with.
    const BankTransactionRecord& shownRecord() const { return current_ ? *current_ : transaction_; }
    bool isMatched() const;
    bool isIncoming() const;
    bool isOffline() const;
    const std::optional<BankMatchSuggestion>& suggestion() const { return suggestion_; }
    const std::optional<QString>& suggestionError() const { return suggestionError_; }
    bool isLoadingSuggestion() const { return isLoadingSuggestion_; }
    const std::optional<QString>& matchedLabel() const { return matchedLabel_; }
    const std::optional<QString>& suggestionDescription() const { return suggestionDescription_; }
    bool isWorking() const { return isWorking_; }
    const std::optional<QString>& actionError() const { return actionError_; }
    const QString& searchQuery() const { return searchQuery_; }
    const std::vector<BankInvoiceSearchResult>& searchResults() const { return searchResults_; }

    // A suggestion with a confidence that names a document.
    bool hasLinkableSuggestion() const { return suggestion_ && suggestion_->isUsable(); }
    // "Koppel aan " and the suggested document, cut at 30 characters.
    QString linkButtonTitle() const;
    // The same uncut: the button's accessible name and tooltip, so what the
    // button links is heard and seen whole.
    QString linkButtonFullTitle() const;
    // The message of "Koppeling bevestigen?": the description, else the reason.
    std::optional<QString> matchConfirmationMessage() const;
    // "Altijd negeren voor X?" or "Altijd negeren?".
    QString ignoreConfirmationTitle() const;
    // The counterparty when the always-ignore button shows (present, not empty).
    std::optional<QString> ignoreCounterparty() const;
    // "Altijd negeren voor <tegenpartij>", the name cut at 30 characters as
    // the link's title is; and the whole text, for the tooltip and a screen reader.
    static QString ignoreButtonTitle(const QString& counterparty);
    static QString ignoreButtonFullTitle(const QString& counterparty);
    // "Navigation title": the counterparty, or "Transactie".
    QString title() const;

    // Starts following the row and loads the label and the suggestion; stop
    // ends the following.
    void start();
    void stop();

    void match();
    void unmatch();
    void setSearchQuery(const QString& text);
    void linkSearchResult(const std::string& id, const std::string& type);
    void categorize(const std::string& category);
    void alwaysIgnore();
    void clearActionError();

    static QString confidenceLabel(const std::string& stored);

signals:
    void changed();
    // A failed action: actionError holds its text.
    void actionFailed();
    // The screen is to close (after a link from the search, or always-ignore).
    void dismissRequested();

private:
    struct Reader;
    template <typename Work, typename Then>
    void run(Work work, Then then);
    // A change of the transaction on the server, as session work: `then`
    // after a success while this model lives (a sync is asked for first);
    // once it has gone, the sync or the failure notice still lands.
    template <typename Call, typename Then>
    void change(Call call, QString failedText, Then then);
    void receiveRow(BankTransactionRecord row);
    void refreshMatchedLabel(const BankTransactionRecord& row, std::function<void()> then = {});
    void fetchSuggestion(std::function<void()> then = {});
    void failAction(QString text);
    // Links the shown transaction to `invoiceId`; `linked` runs after the sync
    // was asked for, a failure shows the refusal or `failedText`.
    void sendMatch(const std::string& invoiceId, const std::optional<std::string>& type, const QString& failedText,
                   std::function<void()> linked);
    void runSearch();

    BankEnvironment environment_;
    const BankTransactionRecord transaction_;
    std::optional<BankTransactionRecord> current_;
    std::optional<BankMatchSuggestion> suggestion_;
    std::optional<QString> suggestionError_;
    bool isLoadingSuggestion_ = false;
    std::optional<QString> matchedLabel_;
    std::optional<QString> suggestionDescription_;
    bool isWorking_ = false;
    std::optional<QString> actionError_;
    QString searchQuery_;
    std::string pendingQuery_;
    std::vector<BankInvoiceSearchResult> searchResults_;
    LatestOnly searchGeneration_;
    LatestOnly labelSequence_;
    std::unique_ptr<SingleShotTimer> searchTimer_;
    LiveQuery<std::optional<BankTransactionRecord>>* observation_ = nullptr;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
