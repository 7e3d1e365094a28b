#include "UI/BrevantoMenuLabel.hpp"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QHash>
#include <QMenu>

#include <cmath>

namespace brevanto::ui {

namespace {
// Lives to the end of the process and only grows; touched on the main thread.
QHash<QString, QIcon>& imageCache() {
    static QHash<QString, QIcon> cache;
    return cache;
}
}  // namespace

int BrevantoMenuLabel::menuIconSize() {
    const QFont menuFont = QApplication::font("QMenu");
    double points = menuFont.pointSizeF();
    if (points <= 0) points = QFontInfo(menuFont).pointSizeF();
    return int(std::lround(points + 3.0));
}

QString BrevantoMenuLabel::cacheKey(BrevantoIcon icon, int size) {
    return QString::fromUtf8(raw(icon).data(), qsizetype(raw(icon).size())) + QLatin1Char('@') +
           QString::number(size) + QStringLiteral(".0");
}

QIcon BrevantoMenuLabel::menuImage(BrevantoIcon icon) {
    const QString key = cacheKey(icon, menuIconSize());
    auto& cache = imageCache();
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    // A tinted template: the text colour of the entry's state, resolved when
    // drawn. A missing image draws as an empty square of the same size.
    const QIcon image = brevantoIcon(icon);
    cache.insert(key, image);
    return image;
}

QString BrevantoMenuLabel::literalMenuText(const QString& title) {
    QString text = title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // A tab would start a shortcut column.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

QAction* BrevantoMenuLabel::action(const QString& title, BrevantoIcon icon, QObject* parent) {
    auto* action = new QAction(menuImage(icon), literalMenuText(title), parent);
    action->setIconVisibleInMenu(true);
    return action;
}

}  // namespace brevanto::ui

namespace brevanto::ui {

QAction* BrevantoMenuLabel::addSection(QMenu* menu, const QString& title) {
    if (!menu->actions().isEmpty()) menu->addSeparator();
    QAction* section = menu->addAction(literalMenuText(title));
    section->setEnabled(false);
    section->setObjectName(QStringLiteral("menuSection"));
    QFont font = section->font();
    font.setBold(true);
    section->setFont(font);
    return section;
}

}  // namespace brevanto::ui
