/*
 * Checks the look that plain Qt widgets get from the application's style, font and palette. The
 * drawing tests build a widget, pass it to grab for a light and a dark picture, and compare single
 * pixels with the colour token resolved for the same appearance. The sample points are chosen to
 * miss text and glyphs, so a change in padding, border width or icon size can move them onto
 * another colour. Message box icons are searched pixel by pixel instead, as the place of a solid
 * pixel depends on the glyph.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoStyle.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

class StyleTest : public test::ScreenTest {};
namespace C = BrevantoTokens::Colors;

TEST_F(StyleTest, TheApplicationRunsFusionUnderTheDesignSystemsStyle) {
    auto* style = qobject_cast<BrevantoStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    // BrevantoStyle is a proxy style; baseStyle() reaches the style it wraps.
    EXPECT_EQ(style->baseStyle()->name(), "fusion");
    EXPECT_EQ(QApplication::font().family(), "Geist");
    // pixelSize() is -1 for a font sized in points, so this also proves that the size was set in
    // pixels.
    EXPECT_EQ(QApplication::font().pixelSize(), 14);
}

// Plain Qt widgets in the shared chrome, for a person to check both looks.
TEST_F(StyleTest, StandardWidgetsTakeTheTokenPalette) {
    QWidget panel;
    panel.setFixedWidth(320);
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new QLabel(QStringLiteral("Omschrijving")));
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(QStringLiteral("Bijvoorbeeld: websiteontwerp"));
    layout->addWidget(edit);
    auto* filled = new QLineEdit(QStringLiteral("Jansen Bouw B.V."));
    layout->addWidget(filled);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("21% btw"), QStringLiteral("9% btw")});
    layout->addWidget(combo);
    layout->addWidget(new QCheckBox(QStringLiteral("Herinnering sturen")));
    auto* button = new QPushButton(brevantoIcon(BrevantoIcon::send), QStringLiteral("Versturen"));
    layout->addWidget(button);
    auto* disabled = new QPushButton(QStringLiteral("Niet beschikbaar"));
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Factuur 2026-001"), QStringLiteral("Factuur 2026-002"),
                    QStringLiteral("Factuur 2026-003")});
    // A selected row puts the highlight colours into the pictures, next to the disabled button
    // above.
    list->setCurrentRow(1);
    list->setFixedHeight(80);
    layout->addWidget(list);

    const auto grabs = grab(panel, "standard-widgets");
    for (const auto& [appearance, image] :
         {std::pair{Appearance::light, grabs.light}, std::pair{Appearance::dark, grabs.dark}}) {
        // This point lies within the 16 pixel layout margin, where only the panel's own background
        // is painted.
        EXPECT_EQ(QColor(image.pixel(4, 4)), C::bgApp.resolve(appearance));
        // Six pixels in from the right edge at half height, clear of the frame and of the
        // placeholder at the left. The field is 320 - 32 = 288 wide and starts at 16, so x is 16 +
        // 282 = 298. The edit is a direct child of the panel, so its geometry is already in
        // picture coordinates.
        const QPoint insideEdit = edit->geometry().topLeft() + QPoint(edit->width() - 6, edit->height() / 2);
        EXPECT_EQ(QColor(image.pixel(insideEdit)), C::bgSurface.resolve(appearance));
    }
}

TEST_F(StyleTest, MessageBoxIconsAreTheDesignSystemsGlyphsInBothLooks) {
    // The base style's icons are drawn for a light window; ours read on both.
    struct Case {
        QMessageBox::Icon icon;
        QRgb tone;
    };
    // These three dot tokens have the same value in light and dark, so one tone per icon is enough
    // for both looks.
    const Case cases[] = {{QMessageBox::Warning, C::warnDot.color().rgb()},
                          {QMessageBox::Critical, C::dangerDot.color().rgb()},
                          {QMessageBox::Information, C::infoDot.color().rgb()}};
    for (const auto& c : cases) {
        QMessageBox box(c.icon, QStringLiteral("Titel"), QStringLiteral("Tekst"));
        const QImage shown = box.iconPixmap().toImage();
        ASSERT_FALSE(shown.isNull());
        bool toned = false;
        for (int y = 0; y < shown.height() && !toned; ++y)
            for (int x = 0; x < shown.width() && !toned; ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                // Edge pixels of a smoothed glyph are partly transparent, so only nearly opaque
                // ones count. The mask compares just the red, green and blue bytes.
                toned = pixel.alpha() > 200 && (pixel.rgb() & 0xFFFFFF) == (c.tone & 0xFFFFFF);
            }
        EXPECT_TRUE(toned) << static_cast<int>(c.icon);
    }
    QMessageBox warning(QMessageBox::Warning, QStringLiteral("Factuur verwijderen?"),
                        QStringLiteral("Dit kan niet ongedaan worden gemaakt."));
    warning.resize(420, 160);
    // Nothing is asserted on this picture; it is there for a person to look at.
    grab(warning, "style-message-box-warning");
}

TEST_F(StyleTest, MenusAreDrawnOnTheSurfaceWithABorder) {
    QMenu menu;
    menu.addAction(brevantoIcon(BrevantoIcon::copy), QStringLiteral("Dupliceren"));
    menu.addAction(brevantoIcon(BrevantoIcon::download), QStringLiteral("PDF downloaden"));
    menu.addSeparator();
    menu.addAction(brevantoIcon(BrevantoIcon::trash), QStringLiteral("Verwijderen"));
    // Gives the menu its full size first, so that the picture and actionGeometry cover all
    // entries.
    menu.adjustSize();
    const auto grabs = grab(menu, "menu");
    for (const auto& [appearance, image] :
         {std::pair{Appearance::light, grabs.light}, std::pair{Appearance::dark, grabs.dark}}) {
        // The outermost column at half height belongs to the frame, and three pixels in from the
        // bottom right corner is inside it.
        EXPECT_EQ(QColor(image.pixel(0, image.height() / 2)), C::border.resolve(appearance));
        EXPECT_EQ(QColor(image.pixel(image.width() - 3, image.height() - 3)), C::bgSurface.resolve(appearance));
        // The separator: one hairline row in the border colour across the middle.
        const QRect separator = menu.actionGeometry(menu.actions().at(2));
        // Every row of the separator's rectangle is examined at its centre: 0 would mean that the
        // line is missing, 2 that it is too thick. Index 2 is the separator because two actions
        // were added before it.
        int lines = 0;
        for (int y = separator.top(); y <= separator.bottom(); ++y) {
            if (QColor(image.pixel(separator.center().x(), y)) == C::border.resolve(appearance)) ++lines;
        }
        EXPECT_EQ(lines, 1);
    }
}

}  // namespace
}  // namespace brevanto::ui
