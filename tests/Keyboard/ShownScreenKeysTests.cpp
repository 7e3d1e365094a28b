// The main window as the program builds it, moved around by the mouse: after
// a click on a sidebar row F5 and Ctrl+R refresh the screen now shown, Beeld →
// "Vernieuwen" follows it without the menu being opened first, and the row
// clicked shows no keyboard focus mark (only a key brings it).
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Navigation/NavigationRoutes.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/KeyboardAccess.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/SignedInClient.hpp"

namespace brevanto::testing {
namespace {

using namespace std::chrono_literals;

class ShownScreenKeysTest : public ui::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(signedIn.start());
        QApplication::setActiveWindow(window());
        sidebar = window()->findChild<QListWidget*>(QStringLiteral("sidebarList"));
        ASSERT_NE(sidebar, nullptr);
    }
    void TearDown() override { signedIn.stop(); }

    shell::MainWindow* window() { return signedIn.window(); }

    QListWidgetItem* row(SidebarItem item) {
        const QString title = QString::fromUtf8(raw(item).data(), static_cast<qsizetype>(raw(item).size()));
        const auto rows = sidebar->findItems(title, Qt::MatchStartsWith);
        return rows.isEmpty() ? nullptr : rows.front();
    }

    // Clicks the row and waits for its screen; the screen on top.
    QWidget* click(SidebarItem item) {
        QListWidgetItem* target = row(item);
        if (target == nullptr) return nullptr;
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(target).center());
        QWidget* detail = nullptr;
        waitForCondition([&] {
            return window()->shell()->selection() == item && (detail = window()->shell()->detail()) != nullptr &&
                   detail->isVisible();
        }, 5s);
        if (auto* stack = qobject_cast<NavigationStack*>(detail)) return stack->top();
        return detail;
    }

    // The refresh the shown screen offers.
    static QAction* refreshOf(QWidget* screen) {
        for (QAction* action : screen->findChildren<QAction*>(QStringLiteral("refreshAction"))) {
            auto* host = qobject_cast<QWidget*>(action->parent());
            if (host != nullptr && host->isVisible()) return action;
        }
        return nullptr;
    }

    QAction* viewRefresh() { return window()->findChild<QAction*>(QStringLiteral("viewRefresh")); }

    // The longest horizontal run of accent pixels inside the row: the focus
    // mark's edge is one (the row's text, drawn in a like colour, has none so long).
    int accentRunIn(QListWidgetItem* target) {
        const QImage picture = grabIn(*sidebar, ui::Appearance::light);
        const QRect box = sidebar->visualItemRect(target).translated(sidebar->viewport()->pos());
        const QColor accent = ui::BrevantoTokens::Colors::accent.color();
        int longest = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            int run = 0;
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c(picture.pixel(x, y));
                const bool near = std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                                      std::abs(c.blue() - accent.blue()) < 60;
                run = near ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }

    SignedInClient signedIn;
    QListWidget* sidebar = nullptr;
};

TEST_F(ShownScreenKeysTest, RefreshKeysAndTheMenuFollowEveryNavigationByMouse) {
    for (const SidebarItem item : kAllSidebarItems) {
        SCOPED_TRACE(std::string(raw(item)));
        QWidget* screen = click(item);
        ASSERT_NE(screen, nullptr);
        ui::test::ScreenTest::settle();
        QAction* refresh = refreshOf(screen);
        ASSERT_NE(refresh, nullptr) << "the screen offers no refresh: " << screen->metaObject()->className();
        // A refresh under way holds the next one back (a sync pass): each key waits for it.
        const auto ready = [&] { return waitForCondition([&] { return refresh->isEnabled(); }, 30s); };
        ASSERT_TRUE(ready());
        // Without the menu ever opened on this screen.
        ASSERT_NE(viewRefresh(), nullptr);
        EXPECT_TRUE(viewRefresh()->isEnabled()) << "Beeld → Vernieuwen is greyed out";
        QSignalSpy ran(refresh, &QAction::triggered);
        QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window();
        QTest::keyClick(focus, Qt::Key_F5);
        EXPECT_EQ(ran.count(), 1) << "F5 did not refresh";
        ASSERT_TRUE(ready());
        focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window();
        QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(ran.count(), 2) << "Ctrl+R did not refresh";
        ASSERT_TRUE(ready());
        settle();
        EXPECT_TRUE(viewRefresh()->isEnabled());
        viewRefresh()->trigger();
        EXPECT_EQ(ran.count(), 3) << "the menu's item did not refresh";
    }
}

// An invoice open in the main window (pushed from the list) and in its own
// window: F5, Ctrl+R and Beeld → "Vernieuwen" each pull the invoice anew
// (a colleague's change arrives) and fetch its timeline again.
TEST_F(ShownScreenKeysTest, RefreshKeysAndTheMenuRefreshAnOpenInvoice) {
    const std::string id = signedIn.seed.openInvoiceId;
    ASSERT_FALSE(id.empty());
    const auto count = [&](const std::string& ending) {
        std::size_t n = 0;
        for (const RecordedRequest& request : signedIn.server.requests())
            if (request.path.ends_with(ending) && request.replyStatus != 0) ++n;
        return n;
    };
    const std::string pull = "/api/sync/pull";
    const std::string timeline = "/invoices/" + id + "/timeline";
    int round = 0;
    // One refresh by `press` in `shown` (the invoice's view in `window`): a
    // pass brings the colleague's subject, and the timeline is asked for again.
    const auto refreshesWith = [&](QWidget* windowOf, InvoiceDetailWindow* shown, const std::function<void()>& press) {
        QAction* own = refreshOf(shown);
        ASSERT_NE(own, nullptr) << "the invoice offers no refresh";
        ASSERT_TRUE(waitForCondition([&] { return own->isEnabled(); }, 30s));
        auto* menuItem = windowOf->findChild<QAction*>(QStringLiteral("viewRefresh"));
        ASSERT_NE(menuItem, nullptr);
        EXPECT_TRUE(menuItem->isEnabled()) << "Beeld → Vernieuwen is greyed out with an invoice open";
        const std::string subject = "Van een collega " + std::to_string(++round);
        auto stored = signedIn.server.entity("org-1", "draftInvoice", id);
        ASSERT_TRUE(stored.has_value());
        nlohmann::json payload = stored->payload;
        payload["projectDescription"] = subject;
        signedIn.server.putEntity("org-1", "draftInvoice", id, std::move(payload));
        const std::size_t pulls = count(pull);
        const std::size_t timelines = count(timeline);
        press();
        EXPECT_TRUE(waitForCondition([&] { return count(timeline) > timelines; }, 20s)) << "the timeline was not asked for";
        EXPECT_TRUE(waitForCondition([&] { return count(pull) > pulls; }, 20s)) << "no pass ran";
        EXPECT_TRUE(waitForCondition([&] {
            return shown->detail() && shown->detail()->invoice.projectDescription == std::optional(subject);
        }, 20s)) << "the colleague's change did not arrive";
    };
    const auto presses = [&](QWidget* windowOf, InvoiceDetailWindow* shown) {
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(which == 0 ? "F5" : which == 1 ? "Ctrl+R" : "Beeld → Vernieuwen");
            refreshesWith(windowOf, shown, [&] {
                QWidget* focus = QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == windowOf
                                     ? QApplication::focusWidget()
                                     : windowOf;
                if (which == 0) QTest::keyClick(focus, Qt::Key_F5);
                else if (which == 1) QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier);
                else windowOf->findChild<QAction*>(QStringLiteral("viewRefresh"))->trigger();
            });
            if (HasFatalFailure()) return;
        }
    };
    const auto loaded = [](InvoiceDetailWindow* shown) {
        return waitForCondition([&] { return shown->isVisible() && shown->detail().has_value(); }, 20s);
    };

    // In the main window, pushed from the list as a click on its row does.
    QWidget* list = click(SidebarItem::facturen);
    ASSERT_NE(list, nullptr);
    signedIn.client->shell().pushInvoiceEditor(list, InvoiceRoute{id});
    InvoiceDetailWindow* inMain = nullptr;
    ASSERT_TRUE(waitForCondition([&] {
        auto* stack = qobject_cast<NavigationStack*>(window()->shell()->detail());
        return stack != nullptr && (inMain = qobject_cast<InvoiceDetailWindow*>(stack->top())) != nullptr;
    }, 10s));
    ASSERT_TRUE(loaded(inMain));
    settle();
    {
        SCOPED_TRACE("in the main window");
        presses(window(), inMain);
    }

    // In its own window.
    signedIn.client->shell().openInvoiceWindow(InvoiceWindowID{id});
    QWidget* own = nullptr;
    ASSERT_TRUE(waitForCondition([&] { return (own = signedIn.client->shell().invoiceWindow(id)) != nullptr && own->isVisible(); }, 10s));
    QApplication::setActiveWindow(own);
    auto* inOwn = qobject_cast<InvoiceDetailWindow*>(own) != nullptr ? qobject_cast<InvoiceDetailWindow*>(own)
                                                                   : own->findChild<InvoiceDetailWindow*>();
    ASSERT_NE(inOwn, nullptr);
    ASSERT_TRUE(loaded(inOwn));
    settle();
    {
        SCOPED_TRACE("in its own window");
        presses(own, inOwn);
    }
}

TEST_F(ShownScreenKeysTest, AClickOnASidebarRowLeavesNoFocusMarkAKeyDoes) {
    ui::KeyboardAccess& access = ui::KeyboardAccess::install();
    (void)click(SidebarItem::contacten);
    settle();
    EXPECT_EQ(access.ringed(), nullptr);
    // The list keeps the focus after the click (the mark would show there).
    EXPECT_EQ(QApplication::focusWidget(), sidebar);
    EXPECT_LT(accentRunIn(row(SidebarItem::contacten)), 40) << "the clicked row carries a focus mark";
    (void)grabIn(*sidebar, ui::Appearance::light, "sidebar-after-click");
    // The keyboard on the list: the current row is marked.
    QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->clearFocus() : void();
    sidebar->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(access.ringed(), sidebar);
    QListWidgetItem* current = sidebar->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_GT(accentRunIn(current), 40) << "the keyboard's row is not marked";
    (void)grabIn(*sidebar, ui::Appearance::light, "sidebar-after-key");
}

}  // namespace
}  // namespace brevanto::testing
