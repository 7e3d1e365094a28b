/*
 * Checks icons by the pixels they leave. The tests draw an icon through a pixmap, a QIcon, a
 * widget or a painter, turn the result into an image and let one shared scan count the painted
 * pixels and compare their colour with the expected one. Expected colours come from the design
 * tokens, resolved for light or dark, and the appearance itself is state shared through the Theme
 * instance: the tests that switch to dark first check against light. The enum's mapping to asset
 * names is checked separately, without drawing.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

#include <gtest/gtest.h>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoIconView.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

class IconTest : public test::ScreenTest {};
namespace C = BrevantoTokens::Colors;

// The colour flag starts true and can only be cleared, so an image with nothing painted keeps it
// true; the painted count tells that case apart.
struct Coverage {
    int painted = 0;
    bool onlyColour = true;
};

Coverage coverage(const QImage& image, QRgb colour) {
    Coverage c;
    // This format stores colour not multiplied by alpha, so a half-transparent edge pixel can be
    // compared with the full colour.
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb px = plain.pixel(x, y);
            if (qAlpha(px) == 0) continue;
            ++c.painted;
            // Edge pixels lose a little precision to premultiplied alpha.
            const int tolerance = qAlpha(px) == 255 ? 0 : 255 / qAlpha(px) + 1;
            // The tolerance grows as alpha shrinks: an opaque pixel must match exactly, alpha 51
            // allows 255 / 51 + 1 = 6 per channel, and alpha 1 allows 256, which no difference can
            // exceed.
            if (std::abs(qRed(px) - qRed(colour)) > tolerance || std::abs(qGreen(px) - qGreen(colour)) > tolerance ||
                std::abs(qBlue(px) - qBlue(colour)) > tolerance) {
                c.onlyColour = false;
            }
        }
    }
    return c;
}

// The raw value is the asset's name, which may differ from the enumerator's: mirabo is stored as
// "inbox". Lookup goes by the asset name and minds case, so both "Inbox" and "mirabo" find
// nothing. Adding or removing an icon changes the count here.
TEST_F(IconTest, SeventySevenIconsNamedByTheirAssets) {
    const auto all = allCases<BrevantoIcon>();
    ASSERT_EQ(all.size(), 77u);
    EXPECT_EQ(all.front(), BrevantoIcon::dashboard);
    EXPECT_EQ(all.back(), BrevantoIcon::chart);
    EXPECT_EQ(raw(BrevantoIcon::mirabo), "inbox");
    EXPECT_EQ(raw(BrevantoIcon::close), "x");
    EXPECT_EQ(raw(BrevantoIcon::btw), "receipt");
    EXPECT_EQ(raw(BrevantoIcon::avg), "shield-check");
    EXPECT_EQ(raw(BrevantoIcon::audit), "history");
    EXPECT_EQ(raw(BrevantoIcon::chart), "bar-chart-3");
    EXPECT_EQ(fromRaw<BrevantoIcon>("triangle-alert"), BrevantoIcon::warning);
    EXPECT_EQ(fromRaw<BrevantoIcon>("Inbox"), std::nullopt);
    EXPECT_EQ(fromRaw<BrevantoIcon>("mirabo"), std::nullopt);
}

TEST_F(IconTest, EveryIconDrawsItsShapeInTheGivenColourAt16And32) {
    const QColor tint = C::dangerDot.resolve(Appearance::light);
    for (BrevantoIcon icon : allCases<BrevantoIcon>()) {
        for (int px : {16, 32}) {
            SCOPED_TRACE(std::string(raw(icon)) + " at " + std::to_string(px));
            const QPixmap pixmap = brevantoIconPixmap(icon, px, tint);
            EXPECT_EQ(pixmap.size(), QSize(px, px));
            const Coverage c = coverage(pixmap.toImage(), tint.rgb());
            // At 16 pixels this asks for more than 8 painted pixels and fewer than 256, at 32 for
            // more than 16 and fewer than 1024, which catches both an empty pixmap and a solid
            // block.
            EXPECT_GT(c.painted, px / 2);
            EXPECT_LT(c.painted, px * px);  // a shape, not a filled square
            EXPECT_TRUE(c.onlyColour);
        }
    }
}

TEST_F(IconTest, HighDensityPixmapsKeepTheirLogicalSize) {
    const QPixmap pixmap = brevantoIconPixmap(BrevantoIcon::check, 16, Qt::black, 2.0);
    // A pixmap's size is in device pixels, 16 x 2.0 = 32, and dividing by the ratio gives back the
    // 16 that layouts work with.
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
}

TEST_F(IconTest, ActionIconsFollowTheAppearanceAndMode) {
    const QIcon icon = brevantoIcon(BrevantoIcon::plus);
    EXPECT_TRUE(coverage(icon.pixmap(16).toImage(), C::fg.resolve(Appearance::light).rgb()).onlyColour);
    EXPECT_TRUE(
        coverage(icon.pixmap(16, QIcon::Disabled).toImage(), C::fgSubtle.resolve(Appearance::light).rgb()).onlyColour);
    // The icon was made under the light appearance and is not made again, so it has to look up its
    // colour when a pixmap is asked for, not when it is created.
    Theme::instance().setAppearance(Appearance::dark);
    EXPECT_TRUE(coverage(icon.pixmap(16).toImage(), C::fg.resolve(Appearance::dark).rgb()).onlyColour);
    const QIcon fixed = brevantoIcon(BrevantoIcon::plus, QColor(0x2563EB));
    // A colour given by the caller wins over both the dark appearance and the disabled mode.
    EXPECT_TRUE(coverage(fixed.pixmap(16, QIcon::Disabled).toImage(), 0x2563EB).onlyColour);
}

TEST_F(IconTest, IconViewTakesItsSquareInsideAWiderRowAndUsesTheTextColour) {
    QWidget row;
    row.setFixedWidth(30);
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout hands the view to the row, which deletes it. The row is wider than the icon, so a
    // view that stretched would not stay 16 wide.
    auto* view = new BrevantoIconView(BrevantoIcon::euro, 16);
    layout->addWidget(view);
    const auto grabs = grab(row, "icon-view-row");
    EXPECT_EQ(view->size(), QSize(16, 16));
    const QImage light = view->grab().toImage();
    EXPECT_TRUE(coverage(light, C::fg.resolve(Appearance::light).rgb()).onlyColour);
    EXPECT_GT(coverage(light, C::fg.resolve(Appearance::light).rgb()).painted, 0);
    Theme::instance().setAppearance(Appearance::dark);
    // Lets events queued by the switch of appearance run before the view is drawn again.
    QApplication::processEvents();
    const QImage dark = view->grab().toImage();
    EXPECT_TRUE(coverage(dark, C::fg.resolve(Appearance::dark).rgb()).onlyColour);
    EXPECT_FALSE(grabs.light.isNull());
}

TEST_F(IconTest, PaintingCentresTheIconInANonSquareRect) {
    QImage image(40, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before alpha is read from it.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&image);
        paintBrevantoIcon(p, QRectF(0, 0, 40, 16), BrevantoIcon::star, Qt::black);
    }
    // Nothing outside the centred 16 x 16 square.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The square is as high as the rect, so (40 - 16) / 2 = 12 columns stay free on either
            // side and the icon fills columns 12 to 27.
            if (x < 12 || x >= 28) {
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(coverage(image.copy(12, 0, 16, 16), 0).painted, 8);
}

}  // namespace
}  // namespace brevanto::ui
