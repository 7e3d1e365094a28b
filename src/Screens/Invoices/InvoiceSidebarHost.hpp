#pragma once
// Which panel the invoice window shows beside the page: the settings for a
// draft ("draft", "readyForFinalize"), the status for any other invoice, none
// before the invoice has loaded. The panel follows the status: reopening an
// invoice brings the settings, sending a draft the status.
//
// The host owns the draft's header save, so a save still waiting when the
// settings panel goes (or the window closes) still lands.
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "Screens/Invoices/InvoiceSettingsSidebar.hpp"
#include "Screens/Invoices/InvoiceStatusSidebar.hpp"

namespace brevanto {


class InvoiceSidebarHost : public QObject {
    Q_OBJECT
public:
    enum class Kind { none, settings, status };
    // Hands the window the panel to show (null: none).
    using Place = std::function<void(QWidget* sidebar)>;

    InvoiceSidebarHost(InvoicesEnvironment environment, std::string invoiceId, Place place,
                       InvoiceStatusSidebar::Options statusOptions = {}, TimerFactory timers = qtTimerFactory(),
                       QObject* parent = nullptr);
    ~InvoiceSidebarHost() override;

    // The window's newest detail (nothing: loading or gone, which changes no panel).
    void follow(const std::optional<InvoiceDetail>& detail);
    // The environment's sync status went to or from offline.
    void setOffline(bool offline);
    void refresh();
    // The user asked for the invoice anew: the status panel asks the server
    // for its timeline again.
    void reloadFromServer();
    // The invoice is gone: no panel; the next detail builds its panel anew.
    void reset();
    // Runs before each edit of the settings panel (the view's history takes its step).
    void setBeforeEdit(std::function<void()> beforeEdit) { beforeEdit_ = std::move(beforeEdit); }

    Kind kind() const { return kind_; }
    InvoiceHeaderCommit& commit() { return *commit_; }
    InvoiceSettingsSidebar* settings() const { return settings_; }
    InvoiceStatusSidebar* status() const { return status_; }

signals:
    // "Verwijderen" in the settings panel; the window asks before it deletes.
    void deleteRequested();

private:
    InvoicesEnvironment environment_;
    std::string invoiceId_;
    Place place_;
    InvoiceStatusSidebar::Options statusOptions_;
    InvoiceHeaderCommit* commit_;
    std::function<void()> beforeEdit_;
    Kind kind_ = Kind::none;
    bool offline_ = false;
    QPointer<InvoiceSettingsSidebar> settings_;
    QPointer<InvoiceStatusSidebar> status_;
};

class InvoiceDetailWindow;
struct ScreenContext;

// Gives the window its panels on the environment, following its detail.
InvoiceSidebarHost* hostInvoiceSidebars(InvoiceDetailWindow& window, ScreenContext& context);

}  // namespace brevanto
