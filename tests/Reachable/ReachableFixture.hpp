// The fixture of the walks over every screen a person can reach: the client
// made exactly as the program makes it (with the program's own screen
// registry), signed in on the stand-in server with a small realistic
// organisation, and the means to open the sidebar items, the sheets and the
// screens' texts. The reachability walk (tests/Reachable) and the walk with a
// hostile organisation (tests/Hostile) share it; a fixture that seeds
// otherwise overrides seedOrganization(). Pictures land in <build>/grabs/.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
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
#include "Screens/Bank/BankScreen.hpp"
#include "Screens/Dashboard/DashboardScreen.hpp"
#include "Screens/Inbox/MiraboScreen.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Settings/SettingsPane.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StandInSeed.hpp"
#include "support/SignedInClient.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
inline namespace reachable {

using namespace std::chrono_literals;

inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    return waitForCondition(condition, timeout);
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

// A screen is the real one: its class, and a text only that screen shows, once its data is in.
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
    ReachableTest() = default;
    // A walk over another organisation than the small realistic one.
    explicit ReachableTest(const SignedInClient::Seeding& seeding) : signedIn(seeding) {}

    // The organisation on the server before the client starts (the signed-in
    // client seeds the realistic one); a fixture that seeds more overrides this.
    virtual void seedOrganization() {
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
        signedIn.prepare = [this](ClientSetup& setup) { prepare(setup); };
        ASSERT_TRUE(signedIn.start());
    }

    void TearDown() override { signedIn.stop(); }

    // A test's own seams (a clock of its own), before the client is made.
    virtual void prepare(ClientSetup&) {}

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

    // The settings window opened on its first pane, at a size every pane fits
    // in; its root view, or none when it did not open.
    SettingsRootView* openSettingsRoot() {
        client->shell().openSettingsWindow(std::string("profiel"));
        SettingsRootView* settings = nullptr;
        waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QStringLiteral("instellingen") && top->isVisible())
                    settings = top->findChild<SettingsRootView*>();
            }
            return settings != nullptr;
        });
        if (settings != nullptr) settings->window()->resize(900, 640);
        return settings;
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

    SignedInClient signedIn;
    StandInServer& server = signedIn.server;
    StandInSeedSummary& seed = signedIn.seed;
    std::shared_ptr<InMemoryTokenStore>& tokens = signedIn.tokens;
    std::unique_ptr<ClientApplication>& client = signedIn.client;
};

}  // namespace reachable
}  // namespace brevanto::testing
