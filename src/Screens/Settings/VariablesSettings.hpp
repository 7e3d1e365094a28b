#pragma once
// The variables pane ("Variabelen"): the organisation's own template
// variables from the local table (listed offline too), and the built-in
// groups fetched from the server each time the pane is shown. Creating and
// editing go through the edit sheet, online only.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/TemplateModels.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "Screens/Settings/VariableEditSheet.hpp"

class QVBoxLayout;

namespace brevanto {


namespace ui {
class ToolbarCreateButton;
}

class VariablesSettingsModel final : public QObject {
    Q_OBJECT
public:
    static inline const QString kOfflineMessage = QStringLiteral("Variabelen kun je alleen online beheren.");

    explicit VariablesSettingsModel(SettingsEnvironment& environment, QObject* parent = nullptr);

    // The text shown for a kind value (the value itself when it is no known kind).
    static QString kindLabel(const std::optional<std::string>& kind);
    // The row's label: the label, else the description, else nothing.
    static QString rowLabel(const OrgVariableRecord& record);

    void deliver(std::vector<OrgVariableRecord> variables);
    // Fetches the built-in groups (a failure leaves them as they were, silently).
    void loadBuiltins();
    void reportError(const QString& text);

    const std::vector<OrgVariableRecord>& variables() const { return variables_; }
    std::vector<OrgVariableRecord> ownVariables() const;
    const std::vector<NativeBuiltinVarGroup>& builtins() const { return builtins_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isOffline() const;
    SettingsEnvironment& environment() { return environment_; }

signals:
    void changed();

private:
    SettingsEnvironment& environment_;
    std::vector<OrgVariableRecord> variables_;
    std::vector<NativeBuiltinVarGroup> builtins_;
    std::optional<QString> errorMessage_;
    LatestOnly builtinSequence_;
    BackgroundWork work_;  // the built-in fetch ends with the pane
};

class VariablesSettingsScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    explicit VariablesSettingsScreen(SettingsEnvironment& environment, QWidget* parent = nullptr);

    VariablesSettingsModel& model() { return *model_; }
    QList<QWidget*> makeToolbarItems(QWidget* parent) override;
    // Shows the sheet for a mode; one with another identity replaces the sheet shown.
    void openSheet(const VariableSheetMode& mode);
    VariableEditSheet* sheet() const { return sheet_; }
    // The button of an own variable's row.
    QAbstractButton* rowButton(const std::string& id) const;
    QWidget* body() const { return body_; }
    std::optional<QString> shownError() const;
    bool showsOfflineAlert() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Gives the rows the model's values; rows are made anew only when the
    // list of variables (or of the built-in groups) itself changes.
    void refresh();
    void refreshOwn(bool offline);
    void refreshBuiltins();

    VariablesSettingsModel* model_;
    SettingsPaneFrame frame_;
    QWidget* body_;
    QVBoxLayout* bodyColumn_ = nullptr;
    QVBoxLayout* ownColumn_ = nullptr;
    // The empty state or the group of rows under "Eigen variabelen", and what it was made for.
    QWidget* ownContent_ = nullptr;
    std::optional<std::vector<std::string>> ownShape_;
    bool ownShapeOffline_ = false;
    // What each row shows (key, label, kind), by id, and the record a press opens.
    std::map<std::string, std::vector<QString>> shownRows_;
    std::map<std::string, OrgVariableRecord> ownRecords_;
    std::vector<QWidget*> builtinSections_;
    std::optional<std::vector<NativeBuiltinVarGroup>> shownBuiltins_;
    QPointer<VariableEditSheet> sheet_;
    std::vector<QPointer<ui::ToolbarCreateButton>> createButtons_;
    std::map<std::string, QPointer<QAbstractButton>> rowButtons_;
};

}  // namespace brevanto
