#include "Screens/Shell/ShellWidgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/FormFields.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto::shell {

Alert::Alert(ui::SemanticTone tone, QWidget* parent, bool dismissible)
    : QWidget(parent), tone_(tone), dismissible_(dismissible) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

void Alert::show(const QString& title, const QString& message) {
    title_ = title;
    message_ = message;
    delete alert_;
    alert_ = new ui::BrevantoAlert(tone_, title, message.isEmpty() ? std::nullopt : std::optional(message), std::nullopt,
                                   dismissible_, this);
    connect(alert_, &ui::BrevantoAlert::dismissed, this, &QWidget::hide);
    layout()->addWidget(alert_);
    QWidget::show();
}

FieldGroup::FieldGroup(QWidget* parent)
    : QWidget(parent), group_(new ui::SettingsGroup), error_(label({}, TextStyle::caption, ColorRole::danger)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(group_);
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 0, 12, 0);
    error_->hide();
    column->addWidget(error_);
}

QLineEdit* FieldGroup::addField(const QString& labelText, const QString& placeholder, const QString& objectName) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* name = label(labelText, TextStyle::bodySm, ColorRole::ink, row);
    name->setMinimumWidth(140);
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(labelText);
    ui::styleFieldInput(edit, ui::BrevantoTokens::Colors::fgSubtle);
    name->setBuddy(edit);
    layout->addWidget(name);
    layout->addWidget(edit, 1);
    addRow(row);
    return edit;
}

void FieldGroup::addRow(QWidget* row) {
    ui::applySettingsRowShape(row);
    group_->addRow(row);
}

void FieldGroup::setError(const QString& error) {
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}
CenteredColumn centeredColumn(QWidget* parent, int maxWidth, int spacing, int padding, bool scrolling,
                              bool verticallyCentred) {
    CenteredColumn result;
    auto* outer = new QVBoxLayout(parent);
    outer->setContentsMargins(0, 0, 0, 0);
    paintBackground(parent);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    result.content = new QVBoxLayout(column);
    result.content->setSpacing(spacing);
    result.content->setContentsMargins(padding, padding, padding, padding);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    if (scrolling) {
        auto* scroll = new QScrollArea(parent);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(holder);
        paintBackground(holder);
        scroll->viewport()->setAutoFillBackground(false);
        outer->addWidget(scroll);
    } else {
        auto* vertical = new QVBoxLayout;
        if (verticallyCentred) vertical->addStretch(1);
        vertical->addWidget(holder);
        if (verticallyCentred) vertical->addStretch(1);
        outer->addLayout(vertical);
    }
    result.page = column;
    return result;
}

}  // namespace brevanto::shell
