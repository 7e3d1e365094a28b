/*
 * Builds a fixed page with the given title at the top and a centred note below it.
 */
#include "Screens/Shell/PlaceholderScreen.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "Screens/Shell/ShellLook.hpp"

namespace brevanto::shell {

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("placeholderScreen"));
    paintBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->addWidget(label(title, TextStyle::title, ColorRole::ink, this));
    column->addStretch(1);
    auto* note = label(QStringLiteral("nog niet beschikbaar"), TextStyle::bodyMd, ColorRole::inkMuted, this);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    // Stretches of 1 above and 2 below put the note a third down the spare height: 300 spare
    // pixels split into 100 and 200.
    column->addStretch(2);
}

}  // namespace brevanto::shell
