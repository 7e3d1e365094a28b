// A hostile organisation, walked through every screen of the program's own
// registry: every name, title, description, subject, sender, template name
// and rule the server syncs holds markup (bold, a live link, an image on the
// local disk, /dev/zero as an image), a right-to-left override or a very long
// text. On every screen and in every confirmation its delete buttons open,
// such a text shows as it stands: each label holding it is plain text with
// no live link, each tooltip holding it is escaped, and nothing is read from
// the disk (the probe image is watched with inotify). The confirmations are
// those of the screens' delete buttons, their rows' "Meer acties" menus and
// context menus (quotes, invoice and e-mail templates, the draft invoice).
#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QMessageBox>
#include <QTextDocument>
#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <tuple>

#include "App/SyncDisplayStatus.hpp"
#include "Reachable/ReachableFixture.hpp"
#include "Screens/Settings/SettingsPane.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "UI/support/HostileTexts.hpp"
#include "UI/support/OpenWatch.hpp"

namespace brevanto::testing {
namespace {

// What marks a text as one of ours: markup a rich-text widget would act on.
bool carriesMarkup(const QString& text) {
    static const QStringList markers{QStringLiteral("<b>"), QStringLiteral("<img"), QStringLiteral("<a href"),
                                     QStringLiteral("<font")};
    return std::any_of(markers.begin(), markers.end(), [&](const QString& m) { return text.contains(m); });
}

class HostileOrganizationTest : public ReachableTest {
protected:
    void seedOrganization() override {
        ReachableTest::seedOrganization();
        texts = ui::test::hostileTexts(ui::test::writeHostileProbeImage(probeFolder.path()));
        probe = QDir(probeFolder.path()).filePath(QStringLiteral("probe.png"));
        // Every text a colleague or the server can set, in every synced record.
        static const std::set<std::string> fields{
            "name",        "companyName", "orgName",        "title",         "description",
            "subject",     "senderName",  "extractedSenderCompany", "counterpartyName", "contactpersoon",
            "senderEmailPattern", "notes", "reference",    "city",          "street"};
        std::size_t next = 0;
        for (StandInEntity entity : server.entities("org-1")) {
            bool changed = false;
            for (auto& [key, value] : entity.payload.items()) {
                if (!value.is_string() || !fields.contains(key)) continue;
                value = value.get<std::string>() + " " + texts[static_cast<qsizetype>(next++ % static_cast<std::size_t>(texts.size()))].toStdString();
                changed = true;
            }
            if (changed) server.putEntity("org-1", entity.entityType, entity.entityId, entity.payload);
            // A template of one's own beside each standard one: only those can be deleted.
            if (entity.entityType == "emailTemplate") {
                nlohmann::json own = entity.payload;
                const std::string id = "e0000000-0000-4000-8000-" + std::to_string(100000000000 + next);
                own["id"] = id;
                own["isDefault"] = false;
                own["name"] = "Eigen " + texts[2].toStdString();
                server.putEntity("org-1", "emailTemplate", id, own);
            }
        }
        server.addOrganization({"org-2", texts[1].toStdString() + " " + texts[2].toStdString()});
    }

    // Every widget of the client now: labels with such a text are plain and
    // link nothing, tooltips with it are escaped, no label grew to an image.
    void expectPlainEverywhere(const std::string& where) {
        SCOPED_TRACE(where);
        for (QWidget* widget : QApplication::allWidgets()) {
            const QString name = QString::fromUtf8(widget->metaObject()->className()) + QLatin1Char(' ') +
                                 widget->objectName();
            if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && carriesMarkup(label->text())) {
                ++literalLabels;
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << name.toStdString() << " shows markup as rich text: "
                                                              << label->text().left(80).toStdString();
                EXPECT_FALSE(label->openExternalLinks()) << name.toStdString();
                EXPECT_LT(label->sizeHint().height(), ui::test::kHostileProbeImageSide / 2) << name.toStdString();
            }
            if (carriesMarkup(widget->toolTip())) {
                EXPECT_FALSE(Qt::mightBeRichText(widget->toolTip()))
                    << name.toStdString() << " has a rich tooltip: " << widget->toolTip().left(80).toStdString();
            }
            if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
                const QAbstractItemModel* model = view->model();
                for (int row = 0; row < std::min(model->rowCount(), 60); ++row) {
                    const QString tip = model->data(model->index(row, 0), Qt::ToolTipRole).toString();
                    EXPECT_FALSE(carriesMarkup(tip) && Qt::mightBeRichText(tip))
                        << name.toStdString() << " row " << row << " has a rich tooltip";
                }
            }
        }
        EXPECT_FALSE(watch->opened()) << "the probe image was read from the disk";
    }

    // Runs `press` while an inspector answers what it opens: a menu gets its
    // delete action chosen (also a menu in its own exec() loop), a new message
    // box is checked and cancelled (also one in its own loop).
    void pressAndAnswer(const std::function<void()>& press, const std::string& where, std::chrono::milliseconds patience) {
        QSet<QWidget*> seen;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) seen.insert(top);
        int answered = 0;
        QTimer inspector;
        inspector.setInterval(20);
        QObject::connect(&inspector, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                QAction* remove = nullptr;
                for (QAction* action : menu->actions())
                    if (remove == nullptr && action->isEnabled() && action->text().contains(QStringLiteral("erwijder")))
                        remove = action;
                if (remove == nullptr) {
                    menu->close();
                    return;
                }
                menu->setActiveAction(remove);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box == nullptr || !box->isVisible() || seen.contains(box)) continue;
                seen.insert(box);
                ++answered;
                ++confirmations;
                expectPlainEverywhere(where);
                box->reject();
            }
        });
        inspector.start();
        press();
        waitFor([&] { return answered > 0; }, patience);
        inspector.stop();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    // Each delete button of `screen`, the first rows' "Meer acties" menus and
    // context menus, and the screen's own context menu: the confirmations they open.
    void openConfirmations(QWidget* screen, const std::string& where) {
        if (screen == nullptr) return;
        // Buttons are meant to open one (patience for a busy machine); context menus mostly open none.
        std::vector<std::tuple<std::string, std::function<void()>, std::chrono::milliseconds>> presses;
        int menus = 0;
        for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
            const QString what = button->text() + QLatin1Char(' ') + button->accessibleName();
            const bool remove = what.contains(QStringLiteral("erwijder"));
            const bool more = what.contains(QStringLiteral("Meer acties")) && menus < 2;
            if (!button->isVisible() || !button->isEnabled() || (!remove && !more)) continue;
            if (more) ++menus;
            presses.emplace_back(what.toStdString(), [button = QPointer<QAbstractButton>(button)] {
                if (button) button->click();
            }, 3000ms);
        }
        int contextMenus = 0;
        QList<QWidget*> widgets = screen->findChildren<QWidget*>();
        widgets.prepend(screen);
        for (QWidget* widget : widgets) {
            const bool custom = widget->contextMenuPolicy() == Qt::CustomContextMenu && contextMenus < 4;
            if (!widget->isVisible() || (!custom && widget != screen)) continue;
            if (custom) ++contextMenus;
            presses.emplace_back("context menu", [widget = QPointer<QWidget>(widget)] {
                if (!widget) return;
                QContextMenuEvent event(QContextMenuEvent::Mouse, widget->rect().center(),
                                        widget->mapToGlobal(widget->rect().center()));
                QCoreApplication::sendEvent(widget, &event);
            }, 400ms);
        }
        for (const auto& [what, press, patience] : presses) pressAndAnswer(press, where + " / " + what, patience);
    }

    void settleOn(QWidget* screen, std::chrono::milliseconds patience = 2s) {
        // Until a synced text shows, if the screen shows any.
        waitFor([&] {
            const QStringList shown = visibleTexts(screen);
            return std::any_of(shown.begin(), shown.end(), carriesMarkup);
        }, patience);
        QCoreApplication::processEvents();
    }

    QTemporaryDir probeFolder;
    QStringList texts;
    QString probe;
    std::unique_ptr<ui::test::OpenWatch> watch;
    int literalLabels = 0;
    int confirmations = 0;
};

TEST_F(HostileOrganizationTest, EverySidebarScreenRouteAndConfirmationShowsTheTextsAsTheyStand) {
    watch = std::make_unique<ui::test::OpenWatch>(probe);
    ASSERT_TRUE(watch->watching());
    ASSERT_FALSE(watch->opened());

    for (const SidebarItem item : kAllSidebarItems) {
        QWidget* screen = openSidebarItem(item);
        settleOn(screen);
        expectPlainEverywhere("sidebar " + std::string(raw(item)));
        openConfirmations(screen, "sidebar " + std::string(raw(item)));
        (void)ui::test::ScreenTest::grabIn(*window(), ui::Appearance::light, "hostile-sidebar-" + std::string(raw(item)));
    }
    // The contacts' detail of the first customer.
    QWidget* contacts = openSidebarItem(SidebarItem::contacten);
    if (auto* rows = contacts != nullptr ? contacts->findChild<QListView*>() : nullptr) {
        waitFor([&] { return rows->model() != nullptr && rows->model()->rowCount() > 0; });
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
        settleOn(contacts);
        expectPlainEverywhere("customer detail");
        (void)ui::test::ScreenTest::grabIn(*window(), ui::Appearance::light, "hostile-customer-detail");
    }


    // The navigator's routes.
    shell::ShellApplication& shell = client->shell();
    shell.openInvoiceWindow(InvoiceWindowID{seed.openInvoiceId});
    if (QWidget* invoiceWindow = shell.invoiceWindow(seed.openInvoiceId)) {
        settleOn(invoiceWindow);
        expectPlainEverywhere("invoice window");
        invoiceWindow->close();
    }
    std::unique_ptr<QWidget> switcher(shell.makeOrgSwitcher());
    switcher->resize(480, 420);
    switcher->show();
    settleOn(switcher.get());
    expectPlainEverywhere("organisation switcher");
    (void)ui::test::ScreenTest::grabIn(*switcher, ui::Appearance::light, "hostile-org-switcher");
    switcher.reset();
    std::unique_ptr<QWidget> editor(shell.makeInvoiceEditor(seed.draftInvoiceId));
    editor->resize(1100, 760);
    editor->show();
    settleOn(editor.get());
    expectPlainEverywhere("invoice editor");
    openConfirmations(editor.get(), "invoice editor");

    // The walk saw the texts, and confirmations with them.
    RecordProperty("labelsWithHostileText", literalLabels);
    RecordProperty("confirmations", confirmations);
    EXPECT_GT(literalLabels, 20);
    // The quotes' and the draft's (a row rebuilt by a sync in between is skipped).
    EXPECT_GE(confirmations, 1);
}

TEST_F(HostileOrganizationTest, EverySettingsPaneAndConfirmationShowsTheTextsAsTheyStand) {
    watch = std::make_unique<ui::test::OpenWatch>(probe);
    ASSERT_TRUE(watch->watching());
    shell::ShellApplication& shell = client->shell();
    client->shell().openSettingsWindow(std::string("profiel"));
    SettingsRootView* settings = nullptr;
    ASSERT_TRUE(waitFor([&] {
        if (QWidget* top = shell.settingsWindow()) settings = top->findChild<SettingsRootView*>();
        return settings != nullptr;
    }));
    settings->window()->resize(900, 640);
    for (SettingsSidebarRow* row : settings->sidebarRows()) {
        const std::string pane(raw(row->pane()));
        QTest::mouseClick(row, Qt::LeftButton);
        // A pane's records are local already: most panes show no synced text at all.
        settleOn(settings->detailRoot(), 600ms);
        expectPlainEverywhere("settings " + pane);
        openConfirmations(settings->detailRoot(), "settings " + pane);
    }
    settings->window()->close();
    EXPECT_GT(literalLabels, 5);
    EXPECT_GE(confirmations, 2);
}

// A hostile server's pull page of fifteen million brackets (under the page
// cap) is refused as a failed sync, the records already stored stay, and the
// next page syncs as before. That the parser stops at the depth limit while it
// reads (so the page costs no more than its size) is JSONValue's own test.
TEST_F(HostileOrganizationTest, ADeeplyNestedPullPageIsRefusedAndNothingStoredIsLost) {
    AppEnvironment& environment = client->environment();
    const auto stored = [&] {
        auto customers = environment.customers();
        return customers ? customers->fetchCustomer(seed.firstCustomerId) : std::nullopt;
    };
    const auto before = stored();
    ASSERT_TRUE(before.has_value());
    const std::size_t pullsBefore = server.count("GET", "/api/sync/pull");
    server.enqueue("GET", "/api/sync/pull",
                   StandInReply::text(200, std::string(15'000'000, '[') + std::string(15'000'000, ']'),
                                      "application/json"));
    environment.syncNow();
    ASSERT_TRUE(server.waitForReplies("GET", "/api/sync/pull", pullsBefore + 1));
    ASSERT_TRUE(waitFor([&] { return environment.syncStatus().kind() == SyncDisplayStatus::Case::failed; }, 60s))
        << environment.syncStatus().title();
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(stored()->companyName, before->companyName);
    environment.syncNow();
    EXPECT_TRUE(waitFor([&] { return environment.syncStatus().kind() == SyncDisplayStatus::Case::synced; }, 60s))
        << environment.syncStatus().title();
    EXPECT_TRUE(stored().has_value());
}

}  // namespace
}  // namespace brevanto::testing
