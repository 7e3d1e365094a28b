// The client on the session bus: addresses handed over with
// org.freedesktop.Application, the fallback process that clears its own
// command line, and pages opened through the desktop portal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "App/DesktopApplicationBus.hpp"
#include "App/DesktopIntegration.hpp"
#include "App/SingleInstance.hpp"
#include "AppTestSupport.hpp"

namespace brevanto::testing {
namespace {

namespace fs = std::filesystem;

// Checks how a scheme address reaches a running client, over the session bus, through the
// single-instance socket or by way of a separate process, and how pages are opened through the
// desktop portal. PrivateBus starts a dbus-daemon for one test and hands out named connections, so
// that one test can play client, launcher and portal; without a daemon such a test is skipped.
// Tests that start real processes read /proc to see whether the address has left the command line.
// They search for a piece of kCallback, so a change to its code parameter has to be made in those
// searches too.
constexpr const char* kCallback = "brevanto://callback/?code=one-time-code-4711&device_id=dev-1";

// A session bus of its own, with two named connections on it.
class PrivateBus {
public:
    // The daemon prints its address on standard output, and that first line is what the
    // connections use. If it does not start or prints nothing within three seconds, the address
    // stays empty and running() is false.
    PrivateBus() {
        qtApplication();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(3000) || !daemon_.waitForReadyRead(3000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Qt keeps connections by name for the whole process, so each name is given back here;
    // otherwise a later test using the same name would get the old connection. Tests declare the
    // bus before the objects that use it, so it is destroyed after them.
    ~PrivateBus() {
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    bool running() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    QDBusConnection connect(const QString& name) {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

// Builds a call without arguments; the caller appends what the member takes before sending it.
QDBusMessage applicationCall(const QString& member) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(DesktopApplicationBus::kServiceName),
                                          QString::fromLatin1(DesktopApplicationBus::kObjectPath),
                                          QString::fromLatin1(DesktopApplicationBus::kInterface), member);
}

TEST(DesktopApplicationBusTest, OpenCarriesTheAddressOverTheBus) {
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon here";
    DesktopApplicationBus application(bus.connect(QStringLiteral("app")));
    ASSERT_TRUE(application.registerOnBus());
    DesktopApplicationBus second(bus.connect(QStringLiteral("second")));
    // The second object has a connection of its own, so it is the bus that refuses it the name the
    // first one holds.
    EXPECT_FALSE(second.registerOnBus()) << "one client per bus name";

    std::vector<std::pair<QString, QString>> received;
    QObject::connect(&application, &DesktopApplicationBus::messageReceived,
                     [&](const QString& verb, const QString& argument) { received.emplace_back(verb, argument); });
    QDBusConnection launcher = bus.connect(QStringLiteral("launcher"));
    QDBusMessage open = applicationCall(QStringLiteral("Open"));
    // Of these two addresses only the brevanto one may come through. The three calls in this test
    // therefore give three messages: one "open" for this call, one "activate" for Activate, and
    // one "activate" for the call that has no address of ours.
    open << QStringList{QString::fromLatin1(kCallback), QStringLiteral("file:///etc/passwd")} << QVariantMap();
    // send() does not wait for a reply. The application object lives on this same thread, so a
    // blocking call would hold up the very thread that has to answer it.
    launcher.send(open);
    QDBusMessage activate = applicationCall(QStringLiteral("Activate"));
    activate << QVariantMap();
    launcher.send(activate);
    QDBusMessage onlyOthers = applicationCall(QStringLiteral("Open"));
    onlyOthers << QStringList{QStringLiteral("https://example.com")} << QVariantMap();
    launcher.send(onlyOthers);

    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(received[0], std::make_pair(QStringLiteral("open"), QString::fromLatin1(kCallback)));
    EXPECT_EQ(received[1], std::make_pair(QStringLiteral("activate"), QString()));
    EXPECT_EQ(received[2], std::make_pair(QStringLiteral("activate"), QString())) << "other addresses are not opened";
}

TEST(DesktopApplicationBusTest, TheEntryIsActivatableAndTheServiceStartsWithoutAnAddress) {
    const std::string entry = DesktopIntegration::desktopEntryText("/opt/brevanto/bin/brevanto");
    EXPECT_NE(entry.find("DBusActivatable=true\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"/opt/brevanto/bin/brevanto\" %u\n"), std::string::npos) << "the fallback";
    // Activation over the bus works only when the desktop file is named after the bus name, so the
    // two constants have to change together.
    EXPECT_EQ(std::string(DesktopIntegration::kDesktopFileName), std::string(DesktopApplicationBus::kServiceName) + ".desktop");

    const std::string service = DesktopIntegration::dbusServiceText("/opt/my \"apps\"/brevanto");
    // Quotes inside the path are escaped and the whole path is quoted, so a folder such as my
    // "apps" stays part of one program name.
    EXPECT_EQ(service, "[D-BUS Service]\nName=nl.brevanto.Brevanto\nExec=\"/opt/my \\\"apps\\\"/brevanto\"\n");
    // A line break in the path would start a new line in the service file, so it is refused with
    // an exception instead of being written.
    EXPECT_THROW((void)DesktopIntegration::dbusServiceText("/opt/bre\nvanto"), std::invalid_argument);
    TemporaryFolder folder;
    ASSERT_TRUE(DesktopIntegration::installDBusService(folder.path(), "/usr/bin/brevanto"));
    std::ifstream written(folder.path() / "nl.brevanto.Brevanto.service");
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), DesktopIntegration::dbusServiceText("/usr/bin/brevanto"));

    // The scheme handler is the forwarder beside the client, when it is there.
    TemporaryFolder programs;
    // The programs appear one at a time while the question stays the same. In the first round only
    // brevanto exists and is its own handler; in the second brevanto-open lies beside it and is
    // preferred.
    for (const char* name : {"brevanto", "brevanto-open"}) {
        std::ofstream(programs.path() / name) << "#!/bin/sh\n";
        fs::permissions(programs.path() / name, fs::perms::owner_all);
        const fs::path expected = programs.path() / name;
        EXPECT_EQ(DesktopIntegration::schemeHandlerBeside(programs.path() / "brevanto"), expected) << name;
    }

    // The copy that set-up installs is the entry for the forwarder on the PATH.
    const char* source = std::getenv("BREVANTO_SOURCE_DIR");
    // The test needs the source folder in its environment and fails without it, so a wrongly set
    // up run does not pass unnoticed.
    ASSERT_NE(source, nullptr);
    std::ifstream shipped(fs::path(source) / "data/applications/nl.brevanto.Brevanto.desktop");
    std::stringstream shippedText;
    shippedText << shipped.rdbuf();
    // The texts are compared in full: a change to desktopEntryText has to be made in the shipped
    // entry as well.
    EXPECT_EQ(shippedText.str(), DesktopIntegration::desktopEntryText("brevanto-open"));

    // An installed entry in one of the system's data folders: the program writes none of its own.
    TemporaryFolder local;
    TemporaryFolder system;
    const std::vector<fs::path> folders{local.path(), system.path()};
    EXPECT_FALSE(DesktopIntegration::installedEntryExists(folders));
    fs::create_directories(system.path() / "applications");
    std::ofstream(system.path() / "applications" / "nl.brevanto.Brevanto.desktop") << shippedText.str();
    EXPECT_TRUE(DesktopIntegration::installedEntryExists(folders));
    // The same installed file no longer counts once its folder is left out of the list, so only
    // the folders passed in are searched.
    EXPECT_FALSE(DesktopIntegration::installedEntryExists({local.path()}));
    // $XDG_DATA_DIRS as the desktop reads it: relative entries count for nothing.
    ::setenv("XDG_DATA_DIRS", ("relative:" + system.path().string() + "::").c_str(), 1);
    // The value splits into "relative", the system folder and two empty entries; only the absolute
    // path is left.
    EXPECT_EQ(DesktopIntegration::systemDataFolders(), std::vector<fs::path>{system.path()});
    ::unsetenv("XDG_DATA_DIRS");
    // With the variable unset the two standard folders are used, in this order.
    EXPECT_EQ(DesktopIntegration::systemDataFolders(),
              (std::vector<fs::path>{"/usr/local/share", "/usr/share"}));
}

TEST(SchemeArgumentsTest, AreTakenOutOfTheArgumentMemory) {
    std::string program = "brevanto";
    std::string callback = kCallback;
    std::string upper = "BREVANTO://onboarding#token=t";
    std::string other = "--verbose";
    // The pointers lead into the strings' own buffers, so whatever is overwritten through argv
    // shows up in the strings below. The count passed on is 4 and leaves out the closing null
    // pointer.
    std::vector<char*> argv{program.data(), callback.data(), other.data(), upper.data(), nullptr};
    const auto taken = DesktopIntegration::takeSchemeArguments(4, argv.data());
    // The scheme is matched without regard to case, but the addresses come back as they were typed
    // and in their order on the command line.
    EXPECT_EQ(taken, (std::vector<std::string>{kCallback, "BREVANTO://onboarding#token=t"}));
    // The bytes are zeroed in place over the full length. The string keeps its size, which is why
    // it is compared with equally many null characters and not with an empty string.
    EXPECT_EQ(callback, std::string(callback.size(), '\0'));
    EXPECT_EQ(upper, std::string(upper.size(), '\0'));
    EXPECT_EQ(other, "--verbose");
    EXPECT_EQ(program, "brevanto");
}

// Arguments in this file are separated by null characters, and the text holds them all. It is
// empty when the process is gone or cannot be read, so callers must not take an empty result for a
// cleared command line.
std::string commandLineOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(SchemeArgumentsTest, TheFallbackProcessClearsItsCommandLineAndHandsTheAddressOver) {
    qtApplication();
    TemporaryFolder folder;
    fs::create_directories(folder.path() / "run");
    fs::permissions(folder.path() / "run", fs::perms::owner_all);
    // The path has to be the one the second process works out from XDG_RUNTIME_DIR; otherwise it
    // would not find this instance.
    SingleInstance running(folder.path() / "run" / "brevanto" / "instance");
    ASSERT_TRUE(running.listen());
    std::vector<QString> opened;
    QObject::connect(&running, &SingleInstance::messageReceived, [&](const QString& verb, const QString& argument) {
        if (verb == QStringLiteral("open")) opened.push_back(argument);
    });

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((folder.path() / "run").string()));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder.path().string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((folder.path() / "data").string()));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(BREVANTO_EXECUTABLE), {QString::fromLatin1(kCallback)});
    ASSERT_TRUE(second.waitForStarted(5000));
    const pid_t pid = static_cast<pid_t>(second.processId());

    // The running instance does not answer yet, so the second process waits
    // with its command line as it is now. (A sanitized client on a busy
    // machine takes its time to start: the deadline is generous.)
    bool cleared = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cleared && std::chrono::steady_clock::now() < deadline) {
        const std::string line = commandLineOf(pid);
        // An empty line proves nothing, as the process may have ended, so the text has to be there
        // and the code has to be gone from it.
        cleared = !line.empty() && line.find("one-time-code") == std::string::npos;
        // Sleeping, unlike waitUntil, leaves the running instance silent. If it answered here, the
        // second process could finish before its command line had been looked at.
        if (!cleared) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(cleared) << "command line still holds the code";

    // From here on events are handled again: the instance takes the message, and the second
    // process can end.
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(opened[0], QString::fromLatin1(kCallback));
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    EXPECT_EQ(second.exitCode(), 0);
}

// Runs the scheme forwarder with `addresses` in an environment of `folder`
// (its runtime folder "run") and the given session bus address.
void startForwarder(QProcess& forwarder, const TemporaryFolder& folder, const QString& busAddress,
                    const QStringList& addresses) {
    // Starts from the real environment and replaces the runtime folder, home and bus address, so
    // the forwarder meets the test's client and not one the user has running. The caller owns the
    // process and waits for it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((folder.path() / "run").string()));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder.path().string()));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    forwarder.setProcessEnvironment(environment);
    forwarder.start(QStringLiteral(BREVANTO_FORWARDER), addresses);
}

// The forwarder the desktop entry runs hands the address to the client over
// the session bus (org.freedesktop.Application.Open, read by the client's own adaptor).
TEST(SchemeForwarderTest, HandsTheAddressOverTheBus) {
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon here";
    TemporaryFolder folder;
    DesktopApplicationBus application(bus.connect(QStringLiteral("client")));
    ASSERT_TRUE(application.registerOnBus());
    std::vector<std::pair<QString, QString>> received;
    QObject::connect(&application, &DesktopApplicationBus::messageReceived,
                     [&](const QString& verb, const QString& argument) { received.emplace_back(verb, argument); });
    QProcess forwarder;
    startForwarder(forwarder, folder, bus.address(), {QString::fromLatin1(kCallback)});
    ASSERT_TRUE(forwarder.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(received[0], std::make_pair(QStringLiteral("open"), QString::fromLatin1(kCallback)));
    ASSERT_TRUE(waitUntil([&] { return forwarder.state() == QProcess::NotRunning; }, std::chrono::seconds(10)));
    EXPECT_EQ(forwarder.exitCode(), 0);
}

// A client that holds its answer to Open until told: the forwarder waits for it.
class HeldApplication final : public QDBusVirtualObject {
public:
    // Returning true tells Qt the call is taken care of, without a reply being sent. The message
    // is kept because the reply has to be made from it later; other members get false and are left
    // to Qt.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.member() != QLatin1String("Open")) return false;
        held = message;
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::optional<QDBusMessage> held;
};

// While the forwarder waits for the client's answer, its command line no
// longer holds the code; the call it made is Open with the address alone.
TEST(SchemeForwarderTest, WaitsForTheClientWithItsCommandLineCleared) {
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon here";
    TemporaryFolder folder;
    HeldApplication application;
    QDBusConnection service = bus.connect(QStringLiteral("held-client"));
    // The object is registered before the name, so a caller that finds the name also finds
    // something to talk to.
    ASSERT_TRUE(service.registerVirtualObject(QString::fromLatin1(DesktopApplicationBus::kObjectPath), &application));
    ASSERT_TRUE(service.registerService(QString::fromLatin1(DesktopApplicationBus::kServiceName)));
    QProcess forwarder;
    startForwarder(forwarder, folder, bus.address(), {QString::fromLatin1(kCallback)});
    ASSERT_TRUE(forwarder.waitForStarted(5000));
    // Once the call is held and unanswered, the forwarder is known to be waiting, which gives a
    // steady moment to read its command line.
    ASSERT_TRUE(waitUntil([&] { return application.held.has_value(); }, std::chrono::seconds(10)));
    const std::string line = commandLineOf(static_cast<pid_t>(forwarder.processId()));
    // The program's name must still be there: if the forwarder had already ended, the line would
    // be empty and the next check would pass for the wrong reason.
    EXPECT_NE(line.find("brevanto-open"), std::string::npos) << "the forwarder did not wait";
    EXPECT_EQ(line.find("one-time-code"), std::string::npos) << "its command line holds the code";
    EXPECT_EQ(application.held->interface(), QString::fromLatin1(DesktopApplicationBus::kInterface));
    // The signature stands for a list of strings followed by a map from strings to variants, the
    // two arguments Open takes.
    EXPECT_EQ(application.held->signature(), QStringLiteral("asa{sv}"));
    ASSERT_EQ(application.held->arguments().size(), 2);
    EXPECT_EQ(application.held->arguments()[0].toStringList(), QStringList{QString::fromLatin1(kCallback)});
    // This reply is what lets the forwarder go; its exit code is checked only afterwards.
    service.send(application.held->createReply());
    ASSERT_TRUE(waitUntil([&] { return forwarder.state() == QProcess::NotRunning; }, std::chrono::seconds(10)));
    EXPECT_EQ(forwarder.exitCode(), 0);
    // The application object is destroyed before the bus, so it is taken off the connection while
    // it still exists.
    service.unregisterObject(QString::fromLatin1(DesktopApplicationBus::kObjectPath));
}

// Without a bus the forwarder uses the running client's socket; an argument
// that would add a line of its own to the socket's messages is not handed on.
TEST(SchemeForwarderTest, WithoutABusItUsesTheSocketAndForwardsNoInjectedLine) {
    qtApplication();
    TemporaryFolder folder;
    fs::create_directories(folder.path() / "run");
    fs::permissions(folder.path() / "run", fs::perms::owner_all);
    SingleInstance running(folder.path() / "run" / "brevanto" / "instance");
    ASSERT_TRUE(running.listen());
    std::vector<std::pair<QString, QString>> received;
    QObject::connect(&running, &SingleInstance::messageReceived,
                     [&](const QString& verb, const QString& argument) { received.emplace_back(verb, argument); });
    QProcess forwarder;
    // Nothing listens at this address, so connecting to the bus fails and the socket is the road
    // that is left.
    startForwarder(forwarder, folder,
                   QStringLiteral("unix:path=") + QString::fromStdString((folder.path() / "no-bus").string()),
                   {QStringLiteral("brevanto://x\nopen brevanto://evil"), QString::fromLatin1(kCallback)});
    ASSERT_TRUE(forwarder.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return forwarder.state() == QProcess::NotRunning; }, std::chrono::seconds(10)));
    EXPECT_EQ(forwarder.exitCode(), 0);
    // Two arguments go in and one message comes out: the one with the line break is dropped, and
    // the good address after it is still delivered.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_pair(QStringLiteral("open"), QString::fromLatin1(kCallback)));
}

// A desktop portal on a bus of its own thread: records the addresses of
// OpenURI and answers with a request handle.
class StandInPortal final : public QDBusVirtualObject {
public:
    // Runs on the portal's thread while the test's thread reads the list, hence the mutex around
    // the write. It is released before the reply goes out, since that reply sets the waiting test
    // going.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.portal.OpenURI") ||
            message.member() != QLatin1String("OpenURI")) {
            return false;
        }
        {
            std::lock_guard lock(mutex);
            // OpenURI takes the parent window first and the address second, so the address is at
            // index 1.
            opened.push_back(message.arguments().value(1).toString().toStdString());
        }
        connection.send(message.createReply(
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t")))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::mutex mutex;
    std::vector<std::string> opened;
};

TEST(PortalTest, PagesGoThroughTheOpenURIPortalWhenItAnswers) {
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon here";
    QDBusConnection client = bus.connect(QStringLiteral("portal-client"));
    const std::string page = "https://app.brevanto.nl/native/session/abc?token=secret";
    // With nobody holding the portal's name the call reports false, which leaves the caller free
    // to open the page in another way.
    EXPECT_FALSE(DesktopIntegration::openThroughPortal(client, page, 2000)) << "no portal on this bus";

    // openThroughPortal keeps this thread waiting for the answer, so the portal has to reply from
    // another one.
    QThread portalThread;
    portalThread.start();
    StandInPortal portal;
    // The object changes threads before it is registered, so that its first call is already
    // handled over there.
    portal.moveToThread(&portalThread);
    QDBusConnection service = bus.connect(QStringLiteral("portal-service"));
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    EXPECT_TRUE(DesktopIntegration::openThroughPortal(client, page, 5000));
    {
        std::lock_guard lock(portal.mutex);
        EXPECT_EQ(portal.opened, std::vector<std::string>{page});
    }
    // Taken off the bus before its thread stops, so no call is handed to an object whose thread no
    // longer runs.
    service.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    portalThread.quit();
    portalThread.wait();
}

TEST(PortalTest, ThePortalsFileDialogsAreOnlyAskedForWhereAPortalIsInstalled) {
    // The bus service of xdg-desktop-portal in the user's or a system data
    // folder; anywhere else (or nowhere) it cannot be started.
    TemporaryFolder home;
    TemporaryFolder system;
    TemporaryFolder other;
    const char* before = std::getenv("XDG_DATA_HOME");
    // The value is copied because the pointer from getenv may no longer hold once setenv has
    // changed the variable. An unset variable is kept apart from an empty one, so that it can be
    // unset again at the end.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const std::vector<fs::path> folders{system.path()};
    EXPECT_FALSE(DesktopIntegration::desktopPortalInstalled(folders));
    const auto serviceIn = [](const fs::path& folder) {
        fs::create_directories(folder / "dbus-1" / "services");
        std::ofstream(folder / "dbus-1" / "services" / "org.freedesktop.portal.Desktop.service")
            << "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\n";
    };
    // This folder is neither the user's nor in the list, so a service file in it must change
    // nothing.
    serviceIn(other.path());
    EXPECT_FALSE(DesktopIntegration::desktopPortalInstalled(folders));
    serviceIn(system.path());
    EXPECT_TRUE(DesktopIntegration::desktopPortalInstalled(folders));
    // The system's copy goes first; otherwise the last check could not show that the user's folder
    // is enough by itself.
    fs::remove_all(system.path() / "dbus-1");
    serviceIn(home.path());
    EXPECT_TRUE(DesktopIntegration::desktopPortalInstalled(folders));
    // The environment belongs to the whole process, so later tests would otherwise look in a
    // folder that is gone.
    if (kept) ::setenv("XDG_DATA_HOME", kept->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace brevanto::testing
