#pragma once
// The parts the team pane and the member page share: the alerts of the last
// action and the line shown while the first load runs.
#include <QString>
#include <QWidget>
#include <optional>

#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::team {

// The failure and the success of the last action, one above the other; nullptr when neither.
inline QWidget* actionAlerts(const std::optional<QString>& error, const std::optional<QString>& info, QWidget* parent) {
    if (!error && !info) return nullptr;
    auto* box = new QWidget(parent);
    auto* column = ui::layout::Column{ui::layout::Gap(ui::BrevantoTokens::Spacing::lg)}.attachTo(box);
    if (error) column->addWidget(new ui::BrevantoAlert(ui::SemanticTone::danger, *error, std::nullopt, std::nullopt, false));
    if (info) column->addWidget(new ui::BrevantoAlert(ui::SemanticTone::ok, *info, std::nullopt, std::nullopt, false));
    return box;
}

// A spinner in the middle of the page while nothing is loaded yet; nullptr otherwise.
inline QWidget* firstLoadLine(bool loading, QWidget* parent) {
    return loading ? ui::makeLoadingLine(parent) : nullptr;
}

}  // namespace brevanto::team
