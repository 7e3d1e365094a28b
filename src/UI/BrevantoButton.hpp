#pragma once
// The button treatments of the design system: filled capsules in the accent
// colour (large and small) and in the danger colour, the outlined capsule
// (regular and compact), the borderless ghost button and the glass capsule.
#include <QAbstractButton>

#include <optional>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"

class QHBoxLayout;
class QVariantAnimation;

namespace brevanto::ui {

enum class ButtonTreatment {
    primary,           // accent fill, large
    primaryCompact,    // accent fill, small
    destructive,       // danger fill, large
    secondary,         // outlined capsule, bodyMd, 24/8 padding
    secondaryCompact,  // outlined capsule, labelMd, 16/4 padding
    ghost,             // no chrome; a sunken capsule while pressed
    glass,             // a translucent capsule
};

class BrevantoButton : public QAbstractButton {
    Q_OBJECT
public:
    BrevantoButton(const QString& title, ButtonTreatment treatment, QWidget* parent = nullptr);

    void setTreatment(ButtonTreatment treatment);
    ButtonTreatment treatment() const { return treatment_; }
    // A 16 px icon before the title ("Verstuur offerte" with its send icon).
    void setLeadingIcon(std::optional<BrevantoIcon> icon);
    const std::optional<BrevantoIcon>& leadingIcon() const { return leadingIcon_; }

    // Padding round the label, left/right and top/bottom.
    static QSize padding(ButtonTreatment treatment);
    static QFont treatmentFont(ButtonTreatment treatment);
    // The capsule's fill as drawn now (transparent for an idle ghost button).
    QColor fillColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    // Return (and Enter) press a focused button as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    ButtonTreatment treatment_;
    std::optional<BrevantoIcon> leadingIcon_;
    QVariantAnimation* pressFade_;  // ghost only: 0 idle, 1 pressed
};

// A button with no chrome of its own whose label is any row of child widgets
// (icons, texts); a click anywhere in its rectangle counts.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(int spacing, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return row_; }
    // Adds a child to the label row; it lets clicks through to the button.
    void add(QWidget* child, int stretch = 0);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QHBoxLayout* row_;
};

}  // namespace brevanto::ui
