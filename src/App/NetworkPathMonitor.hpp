#pragma once
// Watches whether the network can be used. Each monitor reports on the main
// thread: once soon after start() with the state at that moment (when the
// system knows it), then at every change, until cancel(). A monitor is used
// once; the scheduler makes a fresh one for every start.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>

namespace brevanto {

class NetworkPathMonitor {
public:
    virtual ~NetworkPathMonitor() = default;
    // `handler(true)`: the path is usable; `handler(false)`: it is not.
    virtual void start(std::function<void(bool satisfied)> handler) = 0;
    virtual void cancel() = 0;
};

using NetworkPathMonitorFactory = std::function<std::unique_ptr<NetworkPathMonitor>()>;

// The system's reachability through QNetworkInformation (NetworkManager or
// GLib backend). Without a backend the monitor never reports: there is then
// no reconnect trigger, and the timers still run.
class QtNetworkPathMonitor final : public QObject, public NetworkPathMonitor {
    Q_OBJECT
public:
    QtNetworkPathMonitor();
    ~QtNetworkPathMonitor() override;
    void start(std::function<void(bool satisfied)> handler) override;
    void cancel() override;

    // Whether a reachability backend could be loaded in this process.
    static bool hasBackend();
    static NetworkPathMonitorFactory factory();

private:
    static constexpr std::chrono::milliseconds kLoadDelay{250};
    void report(int reachability);
    std::function<void(bool)> handler_;
    QMetaObject::Connection connection_;
    std::uint64_t starts_ = 0;  // a later start or a cancel drops the load of an earlier one
};

}  // namespace brevanto
