#pragma once
// One quote: its badge and title, dates, recipients (with "Opnieuw
// uitnodigen"), the server's timeline and the actions (send, remind, the
// PDF). Shown on the quote list's navigation stack; it closes itself when the
// quote is deleted.
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Screens/Quotes/ProposalDetailModel.hpp"
#include "Screens/Quotes/ProposalPdfSheet.hpp"

class QScrollArea;
class QVBoxLayout;

namespace brevanto {


namespace ui {
class FileDialogs;
class InlineStatusBar;
class RecordLoadStateView;
class SectionSlot;
class StatusBadge;
class TokenLabel;
}  // namespace ui

class ProposalDetailScreen final : public QWidget {
    Q_OBJECT
public:
    ProposalDetailScreen(QuotesEnvironment environment, std::string proposalId, TimerFactory timers = qtTimerFactory(),
                         ui::FileDialogs* fileDialogs = nullptr, QWidget* parent = nullptr);
    ~ProposalDetailScreen() override;

    ProposalDetailModel& model() { return *model_; }
    ui::InlineStatusBar* statusBar() const { return statusBar_; }
    // The confirmation or PDF sheet that is open, if any.
    QMessageBox* confirmation() const { return confirmation_; }
    ProposalPdfSheet* pdfSheet() const { return pdfSheet_; }

    void openSendConfirmation();
    void openRemindConfirmation();
    void openPdfSheet();

signals:
    // The screen asks to be closed (its quote was deleted).
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showContent();
    QWidget* actionsSection();
    void close();

    QuotesEnvironment environment_;
    std::unique_ptr<ProposalDetailModel> model_;
    ui::FileDialogs* fileDialogs_;
    ui::RecordLoadStateView* state_;
    QScrollArea* scroll_;  // the quote's page, inside state_ once found
    ui::StatusBadge* badge_;
    ui::TokenLabel* title_;
    ui::SectionSlot* dates_;
    ui::SectionSlot* recipients_;
    ui::SectionSlot* timeline_;
    ui::SectionSlot* actions_;
    ui::InlineStatusBar* statusBar_;
    QPointer<QMessageBox> confirmation_;
    QPointer<ProposalPdfSheet> pdfSheet_;
};

}  // namespace brevanto
