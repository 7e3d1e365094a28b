#pragma once
// The ignore rules ("Negeerregels"): the server's smart rules, each switched
// on or off, and the user's own counterparty rules with a field to add one.
// Online only; the lists are fetched again after each change.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "Screens/Bank/BankRulesModel.hpp"
#include "UI/BrevantoIcon.hpp"

class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace brevanto {

namespace ui {
class BrevantoButton;
class BrevantoTextField;
}  // namespace ui

class BankRulesScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString newPatternRowID = QStringLiteral("bankRulesNewPatternRow");

    explicit BankRulesScreen(BankEnvironment& environment, QWidget* parent = nullptr);
    ~BankRulesScreen() override;

    BankRulesModel& model() { return *model_; }
    ui::BrevantoTextField* patternField() const { return pattern_; }
    ui::BrevantoButton* addButton() const { return add_; }
    QWidget* newPatternRow() const { return newRow_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QMessageBox* deleteBox() const { return box_; }

    // Asks "Regel verwijderen?" for the rule.
    void askDelete(const BankIgnoreRule& rule);
    // The empty state's action: brings the new-rule row to the top.
    void scrollToNewRule();

    static ui::BrevantoIcon suggestionIcon(const std::string& type);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    std::unique_ptr<BankRulesModel> model_;
    BankEnvironment& environment_;
    QScrollArea* scroll_;
    QWidget* content_;
    QWidget* offline_;
    QVBoxLayout* alerts_;
    QWidget* error_ = nullptr;
    std::optional<QString> shownError_;
    QWidget* progress_;
    QWidget* smart_;
    QWidget* custom_;
    QWidget* newRow_;
    ui::BrevantoTextField* pattern_;
    ui::BrevantoButton* add_;
    QVBoxLayout* customColumn_;
    QWidget* customList_ = nullptr;
    QVBoxLayout* smartColumn_;
    QWidget* smartList_ = nullptr;
    QPointer<QMessageBox> box_;
};

}  // namespace brevanto
