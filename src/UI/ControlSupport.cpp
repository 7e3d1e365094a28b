/*
 * Draws labels, icons and panels in colour tokens that follow the appearance. Each widget keeps a
 * pointer to its token and looks the colour up anew: labels and icons push it into the palette or
 * the icon view through refresh, panels read it while painting. Most of the code serves labels
 * that may break inside a word, where layOut both measures and paints, so that the reported height
 * and the drawn lines agree. QLabel keeps the drawing wherever wrapping at words is enough and the
 * height suffices.
 */
#include "UI/ControlSupport.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "UI/BrevantoIcon.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

// Keeps the token's address, not a copy: the token must outlive the label, so never pass a
// temporary. The same holds for setColor and for the icon view and panel below.
TokenLabel::TokenLabel(const QString& text, BrevantoTokens::Typography::Style style,
                       const ColorToken& color, QWidget* parent)
    : QLabel(parent), color_(&color) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(BrevantoTokens::Typography::font(style));
    refresh();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &TokenLabel::refresh);
}

// The opacity is set along with the colour: a call without it goes back to fully opaque.
void TokenLabel::setColor(const ColorToken& color, qreal opacity) {
    color_ = &color;
    opacity_ = opacity;
    refresh();
}

QColor TokenLabel::textColor() const {
    QColor c = color_->color();
    // Replaces any alpha of the token's colour rather than multiplying with it.
    c.setAlphaF(float(opacity_));
    return c;
}

// Switching it off again leaves word wrap on.
void TokenLabel::setBreaksAnywhere(bool breaks) {
    breaksAnywhere_ = breaks;
    if (breaks) setWordWrap(true);
    updateGeometry();
    update();
}

// Wraps at words only and looks for a line that still sticks out: at width 100, a word of 140 px
// gets a line with a natural width of 140, so the answer is false. Each paragraph is laid out
// apart, as in layOut.
bool TokenLabel::wrapsAtWords(int width) const {
    const QFont shownFont = font();
    for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, shownFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            if (line.naturalTextWidth() > std::max(1, width)) return false;
        }
        layout.endLayout();
    }
    return true;
}

// Without a painter this only measures. Line positions run on through all paragraphs, so every
// paragraph is drawn at the same origin. A negative `room` means no limit.
int TokenLabel::layOut(int width, QPainter* painter, QPointF origin, int room) const {
    const QFontMetricsF metrics(font());
    qreal height = 0;
    const QStringList paragraphs = text().split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        option.setAlignment(alignment() & Qt::AlignHorizontal_Mask);
        layout.setTextOption(option);
        layout.beginLayout();
        // The line after which no other fits in `room`: it ends in "…".
        std::optional<int> cutAt;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, height));
            height += metrics.lineSpacing();
            const bool more = line.textStart() + line.textLength() < paragraph.size() || p + 1 < paragraphs.size();
            // Cuts at the first line that has text after it but no space for another. With lines
            // of 20 px and a room of 50, the second line ends at 40 and a third would need 60, so
            // the second is the cut. The first line is drawn even when the room is less than one
            // line.
            if (room >= 0 && !cutAt && more && height + metrics.lineSpacing() > room) cutAt = line.lineNumber();
        }
        layout.endLayout();
        if (painter && cutAt) {
            for (int i = 0; i < *cutAt; ++i) layout.lineAt(i).draw(painter, origin);
            const QTextLine last = layout.lineAt(*cutAt);
            // Everything left of the paragraph goes into one line for eliding. If it fits, eliding
            // adds nothing, so the " …" shows that further paragraphs follow.
            const QString rest = paragraph.mid(last.textStart()) + (p + 1 < paragraphs.size() ? QStringLiteral(" …") : QString());
            const QRectF place(origin + QPointF(0, last.y()), QSizeF(std::max(1, width), metrics.lineSpacing()));
            painter->drawText(place, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                              QFontMetrics(font()).elidedText(rest, Qt::ElideRight, std::max(1, width) - 1));
            // Later paragraphs are neither laid out nor drawn, so this is not the height of the
            // whole text; use a call without `room` to measure.
            return int(std::ceil(height));
        }
        if (painter) layout.draw(painter, origin);
    }
    // Line spacing can be fractional; rounding down would leave the label too low for its own last
    // line.
    return int(std::ceil(height));
}

int TokenLabel::heightForWidth(int width) const {
    if (!breaksAnywhere_) return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    // Where every word fits, the label is drawn as any wrapped label (with
    // its selection); only a word wider than the label is broken inside.
    if (wrapsAtWords(inner)) return QLabel::heightForWidth(width);
    return layOut(inner) + m.top() + m.bottom();
}

QSize TokenLabel::sizeHint() const {
    if (!breaksAnywhere_) return QLabel::sizeHint();
    // As wide as the text on one line, up to about forty characters.
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    int natural = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(paragraph));
    // With an average character of 7 px the cap is 280: a text of 120 px asks for 120, one of 900
    // asks for 280 and the height of its wrapped lines.
    const int width = std::min(natural, 40 * metrics.averageCharWidth()) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

// One "W" wide and one line high, so a layout can squeeze the label far below its text; paintEvent
// then ends the text in an ellipsis.
QSize TokenLabel::minimumSizeHint() const {
    if (!breaksAnywhere_) return QLabel::minimumSizeHint();
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    return {metrics.horizontalAdvance(QLatin1Char('W')) + m.left() + m.right(),
            metrics.lineSpacing() + m.top() + m.bottom()};
}

void TokenLabel::paintEvent(QPaintEvent* event) {
    const QRect area = contentsRect();
    // Given less height than the text takes, the last line that fits ends in
    // "…" and the whole text is the tooltip (it stays the accessible name).
    const bool cut = breaksAnywhere_ && layOut(area.width()) > area.height();
    // The tooltip belongs to the label in this mode: one set from outside is replaced at the next
    // paint. Comparing first avoids a tooltip change event on every paint.
    if (breaksAnywhere_ && toolTip() != (cut ? plainToolTip(text()) : QString()))
        setToolTip(cut ? plainToolTip(text()) : QString());
    if (!breaksAnywhere_ || (!cut && wrapsAtWords(area.width()))) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(textColor());
    // The limit is passed only when the text is cut; otherwise all lines are drawn, broken inside
    // words.
    layOut(area.width(), &painter, area.topLeft(), cut ? area.height() : -1);
}

// QLabel draws from the palette, which holds a fixed colour, so this must run after each change of
// token, opacity or appearance.
void TokenLabel::refresh() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, textColor());
    p.setColor(QPalette::Text, textColor());
    setPalette(p);
}

TokenIconView::TokenIconView(BrevantoIcon icon, int size, const ColorToken& color, QWidget* parent)
    : BrevantoIconView(icon, size, parent), token_(&color) {
    // Clicks pass through to the widget the icon sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &TokenIconView::refresh);
}

void TokenIconView::setColor(const ColorToken& color) {
    token_ = &color;
    refresh();
}

void TokenIconView::setOpacity(qreal opacity) {
    opacity_ = opacity;
    refresh();
}

void TokenIconView::refresh() {
    QColor c = token_->color();
    c.setAlphaF(float(opacity_));
    // The qualified name is needed: setColor in this class takes a token and calls refresh.
    BrevantoIconView::setColor(c);
}

FilledPanel::FilledPanel(const ColorToken& fill, int radius, int padding, QWidget* parent)
    : QWidget(parent), fill_(&fill), radius_(radius) {
    setContentsMargins(padding, padding, padding, padding);
    // The colour is read while painting, so a repaint is enough for a new appearance.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void FilledPanel::setFill(const ColorToken& fill) {
    fill_ = &fill;
    update();
}

void FilledPanel::setRadius(int radius) {
    radius_ = radius;
    update();
}

void FilledPanel::setPadding(int padding) { setContentsMargins(padding, padding, padding, padding); }

void FilledPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_->color());
    // Fills the whole widget; the padding only keeps the layout's content in from the edge.
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

}  // namespace brevanto::ui
