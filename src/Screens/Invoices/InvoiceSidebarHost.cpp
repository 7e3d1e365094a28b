/*
 * Keeps one panel beside an invoice window in step with the invoice's status: an editable one for
 * a draft, a status one otherwise. The wiring function at the end puts a column in the window, and
 * its signals drive the host: a detail goes to follow(), which builds a panel only when the wanted
 * kind changes and hands it to the place callback, which shows it and deletes the one before. A
 * lost row or a failed load resets the host, so the next detail builds anew. Panels are held
 * through QPointers, which turn null when a panel is deleted.
 */
#include "Screens/Invoices/InvoiceSidebarHost.hpp"

#include <QTimer>

#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoiceInspector.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"
#include "Screens/Invoices/SendInvoiceSheet.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

// The commit is built from the member because the parameter has already been moved from. As a
// child of the host, not of a panel, it serves every settings panel the host builds.
InvoiceSidebarHost::InvoiceSidebarHost(InvoicesEnvironment environment, std::string invoiceId, Place place,
                                       InvoiceStatusSidebar::Options statusOptions, TimerFactory timers,
                                       QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      invoiceId_(std::move(invoiceId)),
      place_(std::move(place)),
      statusOptions_(std::move(statusOptions)),
      commit_(new InvoiceHeaderCommit(environment_, std::move(timers), this)) {}

// The commit is deleted by the QObject base, after the host's own members have gone; its last save
// runs on its own copy of the environment.
InvoiceSidebarHost::~InvoiceSidebarHost() = default;

void InvoiceSidebarHost::follow(const std::optional<InvoiceDetail>& detail) {
    if (!detail) {
        // The invoice is gone (deleted here or elsewhere): no panel edits it any more.
        if (kind_ == Kind::none) return;
        // The state is cleared before the callback runs, so a call back into the host already
        // finds it without a panel.
        kind_ = Kind::none;
        settings_ = nullptr;
        status_ = nullptr;
        if (place_) place_(nullptr);
        return;
    }
    const Kind wanted = InvoiceEditorModel::isDraftStatus(detail->invoice.status) ? Kind::settings : Kind::status;
    // A detail of the same kind keeps the existing panel; rebuilding it each time would drop the
    // keyboard focus while the user types.
    if (wanted != kind_) {
        kind_ = wanted;
        QWidget* sidebar = nullptr;
        if (wanted == Kind::settings) {
            InvoiceSettingsSidebar::Options options;
            options.onDelete = [this] { emit deleteRequested(); };
            // The hook is looked up at each edit, so one set after the panel was built works too.
            options.beforeEdit = [this] {
                if (beforeEdit_) beforeEdit_();
            };
            auto* panel = new InvoiceSettingsSidebar(*commit_, environment_, invoiceId_, std::move(options));
            // setOffline() reaches only a panel that exists, so a new one is given the remembered
            // state here.
            panel->setOffline(offline_);
            settings_ = panel;
            sidebar = panel;
        } else {
            auto* panel = new InvoiceStatusSidebar(environment_, invoiceId_, statusOptions_);
            status_ = panel;
            sidebar = panel;
        }
        // The window deletes the panel it showed before.
        if (place_) place_(sidebar);
    }
    // The kind is tested as well as the pointer: after a switch to the status panel, an old
    // settings panel that still lives must not receive the detail.
    if (settings_ && kind_ == Kind::settings) settings_->applyDetail(detail);
}

void InvoiceSidebarHost::setOffline(bool offline) {
    offline_ = offline;
    if (settings_) settings_->setOffline(offline);
}

void InvoiceSidebarHost::refresh() {
    if (status_) status_->refresh();
}

void InvoiceSidebarHost::reloadFromServer() {
    if (status_) status_->reloadTimeline();
}

// Only forgets the panel: nothing is deleted and the place callback is not called, so the caller
// changes what the column shows. With the kind back at none, even a detail of the same status gets
// a new panel.
void InvoiceSidebarHost::reset() {
    kind_ = Kind::none;
    settings_ = nullptr;
    status_ = nullptr;
}

// The returned host is a child of the window. The connections have the host as their context, so
// they end with it.
InvoiceSidebarHost* hostInvoiceSidebars(InvoiceDetailWindow& window, ScreenContext& context) {
    QPointer<InvoiceDetailWindow> shown(&window);
    InvoiceStatusSidebar::Options statusOptions;
    const std::string id = window.invoiceId();
    const InvoicesEnvironment invoices = InvoicesEnvironment::fromContext(context);
    statusOptions.presentSend = [shown, id, invoices, session = QPointer<QObject>(invoices.lifetime)](
                                    const email::SendMode& mode, const std::optional<InvoiceDetail>& detail) {
        // The panel's callback may run late, so both the window and the session must still exist.
        if (!shown || !session) return;
        SendInvoiceSheet::present(invoices, shown, id, detail ? std::optional(detail->invoice) : std::nullopt,
                                  detail ? detail->customer : std::nullopt, mode);
    };
    // The column beside the page: loading until the invoice is read, then its
    // panel; "Factuur niet gevonden" when it does not come or disappears;
    // "Laden mislukt" with "Opnieuw proberen" when the read fails.
    auto* column = new ui::RecordLoadStateView(
        {QStringLiteral("Factuur niet gevonden"),
         QStringLiteral("Dit kan gebeuren vlak na het aanmaken, terwijl de synchronisatie nog bezig is, of als de "
                        "factuur is verwijderd."),
         QStringLiteral("Laden mislukt"), QStringLiteral("Opnieuw proberen")});
    column->setObjectName(QStringLiteral("invoiceSidebarColumn"));
    ui::applyBrevantoScreenBackground(column);
    QPointer<ui::RecordLoadStateView> shownColumn(column);
    window.setSidebar(column);
    column->showLoading();
    auto* host = new InvoiceSidebarHost(
        invoices, id,
        [shownColumn](QWidget* sidebar) {
            // The panel was made without a parent, so with the column gone nobody else would
            // delete it. For a null panel the delete does nothing and the column stays as it is.
            if (!shownColumn || !sidebar) {
                delete sidebar;
                return;
            }
            // The panel shown before goes at once, as the host expects.
            QWidget* before = shownColumn->content();
            // The old content must be read before this call replaces it.
            shownColumn->showContent(sidebar);
            if (before != nullptr && before != sidebar) delete before;
        },
        std::move(statusOptions), qtTimerFactory(), &window);
    const auto offline = invoices.isOffline;
    // Set before the first follow() below, so that the first panel starts with the right state.
    host->setOffline(offline());
    // One history for the whole invoice view: the panel's edits are steps of the page's history.
    host->setBeforeEdit([shown] {
        if (!shown) return;
        if (auto* canvas = shown->findChild<InvoiceCanvasScreen*>()) canvas->history().recordSnapshot(shown->detail());
    });
    // Nothing after the waiting time (a sync asked for meanwhile): not found.
    auto* wait = new QTimer(host);
    wait->setSingleShot(true);
    wait->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(InvoiceInspector::loadWait));
    const auto startWait = [wait, syncNow = invoices.syncNow] {
        syncNow();
        wait->start();
    };
    QObject::connect(wait, &QTimer::timeout, host, [host, shown, shownColumn] {
        // Checked again on firing, because a retry starts the wait after reload() and the detail
        // may be there by then.
        if (shown && !shown->detail() && shownColumn && host->kind() == InvoiceSidebarHost::Kind::none)
            shownColumn->showNotFound();
    });
    QObject::connect(&window, &InvoiceDetailWindow::detailChanged, host, [host, shown, shownColumn, wait] {
        if (!shown) return;
        // An empty detail while no panel is shown changes nothing: the column keeps its loading or
        // failure text and the wait runs on.
        if (shown->detail()) {
            wait->stop();
            host->follow(shown->detail());
        } else if (host->kind() != InvoiceSidebarHost::Kind::none) {
            // The row disappeared: its panel is taken down.
            host->reset();
            if (shownColumn) shownColumn->showNotFound();
        }
    });
    QObject::connect(&window, &InvoiceDetailWindow::loadFailed, host, [host, shownColumn, wait] {
        // Otherwise the timeout would replace the failure text, and its retry button, with "not
        // found".
        wait->stop();
        host->reset();
        if (shownColumn)
            shownColumn->showFailed(QStringLiteral(
                "De factuur kon niet worden geladen. Controleer je verbinding en probeer het opnieuw."));
    });
    QObject::connect(column, &ui::RecordLoadStateView::retryRequested, host, [shown, shownColumn, startWait] {
        if (shownColumn) shownColumn->showLoading();
        if (shown) shown->reload();
        startWait();
    });
    if (!window.detail()) startWait();
    invoices.onSyncStatusChanged(host, [host, offline] { host->setOffline(offline()); });
    invoices.onOrgAdminChanged(host, [host] { host->refresh(); });
    // The signal reports only later changes, so a detail the window already holds is taken here;
    // without one this does nothing, as the kind is still none.
    host->follow(window.detail());
    return host;
}

}  // namespace brevanto
