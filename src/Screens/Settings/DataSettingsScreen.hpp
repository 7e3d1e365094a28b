#pragma once
// The "Data" pane: storage per category and record counts, and the backup
// bundle's export and import with their sheets. Saving and choosing files go
// through the file-dialog interface.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Screens/Settings/DataSettingsModel.hpp"

class QVBoxLayout;

namespace brevanto {

namespace ui {
class PaneAlerts;
class ApiKeyField;
class BrevantoButton;
class FileDialogs;
}  // namespace ui

class DataSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    // On the environment's client and file panels (the system's when unset);
    // its back-ups and imports run as the environment's session work when it has it.
    explicit DataSettingsScreen(const SettingsEnvironment& environment, QWidget* parent = nullptr);
    ~DataSettingsScreen() override;

    DataSettingsModel& model() { return *model_; }
    ui::BrevantoButton* exportButton() const { return exportButton_; }
    ui::BrevantoButton* importButton() const { return importButton_; }
    QDialog* exportSheet() const { return exportSheet_; }
    QDialog* importSheet() const { return importSheet_; }
    // The labels of the tiles shown, in order.
    QStringList tileLabels() const;
    bool showsLoadingRow() const;

    void openExportSheet();
    void openImport();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void saveReceivedExport();
    void showImport(const QString& chosen);

    std::unique_ptr<DataSettingsModel> model_;
    ui::FileDialogs& fileDialogs_;
    QVBoxLayout* column_;
    ui::PaneAlerts* alerts_;
    QWidget* body_ = nullptr;
    ui::BrevantoButton* exportButton_;
    ui::BrevantoButton* importButton_;
    QPointer<QDialog> exportSheet_;
    QPointer<QDialog> importSheet_;
};

}  // namespace brevanto
