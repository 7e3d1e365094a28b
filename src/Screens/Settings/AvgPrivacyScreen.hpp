#pragma once
// "AVG / Privacy": the organisation's data as one ZIP download, and deleting
// the organisation after typing its name exactly as the local settings hold
// it; a deletion the server accepts signs the user out.
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundWork.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"

class QVBoxLayout;

namespace brevanto {

namespace ui {
class PaneAlerts;
class FileDialogs;
class SettingsFieldRow;
}  // namespace ui

class AvgPrivacyModel final : public QObject {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;
    // Ends the session (and wipes the local data); the model never waits for it.
    using SignOut = std::function<void()>;

    AvgPrivacyModel(ClientSource client, SignOut signOut, QObject* parent = nullptr);
    ~AvgPrivacyModel() override;

    void setOrgName(const QString& name);
    [[nodiscard]] const QString& orgName() const { return orgName_; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return errorMessage_; }

    void exportData();
    // The export and the deletion run on the session's workers from now on:
    // leaving the pane neither cancels nor loses them.
    void runAsSessionWork(PaneSessionWork session) { session_ = std::move(session); }
    [[nodiscard]] bool isExporting() const { return exporting_; }
    // The downloaded ZIP, waiting for its save dialog; taken once.
    std::optional<NamedFileData> takeExport();

    void openDeleteConfirmation();
    void cancelDelete();
    [[nodiscard]] bool showsDeleteConfirmation() const { return showDeleteDialog_; }
    void setConfirmName(const QString& name);
    [[nodiscard]] const QString& confirmName() const { return confirmName_; }
    // The typed name is the organisation's name (canonically equal, nothing trimmed).
    [[nodiscard]] bool confirmationMatches() const;
    [[nodiscard]] bool canDelete() const { return !deleting_ && confirmationMatches(); }
    void deleteAccount();
    [[nodiscard]] bool isDeleting() const { return deleting_; }
    [[nodiscard]] bool isDisabled() const { return deleting_ || exporting_; }

    // The texts of a failure, with the action's own fallback.
    [[nodiscard]] static QString errorText(const std::exception_ptr& error, const QString& fallback);

signals:
    void changed();
    // The ZIP arrived: the save dialog is to open.
    void exportReady();
    // The typed confirmation changed (the form itself stays as it is).
    void confirmChanged();

private:
    ClientSource client_;
    SignOut signOut_;
    QString orgName_;
    std::optional<QString> errorMessage_;
    bool exporting_ = false;
    std::optional<NamedFileData> exportDoc_;
    bool showDeleteDialog_ = false;
    QString confirmName_;
    bool deleting_ = false;
    PaneSessionWork session_;
    BackgroundWork work_;
};

class AvgPrivacyScreen final : public QWidget {
    Q_OBJECT
public:
    // On the environment's client, file panels (the system's when unset) and
    // organisation settings (whose name the deletion asks for); a deletion
    // ends with its endDeletedOrganization. Exports run as the environment's
    // session work when it has it.
    explicit AvgPrivacyScreen(const SettingsEnvironment& environment, QWidget* parent = nullptr);
    ~AvgPrivacyScreen() override;

    AvgPrivacyModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void saveExport();

    std::unique_ptr<AvgPrivacyModel> model_;
    SettingsEnvironment::Observe<std::optional<OrgSettingsRecord>> observeOrgSettings_;
    ui::FileDialogs& fileDialogs_;
    QWidget* scaffold_;
    QVBoxLayout* column_;
    ui::PaneAlerts* alerts_;
    QWidget* body_ = nullptr;
    QObject* observation_ = nullptr;
};

}  // namespace brevanto
