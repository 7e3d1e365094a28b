// A list item opens once per gesture, whatever the desktop's activation setting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QProxyStyle>
#include <QStringListModel>
#include <QTest>

#include "UI/ItemOpening.hpp"

namespace brevanto::ui {
namespace {

// A desktop that activates an item on a single click.
class SingleClickStyle final : public QProxyStyle {
public:
    // A named base style keeps the other hints the same whatever style the desktop would pick.
    SingleClickStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ItemView_ActivateItemOnSingleClick) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

TEST(ItemOpeningTest, AClickADoubleClickAndReturnEachOpenOnceOnEitherDesktop) {
    for (const bool singleClick : {false, true}) {
        SCOPED_TRACE(singleClick ? "single-click activation" : "double-click activation");
        QStringListModel rows({QStringLiteral("Eerste"), QStringLiteral("Tweede")});
        QListView view;
        SingleClickStyle style;
        // The view does not take ownership of the style, which is also destroyed first, being
        // declared later. That is why each round ends by taking it off the view.
        if (singleClick) view.setStyle(&style);
        view.setModel(&rows);
        view.resize(200, 120);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        std::vector<int> opened;
        connectItemOpening(&view, &view, [&](const QModelIndex& index) { opened.push_back(index.row()); });
        // Item positions are in viewport coordinates, so the clicks go to the viewport and not to
        // the view.
        const QPoint second = view.visualRect(rows.index(1)).center();

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second);
        QCoreApplication::processEvents();
        // On the single-click desktop one click makes the view report both a click and an
        // activation, yet only one opening may be recorded.
        EXPECT_EQ(opened, std::vector<int>{1});

        opened.clear();
        // Waits past the double-click interval so that the earlier click cannot pair with the next
        // one.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, second);
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, std::vector<int>{1}) << "a double click is one opening";

        opened.clear();
        view.setFocus();
        // Row 0 is made current because the clicks were on row 1: a recorded 0 can then only come
        // from the Return key.
        view.setCurrentIndex(rows.index(0));
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(opened, std::vector<int>{0});
        view.setStyle(nullptr);
    }
}

}  // namespace
}  // namespace brevanto::ui
