#pragma once
// The ignore rules ("Negeerregels"): the server's smart rules, each switched
// on or off, and the user's own counterparty rules with a field to add one.
// Online only; the lists are fetched again after each change.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankRulesModel.hpp"
#include "UI/BrevantoIcon.hpp"

class QMessageBox;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace brevanto {

namespace ui {
class BrevantoButton;
class BrevantoTextField;
class BrevantoToggle;
class SectionSlot;
}  // namespace ui

class BankRulesScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString newPatternRowID = QStringLiteral("bankRulesNewPatternRow");

    explicit BankRulesScreen(const BankEnvironment& environment, QWidget* parent = nullptr);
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
    // Gives the rows the rules as they are now; rows are made again only when
    // rules come or go.
    void showRules();
    QWidget* smartRules();
    QWidget* customRules();
    void restoreFocus();

    std::unique_ptr<BankRulesModel> model_;
    BankEnvironment environment_;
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
    ui::SectionSlot* customList_;
    std::vector<QPointer<QToolButton>> removeButtons_;
    ui::SectionSlot* smartList_;
    std::vector<QPointer<ui::BrevantoToggle>> smartToggles_;
    QPointer<QMessageBox> box_;
    QPointer<QWidget> refocus_;  // had the focus when an action began
    QString refocusName_;
};

}  // namespace brevanto
