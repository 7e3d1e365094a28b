#pragma once
// One receipt beside its data: the document (MiraboDocumentPane) and an
// inspector column with the status, the extracted data form, the VAT group,
// categorisation, document type, order-confirmation answers, other receipts
// of the sender and "Bekijk document". The toolbar holds the receipt actions,
// the save control and the "Details" toggle (Ctrl+Alt+I).
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Screens/Inbox/MiraboDetailModel.hpp"
#include "UI/BrevantoIcon.hpp"

class QSplitter;
class QScrollArea;
class QVBoxLayout;
class QLineEdit;

namespace brevanto::ui {
class BrevantoDateField;
class SectionSlot;
class SettingsFieldRow;
class OneLineLabel;
class TokenLabel;
class ActivitySpinner;
class TokenIconView;
}  // namespace brevanto::ui

namespace brevanto {

struct ScreenContext;
struct InboxEnvironment;
class MiraboDocumentLoader;
class MiraboDocumentSheet;

// The full-width capsule of the detail screen's choices: accent fill when
// prominent, else the surface with a strong 1-point border; 0.4 opacity when
// disabled, 0.7 while pressed.
class MiraboActionButton : public QAbstractButton {
    Q_OBJECT
public:
    MiraboActionButton(const QString& title, std::optional<ui::BrevantoIcon> icon, bool prominent,
                       QWidget* parent = nullptr);
    bool isProminent() const { return prominent_; }
    double opacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ui::BrevantoIcon> icon_;
    bool prominent_;
};

class MiraboDetailScreen : public QWidget {
    Q_OBJECT
public:
    using MakeLoader = std::function<MiraboDocumentLoader*(const IncomingInvoiceRecord&)>;
    struct Hooks {
        MakeLoader makeLoader;                                     // the document's loader
        std::function<void(QWidget* from, const QString& id)> openInvoice;  // the invoice editor
        std::function<void(QWidget* from)> close;                 // back to where it came from
    };

    // Takes over the model.
    MiraboDetailScreen(MiraboDetailModel* model, Hooks hooks, QWidget* parent = nullptr);

    MiraboDetailModel& model() const { return *model_; }
    bool isInspectorShown() const;
    void toggleInspector();
    QWidget* documentPane() const { return documentPane_; }
    MiraboDocumentSheet* documentSheet() const;
    QAbstractButton* saveButton() const { return save_; }
    ui::SettingsFieldRow* amountField() const { return amount_; }
    // A toolbar or inspector button by its accessible name (null when not shown).
    QAbstractButton* button(const QString& name) const;
    QString titleText() const;

    // The confirmations and the picker the screen opens.
    void confirmDelete();
    void askSnooze();
    void showLinkPicker();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Gives the toolbar, the form and the sections the record as it is now.
    void showRecord();
    void refreshToolbar();
    void showError();
    QWidget* statusSection();
    QWidget* orderConfirmationSection();
    QWidget* categorySection();
    QWidget* invoiceTypeSection();
    QWidget* relatedSection();

    MiraboDetailModel* model_;
    Hooks hooks_;
    ui::OneLineLabel* title_;
    QWidget* actions_;
    QAbstractButton* reextract_;
    QAbstractButton* archive_;
    QAbstractButton* delete_;
    QAbstractButton* save_;
    ui::ActivitySpinner* saving_;
    ui::TokenIconView* saved_;
    QAbstractButton* details_;
    QSplitter* splitter_ = nullptr;
    QWidget* documentPane_ = nullptr;
    QPointer<MiraboDocumentSheet> documentSheet_;
    QScrollArea* inspector_;
    QWidget* topBox_;
    ui::SectionSlot* statusSlot_;
    ui::TokenLabel* offlineNotice_;
    ui::SectionSlot* orderSlot_;
    QWidget* extrasBox_;
    ui::SectionSlot* vatSlot_;
    ui::SectionSlot* factsSlot_;
    QWidget* bottomBox_;
    ui::SectionSlot* categorySlot_;
    ui::SectionSlot* typeSlot_;
    ui::SectionSlot* relatedSlot_;
    ui::SectionSlot* documentSlot_;
    ui::SettingsFieldRow* company_;
    ui::SettingsFieldRow* email_;
    ui::SettingsFieldRow* amount_;
    ui::BrevantoDateField* date_;
    bool errorShown_ = false;
};

QWidget* makeMiraboDetailScreen(ScreenContext& context, const IncomingInvoiceRecord& record, QWidget* parent);
// The same on the area's environment (the list opens its rows so).
QWidget* makeIncomingInvoiceDetailScreen(const InboxEnvironment& environment, const IncomingInvoiceRecord& record,
                                         QWidget* parent);

}  // namespace brevanto
