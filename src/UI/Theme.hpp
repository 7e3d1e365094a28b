#pragma once
// The client's appearance (light or dark), the palette built from the colour
// tokens, and the application style. The desktop's choice comes from the
// freedesktop settings portal ("org.freedesktop.appearance" "color-scheme").
#include <QObject>
#include <QPalette>
#include <QString>

#include <atomic>

#include "UI/Appearance.hpp"

class QApplication;

namespace brevanto::ui {

class Theme : public QObject {
    Q_OBJECT
public:
    static Theme& instance();

    Appearance appearance() const { return current(); }
    // The same without touching the instance: safe from any thread, at any time.
    static Appearance current() { return appearance_.load(std::memory_order_relaxed); }
    AppearanceChoice choice() const { return choice_; }

    // Forces one look (tests, and the user's explicit choice).
    void setAppearance(Appearance appearance);
    // light and dark force that look; system follows the desktop's setting,
    // read from the settings portal and kept up to date while it changes
    // (until the portal answers, and where none runs, the desktop palette's
    // lightness as it was when the theme was installed).
    void setChoice(AppearanceChoice choice);

    // The D-Bus connection (by name) on which the settings portal is asked;
    // empty is the session bus. Takes effect at the next setChoice(system).
    void setPortalBus(const QString& connectionName);

    // The palette of the current appearance, or of a given one.
    QPalette palette() const { return palette(appearance()); }
    static QPalette palette(Appearance appearance);

    // Sets the application style (Fusion under the design system's proxy), the
    // palette and the default font, and keeps the palette in step with the
    // appearance, with the keyboard focus ring and the program's accessibility
    // interfaces. Call once after the QApplication exists and fonts are registered.
    void install(QApplication& app);

    // The look of a portal "color-scheme" value: 1 is dark, 2 light, 0 (no
    // preference) and anything else light.
    static Appearance appearanceForColorScheme(uint value);

signals:
    void appearanceChanged(brevanto::ui::Appearance appearance);

private:
    Theme() = default;
    void apply(Appearance appearance);
    void followDesktop(Appearance appearance);
    void watchPortal();

    static inline std::atomic<Appearance> appearance_{Appearance::light};
    AppearanceChoice choice_ = AppearanceChoice::light;
    Appearance desktopPalette_ = Appearance::light;  // the look of the palette the desktop gave
    QApplication* app_ = nullptr;
    QObject* portal_ = nullptr;  // the portal watcher, made on first use
    QString portalBus_;
};

}  // namespace brevanto::ui
