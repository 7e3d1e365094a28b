#pragma once
// The client as the program makes it, signed in on the stand-in server with a
// small realistic organisation, and the helpers that find and check its
// screens: what the reachability walk (tests/Reachable) and the walk with a
// hostile organisation (tests/Hostile) share. A fixture that seeds otherwise
// overrides seedOrganization().
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "APIClient/TokenStore.hpp"
#include "App/AppLocations.hpp"
#include "App/AppTestSupport.hpp"
#include "App/SingleInstance.hpp"
#include "Program/ClientApplication.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {

using namespace std::chrono_literals;

inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(20);
    }
    return true;
}

// Every text a person can read in the widget and its visible children.
inline QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    if (root == nullptr) return texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget != root && !widget->isVisibleTo(root)) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        if (!widget->accessibleName().isEmpty()) texts << widget->accessibleName();
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < std::min(model->rowCount(), 50); ++row) {
                texts << model->data(model->index(row, 0)).toString();
                texts << model->data(model->index(row, 0), Qt::AccessibleTextRole).toString();
            }
        }
    }
    return texts;
}

inline bool showsText(QWidget* root, const QString& text) {
    const QStringList texts = visibleTexts(root);
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(text); });
}

// The class of a screen without its namespaces.
inline QString classOf(const QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("(none)");
    const QString name = QString::fromUtf8(widget->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// A screen is the real one: its class, and a text of its Part on it once its data is in.
inline void expectScreen(QWidget* screen, const char* expectedClass, const QString& text, const std::string& grab) {
    ASSERT_NE(screen, nullptr) << expectedClass;
    EXPECT_EQ(classOf(screen), QString::fromUtf8(expectedClass));
    EXPECT_TRUE(waitFor([&] { return showsText(screen, text); }))
        << expectedClass << " does not show \"" << text.toStdString() << "\"; it shows: "
        << visibleTexts(screen).join(QStringLiteral(" | ")).toStdString();
    QTest::qWait(100);
    (void)ui::test::ScreenTest::grabIn(*screen->window(), ui::Appearance::light, "reachable-" + grab);
}

inline constexpr const char* kReceiptId = "50000000-0000-4000-8000-00000000beef";

class ReachableTest : public ui::test::ScreenTest {
protected:
    // The organisation on the server before the client starts.
    virtual void seedOrganization() {
        seed = seedRealisticOrganization(server, "org-1", 20261216, StandInSeedSize::small());
        // A receipt linked to the first customer: its row on the customer detail.
        server.putEntity("org-1", "incomingInvoice", kReceiptId,
                         {{"id", kReceiptId}, {"organizationId", "org-1"}, {"source", "email"}, {"emailType", "invoice"},
                          {"senderEmail", "facturen@drukkerij.nl"}, {"senderName", "Drukkerij Noord"},
                          {"subject", "Uw factuur"}, {"receivedAt", "2026-12-10T07:00:00Z"},
                          {"extractedAmount", 12100}, {"currency", "EUR"}, {"extractedInvoiceDate", "2026-12-09"},
                          {"extractedSenderCompany", "Drukkerij Noord"}, {"extractedInvoiceNumber", "DN-2026-118"},
                          {"invoiceType", "incoming"}, {"status", "verwerken"}, {"customerId", seed.firstCustomerId},
                          {"createdAt", "2026-12-10T07:00:00Z"}, {"updatedAt", "2026-12-10T07:00:00Z"}});
    }

    void SetUp() override {
        ScreenTest::SetUp();
        seedOrganization();
        locations = AppLocations::under(std::filesystem::path(folder.path().toStdString()));
        instance = std::make_unique<SingleInstance>(locations.instanceSocketPath);
        ASSERT_TRUE(instance->listen());
        ClientSetup setup;
        setup.baseURL = server.baseURL();
        setup.dependencies.locations = locations;
        setup.dependencies.tokenStore = tokens;
        setup.dependencies.openURL = [](const std::string&) { return true; };
        setup.desktopIntegration = false;
        client = std::make_unique<ClientApplication>(std::move(setup), *instance);
        // Signed in already: the stored pair the server issued for this device.
        tokens->save(tokenPairOf(server.issueTokens("org-1", client->environment().deviceId())));
        client->start();
        ASSERT_TRUE(waitFor([&] { return window() != nullptr && window()->shell() != nullptr; }, 20s));
        window()->resize(1280, 800);
        ASSERT_TRUE(waitFor([&] {
            return client->environment().syncStatus().title().starts_with("Gesynchroniseerd om");
        }, 120s)) << client->environment().syncStatus().title();
    }

    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) dialog->reject();
        }
        client.reset();
        instance.reset();
    }

    shell::MainWindow* window() { return client->shell().mainWindow(); }
    ScreenContext context() { return ScreenContext{client->environment(), client->services(), client->shell()}; }

    // The screen at the root of the main window's detail column after the
    // sidebar row of `item` is pressed.
    QWidget* openSidebarItem(SidebarItem item) {
        auto* list = window()->findChild<QListWidget*>(QStringLiteral("sidebarList"));
        if (list == nullptr) return nullptr;
        const QString title = QString::fromUtf8(raw(item).data(), static_cast<qsizetype>(raw(item).size()));
        const auto rows = list->findItems(title, Qt::MatchStartsWith);
        if (rows.isEmpty()) return nullptr;
        list->scrollToItem(rows.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows.front()).center());
        waitFor([&] { return window()->shell()->selection() == item; }, 3s);
        QWidget* detail = nullptr;
        waitFor([&] { return (detail = window()->shell()->detail()) != nullptr && detail->isVisible(); }, 3s);
        if (auto* stack = qobject_cast<NavigationStack*>(detail)) return stack->top();
        return detail;
    }

    // The sheet (a window-modal dialog) open now.
    static QDialog* openSheet() {
        QDialog* sheet = nullptr;
        waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) sheet = dialog;
            }
            return sheet != nullptr;
        }, 5s);
        return sheet;
    }

    // The root screen of a sheet's navigation stack.
    static QWidget* sheetScreen(QDialog* sheet) {
        if (sheet == nullptr) return nullptr;
        auto* stack = sheet->findChild<NavigationStack*>();
        return stack != nullptr ? stack->top() : nullptr;
    }

    StandInServer server;
    StandInSeedSummary seed;
    QTemporaryDir folder;
    AppLocations locations;
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<ClientApplication> client;
};

}  // namespace brevanto::testing
