#pragma once
// The state of synchronisation and a few diagnostics: the status, the last
// failure with its time, "Nu synchroniseren", every own change the server
// refused as a conflict (a conflict banner each, to apply it again or keep the
// server's version), and the queued changes, conflicts, last successful sync,
// pull cursor and device id, with the changes set aside because they could
// not be read. It reloads the diagnostics whenever the status
// text changes.
#include "Support/LatestOnly.hpp"
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Screens/Common/KeptChangeView.hpp"

class QLabel;
class QVBoxLayout;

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

    // A record with own changes the server refused, as the list shows it.
    struct KeptConflict {
        SyncEntityType entityType{};
        std::string entityId;
        std::string title;    // what the record is called, or empty
        // The kept change as it stands: why, whether the record still takes
        // the kept values, and the fields at stake.
        KeptChangeView view;
        bool operator==(const KeptConflict&) const = default;
    };
    static QString conflictText(const KeptConflict& conflict);

    // An outbox row that could not be read and was set aside, as the list names it.
    struct SetAsideEntry {
        std::string entityType;  // as stored
        std::string title;       // what the record is called, or empty
        bool operator==(const SetAsideEntry&) const = default;
    };
    static QString setAsideText(const std::vector<SetAsideEntry>& entries);

signals:
    void loaded();

protected:
    // A conflict's choice that takes the keyboard is scrolled into view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void refreshStatus();
    void refreshValues();
    void showConflicts(const std::vector<KeptConflict>& conflicts);
    void choose(const KeptConflict& conflict, bool applyAgain);

    AppEnvironment& environment_;
    std::int64_t pendingCount_ = 0;
    std::vector<std::string> waitingFiles_;
    std::vector<SetAsideEntry> setAside_;
    std::int64_t conflictCount_ = 0;
    std::optional<std::string> cursor_;
    std::optional<std::string> lastSuccessfulSyncAt_;
    LatestOnly loadSequence_;
    std::string loadedForLabel_;
    QWidget* failure_;
    QLabel* failureMessage_;
    QLabel* failureTime_;
    QLabel* values_[5];
    QLabel* waitingFilesLabel_;
    QLabel* setAsideLabel_;
    QWidget* conflictsSection_;
    QVBoxLayout* conflictsList_;
    std::vector<KeptConflict> shownConflicts_;
};

}  // namespace brevanto::shell
