#pragma once
// The state of the bank transactions list: the rows read page by page from
// the local database for a filter, the count, the bank sync-now request and
// the statement import. Reads and server calls run on workers; their results
// come back to the main thread, where each carries the filter generation it
// was started for and is dropped when the filter has changed since.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Persistence/BankRepository.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "UI/InlineStatusBar.hpp"

namespace brevanto {

class SyncDisplayStatus;

class BankScreenModel : public QObject {
    Q_OBJECT
public:
    using Filter = BankRepository::TransactionFilter;
    static constexpr std::int64_t pageLimit = 200;
    // A statement file larger than this is not read.
    static constexpr std::int64_t maxStatementBytes = 25LL * 1024 * 1024;

    static inline const QString loadFailedText = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");
    static inline const QString loadMoreFailedText = QStringLiteral("Meer laden is niet gelukt.");

    BankScreenModel(const BankEnvironment& environment, Filter filter, QObject* parent = nullptr);
    ~BankScreenModel() override;

    Filter filter() const { return filter_; }
    const std::vector<BankTransactionRecord>& transactions() const { return transactions_; }
    bool hasMore() const { return hasMore_; }
    std::int64_t offset() const { return offset_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::int64_t>& totalCount() const { return totalCount_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    bool isSyncing() const { return isSyncing_; }
    bool isImporting() const { return isImporting_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<QString>& syncResult() const { return syncResult_; }
    const std::optional<QString>& syncError() const { return syncError_; }
    bool isOffline() const;

    ui::InlineStatusBar::State statusBarState() const;
    // "Alle 1 transactie getoond", "200 van 450 getoond"; none before a count.
    std::optional<QString> footerText() const;

    // Changing to the current filter does nothing; another one starts a
    // first-page load for it.
    void setFilter(Filter filter);
    void loadFirstPage();
    // Reads from the start at least as many rows as are shown. While a
    // first page or "Meer laden" runs, it is done when that load ends.
    void reload();
    void loadMore();
    // One manual sync pass on the engine, then a reload.
    void refresh();
    void syncBank();
    void handleSyncStatusChange(const SyncDisplayStatus& previous, const SyncDisplayStatus& current);
    void dismissStatus();

    // The picker's answer: the chosen paths (empty when cancelled) or a
    // failure of the picker itself.
    void handleImportResult(const QStringList& paths, bool pickerFailed = false);
    // Uploads the files one after another on a worker.
    void importStatements(const QStringList& paths);

    static bool isSupportedStatement(const QString& path);
    static QString syncErrorText(const std::exception_ptr& error);
    // "1 transactie", "7 transacties".
    static QString transactionCountText(std::int64_t count);

    static inline const QString pickerFailedText = QStringLiteral("Het bestand kon niet worden geopend.");
    static inline const QString unsupportedText = QStringLiteral(
        "Geen ondersteund bestandstype. Gebruik een MT940 (.sta, .mt940), CSV (.csv) of PDF (.pdf) bankafschrift.");
    static inline const QString rateLimitedImportText =
        QStringLiteral("Importlimiet bereikt. Probeer het over een minuut opnieuw.");

signals:
    void changed();

private:
    struct PageOutcome {
        std::optional<BankRepository::TransactionPage> page;
        std::optional<std::int64_t> count;
    };
    struct ImportOutcome {
        std::int64_t imported = 0;
        QStringList errors;
    };
    void readPage(std::int64_t limit, std::int64_t offset, bool withCount,
                  std::function<void(PageOutcome)> then);
    void finishLoad();

    BankEnvironment environment_;
    Filter filter_;
    std::vector<BankTransactionRecord> transactions_;
    bool hasMore_ = false;
    std::int64_t offset_ = 0;
    bool isLoading_ = false;
    std::optional<std::int64_t> totalCount_;
    std::optional<QString> loadError_;
    bool isSyncing_ = false;
    bool isImporting_ = false;
    bool isRefreshing_ = false;
    std::optional<QString> syncResult_;
    std::optional<QString> syncError_;
    bool reloadWanted_ = false;
    LatestOnly generation_;      // renewed by every filter change
    LatestOnly firstPageSequence_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
