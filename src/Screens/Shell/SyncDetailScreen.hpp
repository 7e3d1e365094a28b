#pragma once
// The state of synchronisation and a few diagnostics: the status, the last
// failure with its time, "Nu synchroniseren", and the queued changes,
// conflicts, last successful sync, pull cursor and device id. It reloads the
// diagnostics whenever the status text changes.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QLabel;

namespace brevanto {
class AppEnvironment;
}

namespace brevanto::shell {

class SyncChip;

class SyncDetailScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SyncDetailScreen(AppEnvironment& environment, QWidget* parent = nullptr);

    // The texts of the diagnostics.
    static QString lastSyncText(const std::optional<std::string>& lastSuccessfulSyncAt);
    static QString cursorText(const std::optional<std::string>& cursor);
    static QString deviceIdText(const std::string& deviceId);
    QString value(const QString& rowLabel) const;

signals:
    void loaded();

private:
    void load();
    void refreshStatus();
    void refreshValues();

    AppEnvironment& environment_;
    std::int64_t pendingCount_ = 0;
    std::int64_t conflictCount_ = 0;
    std::optional<std::string> cursor_;
    std::optional<std::string> lastSuccessfulSyncAt_;
    std::uint64_t loadSequence_ = 0;
    std::string loadedForLabel_;
    QWidget* failure_;
    QLabel* failureMessage_;
    QLabel* failureTime_;
    QLabel* values_[5];
};

}  // namespace brevanto::shell
