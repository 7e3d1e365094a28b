// What another local user, another organisation or a stale file can make the
// client do on this machine: a database of another organisation met at a
// sign-in, a listener of another user at the instance socket, a module or a
// desktop entry's program that someone else could have placed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include <QAbstractButton>
#include <QMessageBox>

#include "App/DesktopIntegration.hpp"
#include "App/DesktopRegistration.hpp"
#include "App/AppLocations.hpp"
#include "App/SingleInstance.hpp"
#include "App/ShareCommand.hpp"
#include "EnvironmentFixture.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "Screens/Shell/ShellScreenSupport.hpp"
#include "Support/LoadableModule.hpp"
#include "Support/ProgramFiles.hpp"
#include "UI/UserFileWriter.hpp"
#include "support/StartFiles.hpp"

namespace brevanto {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentTest;
using testing::letTimePass;
using testing::waitUntil;
using State = AppEnvironment::SessionState;

// A user id that is not this process's (root's tests hand files to it).
constexpr uid_t kOtherUser = 4242;
bool canActAsAnotherUser() { return ::geteuid() == 0; }

// The permission bits of `path` (not followed when a link).
mode_t permissionsOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// MARK: A database of another organisation

struct ForeignDatabaseTest : EnvironmentTest {
    ForeignDatabaseTest() { realRepositories = true; }
    fs::path databasePath() const { return folder.path() / "Brevanto" / "brevanto.sqlite"; }

    // The file another session left: `customers` customers of "Oude Zaak",
    // each with its create waiting for the server; owned as `owner` says.
    void leaveDatabase(int customers, const std::string& owner, bool withSettings = true) {
        fs::create_directories(databasePath().parent_path());
        test::writeDatabaseWithWaitingChanges(databasePath(), customers);
        if (withSettings) {
            test::sqliteExec(databasePath(), "INSERT INTO org_settings (id, organization_id, org_name) "
                                             "VALUES ('s-1', 'org-1', 'Oude Zaak')");
        }
        if (!owner.empty()) {
            test::sqliteExec(databasePath(), "INSERT INTO database_owner (singleton, organization_id, user_id) "
                                             "VALUES (1, '" + owner + "', 'user-1')");
        }
    }
    std::int64_t waitingInFile() const { return test::sqliteValue(databasePath(), "SELECT COUNT(*) FROM outbox_change"); }
    bool anyCustomerReachedTheServer() const {
        for (const char* org : {"org-1", "org-2"}) {
            for (const char* id : {"c-0", "c-1"}) {
                if (server.entity(org, "customer", id)) return true;
            }
        }
        return false;
    }
};

TEST_F(ForeignDatabaseTest, ASignInOfAnotherOrganisationAsksFirstAndNothingOfTheOldOneIsEverPushed) {
    // An owner of its own, and a file from before owners were recorded (nobody's known).
    for (const std::string owner : {"org-1", ""}) {
        SCOPED_TRACE("owner '" + owner + "'");
        environment.reset();
        instance.reset();
        fs::remove_all(folder.path() / "Brevanto");
        leaveDatabase(2, owner);
        server.addOrganization({"org-2", "Nieuwe Zaak"});
        server.setSignInOrganization("org-2");
        auto& env = make();
        int asked = 0;
        QObject::connect(&env, &AppEnvironment::foreignDatabaseQuestionRequested, [&] { ++asked; });
        const auto pushes = server.count("POST", "/api/sync/push");
        const auto pulls = server.count("GET", "/api/sync/pull");

        // Kept: the new session ends, the file is as it was.
        bool finished = false;
        env.signIn([&] { finished = true; });
        ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
        ASSERT_TRUE(env.foreignDatabase());
        EXPECT_EQ(env.foreignDatabase()->unsyncedChanges, 2);
        EXPECT_EQ(env.foreignDatabase()->organizationName, "Oude Zaak");
        EXPECT_NE(env.sessionState(), State::signedIn);
        letTimePass(std::chrono::milliseconds(600));
        EXPECT_FALSE(finished);
        EXPECT_EQ(server.count("POST", "/api/sync/push"), pushes);
        EXPECT_EQ(server.count("GET", "/api/sync/pull"), pulls);
        env.answerForeignDatabase(false);
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(env.sessionState(), State::signedOut);
        ASSERT_TRUE(env.loginError());
        EXPECT_EQ(env.loginError()->message, AppEnvironment::kForeignDatabaseKeptText);
        EXPECT_EQ(tokenStore->load(), std::nullopt);
        EXPECT_EQ(waitingInFile(), 2);

        // Wiped: the new organisation's session starts on an empty file of its own.
        finished = false;
        env.signIn([&] { finished = true; });
        ASSERT_TRUE(waitUntil([&] { return asked == 2; }));
        env.answerForeignDatabase(true);
        ASSERT_TRUE(waitUntil([&] { return finished && signedInAndSynced(); }));
        letTimePass(std::chrono::milliseconds(600));
        EXPECT_EQ(waitingInFile(), 0);
        EXPECT_EQ(test::sqliteValue(databasePath(), "SELECT COUNT(*) FROM customer WHERE id LIKE 'c-%'"), 0);
        EXPECT_EQ(test::sqliteValue(databasePath(), "SELECT COUNT(*) FROM database_owner WHERE organization_id = "
                                                    "'org-2' AND user_id = 'user-1'"),
                  1);
        EXPECT_FALSE(anyCustomerReachedTheServer());
        EXPECT_NE(env.organizationName(), "Oude Zaak");
    }
}

// The old organisation's file holds no settings (the server had none): the
// user's memberships name it; an organisation the user is no member of (or
// one named by neither) goes unnamed.
TEST_F(ForeignDatabaseTest, AnOrganisationWithoutSettingsIsNamedByTheMemberships) {
    struct Case {
        const char* name;
        std::string owner;
        std::optional<std::string> named;
    };
    for (const Case& c : std::vector<Case>{{"a membership", "org-1", "Studio Noord"}, {"none", "org-9", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        environment.reset();
        instance.reset();
        fs::remove_all(folder.path() / "Brevanto");
        leaveDatabase(1, c.owner, false);
        server.addOrganization({"org-2", "Nieuwe Zaak"});
        server.setSignInOrganization("org-2");
        auto& env = make();
        int asked = 0;
        QObject::connect(&env, &AppEnvironment::foreignDatabaseQuestionRequested, [&] { ++asked; });
        bool finished = false;
        env.signIn([&] { finished = true; });
        ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
        ASSERT_TRUE(env.foreignDatabase());
        EXPECT_EQ(env.foreignDatabase()->organizationName, c.named);
        env.answerForeignDatabase(false);
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(waitingInFile(), 1);
    }
}

TEST_F(ForeignDatabaseTest, AStoredSessionOfAnotherOrganisationMeetsTheSameQuestion) {
    leaveDatabase(1, "org-1");
    server.addOrganization({"org-2", "Nieuwe Zaak"});
    auto& env = make();
    storeSignedInPair("org-2");
    int asked = 0;
    QObject::connect(&env, &AppEnvironment::foreignDatabaseQuestionRequested, [&] { ++asked; });
    bool finished = false;
    env.bootstrap([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    EXPECT_EQ(env.foreignDatabase()->unsyncedChanges, 1);
    letTimePass(std::chrono::milliseconds(600));
    EXPECT_EQ(server.count("POST", "/api/sync/push"), 0u);
    env.answerForeignDatabase(false);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(env.sessionState(), State::signedOut);
    EXPECT_EQ(waitingInFile(), 1);
}

// A new organisation set up through onboarding syncs as soon as its first
// customer is made: its pair meets the old file before that.
TEST_F(ForeignDatabaseTest, ANewOrganisationFromOnboardingMeetsTheQuestionBeforeItsFirstSync) {
    leaveDatabase(2, "org-1");
    auto& env = make();
    int asked = 0;
    QObject::connect(&env, &AppEnvironment::foreignDatabaseQuestionRequested, [&] { ++asked; });
    env.handleOpenURL("brevanto://onboarding#token=" + server.issueOnboardingToken());
    env.confirmOnboarding(true);
    std::optional<std::optional<std::string>> answer;
    env.createOrganization("Studio Zuid", "Sanne", "de Vries", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, [&](std::optional<std::string> text) { answer = text; });
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    EXPECT_FALSE(answer.has_value()) << "the wizard went on before the answer";
    env.syncNow();  // what the wizard's first customer would start
    letTimePass(std::chrono::milliseconds(600));
    EXPECT_EQ(server.count("POST", "/api/sync/push"), 0u);
    env.answerForeignDatabase(true);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(waitingInFile(), 0);
    EXPECT_FALSE(anyCustomerReachedTheServer());
}

TEST_F(ForeignDatabaseTest, TheOwnersOwnSignInKeepsTheFileAndSendsItsChanges) {
    leaveDatabase(2, "org-1");
    auto& env = make();
    int asked = 0;
    QObject::connect(&env, &AppEnvironment::foreignDatabaseQuestionRequested, [&] { ++asked; });
    ASSERT_TRUE(await([&](auto done) { env.signIn(done); }));
    EXPECT_TRUE(waitUntil([&] { return signedInAndSynced() && server.count("POST", "/api/sync/push") > 0; }));
    EXPECT_EQ(asked, 0);
}

// After "wipe and go on" the new session's role is unknown until the server
// names it, as after a sign-out: a first lookup that fails refuses the owner
// nothing (the server decides when an action is sent).
TEST_F(ForeignDatabaseTest, TheWipedAnswerLeavesTheRoleUnknownWhenTheFirstLookupFails) {
    leaveDatabase(1, "org-1");
    server.addOrganization({"org-2", "Nieuwe Zaak"});
    server.setSignInOrganization("org-2");
    server.route("GET", "/api/native/v1/admin/sessions", [](const testing::RecordedRequest&) {
        return testing::StandInReply::json(503, {{"error", "onderhoud"}});
    });
    auto& env = make();
    int asked = 0;
    QObject::connect(&env, &AppEnvironment::foreignDatabaseQuestionRequested, [&] { ++asked; });
    bool finished = false;
    env.signIn([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    env.answerForeignDatabase(true);
    ASSERT_TRUE(waitUntil([&] { return finished && signedInAndSynced(); }));
    // The failed lookup has been handled once a second one was asked.
    ASSERT_TRUE(awaitRoleLookups(2)) << server.count("GET", "/api/native/v1/admin/sessions") << " lookups";
    EXPECT_FALSE(env.isOrgRoleKnown()) << "a role nobody learnt refuses the owner's actions";
    EXPECT_FALSE(env.isOrgAdmin());
}

// The question as the user meets it, over the window: the organisation named,
// its changes counted, "Annuleren" the default.
struct ForeignDatabaseShellTest : testing::ShellScreenTest {
    ~ForeignDatabaseShellTest() override { shell.reset(); }
    ScreenRegistry registry;
    std::unique_ptr<shell::ShellApplication> shell;
    bool started = false;

    // The question over the window, asked of a stored database of `orgName`.
    QMessageBox* ask(const std::string& orgName) {
        const fs::path database = folder.path() / "Brevanto" / "brevanto.sqlite";
        fs::create_directories(database.parent_path());
        test::writeDatabaseWithWaitingChanges(database, 2);
        test::sqliteExec(database, "INSERT INTO org_settings (id, organization_id, org_name) VALUES ('s-1', 'org-1', '" +
                                       orgName + "');"
                                       "INSERT INTO database_owner (singleton, organization_id, user_id) VALUES (1, 'org-1', 'user-1')");
        server.addOrganization({"org-2", "Nieuwe Zaak"});
        auto& env = make();
        storeSignedInPair("org-2");
        services->attach(env);
        registry.sidebarScreens[SidebarItem::dashboard] = [](ScreenContext&, QWidget* parent) { return new QWidget(parent); };
        shell = std::make_unique<shell::ShellApplication>(env, *services, registry);
        shell->start([this] { started = true; }, {});
        QMessageBox* question = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QStringLiteral("foreignDatabaseQuestion") && top->isVisible()) {
                    question = qobject_cast<QMessageBox*>(top);
                }
            }
            return question != nullptr;
        }));
        return question;
    }
};

// A server's organisation name of 300 letters without a space: named in
// part, the question stays narrower than the screen, its buttons on it.
TEST_F(ForeignDatabaseShellTest, ALongOrganisationNameKeepsTheQuestionOnTheScreen) {
    QMessageBox* question = ask(std::string(300, 'W'));
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().contains(QString(40, QLatin1Char('W')) + QStringLiteral("…"))) << question->text().toStdString();
    EXPECT_FALSE(question->text().contains(QString(41, QLatin1Char('W'))));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(question->sizeHint().width(), screen.width());
    for (QAbstractButton* button : question->buttons())
        EXPECT_LE(button->mapTo(question, QPoint(button->width(), 0)).x(), screen.width());
    (void)ui::test::ScreenTest::grab(*question, "hostile-foreign-database-question-long-name");
}

TEST_F(ForeignDatabaseShellTest, TheQuestionNamesTheOrganisationAndItsChangesAndKeepsThemByDefault) {
    const fs::path database = folder.path() / "Brevanto" / "brevanto.sqlite";
    QMessageBox* question = ask("Oude Zaak");
    ASSERT_NE(question, nullptr);
    auto& env = *environment;
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Gegevens van een andere organisatie wissen?"));
    EXPECT_TRUE(question->text().contains(QStringLiteral("Oude Zaak"))) << question->text().toStdString();
    EXPECT_TRUE(question->informativeText().contains(QStringLiteral("2 wijzigingen zijn nog niet naar de server verstuurd")))
        << question->informativeText().toStdString();
    ASSERT_NE(question->defaultButton(), nullptr);
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Annuleren"));
    (void)ui::test::ScreenTest::grab(*question, "hostile-foreign-database-question");
    // Return takes the default: the file stays, the new session ends.
    QTest::keyClick(question, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return started && env.sessionState() == State::signedOut; }));
    EXPECT_EQ(test::sqliteValue(database, "SELECT COUNT(*) FROM outbox_change"), 2);
    EXPECT_EQ(server.count("POST", "/api/sync/push"), 0u);
}

// MARK: The instance socket

// A listener of another user at `socket`, in a child process: reports on
// `report` how many bytes it was sent, and answers as a client would.
pid_t listenAsAnotherUser(const fs::path& socket, int report) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
        ::_exit(2);
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
        ::_exit(3);
    }
    (void)!::write(report, "L", 1);  // listening
    const int peer = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    ssize_t got = 0;
    for (int i = 0; i < 20; ++i) {  // up to 2 s for what the forwarder sends
        const ssize_t n = ::recv(peer, buffer + got, sizeof buffer - static_cast<std::size_t>(got), MSG_DONTWAIT);
        if (n > 0) got += n;
        if (n == 0 || (got > 0 && std::memchr(buffer, 'd', static_cast<std::size_t>(got)) != nullptr)) break;
        ::usleep(100000);
    }
    (void)!::send(peer, "ok\n", 3, MSG_NOSIGNAL);  // the forwarder may have gone
    const unsigned char count = got > 250 ? 250 : static_cast<unsigned char>(got);
    (void)!::write(report, &count, 1);
    ::_exit(0);
}

// Another user's listener at the instance socket, in a folder everyone may
// write; `pipe[0]` reads what it reports.
class InstanceSocket : public ::testing::Test {
protected:
    void listenAsAnotherUserThere() {
        const fs::path shared = folder.path() / "gedeeld";
        fs::create_directories(shared);
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        fs::permissions(shared, fs::perms::all);
        socket = shared / "instance";
        ASSERT_EQ(::pipe(pipe), 0);
        child = listenAsAnotherUser(socket, pipe[1]);
        ASSERT_GT(child, 0);
        char listening = 0;
        ASSERT_EQ(::read(pipe[0], &listening, 1), 1);
        ASSERT_EQ(listening, 'L');
    }

    testing::TemporaryFolder folder;
    fs::path socket;
    int pipe[2] = {-1, -1};
    pid_t child = -1;
};

TEST_F(InstanceSocket, NothingIsForwardedToAListenerOfAnotherUser) {
    if (!canActAsAnotherUser()) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_NO_FATAL_FAILURE(listenAsAnotherUserThere());

    EXPECT_FALSE(SingleInstance::forward(socket, {{"open", "brevanto://callback#code=geheim&device_id=d"}}, 2000));
    unsigned char received = 255;
    EXPECT_EQ(::read(pipe[0], &received, 1), 1);
    EXPECT_EQ(received, 0) << "the other user's listener was sent the callback";
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// Another user's listener at the socket is not the user's client: the
// user's start goes on as if nobody listened there, and what a second start
// hands over reaches it.
TEST_F(InstanceSocket, AListenerOfAnotherUserIsNoClientOfTheUsersAndTheStartGoesOn) {
    if (!canActAsAnotherUser()) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_NO_FATAL_FAILURE(listenAsAnotherUserThere());

    SingleInstance instance(socket);
    ASSERT_TRUE(instance.listen()) << "the other user's listener was taken for the user's client";
    std::vector<QString> opened;
    QObject::connect(&instance, &SingleInstance::messageReceived,
                     [&](const QString&, const QString& argument) { opened.push_back(argument); });
    bool handedOver = false;
    std::thread second([&] { handedOver = SingleInstance::forward(socket, {{"open", "brevanto://callback#code=c"}}); });
    EXPECT_TRUE(waitUntil([&] { return !opened.empty(); }));
    second.join();
    EXPECT_TRUE(handedOver);
    unsigned char received = 255;
    EXPECT_EQ(::read(pipe[0], &received, 1), 1);
    EXPECT_EQ(received, 0) << "the other user's listener was sent something";
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// The socket lies in the runtime folder only when that is the user's alone;
// otherwise (others may write it, or it is another user's) in the data
// folder, which the user's client makes owner-only.
TEST_F(InstanceSocket, ARuntimeFolderOthersMayWriteIsNotWhereTheSocketGoes) {
    testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    struct Case {
        const char* name;
        fs::perms mode;
        bool own;
        bool used;
    };
    const std::vector<Case> cases{
        {"the user's alone", fs::perms::owner_all, true, true},
        {"readable by others", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec, true, true},
        {"others may write", fs::perms::all, true, false},
        {"its group may write", fs::perms::owner_all | fs::perms::group_all, true, false},
        {"another user's", fs::perms::owner_all, false, false},
    };
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray dataBefore = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.own && !canActAsAnotherUser()) continue;
        const fs::path runtime = folder.path() / ("run-" + std::to_string(index++));
        fs::create_directories(runtime);
        fs::permissions(runtime, c.mode);
        if (!c.own) ASSERT_EQ(::chown(runtime.c_str(), kOtherUser, kOtherUser), 0);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
        const AppLocations locations = AppLocations::standard();
        EXPECT_EQ(locations.instanceSocketPath,
                  c.used ? runtime / "brevanto" / "instance" : locations.applicationSupport / "instance");
        EXPECT_EQ(locations.applicationSupport, data / "Brevanto");
    }
    for (const auto& [name, before] : {std::pair{"XDG_RUNTIME_DIR", runtimeBefore}, {"XDG_DATA_HOME", dataBefore}}) {
        if (before.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, before);
        }
    }
}

// MARK: Modules

TEST(Modules, AnInstalledProgramLooksOnlyInItsOwnInstallAndTheBuildTreeOnlyServesItsOwnBuild) {
    const fs::path buildModules(BREVANTO_TEST_MODULE_DIR);
    const auto installed = moduleFoldersFor("/opt/brevanto/bin/brevanto");
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0], fs::path("/opt/brevanto/lib/brevanto"));
    EXPECT_FALSE(isBuildTreeProgram("/opt/brevanto/bin/brevanto"));
    // A folder whose name merely begins like the build tree's is not in it.
    EXPECT_FALSE(isBuildTreeProgram(buildModules.parent_path().string() + "-ander/brevanto"));

    const fs::path built = buildModules.parent_path() / "src" / "Program" / "brevanto";
    EXPECT_TRUE(isBuildTreeProgram(built));
    const auto fromBuild = moduleFoldersFor(built);
    ASSERT_EQ(fromBuild.size(), 2u);
    EXPECT_EQ(fromBuild[1], buildModules);
}

TEST(Modules, AModuleOthersCouldHavePlacedOrChangedIsNeverOpened) {
    const fs::path module = fs::path(BREVANTO_TEST_MODULE_DIR) / "libbrevanto-heif.so";
    ASSERT_TRUE(fs::exists(module));
    testing::TemporaryFolder folder;
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    auto placed = [&](const std::string& name) {
        const fs::path lib = folder.path() / name / "lib";
        fs::create_directories(lib);
        fs::permissions(folder.path() / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(lib, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(module, lib / module.filename());
        fs::permissions(lib / module.filename(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        return lib;
    };
    // The user's own copy opens, also in a folder the user's own private
    // group may write (as a umask of 002 makes a build tree).
    const fs::path own = placed("eigen");
    if (::getegid() == 0) fs::permissions(own, fs::perms::group_write, fs::perm_options::add);
    void* handle = nullptr;
    EXPECT_NO_THROW(handle = openModuleFile(own / module.filename()));
    EXPECT_NE(handle, nullptr);

    struct Case {
        const char* name;
        std::function<void(const fs::path& lib)> spoil;
        bool needsRoot = false;
    };
    const std::vector<Case> cases{
        {"a folder others may write", [](const fs::path& lib) { fs::permissions(lib, fs::perms::all); }},
        {"a folder above it that another group may write",
         [](const fs::path& lib) {
             ASSERT_EQ(::chown(lib.parent_path().c_str(), static_cast<uid_t>(-1), kOtherUser), 0);
             fs::permissions(lib.parent_path(), fs::perms::owner_all | fs::perms::group_all);
         },
         true},
        {"a module others may write",
         [&](const fs::path& lib) {
             fs::permissions(lib / module.filename(), fs::perms::owner_all | fs::perms::others_write,
                             fs::perm_options::add);
         }},
        {"a folder of another user",
         [](const fs::path& lib) { ASSERT_EQ(::chown(lib.c_str(), kOtherUser, kOtherUser), 0); }, true},
        {"a module of another user",
         [&](const fs::path& lib) { ASSERT_EQ(::chown((lib / module.filename()).c_str(), kOtherUser, kOtherUser), 0); },
         true},
        {"a link to a module in a folder others may write",
         [&](const fs::path& lib) {
             const fs::path open = lib.parent_path() / "open";
             fs::create_directories(open);
             fs::permissions(open, fs::perms::all);
             fs::rename(lib / module.filename(), open / module.filename());
             fs::create_symlink(open / module.filename(), lib / module.filename());
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !canActAsAnotherUser()) continue;
        const fs::path lib = placed("geval-" + std::to_string(index++));
        c.spoil(lib);
        try {
            (void)openModuleFile(lib / module.filename());
            ADD_FAILURE() << "opened";
        } catch (const ModuleUnavailable& refused) {
            EXPECT_NE(std::string(refused.what()).find("refused"), std::string::npos) << refused.what();
        }
    }
}

// A module a group may write that is the user's primary group but not their
// own private one (as "users", the primary group of several users, with no
// members listed) is not the user's alone: another of that group could have
// changed it.
TEST(Modules, AModuleASharedGroupMayWriteIsNeverOpened) {
    if (!canActAsAnotherUser()) GTEST_SKIP() << "needs root to take another primary group";
    struct group* shared = ::getgrnam("users");
    if (shared == nullptr || (shared->gr_mem != nullptr && shared->gr_mem[0] != nullptr))
        GTEST_SKIP() << "no group \"users\" without members here";
    const gid_t users = shared->gr_gid;
    const fs::path module = fs::path(BREVANTO_TEST_MODULE_DIR) / "libbrevanto-heif.so";
    testing::TemporaryFolder folder;
    const fs::path lib = folder.path() / "lib";
    fs::create_directories(lib);
    for (const fs::path& at : {folder.path(), lib}) {
        fs::permissions(at, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    fs::copy_file(module, lib / module.filename());
    ASSERT_EQ(::chown((lib / module.filename()).c_str(), static_cast<uid_t>(-1), users), 0);
    fs::permissions(lib / module.filename(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_write |
                                                 fs::perms::others_read);
    // A process of this user whose primary group is the shared one.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(users, users, users) != 0) ::_exit(2);
        try {
            (void)openModuleFile(lib / module.filename());
            ::_exit(1);
        } catch (const ModuleUnavailable& refused) {
            ::_exit(std::string(refused.what()).find("refused") != std::string::npos ? 0 : 3);
        }
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the module was opened";
}

// MARK: Files the user saves

// A save over a file in a shared folder: another user's file does not hand
// its mode to the user's (a third user could then change it), and the
// user's own keeps its mode only as far as the umask allows.
TEST(UserFiles, ASaveOverAnotherUsersFileTakesTheUmasksModeAndAnOwnFileNeverWidens) {
    testing::TemporaryFolder folder;
    const fs::path shared = folder.path() / "gedeeld";
    fs::create_directories(shared);
    const mode_t umask = ::umask(022);
    auto save = [](const fs::path& path) {
        const std::string bytes = "factuur";
        return ui::writeUserFile(QString::fromStdString(path.string()), bytes.data(), bytes.size());
    };
    auto existing = [&](const std::string& name, mode_t mode) {
        const fs::path path = shared / name;
        std::ofstream(path) << "van tevoren";
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    };
    struct Case {
        const char* name;
        mode_t before;
        mode_t after;
        bool anotherUsers = false;
    };
    const std::vector<Case> cases{
        {"the user's own file narrowed by the user", 0600, 0600},
        {"the user's own file others may write", 0666, 0644},
        {"another user's file others may write", 0666, 0644, true},
        {"another user's file only its owner may read", 0600, 0644, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherUsers && !canActAsAnotherUser()) continue;
        const fs::path path = existing(std::string("bestand-") + std::to_string(&c - cases.data()), c.before);
        if (c.anotherUsers) {
            const struct passwd* nobody = ::getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        EXPECT_EQ(save(path), std::nullopt);
        EXPECT_EQ(permissionsOf(path), c.after);
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    ::umask(umask);
}

// MARK: Desktop entries

struct DesktopEntryFolders {
    DesktopEntryFolders() {
        folders.applications = root.path() / "share" / "applications";
        folders.services = root.path() / "share" / "dbus-1" / "services";
        folders.system = {root.path() / "system"};
        folders.makeDefault = false;
        fs::create_directories(folders.applications);
        fs::create_directories(folders.services);
        fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    }
    // An executable at `path` (its folders made as needed, 0755).
    fs::path program(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        for (fs::path at = path.parent_path(); at != root.path(); at = at.parent_path()) {
            fs::permissions(at, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        }
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return path;
    }
    // A program as `cmake --install` places it under `prefix`: with its own
    // desktop entry in <prefix>/share/applications.
    fs::path installedProgram(const fs::path& prefix) const {
        const fs::path entry = prefix / "share" / "applications" / std::string(DesktopIntegration::kDesktopFileName);
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << DesktopIntegration::desktopEntryText("brevanto-open");
        return program(prefix / "bin" / "brevanto");
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }
    testing::TemporaryFolder root;
    DesktopRegistration::Folders folders;
};

TEST(DesktopEntries, TheExecLineReadsBackAsTheProgramItWasWrittenFor) {
    for (const std::string path : {"/usr/bin/brevanto", "/tmp/a b/\"q\"/$x/`y`/100%/back\\slash/brevanto-open"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DesktopIntegration::execProgram(DesktopIntegration::desktopEntryText(path), false), fs::path(path));
        EXPECT_EQ(DesktopIntegration::execProgram(DesktopIntegration::dbusServiceText(path), true), fs::path(path));
        EXPECT_EQ(DesktopIntegration::execProgram(ShareCommand::shareDesktopEntryText(path), false), fs::path(path));
    }
    EXPECT_EQ(DesktopIntegration::execProgram("[Desktop Entry]\nName=x\n", false), std::nullopt);
}

TEST(DesktopEntries, AStartRemovesEntriesWhoseProgramIsGoneOrNotTheUsers) {
    DesktopEntryFolders place;
    const auto entries = DesktopRegistration::ownEntries(place.folders);
    ASSERT_EQ(entries.size(), 3u);
    struct Case {
        const char* name;
        std::function<fs::path()> program;  // what the entry starts
        bool kept;
        bool needsRoot = false;
    };
    const std::vector<Case> cases{
        {"a program of the user's own", [&] { return place.program(place.root.path() / "eigen" / "brevanto"); }, true},
        {"a program that is gone (a removed build tree)", [&] { return place.root.path() / "weg" / "brevanto"; }, false},
        {"a relative program", [] { return fs::path("build/brevanto"); }, false},
        {"a program in a folder others may write",
         [&] {
             const fs::path program = place.program(place.root.path() / "open" / "brevanto");
             fs::permissions(program.parent_path(), fs::perms::all);
             return program;
         },
         false},
        {"a program others may write",
         [&] {
             const fs::path program = place.program(place.root.path() / "schrijfbaar" / "brevanto");
             fs::permissions(program, fs::perms::all);
             return program;
         },
         false},
        {"a program in a folder of another user",
         [&] {
             const fs::path program = place.program(place.root.path() / "ander" / "brevanto");
             EXPECT_EQ(::chown(program.parent_path().c_str(), kOtherUser, kOtherUser), 0);
             return program;
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !canActAsAnotherUser()) continue;
        const fs::path program = c.program();
        ASSERT_TRUE(DesktopIntegration::installDesktopEntry(place.folders.applications, program, {}, false));
        ASSERT_TRUE(ShareCommand::installShareDesktopEntry(place.folders.applications, program));
        ASSERT_TRUE(DesktopIntegration::installDBusService(place.folders.services, program));
        const auto removed = DesktopIntegration::removeEntriesOfUntrustedPrograms(entries);
        for (const auto& entry : entries) EXPECT_EQ(fs::exists(entry.file), c.kept) << entry.file;
        EXPECT_EQ(removed.size(), c.kept ? 0u : 3u);
    }
}

TEST(DesktopEntries, EntriesAreWritten0644WhateverTheUmaskAndABuildTreeRunTakesItsOwnAway) {
    DesktopEntryFolders place;
    const fs::path client = place.program(place.root.path() / "build" / "src" / "Program" / "brevanto");
    const fs::path installed = place.installedProgram(place.root.path() / "usr");
    const auto entries = DesktopRegistration::ownEntries(place.folders);
    using Place = DesktopRegistration::ProgramPlace;
    ASSERT_EQ(DesktopRegistration::placeOf(installed), Place::installed);
    // An entry of the installed program, written by it under umask 002 earlier.
    const mode_t umask = ::umask(002);
    DesktopRegistration::registerProgram(installed, Place::installed, place.folders);
    for (const auto& entry : entries) {
        EXPECT_EQ(DesktopEntryFolders::modeOf(entry.file), 0644u) << entry.file;
        // An entry of its own the same program writes again keeps 0644 (one 0664 is mended).
        ::chmod(entry.file.c_str(), 0664);
    }
    DesktopRegistration::registerProgram(installed, Place::installed, place.folders);
    for (const auto& entry : entries) EXPECT_EQ(DesktopEntryFolders::modeOf(entry.file), 0644u) << entry.file;

    // The build tree's run takes the entries over while it runs, and away at its exit.
    DesktopRegistration::registerProgram(client, Place::buildTree, place.folders);
    ::umask(umask);
    for (const auto& entry : entries) {
        const auto text = test::fileBytes(entry.file);
        EXPECT_EQ(DesktopIntegration::execProgram(text, entry.busService), client) << entry.file;
    }
    DesktopRegistration::unregisterProgram(client, place.folders);
    for (const auto& entry : entries) EXPECT_FALSE(fs::exists(entry.file)) << entry.file;

    // Another program's entries are not the exit's to take.
    DesktopRegistration::registerProgram(installed, Place::installed, place.folders);
    DesktopRegistration::unregisterProgram(client, place.folders);
    for (const auto& entry : entries) EXPECT_TRUE(fs::exists(entry.file)) << entry.file;
}

// The folders the entries need, made by the client under a umask that lets
// the group write: another user of the group could put a scheme handler
// there. Made here, they are the user's alone; one that was there keeps its mode.
TEST(DesktopEntries, TheFoldersMadeForTheEntriesAreTheUsersAloneWhateverTheUmask) {
    DesktopEntryFolders place;
    fs::remove_all(place.root.path() / "share");
    const fs::path there = place.root.path() / "share";
    fs::create_directories(there / "dbus-1");
    fs::permissions(there / "dbus-1", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    const fs::path installed = place.installedProgram(place.root.path() / "usr");
    const mode_t umask = ::umask(002);
    DesktopRegistration::registerProgram(installed, DesktopRegistration::ProgramPlace::installed, place.folders);
    ::umask(umask);
    for (const auto& entry : DesktopRegistration::ownEntries(place.folders)) {
        EXPECT_EQ(DesktopEntryFolders::modeOf(entry.file), 0644u) << entry.file;
    }
    EXPECT_EQ(DesktopEntryFolders::modeOf(place.folders.applications), 0700u);
    EXPECT_EQ(DesktopEntryFolders::modeOf(place.folders.services), 0700u);
    EXPECT_EQ(DesktopEntryFolders::modeOf(there / "dbus-1"), 0755u);
}

// A program run from neither an install nor the build tree (a copy) leaves
// nothing on the desktop that could start that path later, and takes away
// what an earlier run of it left; an installed program's own stay.
TEST(DesktopEntries, ARunFromACopyWritesNoEntries) {
    DesktopEntryFolders place;
    using Place = DesktopRegistration::ProgramPlace;
    const fs::path installed = place.installedProgram(place.root.path() / "opt" / "brevanto");
    const fs::path copy = place.program(place.root.path() / "Downloads" / "brevanto");
    place.program(place.root.path() / "Downloads" / "brevanto-open");
    // A copy beside a share folder without the shipped entry, and one in
    // ~/.local/bin (where the user's own entries are <bin>/../share/applications).
    const fs::path bare = place.program(place.root.path() / "los" / "bin" / "brevanto");
    fs::create_directories(place.root.path() / "los" / "share" / "applications");
    const fs::path local = place.program(place.root.path() / "bin" / "brevanto");
    EXPECT_EQ(DesktopRegistration::placeOf(installed), Place::installed);
    EXPECT_EQ(DesktopRegistration::placeOf(copy), Place::elsewhere);
    EXPECT_EQ(DesktopRegistration::placeOf(bare), Place::elsewhere);
    EXPECT_EQ(DesktopRegistration::placeOf("brevanto"), Place::elsewhere);
    EXPECT_EQ(DesktopRegistration::placeOf(fs::path(BREVANTO_TEST_MODULE_DIR).parent_path() / "src" / "Program" /
                                           "brevanto"),
              Place::buildTree);

    const auto entries = DesktopRegistration::ownEntries(place.folders);
    DesktopRegistration::registerProgram(copy, DesktopRegistration::placeOf(copy), place.folders);
    for (const auto& entry : entries) EXPECT_FALSE(fs::exists(entry.file)) << entry.file;

    // Entries an earlier run of the copy wrote go; the installed program's stay.
    ASSERT_TRUE(DesktopIntegration::installDesktopEntry(place.folders.applications,
                                                        DesktopIntegration::schemeHandlerBeside(copy), {}, false));
    ASSERT_TRUE(DesktopIntegration::installDBusService(place.folders.services, copy));
    DesktopRegistration::registerProgram(copy, DesktopRegistration::placeOf(copy), place.folders);
    for (const auto& entry : entries) EXPECT_FALSE(fs::exists(entry.file)) << entry.file;
    DesktopRegistration::registerProgram(installed, DesktopRegistration::placeOf(installed), place.folders);
    DesktopRegistration::registerProgram(copy, DesktopRegistration::placeOf(copy), place.folders);
    for (const auto& entry : entries) {
        ASSERT_TRUE(fs::exists(entry.file)) << entry.file;
        const auto program = DesktopIntegration::execProgram(test::fileBytes(entry.file), entry.busService);
        EXPECT_TRUE(program == installed || program == installed.parent_path() / "brevanto-open") << entry.file;
    }
    EXPECT_EQ(DesktopRegistration::placeOf(local), Place::elsewhere) << "the user's own entries made it an install";
}

}  // namespace
}  // namespace brevanto
