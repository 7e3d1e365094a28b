#pragma once
// "Debug": a read-only page of the build, the server, the local sync
// bookkeeping, the account, the cached organisation fonts and the recent
// errors, all from local sources; "Kopieer bugmelding" copies the same facts
// as a plain-text report for a bug report.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "App/OrgFontSync.hpp"
#include "App/SingleShotTimer.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "Persistence/ActionQueueRepository.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Support/Clock.hpp"

class QVBoxLayout;

namespace brevanto {

namespace ui {
class BrevantoButton;
class LabeledValueText;
class Clipboard;
}  // namespace ui

// "Debian GNU/Linux 12", "Fedora Linux 40.1.2": the os-release NAME and the
// VERSION_ID's major and minor, with the patch only when it is not 0.
[[nodiscard]] QString platformVersionString(std::string_view osRelease);
// The same for this machine (/etc/os-release, else /usr/lib/os-release).
[[nodiscard]] QString platformVersionString();
// The modification time of the running executable.
[[nodiscard]] std::optional<TimePoint> appBuildDate();


class DebugReportModel final : public QObject {
    Q_OBJECT
public:
    struct ErrorEntry {
        QUuid id;
        QString label;
        QString detail;
    };
    // What the page has read so far (neutral until the load fills it in).
    struct Loaded {
        std::string orgId;
        std::int64_t pendingCount = 0;
        std::int64_t conflictCount = 0;
        std::optional<std::string> cursor;
        std::optional<std::string> lastSuccessfulSyncAt;
        std::vector<ErrorEntry> actionErrors;
        std::vector<ErrorEntry> uploadErrors;
        std::size_t fontFiles = 0;
        std::size_t fontVariants = 0;
    };

    // Reads the facts of `environment` (its debug facts, base URL, device,
    // stored organisation, sync status and clock).
    DebugReportModel(const SettingsEnvironment& environment, TimerFactory timers = qtTimerFactory(),
                     QObject* parent = nullptr);
    ~DebugReportModel() override;

    // Reads every source on a worker; a load still running is dropped.
    void load();
    [[nodiscard]] const Loaded& loaded() const { return loaded_; }
    [[nodiscard]] std::vector<ErrorEntry> allErrors() const;
    [[nodiscard]] QString lastSyncText() const;
    [[nodiscard]] QString buildTimeText() const;
    [[nodiscard]] QString statusLabel() const;
    [[nodiscard]] QString fontLastErrorText() const;
    [[nodiscard]] const SettingsEnvironment& environment() const { return environment_; }
    // The report: lines joined with LF, no LF after the last.
    [[nodiscard]] QString makeDebugReport() const;

    // Copies the report and shows "Gekopieerd" for 2 seconds.
    void copyReport(ui::Clipboard& clipboard);
    [[nodiscard]] bool isCopied() const { return copied_; }

signals:
    void changed();

private:
    SettingsEnvironment environment_;
    Loaded loaded_;
    LatestOnly generation_;
    bool copied_ = false;
    TimerFactory timers_;
    std::vector<std::unique_ptr<SingleShotTimer>> copyTimers_;
    BackgroundWork work_;
};

class DebugSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    // The page follows the environment's sync status and sign-in failure
    // (it reloads when the status text changes) and copies to its clipboard
    // (the system's when unset); its timers are the environment's.
    explicit DebugSettingsScreen(const SettingsEnvironment& environment, QWidget* parent = nullptr);
    ~DebugSettingsScreen() override;

    DebugReportModel& model() { return *model_; }
    ui::BrevantoButton* copyButton() const { return copy_; }

protected:

private:
    // The report's facts into the page's rows.
    void refresh();
    void showErrors(const std::vector<DebugReportModel::ErrorEntry>& errors);

    std::unique_ptr<DebugReportModel> model_;
    ui::Clipboard& clipboard_;
    ui::BrevantoButton* copy_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    std::vector<ui::LabeledValueText*> factValues_;
    QWidget* errorsSection_ = nullptr;
    QWidget* errorsGroup_ = nullptr;
    std::vector<std::pair<QString, QString>> shownErrors_;
    QString lastStatus_;
    bool started_ = false;
};

}  // namespace brevanto
