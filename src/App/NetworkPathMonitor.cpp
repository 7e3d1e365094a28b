#include "App/NetworkPathMonitor.hpp"

#include <QMetaObject>
#include <QNetworkInformation>
#include <QTimer>

namespace brevanto {

namespace {
QNetworkInformation* loadedInformation() {
    if (QNetworkInformation::instance() == nullptr) {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            QNetworkInformation::loadDefaultBackend();
        }
    }
    auto* information = QNetworkInformation::instance();
    if (information != nullptr && !information->supports(QNetworkInformation::Feature::Reachability)) return nullptr;
    return information;
}
}  // namespace

QtNetworkPathMonitor::QtNetworkPathMonitor() = default;

QtNetworkPathMonitor::~QtNetworkPathMonitor() { cancel(); }

bool QtNetworkPathMonitor::hasBackend() { return loadedInformation() != nullptr; }

NetworkPathMonitorFactory QtNetworkPathMonitor::factory() {
    return [] { return std::make_unique<QtNetworkPathMonitor>(); };
}

void QtNetworkPathMonitor::start(std::function<void(bool satisfied)> handler) {
    cancel();
    handler_ = std::move(handler);
    // The system's network information (a plugin and its own bus connection)
    // is loaded from the event loop once a start has shown its window, not
    // while the window is being built; its first report follows at once, and
    // later ones as the system sends them. Only a change after the first
    // report starts a sync, so nothing waits for it.
    const std::uint64_t started = ++starts_;
    QTimer::singleShot(kLoadDelay, this, [this, started] {
        if (started != starts_ || !handler_) return;
        auto* information = loadedInformation();
        if (information == nullptr) return;
        connection_ = connect(information, &QNetworkInformation::reachabilityChanged, this,
                              [this](QNetworkInformation::Reachability reachability) {
                                  report(static_cast<int>(reachability));
                              });
        report(static_cast<int>(information->reachability()));
    });
}

void QtNetworkPathMonitor::cancel() {
    ++starts_;
    if (connection_) disconnect(connection_);
    connection_ = {};
    handler_ = nullptr;
}

void QtNetworkPathMonitor::report(int value) {
    if (!handler_) return;
    const auto reachability = static_cast<QNetworkInformation::Reachability>(value);
    if (reachability == QNetworkInformation::Reachability::Unknown) return;  // the system does not know yet
    handler_(reachability != QNetworkInformation::Reachability::Disconnected);
}

}  // namespace brevanto
