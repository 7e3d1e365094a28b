#pragma once
// The rows of the VAT quarter overview: one box of the return, one
// other-business-costs transaction with its rate menu, and one business
// transaction without an invoice. They hold no state of their own.
#include <QWidget>
#include <cstdint>
#include <functional>

class QMenu;
class QToolButton;

namespace brevanto {

struct BtwOverigeKosten;
struct BtwMissingInvoice;

class RubriekRij : public QWidget {
    Q_OBJECT
public:
    RubriekRij(const QString& label, std::int64_t omzetCents, std::int64_t btwCents, std::int64_t count,
               QWidget* parent = nullptr);
    // "1 factuur", "3 facturen"; nothing for none.
    static QString countText(std::int64_t count);
};

class OverigeKostenRij : public QWidget {
    Q_OBJECT
public:
    static constexpr int rateOptions[] = {21, 9, 0};

    OverigeKostenRij(const BtwOverigeKosten& item, bool isSaving, std::function<void(int)> onRateChange,
                     QWidget* parent = nullptr);
    // The rate menu's button; absent while the row saves.
    QToolButton* rateButton() const { return rateButton_; }
    QMenu* rateMenu() const { return rateMenu_; }
    QWidget* savingIndicator() const { return spinner_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintChevrons();
    QToolButton* rateButton_ = nullptr;
    QMenu* rateMenu_ = nullptr;
    QWidget* spinner_ = nullptr;
};

class MissingInvoiceRij : public QWidget {
    Q_OBJECT
public:
    explicit MissingInvoiceRij(const BtwMissingInvoice& item, QWidget* parent = nullptr);
};

}  // namespace brevanto
