// Desktop notifications in place of push: links, the token text, the relay
// over the real notification table, the click that opens an invoice and
// syncs, and the D-Bus service (a stand-in service on a private bus).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>

#include "App/DesktopNotifications.hpp"
#include "EnvironmentFixture.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Support/Calendar.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto::testing {
namespace {

// Follows a notification from its stored row to the desktop, and a click on it back into the app.
// The relay test inserts rows into a database on disk and watches what reaches a fake service; the
// click test hands a link to the app and looks for the pending invoice and a new sync pull; the
// last test does the round trip over a private bus. Results arrive later through the event loop,
// so tests wait with waitUntil before reading them, and let time pass before asserting that
// nothing came.
TEST(PushNotificationsTest, LinksNameAnInvoiceOnlyInTheirOneForm) {
    // The prefix is matched with case and whatever follows is returned as it stands, which is why
    // "/invoices/42/edit" gives "42/edit". An empty remainder counts as no invoice.
    const std::vector<std::pair<std::string, std::optional<std::string>>> table{
        {"/invoices/42", "42"},
        {"/invoices/", std::nullopt},
        {"/invoices/42/edit", "42/edit"},
        {"/Invoices/42", std::nullopt},
        {"invoices/42", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [link, expected] : table) EXPECT_EQ(PushNotifications::invoiceIdFromLink(link), expected) << link;
    EXPECT_EQ(PushNotifications::invoiceIdFromUserInfo(JSONValue::parse(R"({"link":"/invoices/7"})")), "7");
    EXPECT_EQ(PushNotifications::invoiceIdFromUserInfo(JSONValue::parse(R"({"link":42})")), std::nullopt);
    // Each byte becomes two lower-case hex digits with the leading zero kept: 0x0a gives "0a" and
    // 0xff gives "ff".
    EXPECT_EQ(PushNotifications::deviceTokenText(std::string("\x0a\xff", 2)), "0aff");
}

// The order of the members matters: folder comes before database, so the directory exists when the
// file is opened in it and is removed only after the database has been destroyed.
struct RelayTest : ::testing::Test {
    RelayTest() : database(AppDatabase::openOnDisk(folder.path() / "brevanto.sqlite")) { qtApplication(); }

    // Leaving out readAt stores the row as unread. The title is built from the id, so a test can
    // tell which row was shown.
    void insert(const std::string& id, const std::string& createdAt, std::optional<std::string> link,
                std::optional<std::string> readAt = std::nullopt) {
        database.write([&](DatabaseConnection& db) {
            db.execute("INSERT INTO app_notification (id, organization_id, kind, title, body, link, read_at, created_at) "
                       "VALUES (?, 'org-1', 'invoicePaid', ?, 'Betaald <b>op tijd</b>', ?, ?, ?)",
                       {id, "Factuur " + id + " betaald", link, readAt, createdAt});
        });
    }
    // The clock stands still unless a test moves it, so the offset alone places a row in time:
    // now(5) is five seconds past 10:00:00.
    std::string now(int offsetSeconds = 0) const { return formatMoment(clock.now() + std::chrono::seconds(offsetSeconds)); }

    TemporaryFolder folder;
    AppDatabase database;
    ManualClock clock{*parseMoment("2026-12-16T10:00:00.000Z")};
    std::shared_ptr<FakeDesktopNotifications> service = std::make_shared<FakeDesktopNotifications>();
    std::vector<std::optional<std::string>> clicks;
};

TEST_F(RelayTest, NewUnreadNotificationsAreShownOnceAndTheirClickCarriesTheLink) {
    insert("old", now(-3600), "/invoices/1");  // there before the session
    NotificationRelay relay(service, [this](const auto& link) { clicks.push_back(link); }, clock);
    relay.start(database);
    letTimePass();
    EXPECT_TRUE(service->shown.empty());

    insert("n1", now(5), "/invoices/42");
    insert("n2", now(6), std::nullopt, now(6));  // already read elsewhere
    ASSERT_TRUE(waitUntil([&] { return service->shown.size() == 1; }));
    EXPECT_EQ(service->shown[0].title, "Factuur n1 betaald");
    insert("n3", now(7), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return service->shown.size() == 2; }));
    // The wait above ends as soon as the second notification appears. Only this extra time would
    // let a repeated n1, or the already read n2, turn up as a third.
    letTimePass();
    EXPECT_EQ(service->shown.size(), 2u);  // every change re-reads the table; each shows once

    letTimePass(std::chrono::milliseconds(50));  // the handles arrive
    service->click(service->shown[0].handle);
    service->click(service->shown[0].handle);  // one click per notification
    service->click(999);                        // not ours
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], "/invoices/42");

    relay.stop();
    insert("n4", now(8), std::nullopt);
    letTimePass();
    EXPECT_EQ(service->shown.size(), 2u);
}

struct NotificationClickTest : EnvironmentTest {};

TEST_F(NotificationClickTest, AClickOpensTheInvoiceAndSyncs) {
    AppEnvironment& environment = make();
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { environment.bootstrap(done); }));
    // The click handler is static and is given no environment, so it depends on the one registered
    // here.
    ASSERT_EQ(AppEnvironment::pushEnvironment(), &environment);
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") >= 1; }));
    // Bootstrapping a signed-in pair pulls by itself. Taking the count after that first pull has
    // arrived keeps it from passing for the pull that the click causes.
    const auto pulls = server.count("GET", "/api/sync/pull");

    PushNotifications::handleNotificationClick(std::string("/invoices/inv-42"));
    EXPECT_EQ(environment.pendingInvoiceDeepLink(), "inv-42");
    EXPECT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") > pulls; }));

    PushNotifications::handleNotificationClick(std::string("/klanten/1"));  // only syncs
    // A link that names no invoice leaves the pending one in place instead of clearing it.
    EXPECT_EQ(environment.pendingInvoiceDeepLink(), "inv-42");
}

// A notification service on a private bus: records Notify and can click.
class StandInNotificationService final : public QDBusVirtualObject {
public:
    explicit StandInNotificationService(QDBusConnection connection) : connection_(std::move(connection)) {}
    // Returning false declines the message, and Qt then answers the caller with a D-Bus error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify")) return false;
        calls.push_back(message.arguments());
        // The call is recorded before its number is taken, so the first Notify is answered with 1
        // + 100 = 101, the handle the test expects.
        connection.send(message.createReply(QVariant::fromValue(quint32(calls.size() + 100))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    // The signal has no destination, so the bus passes it to whoever subscribed. "default" is the
    // key of the action pair that the client sent with Notify.
    void click(quint32 id) {
        QDBusMessage signal = QDBusMessage::createSignal(FreedesktopNotifications::kPath,
                                                         FreedesktopNotifications::kInterface,
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        connection_.send(signal);
    }
    std::vector<QList<QVariant>> calls;

private:
    QDBusConnection connection_;
};

TEST(FreedesktopNotificationsTest, NotifyAndTheClickSignalOverARealBus) {
    qtApplication();
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    // Both waits are needed: the process may be running before it has printed the address that is
    // read next.
    if (!daemon.waitForStarted(3000) || !daemon.waitForReadyRead(3000)) GTEST_SKIP() << "no dbus-daemon here";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("notify-service"));
        QDBusConnection clientBus = QDBusConnection::connectToBus(address, QStringLiteral("notify-client"));
        ASSERT_TRUE(serviceBus.isConnected());
        StandInNotificationService standIn(serviceBus);
        ASSERT_TRUE(serviceBus.registerVirtualObject(FreedesktopNotifications::kPath, &standIn));
        ASSERT_TRUE(serviceBus.registerService(FreedesktopNotifications::kService));

        // The client receives only a connection name, so the connection must already be open under
        // that name, and the service registered, before show() is called.
        FreedesktopNotifications notifications(QStringLiteral("notify-client"));
        std::vector<std::uint32_t> activated;
        QObject::connect(&notifications, &DesktopNotificationService::activated,
                         [&activated](std::uint32_t id) { activated.push_back(id); });
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // an id.
        std::optional<std::optional<std::uint32_t>> handle;
        notifications.show("Factuur betaald", "<b>€ 121</b>", [&handle](std::optional<std::uint32_t> id) { handle = id; });
        ASSERT_TRUE(waitUntil([&] { return handle.has_value(); }, std::chrono::seconds(5)));
        ASSERT_EQ(*handle, 101u);
        ASSERT_EQ(standIn.calls.size(), 1u);
        // The positions are those of the Notify call: 0 is the application name, 3 the summary, 4
        // the body and 5 the actions, as pairs of key and label.
        const auto& arguments = standIn.calls[0];
        EXPECT_EQ(arguments.at(0).toString(), "Brevanto");
        EXPECT_EQ(arguments.at(3).toString(), "Factuur betaald");
        EXPECT_EQ(arguments.at(4).toString(), "&lt;b&gt;€ 121&lt;/b&gt;");  // plain text, not markup
        EXPECT_EQ(arguments.at(5).toStringList(), (QStringList{"default", "Openen"}));

        standIn.click(**handle);
        EXPECT_TRUE(waitUntil([&] { return !activated.empty(); }, std::chrono::seconds(5)));
        EXPECT_EQ(activated, std::vector<std::uint32_t>{101u});
        serviceBus.unregisterObject(FreedesktopNotifications::kPath);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notify-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notify-client"));
    daemon.terminate();
    daemon.waitForFinished(3000);
}

}  // namespace
}  // namespace brevanto::testing
