#pragma once
// One amount of euro cents: Dutch currency text in the monospaced figures,
// optionally marked "+" or "-", coloured by a chosen tone or by its sign. It
// always takes its full width; it is never elided.
#include <cstdint>

#include <QWidget>

#include "UI/BrevantoTokens.hpp"

namespace brevanto::ui {

class AmountText : public QWidget {
    Q_OBJECT
public:
    enum class Tone { automatic, neutral, positive, negative };
    enum class Size { regular, large };
    enum class Sign { none, positive, negative };

    struct Options {
        bool emphasized = false;
        Tone tone = Tone::automatic;
        Size size = Size::regular;
        Sign sign = Sign::none;
    };
    AmountText(std::int64_t cents, Options options, QWidget* parent = nullptr);
    explicit AmountText(std::int64_t cents, QWidget* parent = nullptr) : AmountText(cents, Options(), parent) {}

    void setCents(std::int64_t cents);
    void setEmphasized(bool emphasized);
    void setTone(Tone tone);
    void setSize(Size size);
    void setSign(Sign sign);

    // The euro text with its mark in front; the mark leaves the formatter's
    // own minus alone.
    static QString text(std::int64_t cents, Sign sign);
    static BrevantoTokens::Typography::Style style(bool emphasized, Size size);
    // The colour looks at the amount only, never at the mark.
    static const ColorToken& colorToken(std::int64_t cents, Tone tone);

    QString text() const { return text(cents_, sign_); }
    QColor textColor() const { return colorToken(cents_, tone_).color(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    std::int64_t cents_;
    bool emphasized_;
    Tone tone_;
    Size size_;
    Sign sign_;
};

}  // namespace brevanto::ui
