#pragma once
// "Activiteitenlog": what the organisation's users did, as the server
// records it, in pages of 50 with "Meer laden". Online only: opened while
// offline it asks nothing and says so.
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "APIClient/AuditModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundWork.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Support/Clock.hpp"
#include "UI/BrevantoIcon.hpp"

class QVBoxLayout;

namespace brevanto::ui {
class PaneAlerts;
}

namespace brevanto {

class AuditLogModel final : public QObject {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;
    static constexpr std::int64_t limit = 50;

    AuditLogModel(ClientSource client, std::function<bool()> isOffline, QObject* parent = nullptr);
    ~AuditLogModel() override;

    void load();
    void loadMore();

    [[nodiscard]] const std::vector<NativeAuditEntry>& entries() const { return entries_; }
    [[nodiscard]] bool hasMore() const { return hasMore_; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] std::int64_t offset() const { return offset_; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return errorMessage_; }
    [[nodiscard]] bool isOffline() const { return isOffline_ && isOffline_(); }

    // The row texts of an entry.
    [[nodiscard]] static QString actionLabel(const std::string& action);
    [[nodiscard]] static ui::BrevantoIcon entityIcon(const std::string& entityType);
    [[nodiscard]] static bool isScheduled(const std::string& action) { return action == "invoice.scheduled"; }
    // Relative Dutch words for an ISO moment (with or without fraction); the
    // text itself when it is none.
    [[nodiscard]] static QString relativeTime(const std::string& timestamp, TimePoint now);

signals:
    void changed();

private:
    void request(std::int64_t offset, bool first);

    ClientSource client_;
    std::function<bool()> isOffline_;
    std::vector<NativeAuditEntry> entries_;
    bool hasMore_ = false;
    bool loading_ = false;
    std::int64_t offset_ = 0;
    std::optional<QString> errorMessage_;
    BackgroundWork work_;
};

class AuditLogScreen final : public QWidget {
    Q_OBJECT
public:
    // On the environment's client; its clock gives the moment the entries' ages are counted from.
    explicit AuditLogScreen(const SettingsEnvironment& environment, QWidget* parent = nullptr);
    ~AuditLogScreen() override;

    AuditLogModel& model() { return *model_; }
    QWidget* moreButton() const;

protected:

private:
    void refresh();

    std::unique_ptr<AuditLogModel> model_;
    QVBoxLayout* column_;
    ui::PaneAlerts* alerts_;
    QWidget* body_ = nullptr;
    const Clock& clock_;
};

}  // namespace brevanto
