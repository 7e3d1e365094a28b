#pragma once
// The alerts at the top of a settings pane: "Offline" with what needs the
// connection, the last failure, and a confirmation. The alerts are made again
// only when one of them changes, and the box hides when there is none.
#include <QString>
#include <QWidget>

#include <optional>
#include <tuple>
#include <utility>

#include "UI/BoxLayouts.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::ui {

class PaneAlerts final : public QWidget {
public:
    // `offlineMessage` says what cannot be done offline; `gap` (a spacing
    // token) stands between the alerts when more than one shows.
    explicit PaneAlerts(QString offlineMessage, QWidget* parent = nullptr, int gap = BrevantoTokens::Spacing::sm)
        : QWidget(parent), offlineMessage_(std::move(offlineMessage)) {
        layout::Column{layout::Gap(gap)}.attachTo(this);
        hide();
    }

    void setState(bool offline, const std::optional<QString>& error, const std::optional<QString>& info = std::nullopt) {
        auto state = std::make_tuple(offline, error, info);
        if (shown_ && *shown_ == state) return;
        shown_ = std::move(state);
        emptyLater(layout(), HideAtOnce::yes);
        if (offline)
            layout()->addWidget(new BrevantoAlert(SemanticTone::warn, QStringLiteral("Offline"), offlineMessage_,
                                                  std::nullopt, false));
        if (error) layout()->addWidget(new BrevantoAlert(SemanticTone::danger, *error, std::nullopt, std::nullopt, false));
        if (info) layout()->addWidget(new BrevantoAlert(SemanticTone::ok, *info, std::nullopt, std::nullopt, false));
        setVisible(offline || error || info);
    }

    bool showsOffline() const { return shown_ && std::get<0>(*shown_); }
    // The failure shown, if any.
    std::optional<QString> error() const { return shown_ ? std::get<1>(*shown_) : std::nullopt; }

private:
    QString offlineMessage_;
    std::optional<std::tuple<bool, std::optional<QString>, std::optional<QString>>> shown_;
};

}  // namespace brevanto::ui
