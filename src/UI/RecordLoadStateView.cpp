/*
 * Switches one stacked layout between a spinner page, a message panel and the screen's content.
 * The spinner page is built once; the panel is built on demand and kept, hidden, while another
 * page shows. Not found and failed share that single panel, which is replaced only when its texts
 * change.
 */
#include "UI/RecordLoadStateView.hpp"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "UI/BrevantoIcon.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::ui {

RecordLoadStateView::RecordLoadStateView(Texts texts, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), stack_(new QStackedLayout(this)), loading_(new QWidget(this)) {
    auto* centre = new QVBoxLayout(loading_);
    if (texts_.loadingText) {
        auto* line = new QWidget(loading_);
        layout::Row{layout::Gap(BrevantoTokens::Spacing::sm),
                    layout::Aligned(new ActivitySpinner(14, line), Qt::AlignVCenter),
                    layout::Aligned(new TokenLabel(*texts_.loadingText, BrevantoTokens::Typography::Style::bodyMd,
                                                   BrevantoTokens::Colors::fgMuted, line),
                                    Qt::AlignVCenter)}
            .attachTo(line);
        centre->addWidget(line, 0, Qt::AlignCenter);
    } else {
        centre->addWidget(new ActivitySpinner(20, loading_), 0, Qt::AlignCenter);
    }
    stack_->addWidget(loading_);
    // Comes after addWidget, since the stack can only make a page current that it already holds.
    showLoading();
}

void RecordLoadStateView::showLoading() { stack_->setCurrentWidget(loading_); }

void RecordLoadStateView::showNotFound() { showPanel(texts_.notFoundTitle, texts_.notFoundMessage); }

void RecordLoadStateView::showFailed(const QString& message) { showPanel(texts_.failedTitle, message); }

void RecordLoadStateView::showPanel(const QString& title, const std::optional<QString>& message) {
    // The same texts bring back the existing panel: failed, loading, then failed with an equal
    // message shows the same button again. An absent message and an empty one count as different.
    if (panel_ && panelTexts_ == std::pair(title, message)) {
        stack_->setCurrentWidget(panel_);
        return;
    }
    panelTexts_ = {title, message};
    // Both panels always offer the retry button.
    auto* panel = new EmptyState(title, BrevantoIcon::warning, message, texts_.retryTitle, this);
    connect(panel, &EmptyState::actionTriggered, this, &RecordLoadStateView::retryRequested);
    if (panel_) {
        stack_->removeWidget(panel_);
        // Deleted later because the call may come from this panel's own retry signal, which still
        // has to return through it.
        panel_->deleteLater();
    }
    panel_ = panel;
    stack_->addWidget(panel_);
    stack_->setCurrentWidget(panel_);
}

void RecordLoadStateView::showContent(QWidget* content) {
    // Passing the content already shown only brings it to the front. Null drops the old content
    // and chooses no page itself.
    if (content_ != content) {
        if (content_) {
            stack_->removeWidget(content_);
            content_->deleteLater();
        }
        content_ = content;
        if (content_) stack_->addWidget(content_);
    }
    if (content_) stack_->setCurrentWidget(content_);
}

}  // namespace brevanto::ui
