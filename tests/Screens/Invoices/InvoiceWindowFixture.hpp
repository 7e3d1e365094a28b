#pragma once
// What the invoice window's tests share: a signed-in environment on the
// stand-in server with the real database, the background services, a screen
// context on them, and an invoice row as a sync would have stored it. The
// window and the context go before the environment.
#include <memory>
#include <string>

#include "App/AppLock.hpp"
#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/KeepingNavigator.hpp"

namespace brevanto::testing {

struct InvoiceWindowTest : EnvironmentTest {
    InvoiceWindowTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
    }
    ~InvoiceWindowTest() override {
        window.reset();
        context.reset();
    }

    // A signed-in environment that has pulled the server's rows once, with
    // the screen context on it.
    AppEnvironment& signedIn() {
        auto& env = make();
        storeSignedInPair();
        EXPECT_TRUE(await([&](auto done) { env.bootstrap(done); }));
        EXPECT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
        context = std::make_unique<ScreenContext>(ScreenContext{env, *services, navigator});
        return env;
    }

    // The invoice window's environment on the screen context; empty before signedIn().
    InvoicesEnvironment invoicesEnvironment() {
        return context ? InvoicesEnvironment::fromContext(*context) : InvoicesEnvironment{};
    }

    // A synced invoice of org-1, issued on 1 December 2026 and due at its end.
    static DraftInvoiceRecord invoiceRecord(const std::string& id, const std::string& status) {
        DraftInvoiceRecord invoice;
        invoice.id = id;
        invoice.organizationId = "org-1";
        invoice.status = status;
        invoice.issueDate = "2026-12-01";
        invoice.dueDate = "2026-12-31";
        invoice.vatTreatment = "nl_21";
        invoice.createdAt = invoice.updatedAt = "2026-12-01T09:00:00Z";
        invoice.syncState = "synced";
        invoice.revision = 1;
        return invoice;
    }

    std::unique_ptr<BackgroundServices> services;
    KeepingNavigator navigator;
    std::unique_ptr<ScreenContext> context;
    std::unique_ptr<InvoiceDetailWindow> window;
};

}  // namespace brevanto::testing
