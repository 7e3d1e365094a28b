/*
 * Builds the value through which the customer screens reach the application, and finds or makes
 * the helper objects that stand behind it. fromContext fills it with callables, several of which
 * hold guarded pointers to the environment or its services and look through them at call time, so
 * a call made after those are gone gives no value or an error. The task worker and the picture
 * loader hang as direct children on the environment object, so screens built from the same
 * environment share them.
 */
#include "Screens/Customers/CustomersEnvironment.hpp"

#include "App/AppEnvironment.hpp"
#include "App/AuthorizedDataLoader.hpp"
#include "App/AvatarUploader.hpp"
#include "App/BackgroundServices.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"
#include "Sync/SyncEngine.hpp"

namespace brevanto {

// The search covers direct children only, so a worker deeper in the object tree is not picked up.
// `session` counts only when the worker is made here; a later call gets the worker as it was first
// made, whatever it passes.
CustomerTasks& CustomerTasks::of(QObject& environment, BackgroundWork* session) {
    if (auto* found = environment.findChild<CustomerTasks*>(QString(), Qt::FindDirectChildrenOnly)) return *found;
    return *new CustomerTasks(&environment, session);
}

// No loader, no stored pair and a pair without an organisation all end in the empty text.
// loadTokens runs inside this call, so it blocks as that does and belongs on a worker.
std::string CustomersEnvironment::organizationId() const {
    if (!loadTokens) return {};
    const auto pair = loadTokens();
    if (!pair) return {};
    return pair->organizationId().value_or(std::string());
}

// The returned fetch can outlive the loader, hence the guarded pointer; once the loader is gone,
// the fetch returns without calling `done`.
ui::AvatarFetch avatarFetchThrough(AuthorizedDataLoader& loader) {
    QPointer<AuthorizedDataLoader> guard(&loader);
    return [guard](const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done) {
        if (!guard) return;
        guard->fetch(url.toString().toStdString(), context, [done](std::optional<std::string> body) {
            if (!body) return done(std::nullopt);
            done(QByteArray::fromStdString(*body));
        });
    };
}

CustomersEnvironment CustomersEnvironment::fromContext(ScreenContext& context) {
    const SessionLinks links(context);
    QPointer<AppEnvironment> environment = links.environment();
    QPointer<BackgroundServices> services = links.services();
    Navigator* navigator = &context.navigator;
    CustomersEnvironment s;
    s.customers = links.source([](AppEnvironment& e) { return e.customers(); });
    s.invoices = links.source([](AppEnvironment& e) { return e.invoices(); });
    s.org = links.source([](AppEnvironment& e) { return e.org(); });
    s.refusedChanges = [environment]() -> std::optional<RefusedChangeRepository> {
        if (!environment || !environment->records()) return std::nullopt;
        return environment->records()->refusedChanges;
    };
    // Read on the main thread, used on a worker: the store itself is thread-safe.
    std::shared_ptr<TokenStore> store = context.environment.tokenStore();
    // The shared pointer keeps the store alive for a worker that is still reading when the
    // environment goes.
    s.loadTokens = [store]() -> std::optional<TokenPair> { return store ? store->load() : std::nullopt; };
    s.syncNow = links.syncNow();
    CustomerTasks* tasks = &CustomerTasks::of(context.environment, &context.environment.sessionWork());
    // A refresh is a pass like any other: the one way to start one.
    s.refresh = s.syncNow;
    s.uploadAvatar = [services](std::string entity, std::string id, std::string data, std::string mime,
                                std::function<void(std::exception_ptr)> done) {
        if (!services) return done(std::make_exception_ptr(std::runtime_error("no services")));
        services->uploadAvatar(std::move(entity), std::move(id), std::move(data), std::move(mime), std::move(done));
    };
    s.avatarURL = [environment](const std::optional<std::string>& path) -> std::optional<std::string> {
        if (!environment) return std::nullopt;
        return AvatarUploader::avatarURL(path, environment->baseURL());
    };
    s.openInvoiceWindow = [navigator](const std::string& id) { navigator->openInvoiceWindow(InvoiceWindowID{id}); };
    s.openIncomingInvoice = [navigator](QWidget* from, const IncomingInvoiceRecord& record) {
        navigator->presentIncomingInvoiceSheet(from, record);
    };
    s.client = links.client();
    // One loader serves every value built from this environment: the first call makes it as a
    // child, later calls find it.
    auto* loader = context.environment.findChild<AuthorizedDataLoader*>(QString(), Qt::FindDirectChildrenOnly);
    if (!loader) loader = new AuthorizedDataLoader(s.client, &context.environment);
    s.avatarFetch = avatarFetchThrough(*loader);
    s.pickedFileRead = pickedFileReadThrough(*loader);
    s.timers = qtTimerFactory();
    s.clock = &context.environment.clock();
    s.tasks = tasks;
    return s;
}

}  // namespace brevanto
