#pragma once
// The VAT quarter overview ("BTW-aangifte"): the server's return of one
// quarter box by box, paging through quarters, the VAT rate of other business
// costs and the CSV export. Online only.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Screens/Dashboard/BtwScreenModel.hpp"
#include "Screens/Dashboard/DashboardEnvironment.hpp"

class QAbstractButton;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace brevanto {

struct ScreenContext;
struct BtwSummaryView;

namespace ui {
class TokenLabel;
}

class BtwScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("BTW-aangifte");

    // Starts the first load once shown. Without a chooser the system's save
    // dialog asks where the export goes. Changes run on the environment's
    // session workers when it has them.
    explicit BtwScreen(const DashboardEnvironment& environment, BtwScreenModel::SavePathChooser chooser = {},
                       QWidget* parent = nullptr);
    ~BtwScreen() override;

    BtwScreenModel& model() { return *model_; }
    QAbstractButton* previousButton() const { return previous_; }
    QAbstractButton* nextButton() const { return next_; }
    QAbstractButton* exportButton() const { return export_; }
    QString quarterText() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // The "Actie mislukt" alert while it is open.
    QMessageBox* actionAlert() const { return alert_; }

protected:

private:
    void refresh();
    void showBody();
    void showSummary(const BtwQuarterSummary& summary);
    void openActionAlert();
    void askSavePath(const QString& suggestedName, std::function<void(std::optional<QString>)> chosen);

    std::unique_ptr<BtwScreenModel> model_;
    QScrollArea* scroll_;
    QAbstractButton* previous_;
    QAbstractButton* next_;
    QAbstractButton* export_;
    QWidget* exportIcon_;
    QWidget* exportSpinner_;
    ui::TokenLabel* quarterLabel_;
    QWidget* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* failureView_ = nullptr;
    ui::TokenLabel* failureText_ = nullptr;
    std::unique_ptr<BtwSummaryView> summaryView_;
    QMessageBox* alert_ = nullptr;
};

// The screen for the sidebar's "BTW-aangifte", on the environment's client.
QWidget* makeBtwScreen(ScreenContext& context, QWidget* parent);

}  // namespace brevanto
