#pragma once
// The inbox's pane of the settings window: scan switch, folder names, the
// learned rules and the link to the mail accounts page.
#include <QPointer>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "Screens/Inbox/MiraboSettingsModel.hpp"

class QAbstractButton;

namespace brevanto::ui {
class ActivitySpinner;
class PaneAlerts;
class SectionSlot;
class SettingsDetailScaffold;
class SettingsGroup;
class SettingsFieldRow;
class SettingsToggleRow;
class TokenIconView;
}  // namespace brevanto::ui

namespace brevanto {

struct ScreenContext;

class MiraboSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // Takes the model over; when the pane closes the model finishes a waiting
    // save and then goes.
    explicit MiraboSettingsScreen(MiraboSettingsModel* model, QWidget* parent = nullptr);
    ~MiraboSettingsScreen() override;

    MiraboSettingsModel* model() const { return model_.data(); }
    ui::SettingsToggleRow* scanToggle() const { return scan_; }
    ui::SettingsFieldRow* folderField(MiraboSettingsModel::Folder which) const;
    QWidget* rulesBox() const { return rulesBox_; }
    QAbstractButton* accountsButton() const { return accounts_; }
    QWidget* toolbarIndicator() const { return indicator_; }
    // Asks "Regel verwijderen?" and deletes on yes.
    void confirmDeleteRule(const NativeMiraboRule& rule);

protected:

private:
    void refresh();
    // Gives the learned rules their rows; a rule that stays keeps its row.
    void showRules();
    QWidget* ruleRow(const NativeMiraboRule& rule);

    QPointer<MiraboSettingsModel> model_;
    ui::SettingsDetailScaffold* scaffold_;
    ui::PaneAlerts* alerts_;
    ui::SettingsToggleRow* scan_;
    QWidget* foldersSection_;
    std::array<ui::SettingsFieldRow*, 3> folders_{};
    QWidget* rulesBox_;
    QAbstractButton* accounts_;
    QWidget* indicator_;
    ui::ActivitySpinner* spinner_;
    ui::TokenIconView* check_;
    QWidget* rulesEmpty_;
    ui::SettingsGroup* rulesGroup_;
    std::vector<std::pair<std::string, ui::SectionSlot*>> ruleRows_;  // by rule id, in the list's order
};

QWidget* makeMiraboSettingsScreen(ScreenContext& context, QWidget* parent);

}  // namespace brevanto
