#pragma once
// The integrations page of the settings window: five cards (Google, Dropbox,
// Bunq, Mollie, bank statement upload) with their chips, subtitles and
// actions. The whole page is disabled while an action runs.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "Screens/Integrations/IntegrationsModel.hpp"
#include "UI/BrevantoIcon.hpp"

class QAbstractButton;

namespace brevanto::ui {
class ApiKeyField;
class FileDialogs;
class PaneAlerts;
class SectionSlot;
class SettingsDetailScaffold;
}  // namespace brevanto::ui

namespace brevanto {

struct ScreenContext;

class IntegrationsSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // `openDropbox` pushes the Dropbox pane ("dropboxSync") onto the page's stack.
    IntegrationsSettingsScreen(IntegrationsModel* model, ui::FileDialogs& dialogs, std::function<void(QWidget*)> openDropbox,
                               QWidget* parent = nullptr);

    IntegrationsModel& model() const { return *model_; }
    ui::ApiKeyField* bunqKeyField() const { return bunqKey_; }
    ui::ApiKeyField* mollieKeyField() const { return mollieKey_; }
    // A shown button by its accessible name (null when none).
    QAbstractButton* button(const QString& name) const;
    // The chip label of a card by its title.
    QString chip(const QString& card) const;
    // The statement file dialog ("Bestand uploaden").
    void chooseStatement();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QWidget* card(const QString& title, std::optional<ui::BrevantoIcon> icon, const IntegrationsModel::Chip& chip,
                  const QString& subtitle, bool ownValue, QWidget* actions);

    QPointer<IntegrationsModel> model_;
    ui::FileDialogs& dialogs_;
    std::function<void(QWidget*)> openDropbox_;
    ui::SettingsDetailScaffold* scaffold_;
    ui::PaneAlerts* alerts_;
    QWidget* cards_;
    // A loading line, then the Google, Dropbox, Bunq, Mollie and bank import cards.
    ui::SectionSlot* loading_;
    std::array<ui::SectionSlot*, 5> cardSlots_{};
    ui::ApiKeyField* bunqKey_;
    ui::ApiKeyField* mollieKey_;
    QWidget* bunqForm_;
    QWidget* mollieForm_;
    QPointer<QAbstractButton> bunqConnect_;
    QPointer<QWidget> watchedWindow_;
    bool reloadOnReturn_ = false;
};

QWidget* makeIntegrationsSettingsScreen(ScreenContext& context, QWidget* parent);

}  // namespace brevanto
