#pragma once
// One running client per user. The first process listens on a local socket
// that only the same user can open (an owner-only folder, an owner-only
// socket, and the peer's user id checked on every connection); a second
// process started with an address (the browser opening "brevanto://...")
// hands it over with forward() and exits before it touches the database.
//
// Wire form: one message per line, "<verb> <argument>\n", ended by "end\n";
// the running process answers "ok\n" once it has taken them. Lines are at
// most kMaxLineBytes long and a connection carries at most kMaxMessages.
#include <QObject>
#include <QString>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace brevanto {

struct InstanceMessage {
    std::string verb;      // "open": an address of the URL scheme
    std::string argument;
    bool operator==(const InstanceMessage&) const = default;
};

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLineBytes = 16 * 1024;
    static constexpr int kMaxMessages = 64;
    // A connection that sends no complete line for this long is closed.
    static constexpr int kIdleTimeoutMilliseconds = 5000;

    explicit SingleInstance(std::filesystem::path socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance. False when another process of this user
    // already listens there (or the socket cannot be made); a socket left by
    // a crashed process, or one of another user, is replaced.
    bool listen();
    bool isListening() const;
    // For tests: a shorter idle time-out for connections accepted from now on.
    void setIdleTimeout(int milliseconds) { idleTimeoutMilliseconds_ = milliseconds; }
    const std::filesystem::path& socketPath() const { return socketPath_; }

    // Hands the messages to the running instance; true once it answered that
    // it took them. Blocking; safe on any thread, with or without an event loop.
    static bool forward(const std::filesystem::path& socketPath, const std::vector<InstanceMessage>& messages,
                        int timeoutMilliseconds = 3000);

signals:
    void messageReceived(const QString& verb, const QString& argument);

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    void releaseLock();

    std::filesystem::path socketPath_;
    int lockDescriptor_ = -1;  // flock of "<socket>.lock" while listening
    QLocalServer* server_ = nullptr;
    int idleTimeoutMilliseconds_ = kIdleTimeoutMilliseconds;
    // Messages of each open connection, taken up at its "end" line.
    std::map<QLocalSocket*, std::vector<InstanceMessage>> pending_;
};

// True when the peer of a connected local socket runs as this process's user.
bool peerIsSameUser(qintptr socketDescriptor);

}  // namespace brevanto
