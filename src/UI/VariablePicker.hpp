#pragma once
// The picker from which the user inserts a variable into a variable text: the
// offered variables as tag chips, grouped by category under their category's
// name, in the order given. No search: every variable is shown.
#include <QDialog>
#include <QWidget>

#include <vector>

#include "UI/VariableCatalog.hpp"

namespace brevanto::ui {

class VariablePickerContent : public QWidget {
    Q_OBJECT
public:
    // No groups at all shows the empty state "Geen variabelen" instead.
    explicit VariablePickerContent(std::vector<VariableGroup> variables, QWidget* parent = nullptr);

signals:
    // Once per click on a chip ("variable-picker-item-<key>"); closes nothing.
    void picked(const brevanto::ui::VariableDefinition& definition);
};

// The content under the title "Variabele invoegen" with "Annuleren", which
// closes the sheet without a pick. A pick leaves the sheet open: the presenter
// closes it. It sets no size of its own.
class VariablePickerSheet : public QDialog {
    Q_OBJECT
public:
    explicit VariablePickerSheet(std::vector<VariableGroup> variables, QWidget* parent = nullptr);

signals:
    void picked(const brevanto::ui::VariableDefinition& definition);
};

}  // namespace brevanto::ui
