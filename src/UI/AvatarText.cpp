// The texts an avatar derives from a person: the seed of its colour and the
// initials on its disc.
#include "UI/Avatar.hpp"

#include <QTextBoundaryFinder>

namespace brevanto::ui {

namespace {

// The space, the other Unicode space separators and the tab; not line breaks.
bool isHorizontalSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString trimHorizontal(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin))) ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

// The first `count` user-perceived characters of a text.
QString leadingGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
    }
    return text.left(end);
}

}  // namespace

QString Avatar::seed(const QString& name, const std::optional<QString>& email) {
    if (email) {
        QString trimmed = trimHorizontal(*email);
        if (!trimmed.isEmpty()) return trimmed;
    }
    QString trimmed = trimHorizontal(name);
    if (!trimmed.isEmpty()) return trimmed;
    return QStringLiteral("?");
}

QString Avatar::initials(const QString& name, const std::optional<QString>& email) {
    QString letters;
    int taken = 0;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (taken++ == 2) break;
        letters += leadingGraphemes(word, 1);
    }
    if (!letters.isEmpty()) return letters.toUpper();
    if (email) {
        QString trimmed = trimHorizontal(*email);
        if (!trimmed.isEmpty()) return leadingGraphemes(trimmed, 2).toUpper();
    }
    return QStringLiteral("?");
}

}  // namespace brevanto::ui
