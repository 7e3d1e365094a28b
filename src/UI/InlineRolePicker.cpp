/*
 * Shows one role either as a button with a menu or as a badge, a form fixed at construction. The
 * text goes from current_ through label() into whichever widget exists, by way of refresh(). A
 * pick in the menu only emits roleChosen; current_ and the visible text change when setCurrent()
 * is called, so a refused change needs no undoing here.
 */
#include "UI/InlineRolePicker.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>

#include <utility>

#include "Domain/TeamRoles.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/StatusBadge.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

std::optional<QString> InlineRolePicker::roleLabel(const QString& value) {
    const QByteArray code = value.toUtf8();
    // Whole UTF-8 strings are compared byte for byte, so "Owner" does not match a code spelled
    // "owner".
    for (const TeamRoles::Role& role : TeamRoles::all)
        if (std::string_view(code.constData(), code.size()) == role.code)
            return QString::fromUtf8(role.label.data(), static_cast<qsizetype>(role.label.size()));
    return std::nullopt;
}

QString InlineRolePicker::label(const QString& value, const std::vector<Option>& options) {
    for (const Option& o : options)
        if (o.value == value) return o.label;
    return roleLabel(value).value_or(value);
}

InlineRolePicker::InlineRolePicker(const QString& current, std::vector<Option> options, bool editable,
                                   QWidget* parent)
    : QWidget(parent), current_(current), options_(std::move(options)), editable_(editable) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(QMargins());
    // One branch runs, so one of badge_ and button_ stays null; refresh() tells the two forms
    // apart by badge_ and needs the widgets of that form to exist.
    if (editable_) {
        button_ = new PlainButton(4);
        buttonLabel_ = new TokenLabel(QString(), Style::bodySm, Colors::fg);
        buttonLabel_->setWordWrap(false);
        button_->add(buttonLabel_);
        button_->add(new TokenIconView(BrevantoIcon::chevronsUpDown, 11, Colors::fgSubtle));
        row->addWidget(button_);
        connect(button_, &QAbstractButton::clicked, this, [this] {
            // Built anew for each click, so the check mark and the entries reflect the picker at
            // that moment; popup() returns at once and the menu deletes itself on closing.
            QMenu* menu = buildMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button_->mapToGlobal(QPoint(0, button_->height())));
        });
    } else {
        badge_ = new StatusBadge(QString(), SemanticTone::muted);
        row->addWidget(badge_);
    }
    // As compact as its label inside the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void InlineRolePicker::setCurrent(const QString& current) {
    current_ = current;
    refresh();
}

void InlineRolePicker::refresh() {
    if (badge_) {
        badge_->setLabel(label(current_));
        badge_->setTone(current_ == QLatin1String("owner") ? SemanticTone::info : SemanticTone::muted);
    } else {
        buttonLabel_->setText(label(current_));
        // The button shows only the role: a screen reader says what it changes.
        button_->setAccessibleName(QStringLiteral("Rol: ") + label(current_));
    }
}

QMenu* InlineRolePicker::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAccessibleName(QStringLiteral("Rol"));
    for (const Option& o : options_) {
        QAction* item = o.value == current_ ? BrevantoMenuLabel::action(o.label, BrevantoIcon::check, menu)
                                            : new QAction(BrevantoMenuLabel::literalMenuText(o.label), menu);
        item->setData(o.value);
        // Checked as well: a desktop that hides menu icons still marks the
        // current role, and the accessibility tree says which one it is.
        item->setCheckable(true);
        item->setChecked(o.value == current_);
        menu->addAction(item);
        const QString value = o.value;
        connect(item, &QAction::triggered, this, [this, value] {
            // Compared when picked, not when the menu was built: if setCurrent() moved the role
            // from A to B while the menu was open, picking B emits nothing and picking A does.
            if (value != current_) emit roleChosen(value);
        });
    }
    return menu;
}

}  // namespace brevanto::ui
