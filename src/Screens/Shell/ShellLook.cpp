#include "Screens/Shell/ShellLook.hpp"

#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace brevanto::shell {
namespace {
namespace Colors = ui::BrevantoTokens::Colors;

const ui::ColorToken& tokenOf(ColorRole role) {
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
}  // namespace

bool darkAppearance() { return ui::Theme::current() == ui::Appearance::dark; }
void setDarkAppearance(bool value) {
    ui::Theme::instance().setAppearance(value ? ui::Appearance::dark : ui::Appearance::light);
}

QColor color(ColorRole role) { return tokenOf(role).color(); }

QColor toneDot(Tone tone) {
    switch (tone) {
        case Tone::info: return Colors::infoDot.color();
        case Tone::success: return Colors::okDot.color();
        case Tone::warn: return Colors::warnDot.color();
        case Tone::danger: return Colors::dangerDot.color();
        case Tone::neutral: return Colors::fgSubtle.color();
    }
    return Colors::fgSubtle.color();
}

QFont font(TextStyle style) {
    using ui::BrevantoTokens::Typography::Style;
    switch (style) {
        case TextStyle::title: return ui::BrevantoTokens::Typography::font(Style::title);
        case TextStyle::cardTitle: return ui::BrevantoTokens::Typography::font(Style::cardTitle);
        case TextStyle::bodyMd: return ui::BrevantoTokens::Typography::font(Style::bodyMd);
        case TextStyle::bodySm: return ui::BrevantoTokens::Typography::font(Style::bodySm);
        case TextStyle::labelMd: return ui::BrevantoTokens::Typography::font(Style::labelMd);
        case TextStyle::caption: return ui::BrevantoTokens::Typography::font(Style::caption);
    }
    return QApplication::font();
}

QLabel* label(const QString& text, TextStyle style, ColorRole role, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font(style));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color(role));
    l->setPalette(p);
    return l;
}

namespace {
QPushButton* button(const QString& text, QWidget* parent, QColor fill, QColor ink, QColor border) {
    auto* b = new QPushButton(text, parent);
    b->setFont(shell::font(TextStyle::labelMd));
    b->setMinimumHeight(34);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
    // Only this button: colours of the tokens, disabled dimmed.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                    " padding: 6px 14px; }"
                                    "QPushButton:disabled { color: %4; background: %5; border-color: %6; }"
                                    "QPushButton:focus { border: 2px solid %7; }")
                         .arg(fill.name(QColor::HexArgb), ink.name(), border.name(QColor::HexArgb),
                              color(ColorRole::inkMuted).name(),
                              fill.alpha() == 0 ? QStringLiteral("transparent") : color(ColorRole::surfaceHover).name(),
                              border.alpha() == 0 ? QStringLiteral("transparent") : color(ColorRole::border).name(),
                              color(ColorRole::accent).lighter(130).name()));
    return b;
}
}  // namespace

QPushButton* primaryButton(const QString& text, QWidget* parent) {
    return button(text, parent, color(ColorRole::accent), color(ColorRole::accentInk), color(ColorRole::accent));
}
QPushButton* secondaryButton(const QString& text, QWidget* parent) {
    return button(text, parent, color(ColorRole::surface), color(ColorRole::ink), color(ColorRole::border));
}
QPushButton* ghostButton(const QString& text, QWidget* parent) {
    return button(text, parent, QColor(0, 0, 0, 0), color(ColorRole::accent), QColor(0, 0, 0, 0));
}

void paintBackground(QWidget* widget, ColorRole role) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color(role));
    p.setColor(QPalette::WindowText, color(ColorRole::ink));
    p.setColor(QPalette::Text, color(ColorRole::ink));
    p.setColor(QPalette::Base, color(ColorRole::surface));
    p.setColor(QPalette::Button, color(ColorRole::surface));
    p.setColor(QPalette::ButtonText, color(ColorRole::ink));
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

}  // namespace brevanto::shell
