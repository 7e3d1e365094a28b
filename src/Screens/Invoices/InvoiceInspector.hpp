#pragma once
// The inspector column of the invoice window: a read-only summary of the
// invoice (status, total, number, customer and dates) with its own live query
// and its own wait for a sync to bring an invoice that is not here yet.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "UI/RecordLoadState.hpp"

namespace brevanto {

template <typename T>
class LiveQuery;
namespace ui {
class RecordLoadStateView;
}

using ui::RecordLoadState;

class InvoiceInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds loadWait{10};

    // Reads the invoice through the environment's invoices and asks for a
    // sync while it waits; without invoices (an empty environment) it only
    // shows what is delivered to it.
    InvoiceInspector(InvoicesEnvironment environment, std::string invoiceId, TimerFactory timers = qtTimerFactory(),
                     QWidget* parent = nullptr);
    ~InvoiceInspector() override;

    const RecordLoadState<InvoiceDetail>& state() const { return state_; }
    int loadAttempt() const { return loadAttempt_; }

    // A value of the live query: a detail shows it; nothing turns a shown
    // invoice into "not found" and leaves a loading one waiting.
    void deliver(std::optional<InvoiceDetail> detail);
    // The local read failed: "Laden mislukt", its message and "Opnieuw proberen".
    void failLoad();
    // "Opnieuw proberen": loading again, the live query started anew when it had failed.
    void retry();

    ui::RecordLoadStateView* stateView() const { return view_; }

    // "17 dec. 2026" of a wire moment or of a day in the first ten characters;
    // any other text unchanged.
    static QString dateText(const std::string& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setState(RecordLoadState<InvoiceDetail> state);
    void startWait();
    // The live query of the invoice, with its failure reported; then the wait.
    void startQuery();
    QWidget* makeContent(const InvoiceDetail& detail);

    InvoicesEnvironment environment_;
    std::string invoiceId_;
    RecordLoadState<InvoiceDetail> state_ = RecordLoadState<InvoiceDetail>::loading();
    int loadAttempt_ = 0;
    ui::RecordLoadStateView* view_;
    std::unique_ptr<SingleShotTimer> wait_;
    LiveQuery<std::optional<InvoiceDetail>>* query_ = nullptr;
};

}  // namespace brevanto
