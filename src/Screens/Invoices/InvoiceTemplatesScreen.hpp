#pragma once
// The organisation's invoice layout templates, embedded in the design
// settings: sections by document kind, a context menu of online-only actions
// per template, and the inline preview a row opens.
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "Screens/Invoices/InvoiceTemplatesModel.hpp"

class QToolButton;
class QVBoxLayout;

namespace brevanto {

struct ScreenContext;
class InvoicePreviewCanvas;

namespace ui {
class StatusBadge;
}

// The small badge of a template's language: "EN" (ok) for "en", else "NL" (info).
ui::StatusBadge* templateLanguageBadge(const std::optional<std::string>& language, QWidget* parent = nullptr);

class InvoiceTemplatesScreen : public QWidget {
    Q_OBJECT
public:
    using OpenPreview = std::function<void(const InvoiceTemplateRecord&, const QString& orgDefaultLanguage)>;

    InvoiceTemplatesScreen(InvoicesEnvironment environment, OpenPreview openPreview, QWidget* parent = nullptr);
    ~InvoiceTemplatesScreen() override;

    InvoiceTemplatesModel& model() { return *model_; }
    // The row widget of a template, or null.
    QWidget* rowFor(const std::string& templateId) const;
    // The context menu of a template's row (built afresh).
    QMenu* contextMenuFor(const InvoiceTemplateRecord& record);
    QMessageBox* deleteDialog() const { return deleteDialog_; }
    QDialog* renameDialog() const { return renameDialog_; }
    QLineEdit* renameField() const { return renameField_; }
    QMessageBox* actionAlert() const { return alert_; }
    void setOpenPreview(OpenPreview open) { openPreview_ = std::move(open); }

protected:

private:
    // New values into the rows there are; the rows come again only when
    // sections or rows come or go.
    void showTemplates();
    void rebuild();
    std::optional<InvoiceTemplateRecord> currentTemplate(const std::string& templateId) const;
    void openRenameDialog();
    void openDeleteDialog();
    void openActionAlert();

    std::unique_ptr<InvoiceTemplatesModel> model_;
    OpenPreview openPreview_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    std::map<std::string, QWidget*> rows_;
    std::map<std::string, QWidget*> rowContents_;
    std::vector<std::pair<QString, std::vector<std::string>>> builtShape_;
    std::vector<InvoiceTemplateRecord> builtTemplates_;
    QString builtLanguage_;
    bool rebuildPending_ = false;
    QPointer<QMenu> menu_;
    QPointer<QMessageBox> deleteDialog_;
    QPointer<QDialog> renameDialog_;
    QPointer<QLineEdit> renameField_;
    QPointer<QMessageBox> alert_;
};

// One template filled with sample data on the preview canvas, with the
// default-for-new star in its toolbar.
class TemplateInlinePreview : public QWidget {
    Q_OBJECT
public:
    TemplateInlinePreview(InvoiceTemplateRecord record, QString orgDefaultLanguage, InvoicesEnvironment environment,
                          QWidget* parent = nullptr);
    ~TemplateInlinePreview() override;

    TemplatePreviewModel& model() { return *model_; }
    InvoicePreviewCanvas* canvas() const { return canvas_; }
    QWidget* progress() const { return progress_; }
    QToolButton* starButton() const { return star_; }
    QMessageBox* actionAlert() const { return alert_; }

protected:

private:
    void refresh();
    void paintStar();
    void openActionAlert();

    std::unique_ptr<TemplatePreviewModel> model_;
    QToolButton* star_;
    QWidget* progress_;
    InvoicePreviewCanvas* canvas_;
    std::int64_t shownGeneration_ = -1;
    std::size_t shownImages_ = 0;
    QPointer<QMessageBox> alert_;
};

// The templates list on the environment; rows open their preview on the
// navigation stack that holds the list.
QWidget* makeInvoiceTemplatesScreen(ScreenContext& context, QWidget* parent);

}  // namespace brevanto
