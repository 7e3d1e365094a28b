/*
 * Keeps the state of one VAT quarter: it fetches the quarter's summary, pages between quarters,
 * changes the VAT rate of a cost item and exports the return as CSV. Server calls go to workers
 * through runApiCall or runSessionApiCall; their callbacks write the members and emit changed(),
 * after which a view reads the state again. The load and the rate change check that a result still
 * fits the shown quarter before applying it. A rate change shows a local estimate first, then the
 * server's figures, or the old item again if saving fails.
 */
#include "Screens/Dashboard/BtwScreenModel.hpp"

#include <QMetaObject>
#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <utility>

#include "APIClient/VatAPI.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Domain/Money.hpp"
#include "Support/Calendar.hpp"
#include "UI/UserFileWriter.hpp"

namespace brevanto {

BtwQuarter BtwQuarter::previous() const {
    return quarter == 1 ? BtwQuarter{year - 1, 4} : BtwQuarter{year, quarter - 1};
}

BtwQuarter BtwQuarter::next() const {
    return quarter == 4 ? BtwQuarter{year + 1, 1} : BtwQuarter{year, quarter + 1};
}

std::string BtwQuarter::key() const {
    return std::to_string(year) + "-Q" + std::to_string(quarter);
}

BtwQuarter BtwQuarter::containing(TimePoint moment) {
    const CalendarDay day = amsterdamDay(moment);
    const auto month = static_cast<std::int64_t>(static_cast<unsigned>(day.month()));
    // Integer division groups the months by three: August gives (8 - 1) / 3 + 1 = 3, December (12
    // - 1) / 3 + 1 = 4. The Amsterdam day decides, so a moment late on 31 March in UTC can already
    // fall in Q2.
    return {static_cast<int>(day.year()), (month - 1) / 3 + 1};
}

// Starts on the quarter of the clock's present moment but loads nothing: load() has to be called.
// The clock is kept by reference and must outlive the model.
BtwScreenModel::BtwScreenModel(ClientSource client, const Clock& clock, SavePathChooser chooser, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      clock_(clock),
      chooser_(std::move(chooser)),
      quarter_(BtwQuarter::containing(clock.now())),
      exportFilename_(QString::fromUtf8(VatTexts::initialExportName.data(),
                                        static_cast<qsizetype>(VatTexts::initialExportName.size()))) {}

BtwScreenModel::~BtwScreenModel() = default;

bool BtwScreenModel::isCurrentOrLaterQuarter() const {
    // Quarters compare by year first, then by number. The clock is read anew, so a model left open
    // past the end of a quarter can page on to the new one.
    return quarter_ >= BtwQuarter::containing(clock_.now());
}

void BtwScreenModel::load() {
    if (loadJob_) loadJob_->cancel();
    // The number is drawn before the call starts, so a reply that still arrives after cancel()
    // fails the isNewest() test below and changes nothing, not even loading_, which by then
    // belongs to the newer load.
    const std::uint64_t sequence = loadSequence_.next();
    const BtwQuarter asked = quarter_;
    loading_ = true;
    loadError_.reset();
    emit changed();
    loadJob_ = runApiCall(work_, this, clientFrom(client_),
                          [asked](const SyncAPIClient& client, std::stop_token stop) {
                              return client.vat().fetchBtwSummary(asked.year, asked.quarter, stop);
                          },
                   [this, sequence](std::optional<BtwQuarterSummary> result, std::exception_ptr error) {
                       if (!loadSequence_.isNewest(sequence)) return;
                       if (result) {
                           summary_ = std::move(*result);
                       } else {
                           loadError_ = loadErrorText(error);
                           // Drops the old figures with the failure: they may be of another
                           // quarter, and canExport() turns false without a summary.
                           summary_.reset();
                       }
                       loading_ = false;
                       loadJob_.reset();
                       emit changed();
                   });
}

void BtwScreenModel::previousQuarter() {
    quarter_ = quarter_.previous();
    load();
}

void BtwScreenModel::nextQuarter() {
    if (isCurrentOrLaterQuarter()) return;
    quarter_ = quarter_.next();
    load();
}

std::int64_t BtwScreenModel::estimatedVat(std::int64_t amountCents, int rate) {
    // The amount includes the VAT, hence the division by 100 + rate: 12100 cents at 21 gives
    // 254100 / 121 = 2100 cents, and a rate of 0 gives 0.
    return roundHalfUp(static_cast<double>(amountCents * rate) / static_cast<double>(100 + rate));
}

void BtwScreenModel::changeOverigeKostenRate(const std::string& transactionId, int rate) {
    if (!summary_) return;
    auto& items = summary_->overigeKosten;
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const BtwOverigeKosten& item) { return item.transactionId == transactionId; });
    if (found == items.end() || found->vatRatePercent == rate) return;
    const BtwOverigeKosten previous = *found;
    const BtwQuarter noted = quarter_;
    found->vatRatePercent = rate;
    found->btwCents = estimatedVat(found->amountCents, rate);
    // A multiset holds one entry for each save under way, so two changes of the same item keep
    // isSaving() true until both have ended; the iterator removes just this call's entry.
    const auto mark = saving_.insert(transactionId);
    emit changed();

    runSessionApiCall(sessionWork_, work_, this, clientFrom(client_),
        [transactionId, rate](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            return client.vat().setOverigeKostenVatRate(session, transactionId, rate, stop);
        },
        [this, noted, previous, mark](std::optional<BtwOverigeKosten> saved, std::exception_ptr error) {
            saving_.erase(mark);
            if (quarter_ != noted) {
                // Another quarter is shown: no refresh, and a failure goes unsaid.
                emit changed();
                return;
            }
            if (!saved) {
                restore(previous);
                showActionError(actionErrorText(error));
                return;
            }
            emit changed();
            // A failed refresh leaves the estimate in place.
            runApiCall(work_, this, clientFrom(client_), [noted](const SyncAPIClient& client,
                        std::stop_token stop) { return client.vat().fetchBtwSummary(noted.year, noted.quarter, stop); },
                [this, noted](std::optional<BtwQuarterSummary> refreshed, std::exception_ptr) {
                    // A load already running brings this quarter's figures itself, so the refresh
                    // gives way to it.
                    if (!refreshed || quarter_ != noted || loading_) return;
                    summary_ = std::move(*refreshed);
                    emit changed();
                });
        },
        // The summary is the server's: with the screen gone there is nothing to refresh.
        landWithoutScreen({}, notice_, [](const std::exception_ptr& error) { return actionErrorText(error); }));
}

void BtwScreenModel::restore(const BtwOverigeKosten& previous) {
    if (!summary_) return;
    // Looks the item up again by its id, since the summary may have been replaced after the change
    // began; if the item is gone, nothing is written.
    for (auto& item : summary_->overigeKosten) {
        if (item.transactionId == previous.transactionId) {
            item = previous;
            return;
        }
    }
}

void BtwScreenModel::exportCsv() {
    if (!canExport()) return;
    const BtwQuarter asked = quarter_;
    exporting_ = true;
    emit changed();
    runApiCall(work_, this, clientFrom(client_), [asked](const SyncAPIClient& client,
                std::stop_token stop) { return client.vat().exportBtwReturn(asked.year, asked.quarter, stop); },
        [this](std::optional<NamedFileData> file, std::exception_ptr error) {
            if (!file) {
                exporting_ = false;
                showActionError(actionErrorText(error));
                return;
            }
            exportFilename_ = QString::fromStdString(file->fileName);
            exporting_ = false;
            emit changed();
            if (!chooser_) return;
            // The answer may come after the model is gone, so it goes through a QPointer; the
            // bytes sit in a shared_ptr because a std::function must be copyable and its copies
            // should share one file.
            QPointer<BtwScreenModel> self(this);
            auto data = std::make_shared<std::string>(std::move(file->data));
            chooser_(exportFilename_, [self, data](std::optional<QString> path) {
                if (!self || !path) return;
                if (const auto failure = writeExport(*path, *data)) self->showActionError(*failure);
            });
        });
}

std::optional<QString> BtwScreenModel::writeExport(const QString& path, const std::string& bytes) {
    return ui::writeUserFile(path, bytes.data(), bytes.size());
}

void BtwScreenModel::showActionError(QString message) {
    // Set before both signals, so a view that opens its alert on actionFailed() reads this
    // failure's text.
    actionErrorMessage_ = std::move(message);
    showActionError_ = true;
    emit changed();
    emit actionFailed();
}

void BtwScreenModel::dismissActionError() {
    if (!showActionError_) return;
    showActionError_ = false;
    emit changed();
}

namespace {

// The text of a failure; `other` for every case without its own.
QString btwErrorText(const std::exception_ptr& error, const QString& other) {
    return actionErrorMessage(
        error, ActionErrorTexts{other, QStringLiteral("Te veel verzoeken. Probeer het over een minuut opnieuw."),
                                kSessionExpired});
}

}  // namespace

QString BtwScreenModel::loadErrorText(const std::exception_ptr& error) {
    return btwErrorText(error, QStringLiteral("Laden mislukt. Controleer je verbinding."));
}

QString BtwScreenModel::actionErrorText(const std::exception_ptr& error) {
    return btwErrorText(error, QStringLiteral("Actie is niet gelukt. Controleer je verbinding."));
}

}  // namespace brevanto
