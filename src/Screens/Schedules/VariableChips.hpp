#pragma once
// The clickable variables under a description template: "Klik om in te
// voegen:" and one ghost chip per variable in a flow layout; a click hands the
// chip's label to the owner.
#include <QStringList>
#include <QWidget>
#include <functional>

namespace brevanto {

class ScheduleFlowLayout;

class VariableChips final : public QWidget {
    Q_OBJECT
public:
    VariableChips(QStringList labels, std::function<void(const QString&)> onInsert, QWidget* parent = nullptr);

    ScheduleFlowLayout* flow() const { return flow_; }
    QWidget* chipArea() const { return chips_; }

private:
    ScheduleFlowLayout* flow_;
    QWidget* chips_;
};

}  // namespace brevanto
