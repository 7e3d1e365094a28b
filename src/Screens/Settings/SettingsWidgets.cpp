/*
 * Keeps what a settings pane shows in step with state held elsewhere or in the widget itself. The
 * autosave indicator follows its controller's signal, the copy button follows a flag that timers
 * clear again, and the error slot rebuilds its alert when the title changes. The address label
 * holds the full text and shortens it only while painting, so copying is not affected by the
 * width. SettingsPaneFrame makes its content widget and alerts at once, but the scaffold exists
 * only after install. AdaptivePairRow chooses its direction again on a resize.
 */
#include "Screens/Settings/SettingsWidgets.hpp"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/FormFields.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

// MARK: Autosave indicator

AutosaveIndicator::AutosaveIndicator(AutosaveController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller), spinner_(new ActivitySpinner(16, this)),
      check_(new TokenIconView(BrevantoIcon::check, 15, Colors::fg, this)) {
    using layout::Gap, layout::Row;
    Row{Gap(Spacing::sm), spinner_, check_}.attachTo(this);
    spinner_->setAccessibleName(QStringLiteral("Bezig met opslaan"));
    check_->setAccessibleName(QStringLiteral("Opgeslagen"));
    check_->setToolTip(QStringLiteral("Opgeslagen"));
    // With `this` as the context object, the connection ends with the indicator, so a later signal
    // cannot reach a deleted widget.
    connect(&controller, &AutosaveController::indicatorChanged, this, [this] { refresh(); });
    // The signal only reports later changes, so the state at construction has to be read here.
    refresh();
}

// The controller is held by a QPointer, which turns null when the controller is destroyed. The
// indicator then counts as none and the next refresh hides both icons.
AutosaveController::Indicator AutosaveIndicator::shown() const {
    return controller_ ? controller_->indicator() : AutosaveController::Indicator::none;
}

// The two conditions exclude each other, so at most one icon is visible; none hides both.
void AutosaveIndicator::refresh() {
    const auto indicator = shown();
    spinner_->setVisible(indicator == AutosaveController::Indicator::saving);
    check_->setVisible(indicator == AutosaveController::Indicator::saved);
}

// MARK: Middle-elided address

MiddleElidedAddress::MiddleElidedAddress(const QString& text, QWidget* parent) : QLabel(parent) {
    // Without this, QLabel would guess the format, and an address containing markup could be taken
    // as rich text.
    setTextFormat(Qt::PlainText);
    // A label takes no focus by default, and without focus the copy shortcut in keyPressEvent
    // would not arrive.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(text);
}

// QLabel::setText is not virtual, so this one hides it. A call through a QLabel pointer would
// change the text but leave the accessible name and tooltip on the old address.
void MiddleElidedAddress::setText(const QString& text) {
    QLabel::setText(text);
    setAccessibleName(text);
    setToolTip(ui::plainToolTip(text));
    updateGeometry();
    update();
}

// The 24 is the 12 pixel inset on both sides in paintEvent: a width of 300 leaves 276 for the
// text. Below 24 the result is held at 0, so the metrics get no negative width.
QString MiddleElidedAddress::shownText() const {
    const QFontMetrics metrics(BrevantoTokens::Typography::font(Style::monoXs));
    return metrics.elidedText(text(), Qt::ElideMiddle, std::max(0, width() - 24));
}

// Asks for the full text plus its insets, up to 420. A text 300 wide gives 324; one 500 wide would
// give 524 and is cut to 420, after which elision takes over.
QSize MiddleElidedAddress::sizeHint() const {
    const QFontMetrics metrics(BrevantoTokens::Typography::font(Style::monoXs));
    return {std::min(metrics.horizontalAdvance(text()) + 24, 420), metrics.height() + 16};
}

// Does not depend on the text, so a long address cannot force the pane to stay wide.
QSize MiddleElidedAddress::minimumSizeHint() const {
    const QFontMetrics metrics(BrevantoTokens::Typography::font(Style::monoXs));
    return {120, metrics.height() + 16};
}

void MiddleElidedAddress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 pixel pen on pixel centres, which keeps the border sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(BrevantoFieldFrame::borderToken(false, hasFocus()).color(), 1));
    painter.setBrush(Colors::bgSurface.color());
    painter.drawRoundedRect(box, 4, 4);
    // Has to be the font shownText measures with, or the shortened text would not fit the space it
    // was cut for.
    painter.setFont(BrevantoTokens::Typography::font(Style::monoXs));
    painter.setPen(Colors::fg.color());
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void MiddleElidedAddress::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && clipboard_ != nullptr) {
        // Takes the whole address from text(), not the elided string from shownText.
        clipboard_->setText(text());
        return;
    }
    QLabel::keyPressEvent(event);
}

void MiddleElidedAddress::contextMenuEvent(QContextMenuEvent* event) {
    if (clipboard_ == nullptr) return;
    // Shown without a loop of its own, so that the pane may be built again while it is open.
    auto* menu = new QMenu(this);
    // The menu frees itself on closing; as a child of the label it also goes when the label is
    // destroyed first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Kopieer adres"), this, [this] { clipboard_->setText(text()); });
    menu->popup(event->globalPos());
}

// MARK: Copy button

CopyButton::CopyButton(Clipboard& clipboard, TimerFactory timers, QWidget* parent)
    : QWidget(parent), clipboard_(clipboard), timers_(std::move(timers)),
      button_(new BrevantoButton(QStringLiteral("Kopieer"), ButtonTreatment::secondary, this)) {
    using layout::Row;
    Row{button_}.attachTo(this);
    button_->setAccessibleName(QStringLiteral("Kopieer"));
    connect(button_, &QAbstractButton::clicked, this, &CopyButton::copy);
}

QAbstractButton* CopyButton::button() const { return button_; }

// The source is asked now, so the copy holds the current text; with no source set, an empty text
// goes to the clipboard.
void CopyButton::copy() {
    const QString text = source_ ? source_() : QString();
    clipboard_.setText(text);
    copied_ = true;
    // Each copy has its own timer; a later copy cancels none.
    std::erase_if(timers_running_, [](const auto& timer) { return !timer->isActive(); });
    auto timer = timers_(this);
    // The callback only resets the flag and leaves its timer in the list. Removing it here would
    // destroy the function while it runs, so finished timers wait for the next copy. With copies
    // at 0 and 1500 ms, the first timer restores the label at 2000 ms and the second finds nothing
    // to change at 3500 ms.
    timer->onTimeout = [this] {
        copied_ = false;
        refresh();
    };
    timer->start(kConfirmation);
    // The list owns the timer, which would otherwise be destroyed on return, before its time is
    // up.
    timers_running_.push_back(std::move(timer));
    refresh();
}

void CopyButton::refresh() {
    const QString label = copied_ ? QStringLiteral("Gekopieerd") : QStringLiteral("Kopieer");
    button_->setText(label);
    button_->setAccessibleName(label);
    // The two labels differ in width, so the surrounding layout has to ask for the size again.
    button_->updateGeometry();
}

// MARK: Error alert

ErrorAlertSlot::ErrorAlertSlot(QWidget* parent) : QWidget(parent) {
    using layout::Column, layout::Gap;
    Column{Gap(Spacing::sm)}.attachTo(this);
    hide();
}

// An equal title keeps the existing alert widget. Otherwise the alert is replaced as a whole, and
// without a title the slot hides, so that it takes no room in the pane's layout.
void ErrorAlertSlot::setTitle(const std::optional<QString>& title) {
    if (title == title_) return;
    title_ = title;
    // Deleting a widget also takes it out of its layout, and deleting null does nothing, so the
    // first title needs no special case.
    delete alert_;
    alert_ = nullptr;
    if (title_) {
        alert_ = BrevantoAlert::line(SemanticTone::danger, *title_, this);
        layout()->addWidget(alert_);
    }
    setVisible(title_.has_value());
}

std::optional<QString> ErrorAlertSlot::title() const { return title_; }

// MARK: Pane frame

QWidget* settingsSection(const QString& title, std::initializer_list<QWidget*> parts) {
    using layout::BoxItem, layout::Column, layout::Gap;
    // Has no parent yet; the caller has to place the section in a pane.
    auto* box = new QWidget;
    std::vector<BoxItem> items{Gap(Spacing::sm), new SectionHeader(title)};
    items.insert(items.end(), parts.begin(), parts.end());
    Column(std::move(items)).attachTo(box);
    return box;
}

TokenLabel* settingsHelpText(const QString& text) {
    auto* label = wrappedLabel(text, Style::caption, Colors::fgMuted, nullptr);
    label->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    return label;
}

// The content widget and alerts start without a parent, and this class has no destructor that
// deletes them. They are handed on in install, so a frame that is made should also be installed.
SettingsPaneFrame::SettingsPaneFrame(const QString& title, const QString& offlineMessage, int gap)
    : title_(title), gap_(gap), content_(new QWidget), alerts_(new ui::PaneAlerts(offlineMessage, nullptr, gap)) {}

void SettingsPaneFrame::install(QWidget* pane, std::vector<layout::BoxItem> items) {
    using layout::Gap;
    // Put in front of the caller's items, so the alerts stay at the top of the column.
    items.insert(items.begin(), {Gap(gap_), alerts_});
    layout::Column(std::move(items)).attachTo(content_);
    scaffold_ = ui::installPaneScaffold(pane, title_, content_);
}

// May be called before install: the alerts take their state already, while `disabled` has no
// effect until there is a scaffold.
void SettingsPaneFrame::display(bool offline, const std::optional<QString>& error, bool disabled) const {
    alerts_->setState(offline, error);
    if (scaffold_ != nullptr) scaffold_->setDisabledContent(disabled);
}

QList<QWidget*> SettingsPaneFrame::toolbarItems(AutosaveController& autosave, QWidget* parent) {
    return {new AutosaveIndicator(autosave, parent)};
}

// MARK: Adaptive pair

AdaptivePairRow::AdaptivePairRow(QWidget* first, QWidget* second, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    layout_->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout_->setSpacing(Spacing::sm);
    first_->setParent(this);
    second_->setParent(this);
    // Fills the still empty layout. resizeEvent calls arrange only when the direction changes, so
    // a row that starts wide enough would otherwise show nothing.
    arrange(false);
}

// Both widgets are taken out and added again because stretch and alignment differ between the two
// directions. Side by side, the first item gets the spare width; stacked, the second keeps to the
// left.
void AdaptivePairRow::arrange(bool stacked) {
    stacked_ = stacked;
    layout_->removeWidget(first_);
    layout_->removeWidget(second_);
    layout_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (stacked) {
        layout_->addWidget(first_);
        layout_->addWidget(second_, 0, Qt::AlignLeft);
    } else {
        layout_->addWidget(first_, 1, Qt::AlignVCenter);
        layout_->addWidget(second_, 0, Qt::AlignVCenter);
    }
}

void AdaptivePairRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Uses the items' own size hints, which do not come from the current direction, so the row
    // does not flip back and forth at one width. With hints of 300 and 90 and a spacing of 8, 398
    // is needed: 398 stays side by side, 397 stacks.
    const int needed = first_->sizeHint().width() + layout_->spacing() + second_->sizeHint().width();
    const bool stacked = width() < needed;
    if (stacked != stacked_) arrange(stacked);
}

}  // namespace brevanto
