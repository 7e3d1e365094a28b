#include "Screens/Shell/ShellWidgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/FormFields.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto::shell {

namespace Spacing = ui::BrevantoTokens::Spacing;

Alert::Alert(ui::SemanticTone tone, QWidget* parent, bool dismissible)
    : QWidget(parent), tone_(tone), dismissible_(dismissible) {
    ui::layout::Column{}.attachTo(this);  // holds the one alert shown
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
    using ui::layout::Column, ui::layout::Gap;
    error_->setWordWrap(true);
    error_->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    error_->hide();
    Column{Gap(Spacing::xs), group_, error_}.attachTo(this);
}

QLineEdit* FieldGroup::addField(const QString& labelText, const QString& placeholder, const QString& objectName) {
    using ui::layout::Gap, ui::layout::Row, ui::layout::Stretched;
    auto* row = new QWidget;
    auto* name = label(labelText, TextStyle::bodySm, ColorRole::ink, row);
    name->setMinimumWidth(140);
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(labelText);
    ui::styleFieldInput(edit, ui::BrevantoTokens::Colors::fgSubtle);
    name->setBuddy(edit);
    // The row's insets are the settings row's (addRow).
    Row{Gap(Spacing::sm), name, Stretched(edit)}.attachTo(row);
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
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch,
        ui::layout::Stretched;
    CenteredColumn result;
    paintBackground(parent);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    result.content = Column{Margins(padding), Gap(spacing)}.attachTo(column);
    auto* holder = new QWidget;
    Row{Stretch, Stretched(column, 100), Stretch}.attachTo(holder);
    if (scrolling) {
        auto* scroll = new QScrollArea(parent);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(holder);
        paintBackground(holder);
        scroll->viewport()->setAutoFillBackground(false);
        Column{scroll}.attachTo(parent);
    } else if (verticallyCentred) {
        Column{Stretch, holder, Stretch}.attachTo(parent);
    } else {
        Column{holder}.attachTo(parent);
    }
    result.page = column;
    return result;
}

}  // namespace brevanto::shell
