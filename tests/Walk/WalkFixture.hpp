// The fixture of a person's walk through the whole client under a real X
// display, and the means a person has (clicks, menus, sheets, screenshots): the
// application built exactly as the program builds it, against the stand-in
// server with a realistic organisation. The walk signs in through the web
// hand-off, goes through the screens with mouse and keyboard events aimed at
// object and accessible names, checks what is visible and what the server was
// asked, and keeps a screenshot of the window after every step in
// <build>/grabs/walk/. In the middle the server goes away: local edits wait,
// the sync chip says offline, and once the server is back every edit arrives
// exactly once.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/TokenStore.hpp"
#include "App/AppLocations.hpp"
#include "App/SingleInstance.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Program/ClientApplication.hpp"
#include "Support/Log.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing::walk {

using namespace std::chrono_literals;

// Every text a person can read in the widget and its visible children:
// labels, buttons, accessible names and the rows of item views.
inline QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    if (root == nullptr || !root->isVisible()) return texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(root) && widget != root) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        if (!widget->accessibleName().isEmpty()) texts << widget->accessibleName();
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < std::min(model->rowCount(), 200); ++row) {
                texts << model->data(model->index(row, 0)).toString();
            }
        }
    }
    return texts;
}

inline bool showsText(QWidget* root, const QString& text) {
    const QStringList texts = visibleTexts(root);
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(text); });
}

inline void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    // Whatever a person clicks, a screen reader can name.
    const auto* button = qobject_cast<QAbstractButton*>(widget);
    EXPECT_FALSE(widget->accessibleName().isEmpty() && (button == nullptr || button->text().isEmpty()))
        << "no accessible name: " << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Picks an entry of the popup menu that is open now.
inline void chooseFromMenu(const QString& text) {
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5s))
        << "no menu opened";
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            ASSERT_TRUE(action->isEnabled()) << text.toStdString();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    FAIL() << "the menu has no entry " << text.toStdString();
}

// A person after an invoice of another year than the list shows (on the
// first days of a year, last month's) shows that year first, from the
// list's filter menu.
inline void showYearOf(InvoiceListScreen* list, const std::string& issueDate) {
    ASSERT_NE(list, nullptr);
    ASSERT_GE(issueDate.size(), 4u) << issueDate;
    const QString year = QString::fromStdString(issueDate.substr(0, 4));
    if (QString::number(list->model().year()) == year) return;
    QTimer::singleShot(0, [year] { chooseFromMenu(year); });
    click(list->filterButton());
    ASSERT_TRUE(waitUntil([&] { return QString::number(list->model().year()) == year; }, 5s))
        << "the list does not show " << year.toStdString();
}

// The hand-off page as the system browser opens it: fetched beside the
// client, and its "brevanto:" redirect handed to the running client through
// the single-instance socket, as the desktop's scheme handler does.
class Browser {
public:
    explicit Browser(std::filesystem::path socket) : socket_(std::move(socket)) {}
    ~Browser() {
        for (auto& thread : threads_) thread.join();
    }
    SystemBrowserPresenter::OpenURL opener() {
        return [this](const std::string& url) {
            threads_.emplace_back([this, url] {
                try {
                    CurlHTTPTransport transport;
                    HTTPRequest request;
                    request.url = url;
                    const HTTPResponse response = transport.send(request);
                    if (const auto location = response.headers.value("Location"); response.status == 302 && location) {
                        (void)SingleInstance::forward(socket_, {{"open", *location}});
                    }
                } catch (const std::exception&) {
                }
            });
            return true;
        };
    }

private:
    std::filesystem::path socket_;
    std::vector<std::thread> threads_;
};

// Until the server has answered `count` requests to the path, with the
// client's event loop running (the client sends from it).
inline bool repliesArrive(const StandInServer& server, const std::string& method, const std::string& path, std::size_t count,
                   std::chrono::milliseconds timeout) {
    return waitUntil([&] {
        const auto requests = server.requests(method, path);
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                      [](const auto& r) { return r.replyStatus != 0; })) >= count;
    }, timeout);
}

// How many pushes the server accepted that carried a change of this entity.
inline int acceptedPushesOf(const StandInServer& server, const std::string& entityId) {
    int count = 0;
    for (const auto& request : server.requests("POST", "/api/sync/push")) {
        if (request.replyStatus != 200) continue;
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("changes")) continue;
        for (const auto& change : body["changes"]) {
            if (change.value("entityId", "") == entityId) ++count;
        }
    }
    return count;
}

class ClientWalk : public ::testing::Test {
protected:
    void SetUp() override {
        seed = seedRealisticOrganization(server, "org-1", 20261216, walkSize());
        locations = AppLocations::under(std::filesystem::path(folder.path().toStdString()));
        instance = std::make_unique<SingleInstance>(locations.instanceSocketPath);
        ASSERT_TRUE(instance->listen());
        browser = std::make_unique<Browser>(locations.instanceSocketPath);
        ClientSetup setup;
        setup.baseURL = server.baseURL();
        setup.dependencies.locations = locations;
        setup.dependencies.tokenStore = tokens;  // the desktop keyring stays out of the walk
        setup.dependencies.openURL = browser->opener();
        setup.desktopIntegration = false;
        setup.dependencies.clock = &seedDayClock();  // the seed's day, as the stand-in's
        client = std::make_unique<ClientApplication>(std::move(setup), *instance);
        client->start();
        ASSERT_TRUE(waitUntil([&] { return window() != nullptr && window()->isVisible(); }, 10s));
        window()->resize(1280, 800);
    }

    void TearDown() override {
        client.reset();
        instance.reset();
        browser.reset();
    }

    // The walk runs with the full organisation when BREVANTO_WALK_FULL is set
    // (as the benchmarks do); by default with a tenth of it.
    static StandInSeedSize walkSize() {
        if (qEnvironmentVariableIsSet("BREVANTO_WALK_FULL")) return {};
        return {200, 1000, 300, 40, 30, 8, 30};
    }

    QWidget* window() { return client->shell().mainWindow(); }
    AppEnvironment& environment() { return client->environment(); }

    template <typename T = QWidget>
    T* find(const QString& objectName, QWidget* root = nullptr) {
        root = root != nullptr ? root : window();
        for (T* widget : root->findChildren<T*>(objectName)) {
            if (widget->isVisible()) return widget;
        }
        return nullptr;
    }

    // The screenshot of a window as the X server shows it.
    void shot(const std::string& name, QWidget* of = nullptr) {
        of = of != nullptr ? of : window();
        QTest::qWait(150);
        QApplication::processEvents();
        const QString directory = qEnvironmentVariable("BREVANTO_WALK_GRABS", QDir::tempPath() + "/brevanto-walk");
        QDir().mkpath(directory);
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%02d-", ++shots);
        const QPixmap picture = of->screen()->grabWindow(of->winId());
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_TRUE(picture.save(directory + "/" + prefix + QString::fromStdString(name) + ".png")) << name;
    }

    void openSidebarItem(const QString& title) {
        auto* list = find<QListWidget>(QStringLiteral("sidebarList"));
        ASSERT_NE(list, nullptr);
        const auto rows = list->findItems(title, Qt::MatchStartsWith);
        ASSERT_FALSE(rows.isEmpty()) << title.toStdString();
        list->scrollToItem(rows.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows.front()).center());
        ASSERT_TRUE(waitUntil([&] { return rows.front()->isSelected(); }, 2s)) << title.toStdString();
        QTest::qWait(300);
    }

    void openAccountMenu(const QString& entry) {
        click(find(QStringLiteral("accountMenu")));
        chooseFromMenu(entry);
    }

    // The sheet (a window-modal dialog) that is open over the main window.
    QDialog* openSheet() {
        QDialog* sheet = nullptr;
        waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) sheet = dialog;
            }
            return sheet != nullptr;
        }, 5s);
        return sheet;
    }

    void closeSheet(QDialog* sheet) {
        for (auto* button : sheet->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && (button->text() == "Klaar" || button->text() == "Sluiten")) {
                click(button);
                ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }, 3s));
                return;
            }
        }
        sheet->reject();
    }

    void signIn() {
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("loginScreen")) != nullptr; }));
        shot("sign-in");
        click(find(QStringLiteral("signInButton")));
        ASSERT_TRUE(waitUntil([&] { return environment().sessionState() == AppEnvironment::SessionState::signedIn; }))
            << "the hand-off callback did not sign in";
        EXPECT_EQ(server.count("POST", "/api/auth/native/redeem"), 1u);
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("rootShell")) != nullptr; }));
        // The whole organisation arrives: the first pass pulls until nothing is left.
        // (Synced with a time only after a finished pass; before the first
        // one the status is synced without a time.)
        ASSERT_TRUE(waitUntil([&] { return environment().syncStatus().title().starts_with("Gesynchroniseerd om"); }, 120s))
            << environment().syncStatus().title();
        const auto customers = environment().customers();
        ASSERT_TRUE(customers);
        EXPECT_TRUE(customers->fetchCustomer(seed.firstCustomerId).has_value());
        shot("signed-in");
    }

    // The steps of one area each, in the files beside the walk.
    void walkInvoices();            // WalkInvoices.cpp
    void walkRecords();             // WalkRecords.cpp
    void walkOrganisationSwitch();  // WalkRecords.cpp

    ScopedLogCapture log;  // what the client logs, for the messages of a failing step
    StandInServer server;
    StandInSeedSummary seed;
    QTemporaryDir folder;
    AppLocations locations;
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<ClientApplication> client;
    int shots = 0;
};

}  // namespace brevanto::testing::walk
