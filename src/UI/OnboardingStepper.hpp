#pragma once
// The row of numbered step badges at the top of a multi-step flow: finished
// steps show a check, the current step is filled, later steps are outlined;
// bars between the badges fill in as the user advances.
#include <QStringList>
#include <QWidget>

namespace brevanto::ui {

class OnboardingStepper : public QWidget {
    Q_OBJECT
public:
    enum class StepState { done, current, later };
    static StepState stepState(int index, int current);

    OnboardingStepper(int current, int total, QStringList labels, QWidget* parent = nullptr);
    void setCurrent(int current);
    int current() const { return current_; }

    // Geometry as painted: the badge of step i and the bar after it.
    QRect badgeRect(int index) const;
    QRect connectorRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int itemWidth(int index) const;
    int contentWidth() const;

    int current_;
    int total_;
    QStringList labels_;
};

}  // namespace brevanto::ui
