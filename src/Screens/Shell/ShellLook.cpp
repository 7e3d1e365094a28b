#include "Screens/Shell/ShellLook.hpp"

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/Theme.hpp"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace brevanto::shell {
namespace {
namespace Colors = ui::BrevantoTokens::Colors;
using ui::BrevantoTokens::Typography::Style;

Style styleOf(TextStyle style) {
    switch (style) {
        case TextStyle::title: return Style::title;
        case TextStyle::cardTitle: return Style::cardTitle;
        case TextStyle::bodyMd: return Style::bodyMd;
        case TextStyle::bodySm: return Style::bodySm;
        case TextStyle::labelMd: return Style::labelMd;
        case TextStyle::caption: return Style::caption;
    }
    return Style::bodyMd;
}

ui::BrevantoButton* button(const QString& text, ui::ButtonTreatment treatment, QWidget* parent) {
    auto* b = new ui::BrevantoButton(text, treatment, parent);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
}  // namespace

const ui::ColorToken& token(ColorRole role) {
    switch (role) {
        case ColorRole::background: return Colors::bgApp;
        case ColorRole::surface: return Colors::bgSurface;
        case ColorRole::surfaceHover: return Colors::bgSunken;
        case ColorRole::border: return Colors::border;
        case ColorRole::ink: return Colors::fg;
        case ColorRole::inkMuted: return Colors::fgMuted;
        case ColorRole::accent: return Colors::accent;
        case ColorRole::accentInk: return Colors::accentInk;
        case ColorRole::danger: return Colors::dangerFg;
        case ColorRole::warn: return Colors::warnFg;
        case ColorRole::info: return Colors::infoDot;
    }
    return Colors::fg;
}

QLabel* label(const QString& text, TextStyle style, ColorRole role, QWidget* parent) {
    return new ui::TokenLabel(text, styleOf(style), token(role), parent);
}

ui::BrevantoButton* primaryButton(const QString& text, QWidget* parent) {
    return button(text, ui::ButtonTreatment::primary, parent);
}
ui::BrevantoButton* secondaryButton(const QString& text, QWidget* parent) {
    return button(text, ui::ButtonTreatment::secondary, parent);
}
ui::BrevantoButton* ghostButton(const QString& text, QWidget* parent) {
    return button(text, ui::ButtonTreatment::ghost, parent);
}

void followAppearance(QWidget* widget, std::function<void()> apply) {
    apply();
    QObject::connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, widget, [apply] { apply(); });
}

void paintBackground(QWidget* widget, ColorRole role) {
    widget->setAutoFillBackground(true);
    followAppearance(widget, [widget, role] {
        QPalette p = widget->palette();
        p.setColor(QPalette::Window, token(role).color());
        p.setColor(QPalette::WindowText, Colors::fg.color());
        p.setColor(QPalette::Text, Colors::fg.color());
        p.setColor(QPalette::Base, Colors::bgSurface.color());
        p.setColor(QPalette::Button, Colors::bgSurface.color());
        p.setColor(QPalette::ButtonText, Colors::fg.color());
        widget->setPalette(p);
    });
}

}  // namespace brevanto::shell
