#pragma once
// "Offerte PDF": the server's PDF of a quote in a window-modal sheet, from
// the cache at once and from the server when it answers. With a PDF shown,
// "Opslaan als…" saves a copy and "Openen" hands it to the desktop's viewer.
#include <memory>
#include <string>

#include "Screens/Quotes/ProposalPdfModel.hpp"
#include "UI/PdfSheetFrame.hpp"

namespace brevanto {

class ProposalPdfSheet final : public ui::PdfSheetFrame {
    Q_OBJECT
public:
    ProposalPdfSheet(QuotesEnvironment environment, std::string proposalId, std::string proposalTitle,
                     ui::FileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~ProposalPdfSheet() override;

    ProposalPdfModel& model() { return *model_; }
    // What the sheet shows: "loading", "pdf" or "empty".
    QString shownState() const;
    QString emptyTitle() const { return unavailableTitle(); }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    QString suggestedSaveName() const override { return model_->suggestedSaveName(); }
    std::optional<QString> saveCopy(const QString& target) override { return model_->saveCopy(target); }
    std::optional<QString> fileToOpen() const override { return model_->exportFile(); }

private:
    void refresh();

    std::unique_ptr<ProposalPdfModel> model_;
};

}  // namespace brevanto
