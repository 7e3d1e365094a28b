/*
 * Implements a switch row and a pop-up choice row, along with the two buttons that paint
 * themselves inside them. Values run both ways: the owner sets them through setOn, setSelection or
 * setOptions without hearing a signal back, while the user's actions come out as toggled or
 * selectionPicked. The choice button keeps no text of its own and asks its row for it when
 * measuring and painting, so a change of selection or options must also renew the button's
 * accessible name, geometry and pixels. In both rows an event filter keeps the label's colour in
 * step with the control.
 */
#include "UI/SettingsChoiceRows.hpp"

#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "UI/ComponentSupport.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    // A checkable QAbstractButton flips itself on a click or Space and emits toggled, so the class
    // needs no mouse or key handling.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Dims a row's label while its control is disabled (also when a parent is).
class SettingsRowLabelDimmer final : public QObject {
public:
    // The control owns the dimmer, so the bare control_ pointer does not outlive its target;
    // label_ is a QPointer because the label may be destroyed first. The call to apply covers a
    // control that is already disabled, for which no event would come.
    SettingsRowLabelDimmer(TokenLabel* label, QWidget* control) : QObject(control), label_(label), control_(control) {
        control->installEventFilter(this);
        apply();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends EnabledChange after the state has changed, so isEnabled already gives the new
        // one. Returning false lets the control handle the event as well.
        if (watched == control_ && event->type() == QEvent::EnabledChange) apply();
        return false;
    }

private:
    void apply() {
        if (label_) label_->setColor(control_->isEnabled() ? Colors::fg : Colors::fgSubtle);
    }
    QPointer<TokenLabel> label_;
    QWidget* control_;
};

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);  // the tokens' disabled look
    // The half-pixel inset keeps the 1 px outline inside the widget. At 32 x 18 the track is 31 x
    // 17 and the knob 13 wide; the knob's left edge is at 0.5 + 2 = 2.5 when off and at 31.5 - 2 -
    // 13 = 16.5 when on.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    painter.setPen(on ? Qt::NoPen : QPen(Colors::borderStrong.color(), 1));
    painter.setBrush((on ? Colors::accent : Colors::bgSunken).color());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const QRectF knobRect(on ? track.right() - 2 - knob : track.left() + 2, track.top() + 2, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush((on ? Colors::accentInk : Colors::bgSurface).color());
    painter.drawEllipse(knobRect);
    if (!on) {
        painter.setPen(QPen(Colors::borderStrong.color(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(knobRect);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Colors::accent.color(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}


SettingsToggleRow::SettingsToggleRow(const QString& label, bool isOn, std::optional<BrevantoIcon> icon, QWidget* parent)
    : QWidget(parent), label_(wrappedLabel(label, Style::fieldLabel, Colors::fg, this)), switch_(new SettingsSwitch(this)) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(BrevantoTokens::Spacing::md);
    if (icon) row->addWidget(iconSlot(*icon, 17, Colors::fg, 20, this));
    // The label takes the width the switch leaves, so it wraps only when it must.
    row->addWidget(label_, 1);
    row->addSpacing(BrevantoTokens::Spacing::sm);
    row->addWidget(switch_);
    // Set before the signal is connected, so the starting value is not reported as a flip.
    switch_->setChecked(isOn);
    switch_->setAccessibleName(label);
    new SettingsRowLabelDimmer(label_, switch_);
    // Whatever flips the switch (a click, Space, a screen reader's toggle action), the owner hears it.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        // This runs inside setChecked, so the flag that setOn raises is still up here.
        if (!settingFromOwner_) emit toggled(on);
    });
    // Must come after the layout is made: the margins go to the row's layout if it has one, and
    // otherwise to the widget itself.
    applySettingsRowShape(this);
}

bool SettingsToggleRow::isOn() const { return switch_->isChecked(); }
// The flag silences the row's own signal; code connected directly to the switch from toggle()
// still hears the change.
void SettingsToggleRow::setOn(bool on) {
    settingFromOwner_ = true;
    switch_->setChecked(on);
    settingFromOwner_ = false;
}

// The menu's label: the shown text and the up-down chevrons, no bezel.
class SettingsSelectRow::MenuButton : public QAbstractButton {
public:
    // The row creates the button after its label, selection and options, so what the button reads
    // through row_ is already in place.
    MenuButton(SettingsSelectRow* row, bool fill) : QAbstractButton(row), row_(row) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Beside its label the choice takes its text's width where the row has
        // room, and gives way (its text cut short) where it has not.
        setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    // A text hint of 50 px stays the minimum, while one of 140 px may shrink to 72 px.
    QSize minimumSizeHint() const override {
        const QSize full = sizeHint();
        return {std::min(full.width(), 72), full.height()};
    }
    QSize sizeHint() const override {
        // The width is the text, 1 spare pixel, a gap of 4 and the chevron of 11. paintEvent takes
        // off the same 11 and 4 and uses the same font, so change them together: a 60 px text asks
        // for 76 and gets 61 to draw in.
        const QFontMetrics metrics(BrevantoTokens::Typography::font(Style::bodyMd));
        return {metrics.horizontalAdvance(row_->shownText()) + 1 + 4 + 11, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(BrevantoTokens::Typography::font(Style::bodyMd));
        painter.setPen((isEnabled() ? Colors::fg : Colors::fgSubtle).color());
        if (!isEnabled()) painter.setOpacity(0.45);
        const int chevron = width() - 11;
        painter.drawText(QRect(0, 0, chevron - 4, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(painter.font()).elidedText(row_->shownText(), Qt::ElideRight, chevron - 4));
        painter.drawPixmap(QRect(chevron, (height() - 11) / 2, 11, 11),
                           brevantoIconPixmap(BrevantoIcon::chevronsUpDown, 11, Colors::fgSubtle.color()));
        if (hasFocus()) {
            painter.setPen(QPen(Colors::accent.color(), 1, Qt::DotLine));
            // A 1 px pen covers one pixel more than the rectangle's width and height, so the right
            // and bottom edges are pulled in to stay visible.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    SettingsSelectRow* row_;
};

SettingsSelectRow::SettingsSelectRow(const QString& label, QVariant selection, std::vector<Option> options,
                                     bool labelAbove, QWidget* parent)
    : QWidget(parent), label_(label), selection_(std::move(selection)), options_(std::move(options)),
      button_(new MenuButton(this, labelAbove)) {
    auto* caption = wrappedLabel(label, Style::fieldLabel, Colors::fg, this);
    if (labelAbove) {
        auto* column = new QVBoxLayout(this);
        column->setSpacing(BrevantoTokens::Spacing::xs);
        column->addWidget(caption);
        column->addWidget(button_);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setSpacing(BrevantoTokens::Spacing::md);
        row->addWidget(caption);
        // The expanding spacer takes up slack between the two, which moves the button towards the
        // trailing end.
        row->addSpacerItem(new QSpacerItem(BrevantoTokens::Spacing::sm, BrevantoTokens::Spacing::none, QSizePolicy::Expanding, QSizePolicy::Minimum));
        row->addWidget(button_);
    }
    nameButton();
    new SettingsRowLabelDimmer(caption, button_);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        // popup returns at once, so the menu must outlive this call and deletes itself on closing.
        // A menu obtained from buildMenu directly lacks that attribute and stays until its caller
        // or the row deletes it.
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(button_->mapToGlobal(QPoint(0, button_->height())));
    });
    applySettingsRowShape(this);
}

// Defined here because the header only forward-declares MenuButton, and converting to its base
// needs the complete class.
QAbstractButton* SettingsSelectRow::menuButton() const { return button_; }

QString SettingsSelectRow::shownText(const std::vector<Option>& options, const QVariant& selection) {
    for (const Option& option : options) {
        if (option.value == selection) return option.label;
    }
    return {};
}

void SettingsSelectRow::nameButton() {
    const QString shown = shownText();
    // With no matching option the name is the bare label, without a trailing colon.
    const QString name = shown.isEmpty() ? label_ : label_ + QStringLiteral(": ") + shown;
    if (button_->accessibleName() != name) button_->setAccessibleName(name);
}

// A value that matches no option is kept all the same, and the button then shows no text. The size
// hint follows the text, hence updateGeometry as well as a repaint.
void SettingsSelectRow::setSelection(const QVariant& selection) {
    selection_ = selection;
    nameButton();
    button_->updateGeometry();
    button_->update();
}

// The selection is left as it was, so its label can vanish or come back with the new list.
void SettingsSelectRow::setOptions(std::vector<Option> options) {
    options_ = std::move(options);
    nameButton();
    button_->updateGeometry();
    button_->update();
}

QMenu* SettingsSelectRow::buildMenu() {
    auto* menu = new QMenu(this);
    // A screen reader says which choice the open menu makes.
    menu->setAccessibleName(label_);
    for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
        // Plain text: an ampersand in a label is not a mnemonic.
        QString text = options_[static_cast<std::size_t>(i)].label;
        text.replace(u'&', QStringLiteral("&&"));
        connect(menu->addAction(text), &QAction::triggered, this, [this, i] { pick(i); });
    }
    return menu;
}

void SettingsSelectRow::pick(int index) {
    // setOptions may shorten the list while a menu is open: cut from 5 options to 3, a pick of
    // index 4 is ignored.
    if (index < 0 || index >= static_cast<int>(options_.size())) return;
    // Copied, because a slot may call setOptions and replace the vector during the emit. The
    // selection is stored first, so a listener that asks for selection() gets the new value.
    const QVariant value = options_[static_cast<std::size_t>(index)].value;
    setSelection(value);
    emit selectionPicked(value);
}

}  // namespace brevanto::ui
