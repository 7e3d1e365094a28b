#include "Screens/Shell/ShellLook.hpp"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace brevanto::shell {
namespace {
bool dark = false;

struct Pair {
    QRgb light;
    QRgb dark;
};

Pair pairOf(ColorRole role) {
    switch (role) {
        case ColorRole::background: return {0xFFF7F6F3, 0xFF17171A};
        case ColorRole::surface: return {0xFFFFFFFF, 0xFF202024};
        case ColorRole::surfaceHover: return {0xFFEFEDE8, 0xFF2A2A2F};
        case ColorRole::border: return {0xFFE2DFD8, 0xFF35353B};
        case ColorRole::ink: return {0xFF1D1B18, 0xFFF1F0EC};
        case ColorRole::inkMuted: return {0xFF6E6A62, 0xFFA3A09A};
        case ColorRole::accent: return {0xFF2F5BD3, 0xFF6F95FF};
        case ColorRole::accentInk: return {0xFFFFFFFF, 0xFF0E1424};
        case ColorRole::danger: return {0xFFC2362B, 0xFFF07167};
        case ColorRole::warn: return {0xFFB7791F, 0xFFF0B860};
        case ColorRole::info: return {0xFF2F5BD3, 0xFF6F95FF};
    }
    return {0xFF000000, 0xFFFFFFFF};
}
}  // namespace

bool darkAppearance() { return dark; }
void setDarkAppearance(bool value) { dark = value; }

QColor color(ColorRole role) {
    const Pair pair = pairOf(role);
    return QColor::fromRgba(dark ? pair.dark : pair.light);
}

QColor toneDot(Tone tone) {
    switch (tone) {
        case Tone::info: return color(ColorRole::info);
        case Tone::success: return dark ? QColor(0x5CC98A) : QColor(0x2F8F5B);
        case Tone::warn: return color(ColorRole::warn);
        case Tone::danger: return color(ColorRole::danger);
        case Tone::neutral: return color(ColorRole::inkMuted);
    }
    return color(ColorRole::inkMuted);
}

QFont font(TextStyle style) {
    QFont f = QApplication::font();
    switch (style) {
        case TextStyle::title: f.setPixelSize(22); f.setWeight(QFont::DemiBold); break;
        case TextStyle::cardTitle: f.setPixelSize(14); f.setWeight(QFont::DemiBold); break;
        case TextStyle::bodyMd: f.setPixelSize(14); f.setWeight(QFont::Normal); break;
        case TextStyle::bodySm: f.setPixelSize(13); f.setWeight(QFont::Normal); break;
        case TextStyle::labelMd: f.setPixelSize(13); f.setWeight(QFont::Medium); break;
        case TextStyle::caption: f.setPixelSize(11); f.setWeight(QFont::Normal); break;
    }
    return f;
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
