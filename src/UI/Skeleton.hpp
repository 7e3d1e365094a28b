#pragma once
// Loading placeholders: a rounded shape in the canvas colour with a lighter
// band that sweeps left to right every 1.4 s, and a row outline made of three.
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace brevanto::ui {

class Skeleton : public QWidget {
    Q_OBJECT
public:
    // Without a width the shape takes the width its layout offers.
    Skeleton(std::optional<int> width, int height, int radius, QWidget* parent = nullptr);
    double phase() const { return phase_; }
    void setPhase(double phase);
    // Where the half-transparent band sits, as a fraction of the width: 1.6·phase − 0.2.
    static double bandCentre(double phase) { return 1.6 * phase - 0.2; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int radius_;
    double phase_ = 0;
    QVariantAnimation* shimmer_;
};

// An avatar square and two text lines.
class SkeletonRow : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonRow(QWidget* parent = nullptr);
};

}  // namespace brevanto::ui
