#pragma once
// Whether a page shown at a width asks for no more than that width: its
// minimum size hint fits, no scroll area in it scrolls sideways, and no
// visible widget of it reaches past its right edge.
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

namespace brevanto::ui::test {

inline void expectFitsItsWindow(QWidget& page) {
    const int width = page.width();
    EXPECT_LE(page.minimumSizeHint().width(), width) << "the page asks to be wider than its window";
    for (auto* scroll : page.findChildren<QScrollArea*>())
        if (scroll->isVisibleTo(&page)) EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "it scrolls sideways";
    // What reaches past the right edge, named by the innermost widgets that do.
    const auto reachesPast = [&](const QWidget* shown) {
        return shown->isVisibleTo(&page) && !shown->isWindow() &&
               shown->mapTo(&page, QPoint(shown->width(), 0)).x() > width;
    };
    QStringList past;
    for (auto* shown : page.findChildren<QWidget*>()) {
        if (!reachesPast(shown)) continue;
        const QList<QWidget*> inner = shown->findChildren<QWidget*>();
        if (std::none_of(inner.begin(), inner.end(), reachesPast))
            past << QString::fromLatin1(shown->metaObject()->className()) + QLatin1Char(' ') + shown->objectName();
    }
    EXPECT_TRUE(past.isEmpty()) << "reaches past the window: " << past.join(QStringLiteral(", ")).toStdString();
}

}  // namespace brevanto::ui::test
