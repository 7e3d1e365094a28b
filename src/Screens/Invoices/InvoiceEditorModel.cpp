/*
 * Turns the live query of one invoice's detail into a single state that listeners follow through
 * stateChanged. start() opens the query and then the watchdog; values arrive in deliver(), and a
 * failure to open or read gives the failed state. An absent detail leaves a loading state as it
 * is, so that wait ends as not found only through the watchdog or stop().
 */
#include "Screens/Invoices/InvoiceEditorModel.hpp"

#include "App/LiveQuery.hpp"
#include "Domain/InvoiceStatus.hpp"
#include "Domain/RawValue.hpp"

namespace brevanto {

InvoiceEditorModel::InvoiceEditorModel(std::string invoiceId, InvoicesEnvironment environment,
                                       InvoiceEditorTimings timings,
                                       TimerFactory timers, QObject* parent)
    : QObject(parent), invoiceId_(std::move(invoiceId)), environment_(std::move(environment)), timings_(timings) {
    watchdog_ = (timers ? timers : qtTimerFactory())(this);
    watchdog_->onTimeout = [this] { watchdogEnded(); };
}

InvoiceEditorModel::~InvoiceEditorModel() {
    // The query goes first: no value reaches a model being taken apart.
    delete query_;
}

bool InvoiceEditorModel::isDraftStatus(std::string_view status) {
    const auto parsed = fromRaw<InvoiceStatus>(status);
    return parsed && isPreFinalize(*parsed);
}

void InvoiceEditorModel::setState(State state) {
    if (state == state_) return;
    state_ = std::move(state);
    emit stateChanged();
}

void InvoiceEditorModel::start() {
    stopped_ = false;
    // The old query goes before a new one opens, so a second start() does not leave two queries
    // delivering.
    delete query_;
    query_ = nullptr;
    auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    if (repository) {
        try {
            query_ = new LiveQuery<std::optional<InvoiceDetail>>(
                this, repository->observeInvoiceDetail(invoiceId_),
                [this](std::optional<InvoiceDetail> detail) {
                    if (!stopped_) deliver(std::move(detail));
                },
                [this] { setState(State::failed(loadFailedText)); });
        } catch (...) {
            setState(State::failed(loadFailedText));
        }
    } else {
        setState(State::failed(loadFailedText));
    }
    // Does nothing when opening failed above, because the state is then failed and no longer
    // loading.
    startWatchdog();
}

void InvoiceEditorModel::deliver(std::optional<InvoiceDetail> detail) {
    // A tombstoned invoice is gone for the editor, as a missing row is.
    if (detail && detail->invoice.deletedAt) detail.reset();
    if (detail) {
        setState(State::found(std::move(*detail)));
    } else if (state_.kind() == State::Case::found) {
        // Absence counts only once the invoice was found; a loading or failed state stays as it
        // is.
        setState(State::notFound());
    }
}

void InvoiceEditorModel::startWatchdog() {
    if (state_.kind() != State::Case::loading) return;
    if (environment_.syncNow) environment_.syncNow();
    watchdog_->start(timings_.loadWatchdog);
}

void InvoiceEditorModel::watchdogEnded() {
    // A detail that came during the wait has already ended loading, so a late timeout changes
    // nothing.
    if (state_.kind() == State::Case::loading) setState(State::notFound());
}

void InvoiceEditorModel::stop() {
    // Set before the query is deleted, so a value that still arrives is dropped.
    stopped_ = true;
    delete query_;
    query_ = nullptr;
    // A wait in progress ends now.
    if (watchdog_->isActive()) {
        watchdog_->stop();
        watchdogEnded();
    }
}

void InvoiceEditorModel::retry() {
    setState(State::loading());
    startWatchdog();
}

}  // namespace brevanto
