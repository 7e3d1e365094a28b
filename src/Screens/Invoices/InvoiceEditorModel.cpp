#include "Screens/Invoices/InvoiceEditorModel.hpp"

#include <QMetaObject>
#include <QPointer>

#include "Domain/InvoiceStatus.hpp"
#include "Domain/RawValue.hpp"

namespace brevanto {

InvoiceEditorModel::InvoiceEditorModel(std::string invoiceId, Sources sources, InvoiceEditorTimings timings,
                                       TimerFactory timers, QObject* parent)
    : QObject(parent), invoiceId_(std::move(invoiceId)), sources_(std::move(sources)), timings_(timings) {
    watchdog_ = (timers ? timers : qtTimerFactory())(this);
    watchdog_->onTimeout = [this] { watchdogEnded(); };
}

InvoiceEditorModel::~InvoiceEditorModel() {
    if (stopObservation_) stopObservation_();
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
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
    auto repository = sources_.invoices ? sources_.invoices() : std::nullopt;
    if (repository) {
        try {
            auto observation = std::make_shared<DatabaseObservation<std::optional<InvoiceDetail>>>(
                repository->observeInvoiceDetail(invoiceId_));
            observation_ = observation;
            stopObservation_ = [observation] { observation->stop(); };
            QPointer<InvoiceEditorModel> guard(this);
            worker_ = std::jthread([observation, guard](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    std::optional<std::optional<InvoiceDetail>> value;
                    bool failed = false;
                    try {
                        value = observation->next(stop);
                    } catch (...) {
                        failed = true;
                    }
                    if (stop.stop_requested()) return;
                    if (failed) {
                        QMetaObject::invokeMethod(
                            guard.data(),
                            [guard] {
                                if (guard) guard->setState(State::failed(loadFailedText));
                            },
                            Qt::QueuedConnection);
                        return;
                    }
                    if (!value) return;  // the sequence ended
                    QMetaObject::invokeMethod(
                        guard.data(),
                        [guard, detail = std::move(*value)]() mutable {
                            if (guard && !guard->stopped_) guard->deliver(std::move(detail));
                        },
                        Qt::QueuedConnection);
                }
            });
        } catch (...) {
            setState(State::failed(loadFailedText));
        }
    } else {
        setState(State::failed(loadFailedText));
    }
    startWatchdog();
}

void InvoiceEditorModel::deliver(std::optional<InvoiceDetail> detail) {
    // A tombstoned invoice is gone for the editor, as a missing row is.
    if (detail && detail->invoice.deletedAt) detail.reset();
    if (detail) {
        setState(State::found(std::move(*detail)));
    } else if (state_.kind() == State::Case::found) {
        setState(State::notFound());
    }
}

void InvoiceEditorModel::startWatchdog() {
    if (state_.kind() != State::Case::loading) return;
    if (sources_.syncNow) sources_.syncNow();
    watchdog_->start(timings_.loadWatchdog);
}

void InvoiceEditorModel::watchdogEnded() {
    if (state_.kind() == State::Case::loading) setState(State::notFound());
}

void InvoiceEditorModel::stop() {
    stopped_ = true;
    if (stopObservation_) stopObservation_();
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
    stopObservation_ = nullptr;
    observation_.reset();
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
