/*
 * Draws the organisation's invoice templates as cards of rows and, for one template, a preview
 * page with a star button. Each of the two widgets owns a model: clicks and dialog answers go to
 * the model, and its signals come back as a redraw, a dialog or an alert. The list remembers the
 * templates, language and row order it last drew, and from these it chooses between doing nothing,
 * updating texts in place and a full rebuild. Signals are connected before the model may start,
 * and cut before it is destroyed. The factory function at the end joins the two widgets through a
 * callback.
 */
#include "Screens/Invoices/InvoiceTemplatesScreen.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/BackgroundServices.hpp"
#include "App/DocumentImages.hpp"
#include "App/OrgFontSync.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/TabChain.hpp"
#include "UI/Theme.hpp"
#include "UI/QtText.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {


// A row opens the preview on a click, and its context menu on a right click.
class TemplateRow final : public ui::BrevantoListRow {
public:
    using BrevantoListRow::BrevantoListRow;
};

// A row's name over its badges; a newer copy of the template changes the texts in place.
class TemplateRowContent final : public QWidget {
public:
    // The badge row starts empty and is filled by setValue, so a new content widget needs one
    // setValue call before it shows a template.
    TemplateRowContent() {
        using ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Row;
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        name_ = new ui::OneLineLabel(QString(), Style::bodyMd, Colors::fg, this);
        name_->setObjectName(QStringLiteral("templateName"));
        Column{Gap(Spacing::xs), name_, Row{Bind(&badges_), Gap(Spacing::xs)}}.attachTo(this);
    }

    void setValue(const InvoiceTemplateRecord& record, const QString& orgDefaultLanguage) {
        using ui::layout::BoxItem, ui::layout::Row, ui::layout::Stretch;
        name_->setText(q(record.name));
        // takeAt hands over the layout item but not its widget, so both are deleted here, the
        // widget first because it is reached through the item. For the trailing stretch widget()
        // is null, and deleting null does nothing. Without this loop each update would add a
        // second set of badges beside the old one.
        while (QLayoutItem* item = badges_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The language badge is there for every template, the two default badges only when they
        // apply. An "en" template that is the default for new ones, but not the organisation's
        // default, shows EN and then "Standaard".
        std::vector<BoxItem> badges{templateLanguageBadge(record.language, this)};
        if (InvoiceTemplatesModel::isOrgDefault(record, orgDefaultLanguage))
            badges.emplace_back(new ui::StatusBadge(QStringLiteral("Standaard (org)"), ui::SemanticTone::info, this));
        if (InvoiceTemplatesModel::isDefaultForNew(record))
            badges.emplace_back(new ui::StatusBadge(QStringLiteral("Standaard"), ui::SemanticTone::ok, this));
        // The stretch comes last and takes the spare width, which keeps the badges together at the
        // start of the row.
        badges.emplace_back(Stretch);
        Row(std::move(badges)).appendTo(badges_);
    }

private:
    ui::OneLineLabel* name_ = nullptr;
    // Points at the inner layout that Bind fills in while the constructor builds the column;
    // setValue empties and refills it.
    QHBoxLayout* badges_ = nullptr;
};

// The ids of each section's rows, in order: what decides whether the rows can stay.
std::vector<std::pair<QString, std::vector<std::string>>> templateShape(const std::vector<TemplateSection>& sections) {
    // Two lists with an equal shape can share widgets. Names, languages and default flags are left
    // out on purpose: a rename that keeps the row in its place gives the same shape, while one
    // that moves it from second to first changes the order of the ids and so the shape. An added
    // or removed template or a changed section label also gives another shape.
    std::vector<std::pair<QString, std::vector<std::string>>> shape;
    for (const auto& section : sections) {
        std::vector<std::string> ids;
        for (const auto& record : section.rows) ids.push_back(record.id);
        shape.emplace_back(section.label, std::move(ids));
    }
    return shape;
}

}  // namespace

ui::StatusBadge* templateLanguageBadge(const std::optional<std::string>& language, QWidget* parent) {
    // An empty optional never equals "en", so a template without a language gets the NL badge, as
    // does one with any other code.
    if (language == "en") return new ui::StatusBadge(QStringLiteral("EN"), ui::SemanticTone::ok, parent);
    return new ui::StatusBadge(QStringLiteral("NL"), ui::SemanticTone::info, parent);
}

// MARK: - Templates screen

InvoiceTemplatesScreen::InvoiceTemplatesScreen(InvoicesEnvironment environment, OpenPreview openPreview,
                                               QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<InvoiceTemplatesModel>(std::move(environment))),
      openPreview_(std::move(openPreview)) {
    using ui::layout::Bind, ui::layout::Column, ui::layout::Stretch;
    // The stretch under the bound column takes the spare height, so a short list stays at the top.
    Column{Bind(&column_), Stretch}.attachTo(this);
    connect(model_.get(), &InvoiceTemplatesModel::changed, this, [this] {
        // Only a new list or language changes what is drawn.
        if (body_ && model_->templates() == builtTemplates_ && model_->orgDefaultLanguage() == builtLanguage_) return;
        showTemplates();
    });
    connect(model_.get(), &InvoiceTemplatesModel::renameRequested, this, &InvoiceTemplatesScreen::openRenameDialog);
    connect(model_.get(), &InvoiceTemplatesModel::deleteRequested, this, &InvoiceTemplatesScreen::openDeleteDialog);
    connect(model_.get(), &InvoiceTemplatesModel::actionFailed, this, &InvoiceTemplatesScreen::openActionAlert);
    // Draws the model's starting values at once, so body_ exists before the first changed signal
    // is compared with what was built.
    showTemplates();
    // Handed over last, when all handlers are connected, so nothing the model emits after its
    // start is missed.
    ui::startWhenFirstShown(this, [this] { model_->start(); });
}

InvoiceTemplatesScreen::~InvoiceTemplatesScreen() {
    // Members are destroyed before the QWidget base, which would otherwise drop the connections
    // only later. Cutting them first means that a signal sent while the model shuts down cannot
    // reach a half-destroyed screen.
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();
}

QWidget* InvoiceTemplatesScreen::rowFor(const std::string& templateId) const {
    // Holds only rows that the list card has already made, so a template that is in the list but
    // has not come into view also gives null.
    const auto found = rows_.find(templateId);
    return found == rows_.end() ? nullptr : found->second;
}

std::optional<InvoiceTemplateRecord> InvoiceTemplatesScreen::currentTemplate(const std::string& templateId) const {
    // Returns a copy, so the caller's record stays valid when a later update replaces the model's
    // list. An empty result means the template has left the list, and the click handlers then do
    // nothing.
    for (const auto& record : model_->templates()) {
        if (record.id == templateId) return record;
    }
    return std::nullopt;
}

void InvoiceTemplatesScreen::showTemplates() {
    // The choice between the cheap and the full path: a missing body or another shape rebuilds,
    // anything else only refreshes the texts of existing rows.
    const auto sections = model_->sections();
    if (!body_ || templateShape(sections) != builtShape_) {
        rebuild();
        return;
    }
    // The same sections and rows: they keep their widgets (focus, selection,
    // scroll) and take the newer names and badges.
    builtTemplates_ = model_->templates();
    // Set before the loop because setValue below reads it, and so do rows that the card makes
    // later. Together with builtTemplates_ it is also what the changed handler compares, so
    // leaving either one stale would repeat this work on each signal.
    builtLanguage_ = model_->orgDefaultLanguage();
    for (const auto& section : sections) {
        for (const auto& record : section.rows) {
            // A row that has not come into view has no entry yet and is skipped. Nothing is lost,
            // as its make function looks up the current template when it runs.
            const auto row = rows_.find(record.id);
            const auto content = rowContents_.find(record.id);
            if (row == rows_.end() || content == rowContents_.end()) continue;
            row->second->setAccessibleName(q(record.name));
            // The cast holds because the make function in rebuild is the one place that fills
            // rowContents_ here, and it stores a TemplateRowContent.
            static_cast<TemplateRowContent*>(content->second)->setValue(record, builtLanguage_);
        }
    }
}

void InvoiceTemplatesScreen::rebuild() {
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Stretch;
    // Rows stay while their context menu is open; the rebuild follows its closing.
    if (menu_ && menu_->isVisible()) {
        // Returns before the built values are touched, so they still describe the rows on screen
        // and the next comparison still sees a difference.
        rebuildPending_ = true;
        return;
    }
    rebuildPending_ = false;
    builtTemplates_ = model_->templates();
    builtLanguage_ = model_->orgDefaultLanguage();
    // Both maps point at widgets inside body_, so they are emptied before it is deleted. They fill
    // again as the card makes its rows.
    rows_.clear();
    rowContents_.clear();
    delete body_;
    body_ = new QWidget(this);
    const auto sections = model_->sections();
    // Stored from the same sections that are drawn below, so the next showTemplates compares
    // against exactly these rows.
    builtShape_ = templateShape(sections);
    std::vector<BoxItem> blocks{Gap(Spacing::lg)};
    if (sections.empty()) {
        auto* empty = new ui::EmptyState(QStringLiteral("Nog geen sjablonen"), ui::BrevantoIcon::facturen,
                                         QStringLiteral("Maak een nieuw sjabloon om de opmaak van je facturen aan te "
                                                        "passen."),
                                         QStringLiteral("Nieuw sjabloon (web)"), body_);
        empty->setObjectName(QStringLiteral("templatesEmpty"));
        // Goes straight to the model; the screen has no handler of its own for the empty state's
        // button.
        connect(empty, &ui::EmptyState::actionTriggered, model_.get(), &InvoiceTemplatesModel::openWebDesigner);
        blocks.emplace_back(empty);
    }
    for (const auto& section : sections) {
        auto* block = new QWidget(body_);
        block->setObjectName(QStringLiteral("section:") + section.label);
        auto* header = new ui::SectionHeader(section.label, block);
        auto* count = new ui::TokenLabel(InvoiceTemplatesModel::countText(section.rows.size()), Style::caption,
                                         Colors::fg, block);
        count->setObjectName(QStringLiteral("count"));
        // The card makes a template's row when it comes into view.
        std::vector<ui::BrevantoListCard::Item> items;
        for (const auto& listed : section.rows) {
            // Runs later, after the loop and its sections are gone, so it takes its own copy of
            // the listed template. That copy is the fallback when the template has left the list
            // but the rebuild is still waiting for an open menu.
            auto make = [this, listed]() -> QWidget* {
                // The template as it is now, which a later update may have changed.
                const InvoiceTemplateRecord record = currentTemplate(listed.id).value_or(listed);
                auto* content = new TemplateRowContent;
                content->setValue(record, builtLanguage_);
                auto* row = new TemplateRow(12, false, true, content);
                // The row takes the group's width, the texts all of it but the chevron.
                row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
                // An empty alignment lets the layout stretch the content over its whole cell
                // instead of keeping it at its preferred size.
                row->layout()->setAlignment(content, Qt::Alignment());
                row->setObjectName(q(record.id));
                row->setAccessibleName(q(record.name));
                row->setCursor(Qt::PointingHandCursor);
                row->setContextMenuPolicy(Qt::CustomContextMenu);
                // The template as it is now, not as it was when the row was made.
                connect(row, &ui::BrevantoListRow::clicked, this, [this, id = record.id] {
                    const auto current = currentTemplate(id);
                    if (current && openPreview_) openPreview_(*current, model_->orgDefaultLanguage());
                });
                connect(row, &QWidget::customContextMenuRequested, this,
                        [this, row, id = record.id](const QPoint& point) {
                            if (const auto current = currentTemplate(id))
                                contextMenuFor(*current)->popup(row->mapToGlobal(point));
                        });
                // Registered only now that the row exists; from here on showTemplates can update
                // it in place.
                rows_[record.id] = row;
                rowContents_[record.id] = content;
                return row;
            };
            items.push_back({q(listed.id), std::move(make)});
        }
        auto* group = new ui::BrevantoListCard(std::move(items), true, block);
        Column{Gap(Spacing::sm), Row{Gap(Spacing::sm), header, Stretch, count}, group}.attachTo(block);
        blocks.emplace_back(block);
    }
    Column(std::move(blocks)).attachTo(body_);
    // Index 0 puts the new body where the old one was, ahead of anything else in the column.
    column_->insertWidget(0, body_);
    // Made again after the controls below it, the list takes its Tab place ahead of them.
    ui::chainWholeAfter(this, body_);
}

QMenu* InvoiceTemplatesScreen::contextMenuFor(const InvoiceTemplateRecord& record) {
    // One menu exists at a time: the previous one goes together with its submenu and actions,
    // which are its children. Deletion waits until the next menu is asked for, so the old menu can
    // finish handling the action that closed it.
    delete menu_;
    menu_ = new QMenu(this);
    // The model is also the receiver in the connections below, so they end with it. Each action
    // holds its own copy of the record and works on the template as it was when the menu opened,
    // even if the list changes meanwhile.
    InvoiceTemplatesModel* model = model_.get();
    QAction* rename = ui::BrevantoMenuLabel::action(QStringLiteral("Hernoem"), ui::BrevantoIcon::edit, menu_);
    connect(rename, &QAction::triggered, model, [model, record] { model->startRename(record); });
    menu_->addAction(rename);

    QMenu* defaultFor = menu_->addMenu(ui::BrevantoMenuLabel::menuImage(ui::BrevantoIcon::facturen),
                                       QStringLiteral("Standaard voor\u2026"));
    const QString current = q(record.defaultFor.value_or(""));
    for (const auto& option : InvoiceTemplatesModel::defaultForOptions()) {
        // The check icon marks the kind the template is the default for now; the other options are
        // plain actions with their label passed through literalMenuText.
        QAction* item = option.value == current
                            ? ui::BrevantoMenuLabel::action(option.label, ui::BrevantoIcon::check, defaultFor)
                            : new QAction(ui::BrevantoMenuLabel::literalMenuText(option.label), defaultFor);
        const QString value = option.value;
        connect(item, &QAction::triggered, model, [model, record, value] { model->setDefaultFor(record, value); });
        defaultFor->addAction(item);
    }
    defaultFor->setEnabled(InvoiceTemplatesModel::canSetDefaults(record));
    // The entry seen in the outer menu is the submenu's menuAction, so it is set along with the
    // submenu itself.
    defaultFor->menuAction()->setEnabled(InvoiceTemplatesModel::canSetDefaults(record));

    QAction* star = ui::BrevantoMenuLabel::action(InvoiceTemplatesModel::defaultForNewLabel(record),
                                                  ui::BrevantoIcon::star, menu_);
    // The same rule as for the submenu above: a template that cannot hold defaults offers neither
    // of the two actions, while rename, duplicate and delete stay available.
    star->setEnabled(InvoiceTemplatesModel::canSetDefaults(record));
    connect(star, &QAction::triggered, model, [model, record] { model->toggleDefaultForNew(record); });
    menu_->addAction(star);

    QAction* duplicate = ui::BrevantoMenuLabel::action(QStringLiteral("Dupliceren"), ui::BrevantoIcon::copy, menu_);
    connect(duplicate, &QAction::triggered, model, [model, record] { model->duplicateTemplate(record); });
    menu_->addAction(duplicate);
    menu_->addSeparator();
    QAction* remove = ui::BrevantoMenuLabel::action(QStringLiteral("Verwijder"), ui::BrevantoIcon::trash, menu_);
    connect(remove, &QAction::triggered, model, [model, record] { model->requestDelete(record); });
    menu_->addAction(remove);
    // aboutToHide comes while the menu still counts as visible, so a direct call would find it
    // open in rebuild and be put off again. The queued call runs from the event loop, after the
    // menu has closed. It goes through showTemplates, which compares the shapes afresh with the
    // list of that moment.
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { if (rebuildPending_) showTemplates(); }, Qt::QueuedConnection);
    });
    return menu_;
}

void InvoiceTemplatesScreen::openRenameDialog() {
    const auto& renaming = model_->renamingTemplate();
    if (!renaming) return;
    if (renameDialog_) renameDialog_->close();
    const InvoiceTemplateRecord record = *renaming;  // the template this prompt renames
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Sjabloon hernoemen"));
    dialog->setWindowModality(Qt::WindowModal);
    // Deletion on close goes through the event loop, so the finished handler below can still read
    // the text field.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new ui::TokenLabel(QStringLiteral("Sjabloon hernoemen"), Style::cardTitle, Colors::fg, dialog);
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    // Starts from the model's text and is fully selected, so typing replaces the old name. The
    // edited text goes back only through commitRename.
    auto* field = new QLineEdit(model_->renameText(), dialog);
    field->setAccessibleName(QStringLiteral("Naam"));
    field->selectAll();
    form->addRow(QStringLiteral("Naam"), field);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* save = buttons->addButton(QStringLiteral("Opslaan"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
    // Makes Enter in the name field press "Opslaan".
    save->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The one exit for every way of closing: "Opslaan" commits, while "Annuleren", Escape and the
    // window's close button all end as not accepted and cancel. The record is captured by value,
    // so the commit goes to the template this prompt was opened for.
    connect(dialog, &QDialog::finished, this, [this, dialog, field, record](int result) {
        if (result == QDialog::Accepted) {
            model_->commitRename(record, field->text());
        } else {
            model_->cancelRename();
        }
        // Clears the pointer only if it still means this dialog, so a newer prompt is not
        // forgotten.
        if (renameDialog_ == dialog) renameDialog_ = nullptr;
    });
    renameDialog_ = dialog;
    renameField_ = field;
    // open returns at once instead of waiting for an answer, which is why the result is handled in
    // finished.
    dialog->open();
    field->setFocus();
}

void InvoiceTemplatesScreen::openDeleteDialog() {
    const auto& pending = model_->pendingDelete();
    // Without a pending template there is nothing to ask about.
    if (!pending) return;
    if (deleteDialog_) deleteDialog_->close();
    const InvoiceTemplateRecord record = *pending;
    ui::DestructiveQuestion question{QStringLiteral("Sjabloon verwijderen"), InvoiceTemplatesModel::deleteMessage(record),
                                     std::nullopt, QStringLiteral("Verwijderen")};
    // Confirming deletes the captured record, the same one the question describes; declining tells
    // the model to drop its pending template.
    deleteDialog_ = ui::askDestructive(
        this, question, [this, record] { model_->deleteTemplate(record); }, [this] { model_->cancelDelete(); });
}

void InvoiceTemplatesScreen::openActionAlert() {
    if (alert_) alert_->close();
    auto* alert = ui::plainMessageBox(QMessageBox::Warning, TemplateActionTexts::alertTitle,
                                      model_->actionErrorAlertText(), QMessageBox::NoButton, this);
    // The message may hold text from the server, and plain text shows any markup in it literally.
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Tied to finished and not to the button, so Escape clears the model's error just as "OK"
    // does.
    connect(alert, &QMessageBox::finished, model_.get(), &InvoiceTemplatesModel::dismissActionError);
    alert_ = alert;
    alert->open();
}

// MARK: - Inline preview

TemplateInlinePreview::TemplateInlinePreview(InvoiceTemplateRecord record, QString orgDefaultLanguage,
                                             InvoicesEnvironment environment, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<TemplatePreviewModel>(std::move(record), std::move(orgDefaultLanguage),
                                                    std::move(environment))) {
    // Read once: the window title, the toolbar and the canvas title all use the name the template
    // had when the preview was made.
    const QString name = q(model_->templateRecord().name);
    setWindowTitle(name);
    setMinimumSize(360, 360);
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    ui::applyBrevantoScreenBackground(this);

    auto* toolbar = new QWidget(this);
    auto* title = new ui::OneLineLabel(name, Style::subtitle, Colors::fg, toolbar);
    // The title takes the spare width, which keeps the star at the far end of the toolbar.
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    star_ = new QToolButton(toolbar);
    star_->setAutoRaise(true);
    star_->setIconSize(QSize(16, 16));
    star_->setAccessibleName(model_->defaultForNewAccessibleName());
    star_->setToolTip(ui::plainToolTip(model_->defaultForNewAccessibleName()));
    Row{Margins(Spacing::md, Spacing::sm), Gap(Spacing::xs), Stretched(title), star_}.attachTo(toolbar);

    // Two pages share one place: the loading page until there is a layout, then the canvas.
    // refresh picks between them.
    auto* stack = new QStackedWidget(this);
    progress_ = ui::makeLoadingPage();
    stack->addWidget(progress_);
    canvas_ = new InvoicePreviewCanvas;
    canvas_->setNavigationTitleText(name);
    // Decided once, while the preview is built; refresh does not look at it again.
    if (model_->showsLogoWarning()) {
        canvas_->setHeaderContent(new ui::BrevantoAlert(
            ui::SemanticTone::warn, QStringLiteral("Geen logo in dit sjabloon"),
            QStringLiteral("Dit sjabloon heeft geen eigen logo. Voeg er een toe via Instellingen \u203A Ontwerp op web."),
            std::nullopt, false));
    }
    stack->addWidget(canvas_);
    Column{toolbar, Stretched(stack)}.attachTo(this);

    paintStar();
    // The icon is a pixmap drawn in a fixed colour, so it does not follow a theme change by itself
    // and has to be painted again.
    connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, this, &TemplateInlinePreview::paintStar);
    connect(star_, &QToolButton::clicked, model_.get(), &TemplatePreviewModel::toggleDefaultForNew);
    connect(model_.get(), &TemplatePreviewModel::changed, this, &TemplateInlinePreview::refresh);
    connect(model_.get(), &TemplatePreviewModel::actionFailed, this, &TemplateInlinePreview::openActionAlert);
    // Shows the loading page and sets the star's state before the model has started, as there is
    // no layout yet.
    refresh();
    ui::startWhenFirstShown(this, [this] { model_->start(); });
}

TemplateInlinePreview::~TemplateInlinePreview() {
    // The same order as in the templates screen: signals are cut first, then the model goes, while
    // the toolbar and canvas still exist.
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();
}

void TemplateInlinePreview::paintStar() {
    // Full colour means the template is the default for new ones, muted means it is not.
    const auto& colour = InvoiceTemplatesModel::isDefaultForNew(model_->templateRecord()) ? Colors::fg : Colors::fgMuted;
    star_->setIcon(QIcon(ui::brevantoIconPixmap(ui::BrevantoIcon::star, 16, colour.color(), devicePixelRatioF())));
}

void TemplateInlinePreview::refresh() {
    // Disabled during a save, so a second click cannot start another toggle before the first has
    // ended.
    star_->setEnabled(model_->canBeDefaultForNew() && !model_->isSaving());
    // addWidget made the stack the canvas's parent, so it can be reached from there without a
    // member. The cast depends on the canvas staying a direct page of that stack.
    auto* stack = static_cast<QStackedWidget*>(canvas_->parentWidget());
    const auto& laidOut = model_->laidOut();
    stack->setCurrentWidget(laidOut ? static_cast<QWidget*>(canvas_) : progress_);
    if (!laidOut) return;
    // Each kept layout has its own generation; more images also redraw.
    if (model_->generation() == shownGeneration_ && model_->images().size() == shownImages_) return;
    // Remembers what the canvas was given, so a change that only concerns saving or an error does
    // not set the document again. If generation 1 was shown with no images and the map then holds
    // two, the counts 2 and 0 differ and the same layout is passed once more with its images. Only
    // the number of images is compared, not their content.
    shownGeneration_ = model_->generation();
    shownImages_ = model_->images().size();
    canvas_->setDocument(*laidOut, model_->images(), model_->generation());
}

void TemplateInlinePreview::openActionAlert() {
    if (alert_) alert_->close();
    auto* alert = ui::plainMessageBox(QMessageBox::Warning, TemplateActionTexts::alertTitle,
                                      model_->actionErrorAlertText(), QMessageBox::NoButton, this);
    // Plain text here too, as the error text comes from the model and is not meant as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Any way of closing the alert clears the error in the preview's model.
    connect(alert, &QMessageBox::finished, model_.get(), &TemplatePreviewModel::dismissActionError);
    alert_ = alert;
    alert->open();
}

// MARK: - On the environment

QWidget* makeInvoiceTemplatesScreen(ScreenContext& context, QWidget* parent) {
    // The callback below keeps this pointer and uses it at each click, so the context must outlive
    // the screen.
    ScreenContext* shared = &context;
    // Made with an empty callback, because the real one needs a pointer to the screen. Until
    // setOpenPreview has run, a click on a row does nothing.
    auto* screen = new InvoiceTemplatesScreen(InvoicesEnvironment::fromContext(context), {}, parent);
    // Becomes null when the screen is destroyed, so a copy of the callback that outlives it
    // returns without doing anything.
    QPointer<InvoiceTemplatesScreen> guard(screen);
    auto open = [guard, shared](const InvoiceTemplateRecord& record, const QString& orgDefaultLanguage) {
        if (!guard) return;
        // Made now: the images load through the session's client of this moment.
        auto* preview =
            new TemplateInlinePreview(record, orgDefaultLanguage, InvoicesEnvironment::fromContext(*shared));
        // The preview was made without a parent and is handed to the navigator here, with the
        // template's name as the last argument.
        shared->navigator.push(guard, preview, record.name);
    };
    screen->setOpenPreview(std::move(open));
    return screen;
}

}  // namespace brevanto
