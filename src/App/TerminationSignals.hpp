#pragma once
// SIGTERM, SIGINT and SIGHUP end the client as closing its window does: the
// event loop quits, background work is cancelled and the database is closed
// in order. The handler only writes a byte into a pipe; the main thread reads
// it through a socket notifier and asks the application to quit.
#include <QObject>

class QSocketNotifier;

namespace brevanto {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process, on the main thread.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The signal that arrived last (0 while none did).
    [[nodiscard]] int received() const { return received_; }

signals:
    // A termination signal arrived; the application quits right after.
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

}  // namespace brevanto
