/*
 * Builds the frame of a settings page and dims its content while work is under way. The
 * constructor puts title and content in one column and then places the footer beside or inside
 * that column, which decides whether disabling the column reaches the footer. setDisabledContent
 * later switches the same column, keeping the scroll position and handing the focus back
 * afterwards. Two helpers make the saving strip and fit a ready-made scaffold into a pane.
 */
#include "UI/SettingsDetailScaffold.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "UI/BrevantoIcon.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

namespace {
// The widget as wide as offered up to its maximum width, on the leading side.
QHBoxLayout* leading(QWidget* widget) {
    // The widget has the stretch, so it grows first and the trailing space takes what its maximum
    // refuses: offered 900 px with a maximum of 640, it leaves 260 blank. The row has no parent
    // until the caller adds it to a layout.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(QMargins());
    row->setSpacing(BrevantoTokens::Spacing::none);
    row->addWidget(widget, 1);
    row->addStretch(0);
    return row;
}
}  // namespace

// A null footer becomes an empty widget, so footer() is not null and both layouts can place it
// without a check. Column and footer start without a parent and get one from the layouts below.
SettingsDetailScaffold::SettingsDetailScaffold(const QString& title, int maxContentWidth, bool disabled,
                                               SettingsDetailLayout layout, QWidget* content, QWidget* footer,
                                               QWidget* parent)
    : QWidget(parent), layout_(layout), column_(new QWidget), footer_(footer ? footer : new QWidget) {
    setWindowTitle(title);
    applyBrevantoScreenBackground(this);
    column_->setObjectName(QStringLiteral("settings.detail.first"));
    column_->setMaximumWidth(maxContentWidth);
    auto* inner = new QVBoxLayout(column_);
    inner->setContentsMargins(QMargins());
    inner->setSpacing(BrevantoTokens::Spacing::lg);
    inner->addWidget(wrappedLabel(title, Style::title, Colors::fg, column_));
    // The stretch hands a full-bleed content the height left under the title; a scrolling one
    // keeps its own height.
    if (content) inner->addWidget(content, layout == SettingsDetailLayout::fullBleed ? 1 : 0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    if (layout == SettingsDetailLayout::scrolling) {
        // Footer outside the disabled column, 0 px below the content.
        footer_->setMaximumWidth(maxContentWidth);
        auto* page = new QWidget;
        auto* pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(BrevantoTokens::Spacing::xxl, BrevantoTokens::Spacing::lg, BrevantoTokens::Spacing::xxl, BrevantoTokens::Spacing::lg);
        pageColumn->setSpacing(BrevantoTokens::Spacing::none);
        pageColumn->addLayout(leading(column_));
        pageColumn->addLayout(leading(footer_));
        // Takes the spare height when the page is shorter than the view, so the content stays at
        // the top.
        pageColumn->addStretch(1);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        // The page follows the view's width, so the title wraps again on a resize instead of
        // running out of sight with the horizontal bar off.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(page);
        applyBrevantoScreenBackground(scroll);
        // Must follow setWidget, which turns this property on; otherwise the page would paint over
        // the scroll area's background.
        page->setAutoFillBackground(false);
        outer->addWidget(scroll);
        column_->setEnabled(!disabled);
    } else {
        // Footer inside the disabled column, 16 px below a content that takes the height left.
        inner->addWidget(footer_);
        auto* pageColumn = new QVBoxLayout;
        pageColumn->setContentsMargins(BrevantoTokens::Spacing::xxl, BrevantoTokens::Spacing::lg, BrevantoTokens::Spacing::xxl, BrevantoTokens::Spacing::none);
        pageColumn->addLayout(leading(column_), 1);
        outer->addLayout(pageColumn);
        column_->setEnabled(!disabled);
    }
    // The column takes the width offered up to its maximum, aligned leading.
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    footer_->setSizePolicy(QSizePolicy::Expanding, footer_->sizePolicy().verticalPolicy());
}

void SettingsDetailScaffold::setDisabledContent(bool disabled) {
    // Noted only on the step from enabled to disabled. A second disabling call would find the
    // focus already gone and overwrite the remembered widget with null.
    if (disabled && column_->isEnabled()) {
        QWidget* focused = window()->focusWidget();
        // Focus outside the column, such as in a scrolling page's footer, is not remembered, so
        // enabling the content does not pull it away.
        focusBeforeDisabling_ = focused != nullptr && column_->isAncestorOf(focused) ? focused : nullptr;
    }
    // The focus leaving the dimmed content does not scroll the page.
    auto* scroll = findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    const int scrolled = scroll != nullptr ? scroll->verticalScrollBar()->value() : 0;
    column_->setEnabled(!disabled);
    if (scroll != nullptr) scroll->verticalScrollBar()->setValue(scrolled);
    // The QPointer is also null if the remembered widget was deleted in the meantime; then the
    // focus stays where it is.
    if (disabled || !focusBeforeDisabling_) return;
    if (focusBeforeDisabling_->isEnabled() && focusBeforeDisabling_->isVisible())
        focusBeforeDisabling_->setFocus(Qt::OtherFocusReason);
    // Forgotten after one use, so enabling again does not move the focus a second time.
    focusBeforeDisabling_ = nullptr;
}

SavingStrip savingStrip(QWidget* parent) {
    namespace Spacing = BrevantoTokens::Spacing;
    using layout::Gap, layout::Margins, layout::Row, layout::Stretch;
    SavingStrip made;
    // The strip owns the spinner and the check mark, so the returned struct holds plain pointers
    // that last as long as the strip.
    made.strip = new QWidget(parent);
    made.spinner = new ActivitySpinner(16, made.strip);
    made.check = new TokenIconView(BrevantoIcon::check, 15, Colors::fg, made.strip);
    made.check->setAccessibleName(QStringLiteral("Opgeslagen"));
    Row{Margins(Spacing::md, Spacing::sm, Spacing::lg, Spacing::none), Gap(Spacing::sm), Stretch, made.spinner, made.check}
        .attachTo(made.strip);
    // The fixed height keeps the pane below from shifting when the spinner or the check mark is
    // shown or hidden.
    made.strip->setFixedHeight(28);
    return made;
}

SettingsDetailScaffold* installPaneScaffold(QWidget* pane, const QString& title, QWidget* content) {
    auto* scaffold = new SettingsDetailScaffold(title, 640, false, SettingsDetailLayout::scrolling, content, nullptr);
    layout::Column{scaffold}.attachTo(pane);
    return scaffold;
}

}  // namespace brevanto::ui
