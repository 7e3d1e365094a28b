#pragma once
// One icon drawn in a square of `size` pixels, centred and fitted, in the
// colour of its surroundings (the palette's window text) unless given one.
#include <QColor>
#include <QWidget>

#include <optional>

#include "UI/BrevantoIcon.hpp"

namespace brevanto::ui {

class BrevantoIconView : public QWidget {
    Q_OBJECT
public:
    BrevantoIconView(BrevantoIcon icon, int size, QWidget* parent = nullptr);

    BrevantoIcon icon() const { return icon_; }
    void setIcon(BrevantoIcon icon);
    int iconSize() const { return size_; }
    // A fixed colour; none follows the palette (read at paint time).
    void setColor(std::optional<QColor> color);

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrevantoIcon icon_;
    int size_;
    std::optional<QColor> color_;
};

}  // namespace brevanto::ui
