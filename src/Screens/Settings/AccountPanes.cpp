/*
 * Builds three settings panes: one that opens a web page in a signed-in session, one for the app
 * lock and the passkeys page, and one with the version and server. Each constructor assembles a
 * content widget and hands it to the shared pane scaffold. The panes that open a web page follow
 * the same path: a click sets a working flag and a busy look, openWebSession gets a path and a
 * callback, and the callback undoes both. The lock switch works differently: the lock answers
 * through a callback and a change signal, and both write its state back into the switch.
 */
#include "Screens/Settings/AccountPanes.hpp"

#include <QLabel>
#include <QUrl>

#include "App/AppLock.hpp"
#include "Screens/Settings/AppVersion.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;

namespace {
const QString kBusy = QStringLiteral("Bezig…");

void frame(QWidget* screen, const QString& title, QWidget* content) {
    installPaneScaffold(screen, title, content);
}

}  // namespace

// MARK: Web setting

WebSettingDetail::WebSettingDetail(SettingsEnvironment& environment, SettingsPane pane, std::string next,
                                   QWidget* parent)
    : QWidget(parent), environment_(environment), next_(std::move(next)),
      button_(new BrevantoButton(QStringLiteral("Openen"), ButtonTreatment::primary)) {
    using layout::Column, layout::Gap, layout::Stretch;
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button_->setAccessibleName(QStringLiteral("Openen"));
    auto* content = new QWidget;
    Column{
        Gap(Spacing::md),
        wrappedLabel(QStringLiteral("Deze instellingen open je in een beveiligd venster met je ingelogde sessie."),
                     Style::bodySm, Colors::fgMuted, nullptr),
        button_,
        Stretch,
    }.attachTo(content);
    connect(button_, &QAbstractButton::clicked, this, &WebSettingDetail::open);
    frame(this, SettingsPanes::title(pane), content);
}

QAbstractButton* WebSettingDetail::openButton() const { return button_; }

void WebSettingDetail::open() {
    // Drops a second click while a request runs, and a click when the environment has no opener.
    // The test comes before the flag is set because only the callback clears it; without an opener
    // the button would stay on "Bezig…".
    if (working_ || !environment_.openWebSession) return;
    working_ = true;
    button_->setText(kBusy);
    button_->setEnabled(false);
    // The answer can come after the pane was closed and deleted. The QPointer is null by then,
    // which a captured bare this could not show.
    QPointer<WebSettingDetail> self(this);
    // The busy state is set before this call, so a callback that runs at once still leaves the
    // button enabled. Its bool is not used: success and failure both restore the button.
    environment_.openWebSession(next_, [self](bool) {
        if (!self) return;
        self->working_ = false;
        self->button_->setText(QStringLiteral("Openen"));
        self->button_->setEnabled(true);
    });
}

// MARK: Security

std::optional<QString> SecuritySettingsScreen::biometry(const QString& methodName) {
    // The app lock names the machine's way of authenticating; the account's
    // password ("toegangscode") is no biometry.
    if (methodName.isEmpty() || methodName == QStringLiteral("toegangscode")) return std::nullopt;
    // Any other name passes unchanged: "Touch ID" stays "Touch ID", while "toegangscode" and an
    // empty name give nullopt. The label and description below choose their wording by that.
    return methodName;
}

// "Touch ID" gives "App-vergrendeling (Touch ID)"; without a biometry the parentheses are left out
// altogether.
QString SecuritySettingsScreen::lockLabel(const std::optional<QString>& biometry) {
    return biometry ? QStringLiteral("App-vergrendeling (%1)").arg(*biometry) : QStringLiteral("App-vergrendeling");
}

// The five minutes are fixed text in both variants and are not read from the lock, so they have to
// be kept in step with it by hand.
QString SecuritySettingsScreen::lockDescription(const std::optional<QString>& biometry) {
    if (biometry) {
        return QStringLiteral("Vergrendel Brevanto met %1 bij het openen en na 5 minuten op de achtergrond. "
                              "Ontgrendelen kan ook met je toegangscode.")
            .arg(*biometry);
    }
    return QStringLiteral("Vergrendel Brevanto bij het openen en na 5 minuten op de achtergrond. Ontgrendelen met je "
                          "toegangscode.");
}

SecuritySettingsScreen::SecuritySettingsScreen(SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), passkeys_(new PlainButton(Spacing::none)) {
    using layout::BoxItem, layout::Column, layout::Gap, layout::Stretch;
    // Collected in a vector because the lock section is added on some machines only. The stretch
    // goes in last and keeps the sections at the top.
    std::vector<BoxItem> sections{Gap(Spacing::xl)};
    BiometricAppLock* lock = environment_.appLock;
    // When this test fails, toggle_ and lockSection_ stay null, so users of lockToggle() and
    // lockSection() have to allow for that.
    if (lock != nullptr && lock->canEnable()) {
        const auto named = biometry(QString::fromStdString(lock->biometryName()));
        auto* group = new SettingsGroup(false);
        toggle_ = new SettingsToggleRow(lockLabel(named), lock->isEnabled(), std::nullopt);
        group->addRow(toggle_);
        auto* description = wrappedLabel(lockDescription(named), Style::bodySm, Colors::fgMuted, nullptr);
        lockSection_ = headedSection(QStringLiteral("App-vergrendeling"), {group, description});
        sections.emplace_back(lockSection_);
        // The lock comes from the environment and is not owned by this pane, so both handlers
        // check that it still exists.
        QPointer<BiometricAppLock> guarded(lock);
        // On and off both ask for the device owner's authentication; the
        // switch shows what is in force afterwards.
        connect(toggle_, &SettingsToggleRow::toggled, this, [this, guarded](bool on) {
            if (!guarded) return;
            QPointer<SecuritySettingsScreen> self(this);
            guarded->requestEnabled(on, [self](bool now) {
                // If the user asks for on and the answer is false, the switch goes back to off.
                if (self && self->toggle_) self->toggle_->setOn(now);
            });
        });
        // Follows changes that did not start at this switch too. With this as the context object,
        // Qt drops the connection when the pane is destroyed.
        connect(lock, &BiometricAppLock::isEnabledChanged, this, [this, guarded] {
            if (guarded) toggle_->setOn(guarded->isEnabled());
        });
    }
    auto* group = new SettingsGroup(false);
    passkeys_->setAccessibleName(QStringLiteral("Passkeys & tweestapsverificatie"));
    passkeys_->setCursor(Qt::PointingHandCursor);
    group->addRow(passkeys_);
    passkeys_->row()->setContentsMargins(QMargins());  // the row inside brings the chrome
    auto* passkeysNote = wrappedLabel(
        QStringLiteral("Passkeys laten je inloggen met je gezicht of vingerafdruk. Beheer ze in een beveiligd "
                       "venster."),
        Style::bodySm, Colors::fgMuted, nullptr);
    sections.emplace_back(headedSection(QStringLiteral("Passkeys & 2FA"), {group, passkeysNote}));
    sections.emplace_back(Stretch);
    auto* content = new QWidget;
    Column(std::move(sections)).attachTo(content);
    // openPasskeys and passkeysRow dereference this optional without a test, so it must be filled
    // before the constructor ends.
    passkeysLink_.emplace(passkeys_, QStringLiteral("Passkeys & tweestapsverificatie"), BrevantoIcon::apparaat);
    connect(passkeys_, &QAbstractButton::clicked, this, &SecuritySettingsScreen::openPasskeys);
    frame(this, QStringLiteral("Beveiliging"), content);
}

QAbstractButton* SecuritySettingsScreen::passkeysButton() const { return passkeys_; }

void SecuritySettingsScreen::openPasskeys() {
    // The same guard as in WebSettingDetail::open: one request at a time, and no busy state
    // without an opener to end it.
    if (bridgeWorking_ || !environment_.openWebSession) return;
    bridgeWorking_ = true;
    passkeysLink_->setBusy(true);
    QPointer<SecuritySettingsScreen> self(this);
    environment_.openWebSession("/account/2fa", [self](bool) {
        if (!self) return;
        self->bridgeWorking_ = false;
        self->passkeysLink_->setBusy(false);
    });
}

// MARK: About

QString AboutScreen::serverHost(const std::string& baseURL) {
    // A port or path in the base address is left out. Text without a scheme and "//" is parsed by
    // QUrl as a path, so its host is empty and the dash is shown.
    const QString host = QUrl(QString::fromStdString(baseURL)).host(QUrl::FullyEncoded);
    return host.isEmpty() ? QStringLiteral("—") : host;
}

// The environment is read here once and not kept, so a later change of the base address shows only
// in a newly built pane.
AboutScreen::AboutScreen(SettingsEnvironment& environment, QWidget* parent) : QWidget(parent) {
    auto* group = new SettingsGroup(false);
    version_ = new SettingsRow(QStringLiteral("Versie"), BrevantoIcon::info, appVersionString(), false, Colors::fg);
    server_ = new SettingsRow(QStringLiteral("Server"), BrevantoIcon::server, serverHost(environment.baseURL), false,
                              Colors::fg);
    group->addRow(version_);
    group->addRow(server_);
    auto* content = new QWidget;
    layout::Column{group, layout::Stretch}.attachTo(content);
    frame(this, QStringLiteral("Over"), content);
}

}  // namespace brevanto
