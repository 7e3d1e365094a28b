#pragma once
// The state of the VAT quarter overview: the shown quarter, the server's
// summary of it, the rate change of an other-costs item and the CSV export.
// Server calls run on workers; their results are applied on the main thread.
// Every load carries a sequence number and only the newest one is applied, so
// a late reply for a quarter the user has left never writes.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "APIClient/VatModels.hpp"
#include "App/BackgroundWork.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class Clock;
class SyncAPIClient;

struct BtwQuarter {
    std::int64_t year = 0;
    std::int64_t quarter = 1;  // 1 to 4
    bool operator==(const BtwQuarter&) const = default;
    auto operator<=>(const BtwQuarter&) const = default;
    BtwQuarter previous() const;
    BtwQuarter next() const;
    // "2025-Q3"
    std::string key() const;
    // The quarter of a moment's calendar day in Amsterdam.
    static BtwQuarter containing(TimePoint moment);
};

class BtwScreenModel : public QObject {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;
    // Asks where the exported file goes, given the suggested name, and hands
    // the answer to `chosen` (nothing when the user cancels), now or later.
    using SavePathChooser = std::function<void(const QString& suggestedName,
                                               std::function<void(std::optional<QString>)> chosen)>;

    static inline const QString actionFailedTitle = QStringLiteral("Actie mislukt");
    static inline const QString actionFailedFallback = QStringLiteral("Er ging iets mis. Probeer het opnieuw.");

    BtwScreenModel(ClientSource client, const Clock& clock, SavePathChooser chooser, QObject* parent = nullptr);
    ~BtwScreenModel() override;

    const BtwQuarter& shownQuarter() const { return quarter_; }
    const std::optional<BtwQuarterSummary>& summary() const { return summary_; }
    bool isLoading() const { return loading_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    bool isExporting() const { return exporting_; }
    const QString& exportFilename() const { return exportFilename_; }
    // A rate change of this other-costs item is being saved.
    bool isSaving(const std::string& transactionId) const { return saving_.count(transactionId) > 0; }
    // Writes the exported CSV: nothing when it is written whole; otherwise
    // the message naming the folder and the reason, which the export shows.
    static std::optional<QString> writeExport(const QString& path, const std::string& bytes);
    const std::optional<QString>& actionErrorMessage() const { return actionErrorMessage_; }
    bool showsActionError() const { return showActionError_; }
    // The alert's message: the action's own text, or the general one.
    QString actionErrorAlertText() const { return actionErrorMessage_.value_or(actionFailedFallback); }

    // The quarter of today in Amsterdam or one after it: there is nothing
    // further to page to.
    bool isCurrentOrLaterQuarter() const;
    bool canExport() const { return !exporting_ && summary_.has_value(); }

    // Loads the shown quarter; a load still running is cancelled and its
    // result dropped.
    void load();
    void previousQuarter();
    void nextQuarter();
    // Shows the estimate at once, then saves the rate and refreshes.
    void changeOverigeKostenRate(const std::string& transactionId, int rate);
    // The rate changes run on the session's `work` from now on: they finish
    // after the screen has gone, a failure then going to `notice`.
    void runChangesOn(BackgroundWork* work, std::function<void(const QString&)> notice) {
        sessionWork_ = work;
        notice_ = std::move(notice);
    }
    // Asks the server for the CSV, then where to save it, and writes its bytes.
    void exportCsv();
    void dismissActionError();

    static QString loadErrorText(const std::exception_ptr& error);
    static QString actionErrorText(const std::exception_ptr& error);
    // The VAT part of an amount including VAT at a rate, rounded half up.
    static std::int64_t estimatedVat(std::int64_t amountCents, int rate);

signals:
    // Any part of the state changed.
    void changed();
    // The failure alert is to open (actionErrorAlertText holds its message).
    void actionFailed();

private:
    void showActionError(QString message);
    void restore(const BtwOverigeKosten& previous);

    ClientSource client_;
    const Clock& clock_;
    SavePathChooser chooser_;
    BtwQuarter quarter_;
    std::optional<BtwQuarterSummary> summary_;
    bool loading_ = false;
    std::optional<QString> loadError_;
    bool exporting_ = false;
    QString exportFilename_;
    std::multiset<std::string> saving_;
    std::optional<QString> actionErrorMessage_;
    bool showActionError_ = false;
    LatestOnly loadSequence_;
    BackgroundWork::JobHandle loadJob_;
    BackgroundWork* sessionWork_ = nullptr;
    std::function<void(const QString&)> notice_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
