/*
 * Connects the customer screens to the shell through plain factory functions that return QWidget
 * pointers, so callers need no screen class. Each factory derives a CustomersEnvironment from the
 * ScreenContext and hands it to the new screen. In the stand-alone list, a picked row leads back
 * into this code, which builds a titled detail and pushes it on the navigator.
 */
#include "Screens/Customers/CustomerScreens.hpp"

#include <QPointer>

#include "Screens/Customers/CustomerDetailScreen.hpp"
#include "Screens/Customers/CustomerListScreen.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

QWidget* makeContactsListColumn(ScreenContext& context, std::optional<std::string> selected,
                                std::function<void(std::optional<std::string>)> onSelect, QWidget* parent) {
    return new ContactsListColumn(CustomersEnvironment::fromContext(context), std::move(selected), std::move(onSelect),
                                  parent);
}

QWidget* makeCustomerDetail(ScreenContext& context, const std::string& customerId, QWidget* parent) {
    return new CustomerDetailScreen(CustomersEnvironment::fromContext(context), customerId, false, parent);
}

namespace {

QWidget* makeCustomerDetailWithTitle(ScreenContext& context, const std::string& customerId) {
    return new CustomerDetailScreen(CustomersEnvironment::fromContext(context), customerId, true);
}

}  // namespace

QWidget* makeCustomerListScreen(ScreenContext& context, QWidget* parent) {
    CustomersEnvironment environment = CustomersEnvironment::fromContext(context);
    ScreenContext* ctx = &context;
    // The row callback is needed before the screen exists, so it captures this heap-held pointer,
    // which is filled in once the constructor has returned.
    auto* holder = new QPointer<QWidget>();
    auto* screen = new CustomerListScreen(
        environment,
        [ctx, holder](const CustomerRecord& customer) {
            if (!*holder) return;
            ctx->navigator.push(holder->data(), makeCustomerDetailWithTitle(*ctx, customer.id), customer.companyName);
        },
        environment.refresh, parent);
    *holder = screen;
    // Ties the holder's lifetime to the screen's, as no other object owns it.
    QObject::connect(screen, &QObject::destroyed, [holder] { delete holder; });
    return screen;
}

}  // namespace brevanto
