#pragma once
// Small pieces the design-system components share: wrapping token labels,
// icon slots, one-line labels that elide or shrink, the activity spinner and
// the colours of a tone. Internal to src/UI.
#include <QLabel>
#include <QWidget>

#include <cstdint>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SemanticTone.hpp"

class QPainter;
class QTimer;

namespace brevanto::ui {

using Style = BrevantoTokens::Typography::Style;

// The widget's own actions as its context menu, as Qt::ActionsContextMenu
// offers them but without a loop of its own on an object its screen can
// delete: a menu of the top-level window, shown with popup() and deleted
// when it closes. An action that goes with its screen leaves the menu.
void offerActionsAsContextMenu(QWidget* target);

// A plain-text token label that wraps onto more lines.
TokenLabel* wrappedLabel(const QString& text, Style style, const ColorToken& color, QWidget* parent);

// An icon at `size` px centred in a slot `slotWidth` px wide, so texts after
// icons of any shape start at one position.
QWidget* iconSlot(BrevantoIcon icon, int size, const ColorToken& color, int slotWidth, QWidget* parent);

// One line of plain text that ends in an ellipsis when it does not fit, with
// the whole text as its accessible name and, while cut short, its tooltip.
// With a minimum scale below 1 it first shrinks its font down to that fraction.
class OneLineLabel : public QWidget {
    Q_OBJECT
public:
    OneLineLabel(const QString& text, Style style, const ColorToken& color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const ColorToken& color) { color_ = &color; update(); }
    void setFontStyle(QFont font);
    void setMinimumScale(double scale) { minimumScale_ = scale; update(); }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; update(); }
    // What paint draws in the current width: the font actually used and the text.
    QFont fittedFont() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The whole text as the tooltip while the line is cut short.
    void refreshToolTip();
    QString text_;
    QFont font_;
    const ColorToken* color_;
    double minimumScale_ = 1.0;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

// The indeterminate progress indicator: a ring of fading strokes that turns
// while the spinner is visible.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(int size, QWidget* parent = nullptr);
    void setColor(const ColorToken& color) { color_ = &color; update(); }
    static void paint(QPainter& painter, const QRectF& rect, QColor color, int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    const ColorToken* color_;
    int step_ = 0;
};

// The three colours of a tone in the current appearance.
struct ToneColors {
    QColor foreground;
    QColor background;
    QColor dot;
};
ToneColors toneColors(SemanticTone tone);

// Fills a rounded rectangle in a token colour, antialiased.
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

// A page that is still loading: the spinner in its middle.
QWidget* makeLoadingPage(QWidget* parent = nullptr);
// A line of a list that is still loading: the spinner in its middle, with
// room above and below.
QWidget* makeLoadingLine(QWidget* parent = nullptr);

}  // namespace brevanto::ui
