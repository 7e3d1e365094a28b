#pragma once
// The organisation switcher of the account menu ("Organisatie wisselen"):
// the user's organisations from the server, the current one marked "Huidig",
// and a confirmed switch of the session to another one. The shell shows it in
// a window-modal sheet; a successful switch closes that sheet.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "APIClient/OrgMembership.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"

class QMessageBox;
class QVBoxLayout;

namespace brevanto {

class ErrorAlertSlot;
namespace ui {
class Avatar;
class OneLineLabel;
class PlainButton;
class SettingsGroup;
class StatusBadge;
}  // namespace ui

class OrgSwitcherModel final : public QObject {
    Q_OBJECT
public:
    using Outcome = SettingsEnvironment::SwitchOutcome;
    static inline const QString kLoadFailed = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");
    static inline const QString kNotMember = QStringLiteral("Je bent geen lid meer van deze organisatie.");
    static inline const QString kOffline = QStringLiteral("Geen verbinding. Controleer je internet en probeer het opnieuw.");
    static inline const QString kFailed = QStringLiteral("Wisselen is niet gelukt. Probeer het opnieuw.");

    explicit OrgSwitcherModel(SettingsEnvironment& environment, QObject* parent = nullptr);

    static QString roleLabel(const std::string& role);
    static QString confirmationTitle(const std::optional<OrgMembership>& target);

    // keepError: the reload after "no longer a member" keeps that message.
    void load(bool keepError = false);
    void choose(const OrgMembership& membership);
    void cancel();
    void confirm();

    const std::optional<std::vector<OrgMembership>>& memberships() const { return memberships_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool switching() const { return switching_; }
    // The organisation a running switch goes to.
    const std::optional<std::string>& switchingTo() const { return switchingTo_; }
    const std::optional<OrgMembership>& pendingTarget() const { return pendingTarget_; }
    QString serviceDomain() const;

signals:
    void changed();
    void confirmationRequested();
    // The confirmed switch has begun (it runs on in the session).
    void switchStarted();
    void switched();

private:
    SettingsEnvironment& environment_;
    std::optional<std::vector<OrgMembership>> memberships_;
    std::optional<QString> errorMessage_;
    bool switching_ = false;
    std::optional<std::string> switchingTo_;
    std::optional<OrgMembership> pendingTarget_;
    LatestOnly loadSequence_;
    BackgroundWork work_;
};

class OrgSwitcherScreen final : public QWidget {
    Q_OBJECT
public:
    explicit OrgSwitcherScreen(SettingsEnvironment environment, QWidget* parent = nullptr);

    OrgSwitcherModel& model() { return *model_; }
    QAbstractButton* rowButton(const std::string& organizationId) const;
    QMessageBox* confirmation() const { return confirmation_; }
    QWidget* body() const { return body_; }
    std::optional<QString> shownError() const;

protected:

private:
    struct MembershipRow {
        std::string organizationId;
        ui::PlainButton* button = nullptr;
        ui::Avatar* avatar = nullptr;
        ui::OneLineLabel* name = nullptr;
        ui::OneLineLabel* role = nullptr;
        ui::StatusBadge* badge = nullptr;
    };
    MembershipRow makeRow(const std::string& organizationId);
    // The model into the kept widgets; the rows are made anew only when other organisations are listed.
    void showModel();
    void askConfirmation();

    SettingsEnvironment environment_;
    OrgSwitcherModel* model_;
    ErrorAlertSlot* errorAlert_;
    QWidget* scaffoldColumn_;
    QVBoxLayout* bodyColumn_ = nullptr;
    QWidget* body_;
    QWidget* loading_;
    QWidget* empty_ = nullptr;
    ui::SettingsGroup* group_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    std::vector<MembershipRow> rows_;
};

}  // namespace brevanto
