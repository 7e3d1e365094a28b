#pragma once
// The application style: Fusion, with the design system's chrome (focus rings
// and the keyboard focus frame,
// menus, tool tips, scroll bars) drawn from the colour tokens at paint time.
#include <QProxyStyle>

namespace brevanto::ui {

class BrevantoStyle : public QProxyStyle {
    Q_OBJECT
public:
    BrevantoStyle();

    void polish(QPalette& palette) override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // The tool bars' and the menu bar's extension arrows are the design
    // system's chevrons: every window's menu bar asks for one when it is made,
    // and Fusion's own picture would have the image readers load every image
    // format plugin before the first paint.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace brevanto::ui
