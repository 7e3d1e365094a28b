#pragma once
// How a screen opens another area's screen without knowing it: through the
// navigator, with a route or a window identifier. The shell implements it;
// the program registers each area's screens in the ScreenRegistry, and the
// shell builds them from there.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "Persistence/BankRepository.hpp"
#include "Persistence/InboxRecords.hpp"
#include "Persistence/InvoiceListItem.hpp"
#include "Persistence/MiraboRepository.hpp"
#include "Screens/Navigation/NavigationRoutes.hpp"

class QWidget;

namespace brevanto {

class AppEnvironment;
class BackgroundServices;
class Navigator;

// What every screen receives: the one environment, the services (app lock,
// updater, web sessions, uploads) and the navigator.
struct ScreenContext {
    AppEnvironment& environment;
    BackgroundServices& services;
    Navigator& navigator;
};

class Navigator {
public:
    virtual ~Navigator() = default;
    // The invoice window for the value; raised when it is already open.
    virtual void openInvoiceWindow(const InvoiceWindowID& window) = 0;
    // The settings window ("instellingen"), on a pane when given.
    virtual void openSettingsWindow(const std::optional<std::string>& pane = std::nullopt) = 0;
    // Pushes the invoice editor onto the navigation stack that holds `from`.
    virtual void pushInvoiceEditor(QWidget* from, const InvoiceRoute& route) = 0;
    // Shows the invoice editor in a sheet over the window of `from`, with "Sluiten".
    virtual void presentInvoiceSheet(QWidget* from, const InvoiceRoute& route) = 0;
    // Shows the inbox detail of an incoming invoice in a sheet over the window
    // of `from`, with "Sluiten" (the customer detail's incoming rows).
    virtual void presentIncomingInvoiceSheet(QWidget* from, const IncomingInvoiceRecord& record) = 0;
    // The invoice editor for an identifier.
    virtual QWidget* makeInvoiceEditor(const std::string& invoiceId) = 0;
    // The organisation switcher.
    virtual QWidget* makeOrgSwitcher() = 0;
    // Pushes `screen` onto the navigation stack that holds `from` (a customer,
    // a detail); the stack owns it.
    virtual void push(QWidget* from, QWidget* screen, const std::string& title) = 0;
};

// What the shell and the screens throw when they are asked for a screen that
// nobody registered: a programming error, which the program's registry walk
// (tests/Reachable) catches, never a screen a person sees.
class UnregisteredRoute final : public std::logic_error {
public:
    explicit UnregisteredRoute(const std::string& route)
        : std::logic_error("no screen is registered for " + route), route_(route) {}
    const std::string& route() const { return route_; }

private:
    std::string route_;
};

// The screens of every area, registered by the program (`screenRegistry()`);
// asking for one that is not registered throws UnregisteredRoute.
class ScreenRegistry {
public:
    using Factory = std::function<QWidget*(ScreenContext&, QWidget* parent)>;
    using IdFactory = std::function<QWidget*(ScreenContext&, const std::string& id, QWidget* parent)>;
    // `selected` is the customer the shell has chosen (the column starts on it).
    using ContactsListFactory =
        std::function<QWidget*(ScreenContext&, std::optional<std::string> selected,
                               std::function<void(std::optional<std::string>)> onSelect, QWidget* parent)>;

    std::map<SidebarItem, Factory> sidebarScreens;  // the detail of each sidebar row
    ContactsListFactory contactsList;               // middle column of Contacten
    IdFactory customerDetail;                       // detail column of Contacten
    IdFactory invoiceEditor;                        // editor of one invoice (stack, sheet)
    IdFactory invoiceWindow;                        // content of an invoice window
    std::function<QWidget*(ScreenContext&, const std::string& pane, QWidget* parent)> settingsRoot;
    Factory orgSwitcher;                            // the account menu's sheet
    Factory invoiceTemplates;                       // the layout templates list the design settings embed
    // The screens the dashboard's tiles and rows open: the
    // invoice list embedded on a segment, the bank transactions with a filter
    // and the receipt inbox with a filter.
    std::function<QWidget*(ScreenContext&, InvoiceSegment, QWidget* parent)> invoiceSegmentList;
    std::function<QWidget*(ScreenContext&, BankRepository::TransactionFilter, QWidget* parent)> bankTransactions;
    std::function<QWidget*(ScreenContext&, MiraboRepository::InboxFilter, QWidget* parent)> inbox;
    // The inbox detail of one incoming invoice (a sheet of the customer detail).
    std::function<QWidget*(ScreenContext&, const IncomingInvoiceRecord&, QWidget* parent)> incomingInvoiceDetail;
    // Settings panes built by other areas (the inbox's settings), by the pane's
    // raw value; the settings window shows them in its detail.
    std::map<std::string, Factory> settingsPanes;
};

// `factory` when it is set; throws UnregisteredRoute naming `route` when not.
template <typename Function>
const Function& registeredRoute(const Function& factory, const std::string& route) {
    if (!factory) throw UnregisteredRoute(route);
    return factory;
}

}  // namespace brevanto
