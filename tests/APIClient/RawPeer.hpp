/*
 * Listens on a free loopback port and lets a test script the raw bytes of the conversation itself.
 * An acceptor thread takes connections and starts one worker for each, which runs the given
 * function; that function can use readRequest and sendAll. The connection list and the stopping
 * flag are shared between the acceptor and the destructor under one mutex. The peer closes the
 * connections itself, so the function must not close them.
 */
#pragma once
// A bare TCP peer on loopback for replies no HTTP server library would send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brevanto::testing {

// A loopback peer that hands every accepted connection to `serve` on a thread
// of its own. The destructor shuts every connection down.
class RawPeer {
public:
    using Serve = std::function<void(int connection)>;
    explicit RawPeer(Serve serve) : serve_(std::move(serve)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        // The port was left at 0, so the system picked one; this call reads it back for baseURL.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            while (true) {
                const int connection = ::accept(listener_, nullptr, nullptr);
                if (connection < 0) return;
                std::lock_guard lock(mutex_);
                // A connection accepted after the destructor's shutdown round would miss it, and
                // its worker could block for good. It is closed here without getting a worker.
                if (stopping_) {
                    ::close(connection);
                    return;
                }
                connections_.push_back(connection);
                workers_.emplace_back([this, connection] { serve_(connection); });
            }
        });
    }
    ~RawPeer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (const int connection : connections_) ::shutdown(connection, SHUT_RDWR);
        }
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // The acceptor goes first: once it has ended, no worker can be added while the list is
        // being joined.
        acceptor_.join();
        for (auto& worker : workers_) worker.join();
        // Closed only after the workers have ended, so that no worker uses a number the system has
        // given out again.
        for (const int connection : connections_) ::close(connection);
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Reads one request (head and a Content-Length body); empty at the end.
    static std::string readRequest(int connection) {
        std::string data;
        char buffer[4096];
        std::size_t expected = std::string::npos;
        while (expected == std::string::npos || data.size() < expected) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            // Also ends here when the connection breaks halfway through a request; the part
            // already read is dropped.
            if (got <= 0) return {};
            data.append(buffer, static_cast<std::size_t>(got));
            const auto end = data.find("\r\n\r\n");
            if (expected == std::string::npos && end != std::string::npos) {
                std::size_t bodyLength = 0;
                const auto field = data.find("Content-Length: ");
                // The position check ignores the same words inside a body. 16 is the length of
                // "Content-Length: ".
                if (field != std::string::npos && field < end) bodyLength = std::stoul(data.substr(field + 16));
                // With the blank line at 60 and a length of 5, 60 + 4 + 5 = 69 bytes are awaited.
                expected = end + 4 + bodyLength;
            }
        }
        return data;
    }
    static bool sendAll(int connection, std::string_view data) {
        while (!data.empty()) {
            // The flag makes a send to a closed connection return an error instead of raising
            // SIGPIPE, which would end the test process.
            const ssize_t sent = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

private:
    Serve serve_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace brevanto::testing
