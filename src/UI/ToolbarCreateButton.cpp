/*
 * Keeps the plus glyph in the ink that fits the button's enabled state and the current appearance;
 * the pixmap's colour is fixed once drawn, so each change draws it anew.
 */
#include "UI/ToolbarCreateButton.hpp"

#include <QEvent>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

ToolbarCreateButton::ToolbarCreateButton(const QString& label, QWidget* parent) : QToolButton(parent) {
    setAccessibleName(label);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(22, 22));
    setAutoRaise(true);
    paintIcon();
    // With this as the context object, the connection ends when the button is destroyed.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { paintIcon(); });
}

void ToolbarCreateButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) paintIcon();
}

void ToolbarCreateButton::paintIcon() {
    const auto& ink = isEnabled() ? BrevantoTokens::Colors::fg : BrevantoTokens::Colors::fgSubtle;
    setIcon(QIcon(brevantoIconPixmap(BrevantoIcon::plus, 22, ink.color())));
}

}  // namespace brevanto::ui
