#pragma once
// The few helpers every shell screen shares, over the design system's
// controls: a label in a text style and colour, the three button treatments of
// a page, and the window background. Everything follows the appearance live.
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace brevanto::ui {
class BrevantoButton;
struct ColorToken;
}

namespace brevanto::shell {

enum class ColorRole { background, surface, surfaceHover, border, ink, inkMuted, accent, accentInk, danger, warn, info };
enum class TextStyle { title, cardTitle, bodyMd, bodySm, labelMd, caption };

const ui::ColorToken& token(ColorRole role);

// A plain-text label in a style and colour.
QLabel* label(const QString& text, TextStyle style, ColorRole role, QWidget* parent = nullptr);
// The main button of a page: filled accent, full width.
ui::BrevantoButton* primaryButton(const QString& text, QWidget* parent = nullptr);
// Outlined, full width.
ui::BrevantoButton* secondaryButton(const QString& text, QWidget* parent = nullptr);
// Text only.
ui::BrevantoButton* ghostButton(const QString& text, QWidget* parent = nullptr);
// Gives a widget the window background colour (and the palette's texts), now
// and after every appearance change.
void paintBackground(QWidget* widget, ColorRole role = ColorRole::background);
// Applies `apply` to the widget now and again whenever the appearance changes
// (for style sheets and palettes that hold token colours).
void followAppearance(QWidget* widget, std::function<void()> apply);

}  // namespace brevanto::shell
