#pragma once
// A plain-text label drawn in one text style and one colour token, recoloured
// when the appearance changes. Texts from users, banks and the server never go
// through rich-text interpretation.
#include <QLabel>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoIconView.hpp"
#include "UI/BrevantoTokens.hpp"

namespace brevanto::ui {

class TokenLabel : public QLabel {
    Q_OBJECT
public:
    TokenLabel(const QString& text, BrevantoTokens::Typography::Style style,
               const ColorToken& color, QWidget* parent = nullptr);

    void setColor(const ColorToken& color, qreal opacity = 1.0);
    const ColorToken& colorToken() const { return *color_; }
    // The colour the text is drawn in now.
    QColor textColor() const;

    // Wraps at word boundaries and, where a word alone is wider than the label
    // (a name or an address written without spaces), inside the word: the label
    // never asks for more width than one character, and no text is cut off.
    // Implies word wrap; the text keeps the label's horizontal alignment and is
    // drawn from the top. While every word fits it is drawn as any wrapped label.
    // Given less height than the text takes, its last line ends in "…", with
    // the whole text as its tooltip.
    void setBreaksAnywhere(bool breaks);
    bool breaksAnywhere() const { return breaksAnywhere_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // Whether each word of the text fits in `width` (wrapping at words alone cuts nothing off).
    bool wrapsAtWords(int width) const;
    // The height of the text laid out in `width`, drawn at `origin` when a
    // painter is given; with `room`, only the lines that fit in it, the last
    // of them ending in "…" when text is left over.
    int layOut(int width, QPainter* painter = nullptr, QPointF origin = {}, int room = -1) const;
    const ColorToken* color_;
    qreal opacity_ = 1.0;
    bool breaksAnywhere_ = false;
};

// An icon view tinted by a colour token (at an opacity), recoloured when the
// appearance changes.
class TokenIconView : public BrevantoIconView {
    Q_OBJECT
public:
    TokenIconView(BrevantoIcon icon, int size, const ColorToken& color, QWidget* parent = nullptr);

    void setColor(const ColorToken& color);
    void setOpacity(qreal opacity);
    qreal opacity() const { return opacity_; }

private:
    void refresh();
    const ColorToken* token_;
    qreal opacity_ = 1.0;
};

// A rounded panel filled with one colour token, with equal padding round its
// layout. No border, no shadow, no clipping of the content.
class FilledPanel : public QWidget {
    Q_OBJECT
public:
    FilledPanel(const ColorToken& fill, int radius, int padding, QWidget* parent = nullptr);
    void setFill(const ColorToken& fill);
    void setRadius(int radius);
    void setPadding(int padding);
    int radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const ColorToken* fill_;
    int radius_;
};

}  // namespace brevanto::ui
