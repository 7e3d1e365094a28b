#include "Screens/Settings/VariablesSettings.hpp"

#include <QVBoxLayout>

#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/VariableRow.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

// MARK: Model

VariablesSettingsModel::VariablesSettingsModel(SettingsEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {
    if (environment_.onSyncStatusChanged) environment_.onSyncStatusChanged(this, [this] { emit changed(); });
    if (environment_.observeOrgVariables) {
        environment_.observeOrgVariables(this, [this](std::vector<OrgVariableRecord> rows) { deliver(std::move(rows)); });
    }
}

QString VariablesSettingsModel::kindLabel(const std::optional<std::string>& kind) {
    if (!kind) return {};
    for (const auto& [value, label] : VariableEditSheet::kindOptions())
        if (value == *kind) return label;
    return QString::fromStdString(*kind);
}

QString VariablesSettingsModel::rowLabel(const OrgVariableRecord& record) {
    if (record.label) return QString::fromStdString(*record.label);
    if (record.description) return QString::fromStdString(*record.description);
    return {};
}

void VariablesSettingsModel::deliver(std::vector<OrgVariableRecord> variables) {
    variables_ = std::move(variables);
    emit changed();
}

std::vector<OrgVariableRecord> VariablesSettingsModel::ownVariables() const {
    std::vector<OrgVariableRecord> own;
    for (const auto& record : variables_)
        if (!record.isBuiltin.value_or(false)) own.push_back(record);
    return own;
}

void VariablesSettingsModel::loadBuiltins() {
    const std::uint64_t sequence = ++builtinSequence_;
    SettingsCalls::run<std::vector<NativeBuiltinVarGroup>>(
        work_, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) { return api.fetchBuiltinVariables(stop); },
        [this, sequence](std::optional<std::vector<NativeBuiltinVarGroup>> groups, std::exception_ptr) {
            if (sequence != builtinSequence_ || !groups) return;
            builtins_ = std::move(*groups);
            emit changed();
        });
}

void VariablesSettingsModel::reportError(const QString& text) {
    errorMessage_ = text;
    emit changed();
}

bool VariablesSettingsModel::isOffline() const { return environment_.isOffline && environment_.isOffline(); }

// MARK: Screen

VariablesSettingsScreen::VariablesSettingsScreen(SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(new VariablesSettingsModel(environment, this)) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    alerts_ = new PaneAlerts(VariablesSettingsModel::kOfflineMessage, column->spacing());
    column->addWidget(alerts_);
    column->addWidget(wrappedLabel(QStringLiteral("Herbruikbare placeholders voor je offertes en templates. Ingebouwde "
                                                  "variabelen zijn vooraf gedefinieerd; eigen variabelen beheer je "
                                                  "hieronder."),
                                   Style::bodySm, Colors::fgMuted, nullptr));
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyLayout_);
    column->addStretch();
    installPaneScaffold(this, QStringLiteral("Variabelen"), content);
    connect(model_, &VariablesSettingsModel::changed, this, &VariablesSettingsScreen::rebuild);
    rebuild();
}

void VariablesSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->loadBuiltins();
}

QList<QWidget*> VariablesSettingsScreen::makeToolbarItems(QWidget* parent) {
    auto* create = new ToolbarCreateButton(QStringLiteral("Nieuwe variabele"), parent);
    create->setEnabled(!model_->isOffline());
    connect(create, &QAbstractButton::clicked, this, [this] { openSheet({}); });
    std::erase_if(createButtons_, [](const auto& button) { return button.isNull(); });
    createButtons_.emplace_back(create);
    return {create};
}

QAbstractButton* VariablesSettingsScreen::rowButton(const std::string& id) const {
    const auto found = rowButtons_.find(id);
    return found != rowButtons_.end() ? found->second.data() : nullptr;
}

std::optional<QString> VariablesSettingsScreen::shownError() const { return alerts_->error(); }
bool VariablesSettingsScreen::showsOfflineAlert() const { return alerts_->showsOffline(); }

void VariablesSettingsScreen::openSheet(const VariableSheetMode& mode) {
    if (model_->isOffline()) return;
    if (sheet_) {
        if (sheet_->mode().identity() == mode.identity()) return;
        if (sheet_->isSaving()) return;
        sheet_->close();
        sheet_->deleteLater();
    }
    QPointer<VariablesSettingsModel> model(model_);
    auto* sheet = new VariableEditSheet(model_->environment(), mode, [model](const QString& text) {
        if (model) model->reportError(text);
    }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    sheet->open();
}

void VariablesSettingsScreen::rebuild() {
    const bool offline = model_->isOffline();
    alerts_->display(offline, model_->errorMessage());
    for (const auto& button : createButtons_)
        if (button) button->setEnabled(!offline);
    rowButtons_.clear();
    delete body_;
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* own = new QWidget;
    auto* ownStack = new QVBoxLayout(own);
    ownStack->setContentsMargins(0, 0, 0, 0);
    ownStack->setSpacing(8);
    ownStack->addWidget(new SectionHeader(QStringLiteral("Eigen variabelen")));
    const auto variables = model_->ownVariables();
    if (variables.empty()) {
        auto* empty = new EmptyState(
            QStringLiteral("Nog geen variabelen"), BrevantoIcon::variable,
            QStringLiteral("Maak een variabele om herbruikbare tekst in je templates te gebruiken."),
            offline ? std::nullopt : std::optional<QString>(QStringLiteral("Nieuwe variabele")));
        connect(empty, &EmptyState::actionTriggered, this, [this] { openSheet({}); });
        ownStack->addWidget(empty);
    } else {
        auto* group = new SettingsGroup(false);
        for (const auto& record : variables) {
            auto* button = new PlainButton(0);
            button->add(new VariableRow(QStringLiteral("{{%1}}").arg(QString::fromStdString(record.key)),
                                        VariablesSettingsModel::rowLabel(record),
                                        VariablesSettingsModel::kindLabel(record.kind), false, true),
                        1);
            button->setAccessibleName(QString::fromStdString(record.key));
            button->setEnabled(!offline);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QAbstractButton::clicked, this,
                    [this, record] { openSheet(VariableSheetMode{record}); });
            group->addRow(button);
            button->row()->setContentsMargins(0, 0, 0, 0);  // the variable row brings the chrome
            rowButtons_[record.id] = button;
        }
        ownStack->addWidget(group);
    }
    column->addWidget(own);

    for (const auto& builtin : model_->builtins()) {
        auto* section = new QWidget;
        auto* stack = new QVBoxLayout(section);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(new SectionHeader(QString::fromStdString(builtin.category) + QStringLiteral(" (ingebouwd)")));
        auto* group = new SettingsGroup(false);
        for (const auto& row : builtin.rows) {
            group->addRow(new VariableRow(QString::fromStdString(row.key), QString::fromStdString(row.label),
                                          QString::fromStdString(row.sample), true, false));
        }
        stack->addWidget(group);
        column->addWidget(section);
    }
    bodyLayout_->addWidget(body_);
}

}  // namespace brevanto
