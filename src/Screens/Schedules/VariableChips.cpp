/*
 * Offers labels as ghost buttons that wrap to the available width through ScheduleFlowLayout. A
 * click passes the chip's label unchanged to the insert callback; where the text ends up is the
 * caller's concern.
 */
#include "Screens/Schedules/VariableChips.hpp"

#include <QVBoxLayout>

#include <memory>

#include "Screens/Schedules/ScheduleFlowLayout.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

VariableChips::VariableChips(QStringList labels, std::function<void(const QString&)> onInsert, QWidget* parent)
    : QWidget(parent) {
    using ui::layout::Column, ui::layout::Gap;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    chips_ = new QWidget(this);
    flow_ = new ScheduleFlowLayout(Spacing::xs, chips_);
    // One callback shared by all chips, so they use the same function object and any state in it
    // rather than a copy each.
    auto insert = std::make_shared<std::function<void(const QString&)>>(std::move(onInsert));
    for (const QString& label : labels) {
        auto* chip = new ui::BrevantoButton(label, ui::ButtonTreatment::ghost, chips_);
        chip->setObjectName(label);
        chip->setAccessibleName(QStringLiteral("Voeg ") + label + QStringLiteral(" in"));
        connect(chip, &QAbstractButton::clicked, this, [insert, label] {
            // Without a callback the chips are still shown, but a click has no effect.
            if (*insert) (*insert)(label);
        });
        flow_->addWidget(chip);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The chips' height follows from their width, since a narrower widget needs more rows.
    policy.setHeightForWidth(true);
    chips_->setSizePolicy(policy);
    Column{Gap(Spacing::xs),
           new ui::TokenLabel(QStringLiteral("Klik om in te voegen:"), Style::bodySm, Colors::fgMuted, this), chips_}
        .attachTo(this);
}

}  // namespace brevanto
