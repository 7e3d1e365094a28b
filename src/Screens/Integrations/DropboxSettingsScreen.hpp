#pragma once
// The Dropbox pane of the settings window: connection, the banner while the
// folder copies nothing, folder structure for invoices and receipts (saved
// as they are typed), and "Nu synchroniseren" with its status bar.
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "Screens/Integrations/DropboxSettingsModel.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace brevanto::ui {
class ActivitySpinner;
class BrevantoButton;
class DropboxMigrationBanner;
class InlineStatusBar;
class PaneAlerts;
class SectionSlot;
class SettingsDetailScaffold;
class SettingsFieldRow;
class TokenIconView;
}  // namespace brevanto::ui

namespace brevanto {

struct ScreenContext;
struct IntegrationsEnvironment;

class DropboxSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // Takes over the model; `close` pops the pane (after a disconnect).
    DropboxSettingsScreen(DropboxSettingsModel* model, std::function<void(QWidget*)> close, QWidget* parent = nullptr);
    ~DropboxSettingsScreen() override;

    DropboxSettingsModel& model() const { return *model_; }
    ui::DropboxMigrationBanner* banner() const { return banner_; }
    ui::SettingsFieldRow* templateField() const { return template_; }
    ui::SettingsFieldRow* receiptField(DropboxSettingsModel::ReceiptFolder which) const;
    ui::BrevantoButton* syncButton() const { return sync_; }
    ui::InlineStatusBar* statusBar() const { return bar_; }
    // A shown button by its accessible name.
    QAbstractButton* button(const QString& name) const;

    void confirmDisconnect();
    void confirmDisableSync();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    QPointer<DropboxSettingsModel> model_;
    bool quiet_ = false;  // while flushing as the pane hides: nothing is built
    std::function<void(QWidget*)> close_;
    ui::SettingsDetailScaffold* scaffold_;
    ui::PaneAlerts* alerts_;
    QWidget* spinnerBox_;
    QWidget* body_;
    ui::DropboxMigrationBanner* banner_;
    ui::SectionSlot* connection_;
    ui::SettingsFieldRow* template_;
    std::array<ui::SettingsFieldRow*, 3> receipts_{};
    QWidget* templateGroup_;
    QWidget* receiptGroup_;
    ui::SectionSlot* syncRows_;
    ui::BrevantoButton* sync_;
    ui::BrevantoButton* disableSync_;
    ui::InlineStatusBar* bar_;
    ui::ActivitySpinner* saving_;
    ui::TokenIconView* saved_;
};

QWidget* makeDropboxSettingsScreen(ScreenContext& context, QWidget* parent);
// The same on the area's environment (the integrations pane opens it so).
QWidget* makeDropboxSettingsPane(const IntegrationsEnvironment& environment, QWidget* parent);

}  // namespace brevanto
