#include "Screens/Shell/DatabaseNoticeBanner.hpp"

#include <QLabel>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::shell {

DatabaseNoticeBanner::DatabaseNoticeBanner(AppEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("databaseNotice"));
    namespace Spacing = ui::BrevantoTokens::Spacing;
    // The work belongs to the environment: closing the notice or the window
    // does not stop it, and its outcome comes back here.
    action_ = new ui::BrevantoButton(QString::fromUtf8(AppEnvironment::kResendSetAsideAction),
                                     ui::ButtonTreatment::secondaryCompact);
    action_->setObjectName(QStringLiteral("databaseNoticeAction"));
    action_->setAccessibleName(action_->text());
    connect(action_, &QAbstractButton::clicked, this, [this] { environment_.resendSetAsideChanges(); });
    namespace layout = ui::layout;
    // The action's row, with room below it, only while there is an action.
    actionRow_ = new QWidget;
    layout::Row{layout::Margins(Spacing::none, Spacing::none, Spacing::none, Spacing::xs), layout::Stretch, action_}
        .attachTo(actionRow_);
    actionRow_->hide();
    layout::Column{layout::Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none), layout::Gap(Spacing::xs),
                   actionRow_}
        .attachTo(this);
    connect(&environment_, &AppEnvironment::databaseStateChanged, this, &DatabaseNoticeBanner::refresh);
    refresh();
}

void DatabaseNoticeBanner::refresh() {
    auto notice = environment_.databaseNotice();
    // A closed notice of a file set aside stays closed; one that lasts cannot be closed.
    if (notice && dismissed_ && *notice == *dismissed_) notice.reset();
    if (notice == shown_) return;
    const bool hadFocus = action_->hasFocus();
    shown_ = std::move(notice);
    if (alert_) {
        alert_->hide();
        alert_->deleteLater();
        alert_ = nullptr;
    }
    if (shown_) {
        alert_ = new ui::BrevantoAlert(shown_->lasting ? ui::SemanticTone::danger : ui::SemanticTone::warn,
                                       QString::fromStdString(shown_->title), QString::fromStdString(shown_->message),
                                       std::nullopt, !shown_->lasting, this);
        alert_->setObjectName(QStringLiteral("databaseNoticeAlert"));
        // The path of a file set aside is there to be copied.
        for (auto* text : alert_->findChildren<QLabel*>()) text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        static_cast<QBoxLayout*>(layout())->insertWidget(0, alert_);
        if (auto* close = alert_->dismissButton()) close->setAccessibleName(QStringLiteral("Melding sluiten"));
        connect(alert_, &ui::BrevantoAlert::dismissed, this, [this] {
            dismissed_ = shown_;
            refresh();
        });
        if (shown_->action) {
            action_->setText(QString::fromStdString(*shown_->action));
            action_->setAccessibleName(action_->text());
        }
    }
    actionRow_->setVisible(shown_ && shown_->action);
    action_->setEnabled(shown_ && shown_->action && shown_->actionEnabled);
    // A notice that changed under the keyboard's focus (the press began the work) keeps it nearby.
    if (hadFocus && !actionRow_->isVisible() && alert_ && alert_->dismissButton()) alert_->dismissButton()->setFocus();
    setVisible(shown_.has_value());
}

}  // namespace brevanto::shell
