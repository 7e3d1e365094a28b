#pragma once
// The live state of one open invoice for the editor: loading, found (with its
// whole detail), not found, or failed. Edits are written through the invoice
// repository and come back through the model's live query of the detail.
//
// A missing invoice is not declared missing at once: while the detail is
// absent the model stays loading, asks for a sync and waits (10 s) before it
// shows not found. A found invoice whose row goes away, or is tombstoned,
// becomes not found at once.
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "UI/RecordLoadState.hpp"

namespace brevanto {

// The waits of the invoice editor, in one place so that tests shorten them.
struct InvoiceEditorTimings {
    std::chrono::milliseconds loadWatchdog{10'000};  // before a missing invoice is not found
    std::chrono::milliseconds layoutDebounce{90};    // a burst of changes gives one layout
    std::chrono::milliseconds textDebounce{600};     // typing in an overlay gives one write
};

class InvoiceEditorModel : public QObject {
    Q_OBJECT
public:
    using State = ui::RecordLoadState<InvoiceDetail>;

    static inline const std::string loadFailedText =
        "De factuur kon niet worden geladen. Controleer je verbinding en probeer het opnieuw.";
    static inline const std::string notFoundExplanation =
        "Dit kan gebeuren vlak na het aanmaken, terwijl de synchronisatie nog bezig is, of als de factuur is "
        "verwijderd.";

    // Uses the environment's invoices and syncNow.
    InvoiceEditorModel(std::string invoiceId, InvoicesEnvironment environment, InvoiceEditorTimings timings = {},
                       TimerFactory timers = qtTimerFactory(), QObject* parent = nullptr);
    ~InvoiceEditorModel() override;

    const std::string& invoiceId() const { return invoiceId_; }
    const State& state() const { return state_; }
    const InvoiceEditorTimings& timings() const { return timings_; }
    // Stores the state; announces it only when it differs.
    void setState(State state);

    // The live query of the detail and the watchdog, together.
    void start();
    // Stops the live query; a watchdog still waiting ends now (loading becomes not found).
    void stop();
    // "Opnieuw proberen": loading again, a sync and a new wait; the query is not restarted.
    void retry();
    bool isObserving() const { return query_ != nullptr && !stopped_; }

    // "draft" and "readyForFinalize".
    static bool isDraftStatus(std::string_view status);

signals:
    void stateChanged();

private:
    void deliver(std::optional<InvoiceDetail> detail);
    void startWatchdog();
    void watchdogEnded();

    const std::string invoiceId_;
    InvoicesEnvironment environment_;
    InvoiceEditorTimings timings_;
    State state_;
    std::unique_ptr<SingleShotTimer> watchdog_;
    QObject* query_ = nullptr;  // the running live query of the detail (a child)
    bool stopped_ = false;
};

}  // namespace brevanto
