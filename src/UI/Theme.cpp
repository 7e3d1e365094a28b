/*
 * Holds the light or dark look of the application and spreads it as a Qt palette and a signal. A
 * choice is either fixed or follows the desktop; when it follows, watchPortal listens for the
 * portal's change signal and also asks for the present value, and both results pass through
 * colorSchemeOf, appearanceForColorScheme and followDesktop to apply. apply announces a look only
 * when it differs from the current one. install records the brightness of the desktop's own
 * palette, from which setChoice starts in system mode, so install belongs before that call.
 */
#include "UI/Theme.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "UI/Accessibility.hpp"
#include "UI/BrevantoStyle.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/KeyboardAccess.hpp"

namespace brevanto::ui {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
// When no answer comes in this time the call ends as an error, which leaves the look as it is.
constexpr int kPortalTimeoutMs = 1000;

// The portal wraps the value in one or two variants depending on its version.
std::optional<uint> colorSchemeOf(QVariant value) {
    // Peels off wrappers until a plain value is left, three at most: a variant in a variant around
    // 1 takes two passes and gives 1.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme;
}

}  // namespace

// Receives the portal's SettingChanged signal and the answer to Read.
class PortalWatcher : public QObject {
    Q_OBJECT
public:
    explicit PortalWatcher(QObject* parent) : QObject(parent) {}

    // Called without a check, so it has to be set before the signal is connected.
    std::function<void(Appearance)> onScheme;

public slots:
    // Found at run time by the name and argument type in watchPortal's SLOT text; a rename here
    // has to be made there too, or the connection fails.
    void settingChanged(const QDBusMessage& message) {
        const auto args = message.arguments();
        if (args.size() != 3 || args[0].toString() != kAppearanceNamespace || args[1].toString() != kColorSchemeKey) {
            return;
        }
        if (auto scheme = colorSchemeOf(args[2])) onScheme(Theme::appearanceForColorScheme(*scheme));
    }
};

Theme& Theme::instance() {
    static Theme* theme = new Theme;  // lives until the process ends
    return *theme;
}

Appearance Theme::appearanceForColorScheme(uint value) {
    // Only 1 is dark; 0, 2 and any other number give light.
    return value == 1 ? Appearance::dark : Appearance::light;
}

// Fixes the choice as well, so followDesktop drops later desktop changes until system is chosen
// again.
void Theme::setAppearance(Appearance appearance) {
    choice_ = appearance == Appearance::dark ? AppearanceChoice::dark : AppearanceChoice::light;
    apply(appearance);
}

void Theme::setChoice(AppearanceChoice choice) {
    choice_ = choice;
    switch (choice) {
    case AppearanceChoice::light: apply(Appearance::light); break;
    case AppearanceChoice::dark: apply(Appearance::dark); break;
    case AppearanceChoice::system:
        // The palette's brightness gives a look at once; the portal's answer may correct it later,
        // or never come.
        apply(desktopPalette_);
        watchPortal();
        break;
    }
}

void Theme::followDesktop(Appearance appearance) {
    if (choice_ == AppearanceChoice::system) apply(appearance);
}

// Takes effect the next time watchPortal runs, which then makes a new watcher on the new bus; an
// empty name means the session bus.
void Theme::setPortalBus(const QString& connectionName) {
    if (connectionName == portalBus_) return;
    portalBus_ = connectionName;
    delete portal_;  // its signal connection belongs to the old bus
    portal_ = nullptr;
}

void Theme::watchPortal() {
    auto bus = portalBus_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(portalBus_);
    if (!bus.isConnected()) return;  // no desktop session: keep the current look
    // One watcher serves repeated system choices, while the Read below goes out each time.
    // Connecting first means a change that comes between the two is still heard.
    if (!portal_) {
        auto* watcher = new PortalWatcher(this);
        watcher->onScheme = [this](Appearance a) { followDesktop(a); };
        bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), watcher,
                    SLOT(settingChanged(QDBusMessage)));
        portal_ = watcher;
    }
    // Asked without blocking: the look follows when the answer comes.
    auto call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << kAppearanceNamespace << kColorSchemeKey;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // Deferred, so w stays usable below and is freed on the early return too.
        w->deleteLater();
        QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError()) return;  // no portal: keep the current look
        if (auto scheme = colorSchemeOf(reply.value())) followDesktop(appearanceForColorScheme(*scheme));
    });
}

void Theme::apply(Appearance appearance) {
    const bool changed = appearance != this->appearance();
    // Stored before the palette and the signal go out, so listeners that read it find the new
    // look. Without an installed application only the palette step is skipped.
    appearance_.store(appearance, std::memory_order_relaxed);
    if (app_ && changed) {
        QApplication::setPalette(palette(appearance));
    }
    if (changed) emit appearanceChanged(appearance);
}

QPalette Theme::palette(Appearance a) {
    namespace C = BrevantoTokens::Colors;
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const ColorToken& token, Appearance ap) {
        p.setColor(QPalette::All, role, token.resolve(ap));
    };
    set(QPalette::Window, C::bgApp, a);
    set(QPalette::WindowText, C::fg, a);
    set(QPalette::Base, C::bgSurface, a);
    set(QPalette::AlternateBase, C::bgSunken, a);
    set(QPalette::Text, C::fg, a);
    set(QPalette::PlaceholderText, C::fgSubtle, a);
    set(QPalette::Button, C::bgSurface, a);
    set(QPalette::ButtonText, C::fg, a);
    set(QPalette::BrightText, C::dangerDot, a);
    set(QPalette::Highlight, C::accent, a);
    set(QPalette::HighlightedText, C::accentInk, a);
    set(QPalette::ToolTipBase, C::bgSurface, a);
    set(QPalette::ToolTipText, C::fg, a);
    set(QPalette::Link, C::infoDot, a);
    set(QPalette::LinkVisited, C::plumDot, a);
    // Fusion draws bevels and frames from these.
    set(QPalette::Light, C::bgSurface, a);
    set(QPalette::Midlight, C::border, a);
    set(QPalette::Mid, C::borderStrong, a);
    set(QPalette::Dark, C::borderStrong, a);
    set(QPalette::Shadow, C::borderStrong, a);
    // These come after the assignments for All, which would otherwise overwrite the Disabled
    // group.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, C::fgSubtle.resolve(a));
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, C::fgSubtle.resolve(a));
    return p;
}

void Theme::install(QApplication& app) {
    app_ = &app;
    // What the desktop's own palette looks like, before the design system's replaces it.
    desktopPalette_ = app.palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
    QApplication::setStyle(new BrevantoStyle);
    // Takes the stored look, so one chosen before install is kept.
    QApplication::setPalette(palette(appearance()));
    QApplication::setFont(BrevantoTokens::Typography::font(BrevantoTokens::Typography::Style::bodyMd));
    KeyboardAccess::install();
    installAccessibility();
}

}  // namespace brevanto::ui

#include "Theme.moc"
