#include "Screens/Schedules/VariableChips.hpp"

#include <QVBoxLayout>

#include "Screens/Schedules/ScheduleFlowLayout.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

VariableChips::VariableChips(QStringList labels, std::function<void(const QString&)> onInsert, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ui::TokenLabel(QStringLiteral("Klik om in te voegen:"), Style::bodySm, Colors::fgMuted, this));
    chips_ = new QWidget(this);
    flow_ = new ScheduleFlowLayout(4, chips_);
    auto insert = std::make_shared<std::function<void(const QString&)>>(std::move(onInsert));
    for (const QString& label : labels) {
        auto* chip = new ui::BrevantoButton(label, ui::ButtonTreatment::ghost, chips_);
        chip->setObjectName(label);
        chip->setAccessibleName(QStringLiteral("Voeg ") + label + QStringLiteral(" in"));
        connect(chip, &QAbstractButton::clicked, this, [insert, label] {
            if (*insert) (*insert)(label);
        });
        flow_->addWidget(chip);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    chips_->setSizePolicy(policy);
    column->addWidget(chips_);
}

}  // namespace brevanto
