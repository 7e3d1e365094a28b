/*
 * Builds a drop-down field from a button that holds a framed value label and a chevron, with an
 * optional title above and an error line below. The options, the selection and the placeholder are
 * the state; refresh() turns them into the shown text and colour, so a write to the options or the
 * selection ends there. A click builds a new menu whose entries lead to pick(), which writes and
 * signals, while the setters write without a signal.
 */
#include "UI/BrevantoSelect.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

BrevantoSelect::BrevantoSelect(const std::optional<QString>& title, std::vector<Option> options,
                               const QVariant& selection, const QString& placeholder,
                               const std::optional<QString>& error, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(selection), placeholder_(placeholder) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(BrevantoTokens::Spacing::xs);
    if (title) column->addWidget(new BrevantoLabel(*title, false));

    auto* button = new PlainButton(0);
    button_ = button;
    // The field chrome is the button's whole label; the select never shows
    // the focused border.
    frame_ = new BrevantoFieldFrame;
    frame_->setTracksFocus(false);
    auto* inner = new QHBoxLayout(frame_);
    inner->setContentsMargins(QMargins());
    inner->setSpacing(BrevantoTokens::Spacing::xsm);
    value_ = new TokenLabel(QString(), Style::bodySm, Colors::fg);
    // Ignored takes the text's width out of the layout's reckoning, so a long option label cannot
    // widen the field; the stretch of 1 below then hands the label the room the chevron leaves.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    inner->addWidget(value_, 1);
    inner->addWidget(new TokenIconView(BrevantoIcon::chevronDown, 12, Colors::fgMuted));
    button->add(frame_, 1);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(button);

    error_ = new TokenLabel(QString(), Style::labelSm, Colors::dangerFg);
    error_->setWordWrap(true);
    column->addWidget(error_);

    connect(button, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = buildMenu(this);
        // Each click makes a menu with the select as its parent; without this they would pile up
        // until the select itself is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setMinimumWidth(button_->width());
        menu->popup(button_->mapToGlobal(QPoint(0, button_->height())));
    });
    // These two come last because they write to frame_, error_ and value_, which point to nothing
    // usable until the lines above have run.
    setError(error);
    refresh();
}

BrevantoSelect* BrevantoSelect::required(const std::optional<QString>& title, std::vector<Option> options,
                                         const QVariant& selection, const std::optional<QString>& error,
                                         QWidget* parent) {
    auto* select = new BrevantoSelect(title, std::move(options), selection, QString(), error, parent);
    // Set after construction, so the rule holds for later setSelection() calls and not for the
    // initial selection.
    select->requiresValue_ = true;
    return select;
}

void BrevantoSelect::setSelection(const QVariant& value) {
    if (requiresValue_ && !value.isValid()) return;
    selection_ = value;
    refresh();
}

void BrevantoSelect::setError(const std::optional<QString>& error) {
    // Present but empty still gives the error border.
    frame_->setError(error.has_value());
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
}

void BrevantoSelect::setOptions(std::vector<Option> options) {
    // The selection stays even when no new option has its value; the field then shows the
    // placeholder.
    options_ = std::move(options);
    refresh();
}

QString BrevantoSelect::selectedLabel() const {
    if (selection_.isValid())
        for (const Option& o : options_)
            if (o.value == selection_) return o.label;
    return placeholder_;
}

QMenu* BrevantoSelect::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (int i = 0; i < int(options_.size()); ++i) {
        QAction* a = menu->addAction(BrevantoMenuLabel::literalMenuText(options_[i].label));
        connect(a, &QAction::triggered, this, [this, i] { pick(i); });
    }
    return menu;
}

void BrevantoSelect::pick(int index) {
    // A menu entry carries the index it was built with, which may lie past the end if setOptions()
    // has since shortened the list.
    if (index < 0 || index >= int(options_.size())) return;
    selection_ = options_[index].value;
    refresh();
    emit selectionChanged(selection_);
}

void BrevantoSelect::refresh() {
    value_->setText(selectedLabel());
    // Placeholder colour only while nothing is chosen; an unknown value shows
    // the placeholder in ink.
    value_->setColor(selection_.isValid() ? Colors::fg : Colors::fgSubtle);
}

}  // namespace brevanto::ui
