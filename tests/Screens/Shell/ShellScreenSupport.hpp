#pragma once
// What the shell's screen tests share: a QApplication made before anything
// else (offscreen, Fusion), a signed-in environment on the stand-in server
// with the real database, a navigator that records what it was asked to
// open, and PNG grabs under <build>/grabs.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {

class RecordingNavigator final : public Navigator {
public:
    void openInvoiceWindow(const InvoiceWindowID& window) override { windows.push_back(window.id); }
    void openSettingsWindow(const std::optional<std::string>&) override { ++settingsOpened; }
    void pushInvoiceEditor(QWidget*, const InvoiceRoute& route) override { pushedInvoices.push_back(route.id); }
    void presentInvoiceSheet(QWidget*, const InvoiceRoute& route) override { sheetInvoices.push_back(route.id); }
    void presentIncomingInvoiceSheet(QWidget*, const IncomingInvoiceRecord& record) override {
        incomingSheets.push_back(record.id);
    }
    QWidget* makeInvoiceEditor(const std::string& id) override {
        madeEditors.push_back(id);
        return new QWidget;
    }
    QWidget* makeOrgSwitcher() override { return new QWidget; }
    void push(QWidget*, QWidget* screen, const std::string&) override { delete screen; }

    std::vector<std::string> windows, pushedInvoices, sheetInvoices, madeEditors, incomingSheets;
    int settingsOpened = 0;
};

struct ShellScreenTest : EnvironmentTest {
    ShellScreenTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
    }
    ~ShellScreenTest() override { services.reset(); }

    ScreenContext& context() {
        if (!context_) context_ = std::make_unique<ScreenContext>(ScreenContext{*environment, *services, navigator});
        return *context_;
    }

    // A signed-in environment that has pulled the server's rows once.
    AppEnvironment& signedIn() {
        auto& env = make();
        storeSignedInPair();
        EXPECT_TRUE(await([&](auto done) { env.bootstrap(done); }));
        EXPECT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
        return env;
    }

    // Keeps a picture of the widget in both appearances for a person to look at.
    static void grab(QWidget& widget, const std::string& name, QSize size = QSize(760, 560)) {
        widget.resize(size);
        widget.show();
        QCoreApplication::processEvents();
        ui::test::ScreenTest::grab(widget, "shell-" + name);
    }

    RecordingNavigator navigator;
    std::unique_ptr<BackgroundServices> services;
    std::unique_ptr<ScreenContext> context_;
};

}  // namespace brevanto::testing
