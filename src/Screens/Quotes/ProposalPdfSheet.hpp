#pragma once
// "Offerte PDF": the server's PDF of a quote in a window-modal sheet, from
// the cache at once and from the server when it answers. With a PDF shown,
// "Opslaan als…" saves a copy and "Openen" hands it to the desktop's viewer.
#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

#include "Screens/Quotes/ProposalPdfModel.hpp"

class QStackedWidget;

namespace brevanto {

class AppEnvironment;

namespace ui {
class BrevantoButton;
class FileDialogs;
class PdfBytesView;
}  // namespace ui

class ProposalPdfSheet final : public QDialog {
    Q_OBJECT
public:
    ProposalPdfSheet(AppEnvironment& environment, std::string proposalId, std::string proposalTitle,
                     ui::FileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~ProposalPdfSheet() override;

    ProposalPdfModel& model() { return *model_; }
    ui::PdfBytesView* pdfView() const { return pdfView_; }
    ui::BrevantoButton* saveButton() const { return save_; }
    ui::BrevantoButton* openButton() const { return openFile_; }
    // What the sheet shows: "loading", "pdf" or "empty".
    QString shownState() const;
    QString emptyTitle() const;

    void saveAs();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void refresh();

    std::unique_ptr<ProposalPdfModel> model_;
    ui::FileDialogs& fileDialogs_;
    QStackedWidget* pages_;
    QWidget* loadingPage_;
    ui::PdfBytesView* pdfView_;
    QWidget* emptyHolder_;
    QWidget* empty_ = nullptr;
    QString emptyTitle_;
    ui::BrevantoButton* save_;
    ui::BrevantoButton* openFile_;
};

}  // namespace brevanto
