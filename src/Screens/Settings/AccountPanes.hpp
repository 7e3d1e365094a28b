#pragma once
// The small panes of the settings window: a setting that lives in the web
// application (opened signed in, in the browser), security (the app lock and
// the passkeys page) and about (version and server).
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsPane.hpp"
#include "Screens/Settings/WebLinkRows.hpp"

class QAbstractButton;

namespace brevanto {

namespace ui {
class BrevantoButton;
class PlainButton;
class SettingsRow;
class SettingsToggleRow;
class TokenLabel;
}  // namespace ui

// Opens the web page `next` through a one-time session; "Bezig…" and disabled
// only while the request for the address runs (the browser shows the page).
class WebSettingDetail final : public QWidget {
    Q_OBJECT
public:
    WebSettingDetail(SettingsEnvironment& environment, SettingsPane pane, std::string next,
                     QWidget* parent = nullptr);
    bool working() const { return working_; }
    QAbstractButton* openButton() const;

private:
    void open();
    SettingsEnvironment& environment_;
    std::string next_;
    bool working_ = false;
    ui::BrevantoButton* button_;
};

class SecuritySettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SecuritySettingsScreen(SettingsEnvironment& environment, QWidget* parent = nullptr);

    // The biometry's name when the machine authenticates with one, else none.
    static std::optional<QString> biometry(const QString& methodName);
    static QString lockLabel(const std::optional<QString>& biometry);
    static QString lockDescription(const std::optional<QString>& biometry);

    bool bridgeWorking() const { return bridgeWorking_; }
    // The app-lock section, absent when this machine cannot authenticate.
    QWidget* lockSection() const { return lockSection_; }
    ui::SettingsToggleRow* lockToggle() const { return toggle_; }
    QAbstractButton* passkeysButton() const;
    ui::SettingsRow* passkeysRow() const { return passkeysLink_->shown(); }

private:
    void openPasskeys();
    SettingsEnvironment& environment_;
    bool bridgeWorking_ = false;
    QWidget* lockSection_ = nullptr;
    ui::SettingsToggleRow* toggle_ = nullptr;
    ui::PlainButton* passkeys_;
    std::optional<WebLinkRows> passkeysLink_;
};

class AboutScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AboutScreen(SettingsEnvironment& environment, QWidget* parent = nullptr);
    // The host of the base address, percent-encoded, or "—" without one.
    static QString serverHost(const std::string& baseURL);
    ui::SettingsRow* versionRow() const { return version_; }
    ui::SettingsRow* serverRow() const { return server_; }

private:
    ui::SettingsRow* version_;
    ui::SettingsRow* server_;
};

}  // namespace brevanto
