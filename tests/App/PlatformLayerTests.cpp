// The platform layers: preferences, the pending-upload folder, the desktop
// entry and the single-instance socket.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLocalSocket>
#include <QObject>
#include <fstream>
#include <sstream>
#include <thread>

#include "App/DesktopIntegration.hpp"
#include "App/PendingUploadStore.hpp"
#include "App/Preferences.hpp"
#include "App/SingleInstance.hpp"
#include "AppTestSupport.hpp"

namespace brevanto {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Read in binary, so the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mask keeps the nine read, write and execute bits and drops set-uid, set-gid and sticky, so a
// result compares directly with values such as owner_all (0700).
fs::perms permissionsOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

TEST(Preferences, SettingsFileKeepsValuesAcrossInstances) {
    testing::qtApplication();
    TemporaryFolder folder;
    const std::string file = (folder.path() / "prefs.ini").string();
    {
        // The inner scope destroys this instance before the second one opens the same file, so the
        // values have to outlive the object that wrote them. A key that was never set reads as
        // nullopt, not as an empty string.
        SettingsPreferences preferences(file);
        EXPECT_EQ(preferences.string(PreferenceKeys::deviceId), std::nullopt);
        preferences.setString(PreferenceKeys::deviceId, "3f2b6c1e-8d4a-4f0b-9c1d-2e7a5b6c8d90");
        preferences.setBoolean(PreferenceKeys::biometricAppLockEnabled, true);
    }
    SettingsPreferences reopened(file);
    EXPECT_EQ(reopened.string(PreferenceKeys::deviceId), "3f2b6c1e-8d4a-4f0b-9c1d-2e7a5b6c8d90");
    EXPECT_EQ(reopened.boolean(PreferenceKeys::biometricAppLockEnabled), true);
    reopened.remove(PreferenceKeys::deviceId);
    EXPECT_EQ(reopened.string(PreferenceKeys::deviceId), std::nullopt);
}

// The file holds the device identifier: made owner-only, and so after every
// write; a mode its user gave it stays.
TEST(Preferences, SettingsFileIsMadeOwnerOnlyAndKeepsTheModeItsUserGaveIt) {
    testing::qtApplication();
    TemporaryFolder folder;
    const fs::path file = folder.path() / "Brevanto.conf";
    {
        SettingsPreferences preferences(file.string());
        // Checked before the first setString: constructing the object is enough to create the
        // file, and it must be 0600 from that moment, not from the first write on.
        EXPECT_EQ(permissionsOf(file), fs::perms::owner_read | fs::perms::owner_write);
        preferences.setString(PreferenceKeys::deviceId, "3f2b6c1e-8d4a-4f0b-9c1d-2e7a5b6c8d90");
        // A store that saves by replacing its file could lose the mode, so it is read again after
        // a write.
        EXPECT_EQ(permissionsOf(file), fs::perms::owner_read | fs::perms::owner_write);
    }
    // Widens the mode from 0600 to 0644 between two instances, as a user might do with chmod.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    SettingsPreferences reopened(file.string());
    const auto given = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    // Opening an existing file must not tighten it back to 0600; the owner-only mode belongs to
    // creation.
    EXPECT_EQ(permissionsOf(file), given);
    EXPECT_EQ(reopened.string(PreferenceKeys::deviceId), "3f2b6c1e-8d4a-4f0b-9c1d-2e7a5b6c8d90");
    reopened.remove(PreferenceKeys::deviceId);
    // remove is a write too, and it has to leave 0644 in place.
    EXPECT_EQ(permissionsOf(file), given);
}

TEST(PendingUploadStore, SavesIntoTheContainerAndResolvesTheRelativePath) {
    TemporaryFolder folder;
    const PendingUploadStore store(folder.path() / "Container", folder.path() / "Support");
    // save returns two forms of one location: the full path, and a path relative to the root.
    // url() turns the relative form back into the full one, so a caller can keep the relative form
    // and resolve it later.
    const auto [file, relative] = store.save("eerste", "abc_bon.pdf");
    EXPECT_EQ(relative, "PendingUploads/abc_bon.pdf");
    EXPECT_EQ(file, folder.path() / "Container" / "PendingUploads" / "abc_bon.pdf");
    EXPECT_EQ(store.url(relative), file);
    EXPECT_EQ(contents(file), "eerste");
    // save created this folder itself, with mode 0700.
    EXPECT_EQ(permissionsOf(file.parent_path()), fs::perms::owner_all);

    (void)store.save("tweede", "abc_bon.pdf");  // replaced, no leftovers beside it
    EXPECT_EQ(contents(file), "tweede");
    // Counts the folder's entries. One entry after two saves under the same name means the second
    // replaced the first and no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);

    store.wipeAll();
    // The folder itself goes, not just its files, so the second wipeAll meets a missing folder.
    EXPECT_FALSE(fs::exists(folder.path() / "Container" / "PendingUploads"));
    store.wipeAll();  // a missing folder is no failure
}

TEST(PendingUploadStore, WithoutContainerUsesTheFallbackAndWipeLeavesIt) {
    TemporaryFolder folder;
    const PendingUploadStore store(std::nullopt, folder.path() / "Support");
    // directoryURL() speaks for the container alone: it stays empty here although save and url
    // work through the fallback root.
    EXPECT_EQ(store.directoryURL(), std::nullopt);
    const auto [file, relative] = store.save("bon", "x_bon.jpg");
    EXPECT_EQ(file, folder.path() / "Support" / "PendingUploads" / "x_bon.jpg");
    EXPECT_EQ(store.url(relative), file);
    store.wipeAll();
    // wipeAll clears the container's folder; a file under the fallback root survives it.
    EXPECT_TRUE(fs::exists(file));
}

TEST(PendingUploadStore, RefusesNamesAndPathsThatLeaveTheFolder) {
    TemporaryFolder folder;
    const PendingUploadStore store(folder.path() / "Container", folder.path() / "Support");
    // Names that are empty, mean a folder, contain a separator or hold a NUL byte. The explicit
    // length 3 keeps the byte after the NUL; built from the plain literal the string would end at
    // "a" and be a valid name.
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../escape.pdf", "sub/bon.pdf", std::string("a\0b", 3)}) {
        EXPECT_THROW((void)store.save("x", name), PendingUploadStoreError) << name;
    }
    EXPECT_FALSE(fs::exists(folder.path() / "escape.pdf"));
    // url() reports a refused path with nullopt where save throws. From Container, this path steps
    // into PendingUploads and then up twice, ending beside Container at etc/passwd.
    EXPECT_EQ(store.url("PendingUploads/../../etc/passwd"), std::nullopt);
    EXPECT_EQ(store.url("/etc/passwd"), std::nullopt);
    // A "." step is harmless and is normalised away. No save succeeded in this test, so url()
    // resolves a path without asking that the file exists.
    EXPECT_EQ(store.url("PendingUploads/./bon.pdf"), folder.path() / "Container" / "PendingUploads" / "bon.pdf");
}

TEST(PendingUploadStore, ErrorsDescribeTheirCause) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "blocked") << "a file where the root should be";
    // The fallback root is a usable folder, yet save throws. The fallback stands in for an absent
    // container, not for one that cannot be used.
    const PendingUploadStore store(folder.path() / "blocked", folder.path());
    try {
        (void)store.save("x", "bon.pdf");
        FAIL() << "expected cannotCreateDirectory";
    } catch (const PendingUploadStoreError& error) {
        EXPECT_EQ(error.errorCase(), PendingUploadStoreError::Case::cannotCreateDirectory);
        // Just the fixed opening is compared; the cause that follows it is left open.
        EXPECT_TRUE(std::string(error.what()).starts_with("Kan de uploadmap niet aanmaken: "));
    }
    EXPECT_EQ(PendingUploadStoreError::describe(PendingUploadStoreError::Case::writeFailed, "Schijf vol"),
              "Kon het bon-bestand niet opslaan: Schijf vol");
}

TEST(DesktopEntry, RegistersTheSchemeAndQuotesTheExecutable) {
    const std::string text =
        DesktopIntegration::desktopEntryText("/opt/my apps/$HOME/bre\"vanto%1", {"application/pdf"});
    // The scheme handler comes first, then the given types, each closed by a semicolon.
    EXPECT_NE(text.find("MimeType=x-scheme-handler/brevanto;application/pdf;\n"), std::string::npos);
    // Quoted, "$" and '"' escaped (twice: once for Exec, once for the string), "%" doubled.
    EXPECT_NE(text.find("Exec=\"/opt/my apps/\\\\$HOME/bre\\\\\"vanto%%1\" %u\n"), std::string::npos) << text;
    // A line break in the path would end the Exec line and let the rest be read as a line of its
    // own, so the text is refused instead of escaped.
    EXPECT_THROW((void)DesktopIntegration::desktopEntryText("/opt/bre\nvanto"), std::invalid_argument);

    TemporaryFolder folder;
    ASSERT_TRUE(DesktopIntegration::installDesktopEntry(folder.path(), "/usr/bin/brevanto", {}, false));
    // The installed file equals the generated text byte for byte, and the empty list passed above
    // gives the same text as leaving the list out.
    EXPECT_EQ(contents(folder.path() / DesktopIntegration::kDesktopFileName),
              DesktopIntegration::desktopEntryText("/usr/bin/brevanto"));
}

TEST(DesktopEntry, OnlyWebAddressesGoToTheBrowser) {
    EXPECT_FALSE(DesktopIntegration::openInSystemBrowser("file:///etc/passwd"));
    // The desktop entry registers this scheme for the program itself, so handing such an address
    // to the desktop could bring it straight back here.
    EXPECT_FALSE(DesktopIntegration::openInSystemBrowser("brevanto://callback?code=x"));
    EXPECT_FALSE(DesktopIntegration::openInSystemBrowser("not an address"));
}

// Forwards from another thread (as a second process would) while the main
// thread's event loop serves the socket.
bool forwardInBackground(const fs::path& socket, std::vector<InstanceMessage> messages) {
    bool taken = false;
    bool finished = false;
    std::thread sender([&] {
        taken = SingleInstance::forward(socket, messages);
        finished = true;
    });
    // Waiting has to keep the event loop running. A bare join() would block the thread that must
    // accept the connection and answer it, while the sender waits for that answer.
    testing::waitUntil([&] { return finished; });
    // Joining before the return orders the write to `taken` before its read, and keeps the
    // captured locals alive until the thread has ended.
    sender.join();
    return taken;
}

TEST(SingleInstance, SecondStartHandsItsAddressesToTheRunningOne) {
    testing::qtApplication();
    TemporaryFolder folder;
    // The "run" folder does not exist yet: listen() has to create it, and with mode 0700.
    const fs::path socket = folder.path() / "run" / "instance";
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    EXPECT_EQ(permissionsOf(socket.parent_path()), fs::perms::owner_all);
    // Tests the group and other bits alone; the owner's bits on the socket may differ.
    EXPECT_EQ(permissionsOf(socket) & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    std::vector<InstanceMessage> received;
    QObject::connect(&running, &SingleInstance::messageReceived, [&](const QString& verb, const QString& argument) {
        received.push_back({verb.toStdString(), argument.toStdString()});
    });
    const std::vector<InstanceMessage> sent{{"open", "brevanto://callback?code=abc&device_id=d1"}, {"activate", ""}};
    EXPECT_TRUE(forwardInBackground(socket, sent));
    // A true result from forward does not prove that both signals have been emitted already, so
    // the loop runs on until they have.
    EXPECT_TRUE(testing::waitUntil([&] { return received.size() == 2; }));
    // Order, the "?", "=" and "&" in the address and the empty argument must all come through
    // unchanged.
    EXPECT_EQ(received, sent);

    SingleInstance second(socket);
    // A path with a live listener is not taken over, in contrast to the leftover in
    // SocketLeftByACrashedProcessIsReplaced.
    EXPECT_FALSE(second.listen());
}

TEST(SingleInstance, NoRunningInstanceMeansNothingIsForwarded) {
    testing::qtApplication();
    TemporaryFolder folder;
    EXPECT_FALSE(SingleInstance::forward(folder.path() / "nobody", {{"open", "brevanto://x"}}, 300));
    // A line break inside an argument would forge a second message.
    SingleInstance running(folder.path() / "instance");
    ASSERT_TRUE(running.listen());
    EXPECT_FALSE(forwardInBackground(folder.path() / "instance", {{"open", "brevanto://x\nopen brevanto://y"}}));
}

TEST(SingleInstance, SocketLeftByACrashedProcessIsReplaced) {
    testing::qtApplication();
    TemporaryFolder folder;
    const fs::path socket = folder.path() / "instance";
    {
        SingleInstance crashed(socket);
        ASSERT_TRUE(crashed.listen());
    }
    // A plain file stands for the socket file a killed process leaves behind.
    if (!fs::exists(socket)) std::ofstream(socket) << "";
    SingleInstance next(socket);
    // Something exists at the path but nobody listens there, so listen() must clear it and
    // succeed.
    EXPECT_TRUE(next.listen());
}

TEST(SingleInstance, MalformedMessagesAreRefusedWithoutAnswer) {
    testing::qtApplication();
    TemporaryFolder folder;
    const fs::path socket = folder.path() / "instance";
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    int received = 0;
    QObject::connect(&running, &SingleInstance::messageReceived, [&] { ++received; });

    // The first payload is ended properly but its line has no space between verb and argument. The
    // second is one unfinished line, ten bytes over the limit.
    for (const QByteArray& payload : {QByteArray("noverb\nend\n"), QByteArray(SingleInstance::kMaxLineBytes + 10, 'a')}) {
        bool answered = false;
        bool finished = false;
        std::thread sender([&] {
            // The socket is created in the thread that uses it, since Qt ties a socket to its
            // thread. The waitFor calls need no event loop there.
            QLocalSocket client;
            client.connectToServer(QString::fromStdString(socket.string()));
            if (client.waitForConnected(2000)) {
                client.write(payload);
                client.waitForBytesWritten(2000);
                // Both data and "ok" are needed; a closed connection or a second of silence leaves
                // this false.
                answered = client.waitForReadyRead(1000) && client.readAll().contains("ok");
            }
            finished = true;
        });
        testing::waitUntil([&] { return finished; });
        sender.join();
        EXPECT_FALSE(answered);
    }
    EXPECT_EQ(received, 0);
}

TEST(SingleInstance, AConnectionThatStaysSilentIsClosed) {
    testing::qtApplication();
    TemporaryFolder folder;
    const fs::path socket = folder.path() / "instance";
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    running.setIdleTimeout(200);
    int received = 0;
    QObject::connect(&running, &SingleInstance::messageReceived, [&] { ++received; });

    // Half a line and then silence is closed; a peer whose whole lines each
    // come within the time-out is served.
    for (const bool silent : {true, false}) {
        std::atomic<bool> closed = false;
        std::atomic<bool> answered = false;
        std::atomic<bool> finished = false;
        std::thread sender([&] {
            QLocalSocket client;
            client.connectToServer(QString::fromStdString(socket.string()));
            if (client.waitForConnected(2000)) {
                if (silent) {
                    client.write("open brevanto://");
                    client.waitForBytesWritten(2000);
                    closed = client.waitForDisconnected(5000);
                } else {
                    for (int i = 0; i < 3; ++i) {
                        // The space after the verb is required: it marks an empty argument, and a
                        // line without it is malformed.
                        client.write("activate \n");
                        client.waitForBytesWritten(2000);
                        // Three pauses of 120 ms make 360 ms, past the 200 ms time-out in total,
                        // though no single gap reaches it. The connection survives only if the
                        // time-out restarts as lines arrive.
                        std::this_thread::sleep_for(std::chrono::milliseconds(120));
                    }
                    client.write("end\n");
                    client.waitForBytesWritten(2000);
                    answered = client.waitForReadyRead(2000) && client.readAll().contains("ok");
                }
            }
            finished = true;
        });
        testing::waitUntil([&] { return finished.load(); });
        sender.join();
        if (silent) EXPECT_TRUE(closed);
        else EXPECT_TRUE(answered);
    }
    // Three "activate" lines from the second round; the half line of the first round must not
    // count as a message.
    EXPECT_EQ(received, 3);
}

}  // namespace
}  // namespace brevanto
