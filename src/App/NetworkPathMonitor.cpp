#include "App/NetworkPathMonitor.hpp"

#include <QMetaObject>
#include <QNetworkInformation>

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
    auto* information = loadedInformation();
    if (information == nullptr) return;
    connection_ = connect(information, &QNetworkInformation::reachabilityChanged, this,
                          [this](QNetworkInformation::Reachability reachability) { report(static_cast<int>(reachability)); });
    // The first report comes from the event loop, as later ones do.
    QMetaObject::invokeMethod(
        this, [this, information] { report(static_cast<int>(information->reachability())); }, Qt::QueuedConnection);
}

void QtNetworkPathMonitor::cancel() {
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
