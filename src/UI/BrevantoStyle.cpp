/*
 * Draws the focus rings, the menu separators and the panels of menus and tool tips itself, and
 * leaves the rest to Fusion. Each override picks out the few cases it changes and passes the
 * others on to QProxyStyle. The numbers and the drawing belong together: Qt lays widgets out by
 * what pixelMetric() returns, and the menu border and the focus frame's ring drawn further down
 * are sized to fit those values.
 */
#include "UI/BrevantoStyle.hpp"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/KeyboardAccess.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace C = BrevantoTokens::Colors;

BrevantoStyle::BrevantoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Replaces the whole palette without asking the base style, so none of Fusion's own colours remain
// in it.
void BrevantoStyle::polish(QPalette& palette) { palette = Theme::instance().palette(); }

int BrevantoStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent: return 10;
    // Matches the one-pixel border that drawPrimitive() gives a menu; QMenu keeps this much room
    // around its entries, so the two must change together.
    case PM_MenuPanelWidth: return 1;
    case PM_ToolTipLabelFrameWidth: return BrevantoTokens::Spacing::xs;
    case PM_LayoutHorizontalSpacing:
    case PM_LayoutVerticalSpacing: return BrevantoTokens::Spacing::sm;
    // The focus frame reaches 3 pixels beyond the control on each side. The ring in drawControl()
    // takes the outer 2, which leaves a gap of 1 pixel between ring and control.
    case PM_FocusFrameHMargin:
    case PM_FocusFrameVMargin: return 3;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int BrevantoStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    switch (hint) {
    // Scroll bars stay in view in a strip of their own instead of fading in over the content.
    case SH_ScrollBar_Transient: return 0;
    case SH_ToolTip_WakeUpDelay: return 500;
    default: return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void BrevantoStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    if (element == CE_FocusFrame) {
        // The keyboard focus ring around a control: the accent, two pixels, the small radius.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(C::accent.color(), 2));
        painter->setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the 2-pixel pen needs an inset of 1 to stay within
        // the rectangle: at a width of 40 the path runs from 1 to 39 and the ink from 0 to 40.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), BrevantoTokens::Radius::sm + 2,
                                 BrevantoTokens::Radius::sm + 2);
        painter->restore();
        return;
    }
    if (element == CE_MenuItem) {
        // The cast gives null for an option of another type; that, and an entry other than a
        // separator, goes on to the base style.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator) {
            // A hairline in the border colour, inset like the items' text.
            const QRect r = option->rect;
            painter->fillRect(r, C::bgSurface.color());
            const int y = r.center().y();
            painter->fillRect(QRect(r.left() + BrevantoTokens::Spacing::sm, y, r.width() - 2 * BrevantoTokens::Spacing::sm, 1),
                              C::border.color());
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void BrevantoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    switch (element) {
    case PE_FrameFocusRect: {
        // A list's current row is marked only while the list has the
        // keyboard's focus ring (after a key, not after a click on the row).
        if (qobject_cast<const QAbstractItemView*>(widget) != nullptr && !KeyboardAccess::showsKeyboardFocus(widget))
            return;
        // A thin accent ring with the small radius.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(C::accent.color(), 1.5);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The inset is half of the 1.5-pixel pen, so the ring is not cut off at the edge of the
        // rectangle.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.75, 0.75, -0.75, -0.75), BrevantoTokens::Radius::sm,
                                 BrevantoTokens::Radius::sm);
        painter->restore();
        return;
    }
    case PE_PanelMenu:
    case PE_FrameMenu:
    case PE_PanelTipLabel: {
        painter->save();
        painter->setPen(QPen(C::border.color(), 1));
        painter->setBrush(C::bgSurface.color());
        // The half-pixel inset keeps the border's line inside the rectangle; the same call fills
        // the panel with the surface colour.
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
        return;
    }
    default: QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

QIcon BrevantoStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    // The message box tones are read when the icon is asked for, not at each paint as in the draw
    // methods above.
    switch (icon) {
        case SP_ToolBarHorizontalExtensionButton: return brevantoIcon(BrevantoIcon::chevronRight);
        case SP_ToolBarVerticalExtensionButton: return brevantoIcon(BrevantoIcon::chevronDown);
        // Message boxes take the design system's glyphs, in tones that read on
        // the light and the dark theme alike (the base style's are drawn for light).
        case SP_MessageBoxWarning: return brevantoIcon(BrevantoIcon::warning, BrevantoTokens::Colors::warnDot.color());
        case SP_MessageBoxCritical: return brevantoIcon(BrevantoIcon::xCircle, BrevantoTokens::Colors::dangerDot.color());
        case SP_MessageBoxInformation: return brevantoIcon(BrevantoIcon::info, BrevantoTokens::Colors::infoDot.color());
        case SP_MessageBoxQuestion: return brevantoIcon(BrevantoIcon::circleAlert, BrevantoTokens::Colors::fg.color());
        default: return QProxyStyle::standardIcon(icon, option, widget);
    }
}

}  // namespace brevanto::ui
