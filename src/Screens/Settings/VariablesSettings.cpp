/*
 * Shows and edits an organisation's template variables, with the built-in groups listed below
 * them. The model holds the data and emits one changed() signal, whether rows arrived, a fetch
 * finished, an error was reported or the sync status moved. The screen answers that signal by
 * rereading the whole model, so the refresh steps compare with what was last built and leave
 * untouched widgets alone. Own variables are pushed in by an observer, while built-ins are fetched
 * on each show. A press on a row or a create button leads to openSheet, which allows one edit
 * sheet at a time and none while offline.
 */
#include "Screens/Settings/VariablesSettings.hpp"

#include <QVBoxLayout>

#include "APIClient/TemplateAPI.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/VariableRow.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

// MARK: Model

VariablesSettingsModel::VariablesSettingsModel(SettingsEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {
    // Both hooks are optional. Without the second, variables_ stays empty until something calls
    // deliver().
    if (environment_.onSyncStatusChanged) environment_.onSyncStatusChanged(this, [this] { emit changed(); });
    if (environment_.observeOrgVariables) {
        environment_.observeOrgVariables(this, [this](std::vector<OrgVariableRecord> rows) { deliver(std::move(rows)); });
    }
}

// No kind gives an empty text, and a kind that is not among the sheet's options is shown as its
// raw value.
QString VariablesSettingsModel::kindLabel(const std::optional<std::string>& kind) {
    if (!kind) return {};
    for (const auto& [value, label] : VariableEditSheet::kindOptions())
        if (value == *kind) return label;
    return QString::fromStdString(*kind);
}

// Only presence counts: a label that is set but empty still wins over the description.
QString VariablesSettingsModel::rowLabel(const OrgVariableRecord& record) {
    if (record.label) return QString::fromStdString(*record.label);
    if (record.description) return QString::fromStdString(*record.description);
    return {};
}

void VariablesSettingsModel::deliver(std::vector<OrgVariableRecord> variables) {
    variables_ = std::move(variables);
    emit changed();
}

// A record without an isBuiltin value counts as the organisation's own. The result is a copy, so
// it stays valid when deliver() replaces variables_.
std::vector<OrgVariableRecord> VariablesSettingsModel::ownVariables() const {
    std::vector<OrgVariableRecord> own;
    for (const auto& record : variables_)
        if (!record.isBuiltin.value_or(false)) own.push_back(record);
    return own;
}

void VariablesSettingsModel::loadBuiltins() {
    // Each show starts a fetch, so two can overlap. If fetch 1 answers after fetch 2 has started,
    // its number is no longer the newest and its answer is dropped, even when it succeeded.
    const std::uint64_t sequence = builtinSequence_.next();
    SettingsCalls::run<std::vector<NativeBuiltinVarGroup>>(
        work_, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) { return api.templates().fetchBuiltinVariables(stop); },
        [this, sequence](std::optional<std::vector<NativeBuiltinVarGroup>> groups, std::exception_ptr) {
            if (!builtinSequence_.isNewest(sequence) || !groups) return;
            builtins_ = std::move(*groups);
            emit changed();
        });
}

void VariablesSettingsModel::reportError(const QString& text) {
    errorMessage_ = text;
    emit changed();
}

// Without an isOffline hook the pane counts as online.
bool VariablesSettingsModel::isOffline() const { return environment_.isOffline && environment_.isOffline(); }

// MARK: Screen

VariablesSettingsScreen::VariablesSettingsScreen(SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(new VariablesSettingsModel(environment, this)),
      frame_(QStringLiteral("Variabelen"), VariablesSettingsModel::kOfflineMessage, Spacing::lg), body_(new QWidget) {
    using layout::Bind, layout::Column, layout::Gap, layout::Stretch;
    auto* own = new QWidget;
    Column{Bind(&ownColumn_), Gap(Spacing::sm), new SectionHeader(QStringLiteral("Eigen variabelen"))}.attachTo(own);
    // The two bound columns must exist before the first refresh(), which appends the rows and the
    // built-in sections to them.
    Column{Bind(&bodyColumn_), Gap(Spacing::sectionGap), own}.attachTo(body_);
    frame_.install(this, {wrappedLabel(QStringLiteral("Herbruikbare placeholders voor je offertes en templates. "
                                                      "Ingebouwde variabelen zijn vooraf gedefinieerd; eigen "
                                                      "variabelen beheer je hieronder."),
                                       Style::bodySm, Colors::fgMuted, nullptr),
                          body_, Stretch});
    connect(model_, &VariablesSettingsModel::changed, this, &VariablesSettingsScreen::refresh);
    // Whatever the model received during its own construction was signalled before the connection
    // above existed, so the first state is drawn by hand.
    refresh();
}

void VariablesSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->loadBuiltins();
}

QList<QWidget*> VariablesSettingsScreen::makeToolbarItems(QWidget* parent) {
    auto* create = new ToolbarCreateButton(QStringLiteral("Nieuwe variabele"), parent);
    create->setEnabled(!model_->isOffline());
    connect(create, &QAbstractButton::clicked, this, [this] { openSheet({}); });
    // Toolbar buttons can be destroyed apart from this screen, which leaves null pointers here.
    // They are cleared out before each addition so the list doesn't grow with every new toolbar.
    std::erase_if(createButtons_, [](const auto& button) { return button.isNull(); });
    createButtons_.emplace_back(create);
    return {create};
}

QAbstractButton* VariablesSettingsScreen::rowButton(const std::string& id) const {
    const auto found = rowButtons_.find(id);
    return found != rowButtons_.end() ? found->second.data() : nullptr;
}

std::optional<QString> VariablesSettingsScreen::shownError() const { return frame_.alerts()->error(); }
bool VariablesSettingsScreen::showsOfflineAlert() const { return frame_.alerts()->showsOffline(); }

// Asking again for what is already open keeps that sheet and anything typed in it. A sheet that is
// saving is not replaced either: the new request is then ignored.
void VariablesSettingsScreen::openSheet(const VariableSheetMode& mode) {
    if (model_->isOffline()) return;
    if (sheet_) {
        if (sheet_->mode().identity() == mode.identity()) return;
        if (sheet_->isSaving()) return;
        sheet_->close();
        // Deletion is also asked for here, so the old sheet goes even if close() is refused. Two
        // deferred deletions of one object still delete it once.
        sheet_->deleteLater();
    }
    // The sheet's error callback may outlive the model; the guarded pointer then turns it into a
    // no-op.
    QPointer<VariablesSettingsModel> model(model_);
    auto* sheet = new VariableEditSheet(model_->environment(), mode, [model](const QString& text) {
        if (model) model->reportError(text);
    }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // sheet_ is a QPointer, so it becomes null by itself once the closed sheet is deleted, and the
    // next openSheet() starts fresh.
    sheet_ = sheet;
    sheet->open();
}

void VariablesSettingsScreen::refresh() {
    const bool offline = model_->isOffline();
    frame_.display(offline, model_->errorMessage());
    for (const auto& button : createButtons_)
        if (button) button->setEnabled(!offline);
    refreshOwn(offline);
    refreshBuiltins();
}

void VariablesSettingsScreen::refreshOwn(bool offline) {
    using layout::Column;
    const auto variables = model_->ownVariables();
    // The shape is the list of ids in order. Going from [a, b] to [a, b] with a new label updates
    // rows in place; [b, a] or [a, b, c] rebuilds the group. ownShape_ starts without a value,
    // which differs from an empty list, so the first call builds even with no variables.
    std::vector<std::string> shape;
    for (const auto& record : variables) shape.push_back(record.id);
    // The empty state offers its action only online.
    const bool sameShape = ownShape_ == shape && (!shape.empty() || ownShapeOffline_ == offline);
    // Renewed before the early return below, because a press looks its record up here. A change
    // that no row shows must still reach the sheet.
    ownRecords_.clear();
    for (const auto& record : variables) ownRecords_[record.id] = record;
    auto rowOf = [](const OrgVariableRecord& record) {
        // The first replacement only fills %1 and keeps the braces: the key "naam" is shown as
        // {{naam}}.
        return new VariableRow(QStringLiteral("{{%1}}").arg(QString::fromStdString(record.key)),
                               VariablesSettingsModel::rowLabel(record), VariablesSettingsModel::kindLabel(record.kind),
                               false, true);
    };
    // The texts a row depends on, used to detect a change. The key comes first and without braces,
    // since shown[0] also becomes the accessible name.
    auto shownOf = [](const OrgVariableRecord& record) {
        return std::vector<QString>{QString::fromStdString(record.key), VariablesSettingsModel::rowLabel(record),
                                    VariablesSettingsModel::kindLabel(record.kind)};
    };
    if (sameShape) {
        for (const auto& record : variables) {
            QAbstractButton* button = rowButton(record.id);
            if (button == nullptr) continue;
            button->setEnabled(!offline);
            auto shown = shownOf(record);
            if (shownRows_[record.id] == shown) continue;
            // The button (and its focus) stays; only what it shows is made anew.
            auto* plain = static_cast<PlainButton*>(button);
            delete plain->findChild<VariableRow*>(QString(), Qt::FindDirectChildrenOnly);
            plain->add(rowOf(record), 1);
            plain->setAccessibleName(shown[0]);
            shownRows_[record.id] = std::move(shown);
        }
        return;
    }
    ownShape_ = shape;
    ownShapeOffline_ = offline;
    // Deleting the content takes its child rows along, so the maps describing them are cleared
    // too. Both branches below must set ownContent_ again, or the next rebuild would delete a
    // dangling pointer.
    delete ownContent_;
    rowButtons_.clear();
    shownRows_.clear();
    if (variables.empty()) {
        auto* empty = new EmptyState(
            QStringLiteral("Nog geen variabelen"), BrevantoIcon::variable,
            QStringLiteral("Maak een variabele om herbruikbare tekst in je templates te gebruiken."),
            offline ? std::nullopt : std::optional<QString>(QStringLiteral("Nieuwe variabele")));
        connect(empty, &EmptyState::actionTriggered, this, [this] { openSheet({}); });
        ownContent_ = empty;
    } else {
        auto* group = new SettingsGroup(false);
        for (const auto& record : variables) {
            auto* button = new PlainButton(Spacing::none);
            // As wide as the group: a long key or label is cut short in the
            // row, never widening the pane (a button asks for its whole text).
            button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
            button->add(rowOf(record), 1);
            button->setAccessibleName(QString::fromStdString(record.key));
            button->setEnabled(!offline);
            button->setCursor(Qt::PointingHandCursor);
            // Captures the id, not the record: the button outlives in-place updates, and a
            // captured record would open the sheet with old values.
            connect(button, &QAbstractButton::clicked, this, [this, id = record.id] {
                const auto found = ownRecords_.find(id);
                if (found != ownRecords_.end()) openSheet(VariableSheetMode{found->second});
            });
            group->addRow(button);
            // the variable row brings the chrome
            button->row()->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
            rowButtons_[record.id] = button;
            shownRows_[record.id] = shownOf(record);
        }
        ownContent_ = group;
    }
    Column{ownContent_}.appendTo(ownColumn_);
}

void VariablesSettingsScreen::refreshBuiltins() {
    using layout::Column, layout::Gap;
    // changed() also fires for sync and error news, so equal groups stop here. The model's vector
    // is empty before the first answer, which simply yields no sections.
    if (shownBuiltins_ == model_->builtins()) return;
    shownBuiltins_ = model_->builtins();
    for (QWidget* section : builtinSections_) delete section;
    builtinSections_.clear();
    for (const auto& builtin : model_->builtins()) {
        auto* group = new SettingsGroup(false);
        for (const auto& row : builtin.rows) {
            // Here the key is passed on as it came, without adding braces as the own rows do.
            group->addRow(new VariableRow(QString::fromStdString(row.key), QString::fromStdString(row.label),
                                          QString::fromStdString(row.sample), true, false));
        }
        auto* section = new QWidget;
        // The server's group name breaks inside a long word: it never widens the pane.
        auto* header = new SectionHeader(QString::fromStdString(builtin.category) + QStringLiteral(" (ingebouwd)"));
        header->setBreaksAnywhere(true);
        Column{Gap(Spacing::sm), header, group}.attachTo(section);
        builtinSections_.push_back(section);
        // Appending keeps the server's order and puts every group below the own variables, which
        // were added in the constructor.
        Column{section}.appendTo(bodyColumn_);
    }
}

}  // namespace brevanto
