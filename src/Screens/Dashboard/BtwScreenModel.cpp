#include "Screens/Dashboard/BtwScreenModel.hpp"

#include <QMetaObject>
#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <utility>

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
    return {static_cast<int>(day.year()), (month - 1) / 3 + 1};
}

BtwScreenModel::BtwScreenModel(ClientSource client, const Clock& clock, SavePathChooser chooser, QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      clock_(clock),
      chooser_(std::move(chooser)),
      quarter_(BtwQuarter::containing(clock.now())),
      exportFilename_(QString::fromUtf8(VatTexts::initialExportName.data(),
                                        static_cast<qsizetype>(VatTexts::initialExportName.size()))) {}

BtwScreenModel::~BtwScreenModel() {
    work_.cancelAll();
    work_.waitAll();
}

// Runs `work(client, stop)` on a worker and `then(result, error)` back on the
// main thread; a cancelled job reports nothing.
template <typename Work, typename Then>
BackgroundWork::JobHandle BtwScreenModel::run(Work work, Then then) {
    using Result = decltype(work(std::declval<const SyncAPIClient&>(), std::declval<std::stop_token>()));
    auto client = client_ ? client_() : nullptr;
    return work_.start([this, client = std::move(client), work = std::move(work),
                        then = std::move(then)](std::stop_token stop) mutable {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            result.emplace(work(*client, stop));
        } catch (...) {
            error = std::current_exception();
        }
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this, [then = std::move(then), result = std::move(result), error]() mutable { then(std::move(result), error); },
            Qt::QueuedConnection);
    });
}

bool BtwScreenModel::isCurrentOrLaterQuarter() const {
    return quarter_ >= BtwQuarter::containing(clock_.now());
}

void BtwScreenModel::load() {
    if (loadJob_) loadJob_->cancel();
    const std::uint64_t sequence = ++loadSequence_;
    const BtwQuarter asked = quarter_;
    loading_ = true;
    loadError_.reset();
    emit changed();
    loadJob_ = run([asked](const SyncAPIClient& client,
                           std::stop_token stop) { return client.fetchBtwSummary(asked.year, asked.quarter, stop); },
                   [this, sequence](std::optional<BtwQuarterSummary> result, std::exception_ptr error) {
                       if (sequence != loadSequence_) return;
                       if (result) {
                           summary_ = std::move(*result);
                       } else {
                           loadError_ = loadErrorText(error);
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
    const auto mark = saving_.insert(transactionId);
    emit changed();

    run([transactionId, rate](const SyncAPIClient& client,
                              std::stop_token stop) { return client.setOverigeKostenVatRate(transactionId, rate, stop); },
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
            run([noted](const SyncAPIClient& client,
                        std::stop_token stop) { return client.fetchBtwSummary(noted.year, noted.quarter, stop); },
                [this, noted](std::optional<BtwQuarterSummary> refreshed, std::exception_ptr) {
                    if (!refreshed || quarter_ != noted || loading_) return;
                    summary_ = std::move(*refreshed);
                    emit changed();
                });
        });
}

void BtwScreenModel::restore(const BtwOverigeKosten& previous) {
    if (!summary_) return;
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
    run([asked](const SyncAPIClient& client,
                std::stop_token stop) { return client.exportBtwReturn(asked.year, asked.quarter, stop); },
        [this](std::optional<NamedFileData> file, std::exception_ptr error) {
            if (!file) {
                exporting_ = false;
                showActionError(actionErrorText(error));
                return;
            }
            exportFilename_ = QString::fromStdString(file->fileName);
            const auto path = chooser_ ? chooser_(exportFilename_) : std::nullopt;
            exporting_ = false;
            if (path) {
                if (const auto failure = writeExport(*path, file->data)) {
                    showActionError(*failure);
                    return;
                }
            }
            emit changed();
        });
}

std::optional<QString> BtwScreenModel::writeExport(const QString& path, const std::string& bytes) {
    return ui::writeUserFile(path, bytes.data(), bytes.size());
}

void BtwScreenModel::showActionError(QString message) {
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
QString errorText(const std::exception_ptr& error, const QString& other) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& apiError) {
        switch (apiError.errorCase()) {
        case SyncAPIClient::APIError::Case::rateLimited:
            return QStringLiteral("Te veel verzoeken. Probeer het over een minuut opnieuw.");
        case SyncAPIClient::APIError::Case::conflict:
            return QString::fromStdString(apiError.message());
        case SyncAPIClient::APIError::Case::unauthorized:
            return QStringLiteral("Je sessie is verlopen. Log opnieuw in.");
        default:
            return other;
        }
    } catch (...) {
    }
    return other;
}

}  // namespace

QString BtwScreenModel::loadErrorText(const std::exception_ptr& error) {
    return errorText(error, QStringLiteral("Laden mislukt. Controleer je verbinding."));
}

QString BtwScreenModel::actionErrorText(const std::exception_ptr& error) {
    return errorText(error, QStringLiteral("Actie is niet gelukt. Controleer je verbinding."));
}

}  // namespace brevanto
