#include "Screens/Shell/DatabaseNoticeBanner.hpp"

#include <QLabel>

#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::shell {

DatabaseNoticeBanner::DatabaseNoticeBanner(AppEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("databaseNotice"));
    namespace Spacing = ui::BrevantoTokens::Spacing;
    ui::layout::Column{ui::layout::Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none)}.attachTo(this);
    connect(&environment_, &AppEnvironment::databaseStateChanged, this, &DatabaseNoticeBanner::refresh);
    refresh();
}

void DatabaseNoticeBanner::refresh() {
    auto notice = environment_.databaseNotice();
    // A closed notice of a file set aside stays closed; one that lasts cannot be closed.
    if (notice && dismissed_ && *notice == *dismissed_) notice.reset();
    if (notice == shown_) return;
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
        layout()->addWidget(alert_);
        if (auto* close = alert_->dismissButton()) close->setAccessibleName(QStringLiteral("Melding sluiten"));
        connect(alert_, &ui::BrevantoAlert::dismissed, this, [this] {
            dismissed_ = shown_;
            refresh();
        });
    }
    setVisible(shown_.has_value());
}

}  // namespace brevanto::shell
