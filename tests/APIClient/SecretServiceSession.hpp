/*
 * Brings up a session bus and a keyring daemon in the constructor and tears both down in the
 * destructor. Each step depends on the one before: the folders and environment variables come
 * first because the child processes inherit them, then the bus, then the daemon that registers on
 * it. After each spawn the constructor polls until the service can be reached, and the first step
 * that fails records its reason in `failure_` and ends the start. `shared` reads that field to
 * decide whether callers get the session or the reason.
 */
#pragma once
// A private Secret Service for the keychain tests: a D-Bus session bus of its
// own and gnome-keyring-daemon on it, with HOME and the XDG folders in a
// temporary folder, so that no test touches the user's keyring. Started once
// per test process (GLib keeps its bus connection for the process's life) and
// stopped when the process ends.
#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brevanto::testing {

class SecretServiceSession {
public:
    // The running session, or nothing with the reason in `whyNot`.
    static SecretServiceSession* shared(std::string& whyNot) {
        // Built on the first call only. A failed start is kept as well, so later calls return the
        // same reason at once instead of waiting through another attempt.
        static SecretServiceSession session;
        whyNot = session.failure_;
        return session.failure_.empty() ? &session : nullptr;
    }

    const std::filesystem::path& home() const { return home_; }

    ~SecretServiceSession() {
        // The keyring goes first because it is a client of the bus. The check on the pid matters:
        // kill with -1 would signal every process the user may signal, and with 0 the test's own
        // process group.
        for (const pid_t pid : {keyring_, bus_}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }

private:
    SecretServiceSession() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/brevanto-keyring-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            failure_ = "no temporary folder";
            return;
        }
        home_ = pattern;
        std::filesystem::create_directories(home_ / "data");
        std::filesystem::create_directories(home_ / "run");
        // The XDG rules want the runtime folder accessible to its owner alone, while
        // create_directories leaves the mode to the umask.
        std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
        ::unsetenv("DISPLAY");

        const std::string address = "unix:path=" + (home_ / "bus").string();
        bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--address=" + address}, std::nullopt);
        if (bus_ <= 0) {
            failure_ = "dbus-daemon could not be started";
            return;
        }
        // The socket file appears once the bus has bound its address, so its existence is the sign
        // that clients can be pointed at it.
        if (!waitFor([&] { return std::filesystem::exists(home_ / "bus"); })) {
            failure_ = "the private D-Bus session did not come up";
            return;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // With `--unlock` the daemon reads the keyring password from standard input, so no prompt
        // is needed.
        keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                         std::string("brevanto-test"));
        if (keyring_ <= 0) {
            failure_ = "gnome-keyring-daemon could not be started";
            return;
        }
        if (!waitFor([] { return nameHasOwner("org.freedesktop.secrets"); })) {
            failure_ = "gnome-keyring-daemon did not offer the Secret Service";
        }
    }

    // Tries up to 100 times with 50 ms between tries, so about 5 seconds of sleeping plus the time
    // `ready` itself takes.
    template <typename Ready>
    static bool waitFor(Ready ready) {
        for (int i = 0; i < 100; ++i) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static bool nameHasOwner(const char* name) {
        GError* error = nullptr;
        // GLib finds the session bus through DBUS_SESSION_BUS_ADDRESS, which is why the
        // constructor sets that variable before the first call. A failure here counts as "not
        // yet", and `waitFor` asks again.
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus == nullptr) {
            if (error != nullptr) g_error_free(error);
            return false;
        }
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
        g_object_unref(bus);
        if (reply == nullptr) {
            if (error != nullptr) g_error_free(error);
            return false;
        }
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned == TRUE;
    }

    // Starts a program found on PATH; `input` is written to its standard input.
    static pid_t spawn(const std::vector<std::string>& arguments, const std::optional<std::string>& input) {
        // The pointers borrow the strings in `arguments`, which outlive the spawn call. The
        // closing null marks the end of the list for posix_spawnp.
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        int pipeFds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input) {
            if (::pipe(pipeFds) != 0) return -1;
            posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
            // The child must not hold the write end itself, or its standard input would never
            // reach end of file.
            posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
        }
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        // posix_spawnp returns the error number directly, with 0 for success. Failure is turned
        // into -1, which the constructor reports and the destructor skips.
        const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (input) {
            ::close(pipeFds[0]);
            if (result == 0) (void)!::write(pipeFds[1], input->data(), input->size());
            ::close(pipeFds[1]);
        }
        return result == 0 ? pid : -1;
    }

    std::filesystem::path home_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
    // Empty means that every step of the start succeeded.
    std::string failure_;
};

}  // namespace brevanto::testing
