#include "Screens/Customers/CustomerScreens.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "Screens/Customers/CustomerDetailScreen.hpp"
#include "Screens/Customers/CustomerListScreen.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Sync/SyncEngine.hpp"

namespace brevanto {

QWidget* makeContactsListColumn(ScreenContext& context, std::optional<std::string> selected,
                                std::function<void(std::optional<std::string>)> onSelect, QWidget* parent) {
    return new ContactsListColumn(customerServices(context), std::move(selected), std::move(onSelect), parent);
}

QWidget* makeCustomerDetail(ScreenContext& context, const std::string& customerId, QWidget* parent) {
    return new CustomerDetailScreen(customerServices(context), customerId, false, parent);
}

namespace {

QWidget* makeCustomerDetailWithTitle(ScreenContext& context, const std::string& customerId) {
    return new CustomerDetailScreen(customerServices(context), customerId, true);
}

}  // namespace

QWidget* makeCustomerListScreen(ScreenContext& context, QWidget* parent) {
    CustomerServices services = customerServices(context);
    ScreenContext* ctx = &context;
    auto* holder = new QPointer<QWidget>();
    auto refresh = [services, environment = QPointer<AppEnvironment>(&context.environment)] {
        if (!environment) return;
        // One pass straight on the engine; what it pulls arrives through the live queries.
        auto engine = environment->syncEngine();
        if (!engine) return;
        services.tasks->run([engine](std::stop_token stop) { engine->sync(SyncTrigger::manual, stop); },
                            [](std::optional<bool>, std::exception_ptr) {});
    };
    auto* screen = new CustomerListScreen(
        services,
        [ctx, holder](const CustomerRecord& customer) {
            if (!*holder) return;
            ctx->navigator.push(holder->data(), makeCustomerDetailWithTitle(*ctx, customer.id), customer.companyName);
        },
        refresh, parent);
    *holder = screen;
    QObject::connect(screen, &QObject::destroyed, [holder] { delete holder; });
    return screen;
}

}  // namespace brevanto
