/*
 * Lets one process per user own a local socket and lets later processes hand it their messages.
 * listen() takes a file lock, probes for a live listener and only then replaces the socket;
 * forward() is the other end. A conversation is a batch of "<verb> <argument>" lines closed by
 * "end" and answered with "ok". Lines gather per connection in pending_, and messageReceived is
 * emitted only once the batch is complete, so a broken or refused one delivers nothing. Both ends
 * check that the peer runs as the same user before they exchange messages.
 */
#include "App/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "App/AppLocations.hpp"
#include "Support/Log.hpp"

namespace brevanto {

namespace {

QString nativePath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

// Asks the kernel for the peer's credentials, which the peer does not supply itself. A failed or
// short answer counts as another user.
bool peerIsSameUser(qintptr socketDescriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return length == sizeof credentials && credentials.uid == ::getuid();
}

SingleInstance::SingleInstance(std::filesystem::path socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    // The socket closes before the lock is released, so a process that then gets the lock does not
    // find this one still answering.
    if (server_ != nullptr) server_->close();
    releaseLock();
}

void SingleInstance::releaseLock() {
    // Closing the descriptor drops the flock. The lock file stays on disk: were it unlinked, two
    // processes could each lock a different file at the same path.
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
    lockDescriptor_ = -1;
}

bool SingleInstance::isListening() const { return server_ != nullptr && server_->isListening(); }

bool SingleInstance::listen() {
    if (isListening()) return true;
    try {
        makePrivateFolder(socketPath_.parent_path());
    } catch (const std::filesystem::filesystem_error& error) {
        Log::console("SingleInstance", std::string("socket folder unavailable: ") + error.what());
        return false;
    }
    // The lock decides between two processes that start at the same moment.
    const std::string lockPath = socketPath_.string() + ".lock";
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // it held after this process ends.
    lockDescriptor_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockDescriptor_ < 0 || ::flock(lockDescriptor_, LOCK_EX | LOCK_NB) != 0) {
        releaseLock();
        return false;
    }
    // Somebody of this user answering there means another instance runs
    // (listen() would quietly replace its socket). Otherwise a socket left by
    // a process that ended without closing it, or one another user listens
    // at (never this user's client), is removed first.
    {
        QLocalSocket probe;
        probe.connectToServer(nativePath(socketPath_));
        if (probe.waitForConnected(500)) {
            const bool ownClient = peerIsSameUser(probe.socketDescriptor());
            probe.abort();
            if (ownClient) {
                releaseLock();
                return false;
            }
            Log::notice(LogCategory::app, "[SingleInstance] another user listens at the socket: it is replaced");
        }
    }
    QLocalServer::removeServer(nativePath(socketPath_));
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(8);
    if (!server->listen(nativePath(socketPath_))) {
        Log::console("SingleInstance", "cannot listen: " + server->errorString().toStdString());
        delete server;
        releaseLock();
        return false;
    }
    // Set only after listen() succeeded, so a failed attempt leaves it as it was and listen() can
    // be called again.
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            Log::notice(LogCategory::app, "[SingleInstance] connection of another user refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Room for the longest line and its newline. A full buffer without a newline thus exceeds
        // kMaxLineBytes, which is how readFrom notices a line that would never end.
        socket->setReadBufferSize(kMaxLineBytes + 1);
        // A peer that connects and then says nothing must not hold the
        // connection (and its buffer) for ever.
        auto* idle = new QTimer(socket);
        idle->setObjectName(QStringLiteral("idle"));
        idle->setSingleShot(true);
        idle->setInterval(idleTimeoutMilliseconds_);
        connect(idle, &QTimer::timeout, this, [this, socket] {
            Log::notice(LogCategory::app, "[SingleInstance] idle connection closed");
            pending_.erase(socket);
            socket->abort();
            socket->deleteLater();
        });
        idle->start();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { pending_.erase(socket); });
        // Bytes may have come in before readyRead was connected, and no signal would follow for
        // those.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    auto refuse = [this, socket](const char* why) {
        Log::notice(LogCategory::app, std::string("[SingleInstance] message refused: ") + why);
        pending_.erase(socket);
        socket->abort();
        socket->deleteLater();
    };
    // This refers into pending_, and refuse erases the entry, so each refusal must return at once.
    auto& messages = pending_[socket];
    while (socket->canReadLine()) {
        const QByteArray raw = socket->readLine(kMaxLineBytes + 1);
        if (!raw.endsWith('\n')) return refuse("line too long");
        const QByteArray line = raw.chopped(1);
        // Only a complete line restarts the timer; a peer that trickles bytes without a newline
        // still runs out of time.
        if (auto* idle = socket->findChild<QTimer*>(QStringLiteral("idle"))) idle->start();
        if (line == "end") {
            // The answer goes out before the messages are handled, so the forwarding process does
            // not wait for that work.
            socket->write("ok\n");
            socket->flush();
            const auto taken = std::move(messages);
            // The batch is moved out and its entry erased before emitting, as a slot may run code
            // that changes pending_.
            pending_.erase(socket);
            for (const auto& message : taken) {
                emit messageReceived(QString::fromStdString(message.verb), QString::fromStdString(message.argument));
            }
            socket->disconnectFromServer();
            return;
        }
        if (static_cast<int>(messages.size()) >= kMaxMessages) return refuse("too many messages");
        const QString text = QString::fromUtf8(line);
        // Decoding replaces invalid bytes, so text that does not encode back to the same bytes was
        // not UTF-8.
        if (text.toUtf8() != line) return refuse("not UTF-8");
        const qsizetype space = text.indexOf(u' ');
        // Refuses a line without a space or with one in front. "import " passes with an empty
        // argument, and "open a b" gives the verb "open" and the argument "a b".
        if (space <= 0) return refuse("no verb");
        messages.push_back({text.left(space).toStdString(), text.mid(space + 1).toStdString()});
    }
    if (socket->bytesAvailable() > kMaxLineBytes) refuse("line too long");
}

// Returns true only when the listener confirmed the whole batch. The timeout applies to each wait
// separately, so the call can take several times as long.
bool SingleInstance::forward(const std::filesystem::path& socketPath, const std::vector<InstanceMessage>& messages,
                             int timeoutMilliseconds) {
    QLocalSocket socket;
    socket.connectToServer(nativePath(socketPath));
    if (!socket.waitForConnected(timeoutMilliseconds)) return false;
    // Whoever listens at a shared or predictable path hears nothing of what is
    // forwarded (a sign-in callback carries its code) unless it is this user.
    if (!peerIsSameUser(socket.socketDescriptor())) {
        Log::notice(LogCategory::app, "[SingleInstance] the listener is another user: nothing forwarded");
        socket.abort();
        return false;
    }
    QByteArray payload;
    for (const auto& message : messages) {
        // A newline would split one message into two and a space would move the end of the verb.
        // The payload is complete before anything is written, so one bad message means none is
        // sent.
        if (message.verb.empty() || message.verb.find_first_of(" \n") != std::string::npos ||
            message.argument.find('\n') != std::string::npos) {
            return false;
        }
        payload += QByteArray::fromStdString(message.verb + " " + message.argument + "\n");
    }
    payload += "end\n";
    socket.write(payload);
    if (!socket.waitForBytesWritten(timeoutMilliseconds)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds)) return false;
    }
    return socket.readLine().trimmed() == "ok";
}

}  // namespace brevanto
