#pragma once
// The rows of the VAT quarter overview: one box of the return, one
// other-business-costs transaction with its rate menu, and one business
// transaction without an invoice. They hold no state of their own and take
// new figures in place (`setValue`), so a reload keeps focus and scroll.
#include <QWidget>
#include <cstdint>
#include <functional>

class QMenu;
class QToolButton;

namespace brevanto {

struct BtwOverigeKosten;
struct BtwMissingInvoice;

namespace ui {
class AmountText;
class TokenLabel;
}  // namespace ui

class RubriekRij : public QWidget {
    Q_OBJECT
public:
    RubriekRij(const QString& label, std::int64_t omzetCents, std::int64_t btwCents, std::int64_t count,
               QWidget* parent = nullptr);
    void setValue(const QString& label, std::int64_t omzetCents, std::int64_t btwCents, std::int64_t count);
    // "1 factuur", "3 facturen"; nothing for none.
    static QString countText(std::int64_t count);

private:
    ui::TokenLabel* label_;
    ui::AmountText* omzet_;
    ui::AmountText* btw_;
    ui::TokenLabel* count_;
};

class OverigeKostenRij : public QWidget {
    Q_OBJECT
public:
    static constexpr int rateOptions[] = {21, 9, 0};

    OverigeKostenRij(const BtwOverigeKosten& item, bool isSaving, std::function<void(int)> onRateChange,
                     QWidget* parent = nullptr);
    // New figures for the same transaction.
    void setValue(const BtwOverigeKosten& item, bool isSaving);
    // The rate menu's button; absent while the row saves.
    QToolButton* rateButton() const { return saving_ ? nullptr : rateButton_; }
    QMenu* rateMenu() const { return saving_ ? nullptr : rateMenu_; }
    QWidget* savingIndicator() const { return saving_ ? spinner_ : nullptr; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintChevrons();
    void fillRateMenu(std::int64_t current);
    ui::TokenLabel* name_;
    ui::AmountText* amount_;
    ui::AmountText* estimate_;
    ui::TokenLabel* date_;
    QToolButton* rateButton_ = nullptr;
    QMenu* rateMenu_ = nullptr;
    QWidget* spinner_ = nullptr;
    std::function<void(int)> onRateChange_;
    std::int64_t shownRate_ = -1;
    bool saving_ = false;
};

class MissingInvoiceRij : public QWidget {
    Q_OBJECT
public:
    explicit MissingInvoiceRij(const BtwMissingInvoice& item, QWidget* parent = nullptr);
    void setValue(const BtwMissingInvoice& item);

private:
    ui::TokenLabel* name_;
    ui::AmountText* amount_;
    ui::TokenLabel* date_;
};

}  // namespace brevanto
