/*
 * Shows one invoice as a summary fed by a live query that starts when the column is shown and is
 * dropped when it is hidden. Query values, a failed read, the ten-second wait and the retry button
 * all end in setState, which stores the state and hands it to the view with makeContent as the
 * builder. An absent invoice does not end the loading state, since a sync may still bring it; only
 * the wait running out does. The query stays alive after that, so an invoice arriving late still
 * replaces "not found".
 */
#include "Screens/Invoices/InvoiceInspector.hpp"

#include <QDate>
#include <QHideEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/LiveQuery.hpp"
#include "Domain/InvoiceStatus.hpp"
#include "Support/Calendar.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/SectionHeader.hpp"

namespace brevanto {

namespace {
constexpr const char* loadFailedText =
    "De factuur kon niet worden geladen. Controleer je verbinding en probeer het opnieuw.";
}

InvoiceInspector::InvoiceInspector(InvoicesEnvironment environment, std::string invoiceId, TimerFactory timers,
                                   QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), invoiceId_(std::move(invoiceId)) {
    setObjectName(QStringLiteral("invoiceInspector"));
    setAccessibleName(QStringLiteral("Inspector"));
    auto* scroll = ui::makeScreenScrollArea(this);
    view_ = new ui::RecordLoadStateView(
        {QStringLiteral("Factuur niet gevonden"),
         QStringLiteral("Dit kan gebeuren vlak na het aanmaken, terwijl de synchronisatie nog bezig is, of als de "
                        "factuur elders is verwijderd."),
         QStringLiteral("Laden mislukt"), QStringLiteral("Opnieuw proberen")});
    ui::applyBrevantoScreenBackground(view_);
    scroll->setWidget(view_);
    ui::layout::Column{scroll}.attachTo(this);
    connect(view_, &ui::RecordLoadStateView::retryRequested, this, &InvoiceInspector::retry);

    wait_ = timers(this);
    // Only a state that is still loading becomes "not found"; deliver does not stop the timer, so
    // it may run out with the invoice already on screen.
    wait_->onTimeout = [this] {
        if (state_.kind() == RecordLoadState<InvoiceDetail>::Case::loading)
            setState(RecordLoadState<InvoiceDetail>::notFound());
    };
    // state_ already starts as loading, so the view is brought in line directly, without setState.
    view_->showLoading();
}

InvoiceInspector::~InvoiceInspector() = default;

void InvoiceInspector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from minimised still has its query and keeps what it shows.
    if (query_ || !environment_.invoices) return;
    // Showing the column starts the load anew: loading, a live query, a wait.
    setState(RecordLoadState<InvoiceDetail>::loading());
    // The loading state has to be set before this call, because startWait does nothing in any
    // other state.
    startQuery();
}

void InvoiceInspector::startQuery() {
    if (query_ || !environment_.invoices) return;
    // Both callbacks go through this guard, so one that runs after the inspector is destroyed does
    // nothing.
    QPointer<InvoiceInspector> guard(this);
    query_ = startLiveQuery<std::optional<InvoiceDetail>>(
        this, environment_.invoices(),
        [id = invoiceId_](const InvoiceRepository& repository) { return repository.observeInvoiceDetail(id); },
        [guard](std::optional<InvoiceDetail> detail) {
            if (guard) guard->deliver(std::move(detail));
        },
        [guard] {
            // The local read failed: "Laden mislukt" with "Opnieuw proberen".
            if (guard) guard->failLoad();
        });
    startWait();
}

void InvoiceInspector::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;  // a minimised window keeps its query
    delete query_;
    query_ = nullptr;
    // The next show then begins with a full wait instead of the rest of this one.
    wait_->stop();
}

// Asks for a sync and gives it ten seconds to bring the invoice. Outside the loading state there
// is nothing to wait for, so neither happens.
void InvoiceInspector::startWait() {
    if (state_.kind() != RecordLoadState<InvoiceDetail>::Case::loading) return;
    if (environment_.syncNow) environment_.syncNow();
    wait_->start(loadWait);
}

void InvoiceInspector::deliver(std::optional<InvoiceDetail> detail) {
    if (detail) {
        setState(RecordLoadState<InvoiceDetail>::found(std::move(*detail)));
    } else if (state_.kind() == RecordLoadState<InvoiceDetail>::Case::found) {
        setState(RecordLoadState<InvoiceDetail>::notFound());
    }
}

void InvoiceInspector::failLoad() {
    // Reported from the query's own call: it goes once that call has returned.
    if (query_) query_->deleteLater();
    // Cleared at once, although the object itself goes later: retry, startQuery and showEvent read
    // null as "no query running".
    query_ = nullptr;
    wait_->stop();
    setState(RecordLoadState<InvoiceDetail>::failed(loadFailedText));
}

// Takes one of two ways: after a failed read query_ is null and startQuery builds a new one, which
// ends in startWait itself; after "not found" the query still runs, and only the sync and the wait
// are repeated.
void InvoiceInspector::retry() {
    setState(RecordLoadState<InvoiceDetail>::loading());
    ++loadAttempt_;
    wait_->stop();
    // After a failed read the live query starts again.
    if (!query_ && isVisible()) return startQuery();
    startWait();
}

void InvoiceInspector::setState(RecordLoadState<InvoiceDetail> state) {
    state_ = std::move(state);
    view_->showState(state_, [this](const InvoiceDetail& detail) { return makeContent(detail); });
}

QWidget* InvoiceInspector::makeContent(const InvoiceDetail& detail) {
    namespace Colors = ui::BrevantoTokens::Colors;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Stretch;
    const auto& invoice = detail.invoice;
    auto* content = new QWidget;
    // The status as the list and the page show it: an open invoice past its
    // due day reads "Verlopen".
    const Clock& clock = environment_.clock ? *environment_.clock : SystemClock::shared();
    // The day is compared in Amsterdam time: at 23:30 UTC on 1 March it is already 2 March there,
    // so an invoice due on 1 March counts as past its due day.
    const std::string shown =
        shownInvoiceStatus(invoice.status, invoice.totalCents, invoice.dueDate, amsterdamDayString(clock.now()));
    auto* badge = ui::StatusBadge::forInvoiceStatus(QString::fromStdString(shown), content);
    auto* amount = new ui::AmountText(invoice.totalCents, {.emphasized = true, .size = ui::AmountText::Size::large}, content);
    amount->setObjectName(QStringLiteral("inspectorAmount"));
    // An empty stored number counts as no number, so the label reads "Concept" instead of staying
    // blank.
    const bool numbered = invoice.invoiceNumber && !invoice.invoiceNumber->empty();
    auto* number = new ui::TokenLabel(numbered ? QString::fromStdString(*invoice.invoiceNumber)
                                               : QStringLiteral("Concept"),
                                      ui::BrevantoTokens::Typography::Style::bodySm, Colors::fg, content);
    number->setObjectName(QStringLiteral("inspectorNumber"));
    // Keeps markup characters in a number as literal text.
    number->setTextFormat(Qt::PlainText);

    auto* rows = new ui::SettingsGroup(false, content);
    rows->setObjectName(QStringLiteral("inspectorRows"));
    const auto row = [rows](const QString& label, const QString& value) {
        rows->addRow(new ui::LabeledRow(label, new ui::LabeledValueText(value)));
    };
    if (detail.customer) row(QStringLiteral("Klant"), QString::fromStdString(detail.customer->companyName));
    row(QStringLiteral("Factuurdatum"), dateText(invoice.issueDate));
    if (invoice.dueDate) row(QStringLiteral("Vervaldatum"), dateText(*invoice.dueDate));
    Column{
        Margins(Spacing::lg),
        Gap(Spacing::lg),
        Column{Gap(Spacing::sm), Aligned(badge, Qt::AlignLeft), Aligned(amount, Qt::AlignLeft), number},
        rows,
        Stretch,
    }.attachTo(content);
    return content;
}

// Tries the full wire moment first, then a bare day, and gives up by returning the text as it
// came.
QString InvoiceInspector::dateText(const std::string& text) {
    if (const auto moment = ui::BrevantoFormat::parseWireDate(text)) return ui::BrevantoFormat::shortDate(*moment);
    // With "2026-12-17 extra" only "2026-12-17" is read. A shorter text is taken whole, and an
    // impossible day such as "2026-02-30" is invalid here and falls through to the unchanged text.
    const auto day = QDate::fromString(QString::fromStdString(text.substr(0, 10)), QStringLiteral("yyyy-MM-dd"));
    if (day.isValid()) return ui::BrevantoFormat::displayDate(day.toString(Qt::ISODate).toStdString());
    return QString::fromStdString(text);
}

}  // namespace brevanto
