#pragma once
// Helpers of the component tests: a host that stands a component on the
// screen background at a fixed width, and colour checks on grabbed images.
#include <QColor>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include "UI/BrevantoTokens.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/Theme.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui::test {

// A column on bgApp holding the given widgets, with 16 px margins.
class Host : public QWidget {
public:
    explicit Host(int width = 420, int margin = 16) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(margin, margin, margin, margin);
        column->setSpacing(12);
        applyBrevantoScreenBackground(this);
        setFixedWidth(width);
    }
    template <typename W>
    W* add(W* widget, Qt::Alignment alignment = {}) {
        static_cast<QVBoxLayout*>(layout())->addWidget(widget, 0, alignment);
        return widget;
    }
    void finish() {
        static_cast<QVBoxLayout*>(layout())->addStretch(1);
        // Wrapped texts need the height for the host's own width, not for their one-line width.
        // Shown first, so rows that adapt to their width have done so.
        QLayout* column = layout();
        show();
        for (int pass = 0; pass < 2; ++pass) {
            column->activate();
            resize(width(), column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : sizeHint().height());
            ScreenTest::settle();
        }
    }
};

inline QColor tokenIn(const ColorToken& token, Appearance appearance) { return token.resolve(appearance); }

// Whether any pixel of the rectangle is within `tolerance` of the colour on every channel.
inline bool containsColor(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 6) {
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

inline bool sameColor(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace brevanto::ui::test
