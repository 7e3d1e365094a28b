#pragma once
// The colours and text styles the shell's screens draw with, read from the
// design system's tokens in the current appearance, and the few widget helpers every shell screen shares
// (a title, a muted explanation, a full-width primary button, an alert).
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace brevanto::shell {

enum class Tone { neutral, info, success, warn, danger };
enum class ColorRole { background, surface, surfaceHover, border, ink, inkMuted, accent, accentInk, danger, warn, info };
enum class TextStyle { title, cardTitle, bodyMd, bodySm, labelMd, caption };

QColor color(ColorRole role);
QColor toneDot(Tone tone);
QFont font(TextStyle style);
bool darkAppearance();
void setDarkAppearance(bool dark);

// A plain-text label in a style and colour.
QLabel* label(const QString& text, TextStyle style, ColorRole role, QWidget* parent = nullptr);
// The main button of a page: filled accent, full width.
QPushButton* primaryButton(const QString& text, QWidget* parent = nullptr);
// Outlined.
QPushButton* secondaryButton(const QString& text, QWidget* parent = nullptr);
// Text only.
QPushButton* ghostButton(const QString& text, QWidget* parent = nullptr);
// Gives a widget the window background colour.
void paintBackground(QWidget* widget, ColorRole role = ColorRole::background);

}  // namespace brevanto::shell
