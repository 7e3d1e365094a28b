#pragma once
// The devices pane ("Apparaten"): the organisation's signed-in apps and
// browser sessions as the server lists them, fetched each time the pane is
// shown and on "Vernieuwen" (F5, Ctrl+R). Each can be revoked after a
// confirmation; this installation's own device carries "Dit apparaat".
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "APIClient/OrgSessionModels.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"

class QMessageBox;
class QScrollArea;

namespace brevanto {

class ErrorAlertSlot;
class DeviceSessionRow;
namespace ui {
class BrevantoListCard;
}

class DeviceSessionsModel final : public QObject {
    Q_OBJECT
public:
    static inline const QString kLoadFailed = QStringLiteral("Sessies laden mislukt. Probeer het opnieuw.");
    static inline const QString kRevokeFailed = QStringLiteral("Intrekken mislukt. Probeer het opnieuw.");

    DeviceSessionsModel(SettingsEnvironment& environment, QObject* parent = nullptr);

    static QString sessionTitle(const OrgSession& session);
    // Name, the address when there is one, and the last-seen day in the
    // organisation's date format (Amsterdam days), joined with " · ".
    static QString sessionSubtitle(const OrgSession& session, const std::optional<std::string>& dateFormat);
    static QString lastSeenText(const std::string& lastSeenAt, const std::optional<std::string>& dateFormat);

    bool isCurrentDevice(const OrgSession& session) const;
    QString confirmationTitle(const OrgSession& session) const;
    QString confirmationMessage(const OrgSession& session) const;

    const std::vector<OrgSession>& sessions() const { return sessions_; }
    std::vector<OrgSession> devices() const;
    std::vector<OrgSession> browserSessions() const;
    bool isLoading() const { return loading_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<OrgSession>& pendingRevoke() const { return pendingRevoke_; }
    const std::optional<std::string>& revokingId() const { return revokingId_; }
    std::optional<std::string> dateFormat() const;

    void load();
    void deliverOrgSettings(const std::optional<OrgSettingsRecord>& row);
    void requestRevoke(const OrgSession& session);
    void cancelRevoke();
    // Revokes the session waiting for confirmation.
    void revoke();

signals:
    void changed();
    // A confirmation is to be asked for pendingRevoke.
    void confirmationRequested();

private:
    SettingsEnvironment& environment_;
    std::vector<OrgSession> sessions_;
    bool loading_ = true;
    std::optional<QString> errorMessage_;
    std::optional<OrgSession> pendingRevoke_;
    std::optional<std::string> revokingId_;
    std::optional<OrgSettingsRecord> orgSettings_;
    LatestOnly loadSequence_;
};

class DeviceSessionsScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    explicit DeviceSessionsScreen(SettingsEnvironment& environment, QWidget* parent = nullptr);

    DeviceSessionsModel& model() { return *model_; }
    QList<QWidget*> makeToolbarItems(QWidget* parent) override;
    // The confirmation while it is open.
    QMessageBox* confirmation() const { return confirmation_; }
    // The "Intrekken" button of a session's row, when it shows one.
    QAbstractButton* revokeButton(const std::string& id) const;
    QWidget* body() const { return body_; }
    QAbstractButton* refreshButton() const { return refresh_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAbstractButton* refresh_ = nullptr;
    // One of the two lists: its box (header and card) and its rows by kind and id.
    struct Section {
        QWidget* box = nullptr;
        ui::BrevantoListCard* card = nullptr;
    };
    // Where the user was when a reload hid the list.
    struct KeptView {
        bool active = false;
        QPointer<QWidget> focus;
        QPointer<QWidget> movedTo;
        int scroll = -1;
    };
    // The model into the kept widgets; a list's rows are made anew only when other sessions are listed.
    void showModel();
    void showSection(Section& section, const std::vector<OrgSession>& sessions);
    void keepView();
    void restoreView();
    QScrollArea* scrollArea() const;
    void askConfirmation();

    DeviceSessionsModel* model_;
    ErrorAlertSlot* errorAlert_;
    QWidget* body_;
    QWidget* loading_;
    QWidget* empty_;
    Section devices_;
    Section browsers_;
    KeptView kept_;
    QPointer<QMessageBox> confirmation_;
};

}  // namespace brevanto
