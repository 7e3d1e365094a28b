/*
 * Draws placeholder shapes with a moving highlight. An endless animation drives each shape: its
 * ticks pass a value from 0 to 1 to setPhase, which stores it and asks for a repaint, and
 * paintEvent turns it into a gradient position. The animation starts with a shape's show event and
 * stops with its hide event, so hidden placeholders ask for no repaints.
 */
#include "UI/Skeleton.hpp"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "UI/ComponentSupport.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

Skeleton::Skeleton(std::optional<int> width, int height, int radius, QWidget* parent)
    : QWidget(parent), radius_(radius), shimmer_(new QVariantAnimation(this)) {
    if (width) setFixedWidth(*width);
    setFixedHeight(height);
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    shimmer_->setStartValue(0.0);
    shimmer_->setEndValue(1.0);
    shimmer_->setDuration(1400);
    shimmer_->setLoopCount(-1);
    connect(shimmer_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setPhase(value.toDouble()); });
}

void Skeleton::setPhase(double phase) {
    phase_ = phase;
    update();
}

void Skeleton::showEvent(QShowEvent*) {
    if (shimmer_->state() != QAbstractAnimation::Running) shimmer_->start();
}

void Skeleton::hideEvent(QHideEvent*) { shimmer_->stop(); }

void Skeleton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor canvas = Colors::bgSunken.color();
    QColor band = canvas;
    band.setAlphaF(0.5);
    // The gradient is one width long and moves with the phase. At phase 0.5 a 200 px shape has it
    // run from -20 to 180, and the band stop at 0.7 lands at 120, the 0.6 that bandCentre gives;
    // change both together.
    QLinearGradient gradient(QPointF((phase_ - 0.6) * width(), 0), QPointF((phase_ + 0.4) * width(), 0));
    gradient.setColorAt(0, canvas);
    gradient.setColorAt(phase_ * 0.6 + 0.4, band);
    // At phase 1 the band stop also sits at 1, so this later colour replaces it.
    gradient.setColorAt(1, canvas);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect(), radius_, radius_);
}

SkeletonRow::SkeletonRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BrevantoTokens::Spacing::none, BrevantoTokens::Spacing::xs, BrevantoTokens::Spacing::none, BrevantoTokens::Spacing::xs);
    row->setSpacing(BrevantoTokens::Spacing::md);
    row->addWidget(new Skeleton(40, 40, 8, this), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(BrevantoTokens::Spacing::xs);
    lines->addWidget(new Skeleton(std::nullopt, 14, 4, this));
    lines->addWidget(new Skeleton(100, 11, 4, this));
    row->addLayout(lines, 1);
    row->setAlignment(lines, Qt::AlignVCenter);
}

}  // namespace brevanto::ui
