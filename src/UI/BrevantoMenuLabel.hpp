#pragma once
// Menu entries with one of the design system's icons before the title. The
// icon images are kept in one process-wide cache, one per icon and menu icon
// size, so every menu showing the same icon shares one image.
#include <QIcon>
#include <QString>

#include "UI/BrevantoIcon.hpp"

class QAction;
class QMenu;
class QObject;

namespace brevanto::ui {

class BrevantoMenuLabel {
public:
    // An action whose text is `title` as it stands (an "&" is shown, not taken
    // as a mnemonic) and whose icon is the cached menu image of `icon`.
    static QAction* action(const QString& title, BrevantoIcon icon, QObject* parent);

    // The menu image of an icon at the current menu icon size; cached.
    static QIcon menuImage(BrevantoIcon icon);
    // The menu font's point size plus 3, halves away from zero.
    static int menuIconSize();
    // "<asset name>@<size>.0"
    static QString cacheKey(BrevantoIcon icon, int size);
    // Text for a menu entry shown literally.
    static QString literalMenuText(const QString& title);
    // A section title in a menu: shown whatever the style (a style without
    // section texts draws QMenu::addSection as a bare line) and named in the
    // accessibility tree. A disabled entry: the keyboard passes over it.
    static QAction* addSection(QMenu* menu, const QString& title);
};

}  // namespace brevanto::ui
