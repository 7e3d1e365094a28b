/*
 * Shows the VAT summary of one quarter, with steps to other quarters, an export to CSV and a rate
 * choice per cost transaction. The constructor builds all blocks once and hidden, and wires the
 * buttons to the model. The model's changed signal runs refresh, which sets the toolbar and
 * quarter bar and then picks loading line, failure or summary for the body. A picked rate goes
 * from its row to the model and comes back on screen through a later refresh. Failed actions open
 * a message box, apart from load errors, which stand in the body.
 */
#include "Screens/Dashboard/BtwScreen.hpp"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <array>
#include <cstdlib>

#include "App/MinuteTick.hpp"
#include "Screens/Dashboard/BtwRows.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/WindowCommands.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto {

using ui::AmountText;
using ui::SettingsGroup;
using ui::TokenLabel;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {

const QString missingInvoicesNote = QStringLiteral(
    "Deze zakelijke banktransacties hebben geen gekoppelde factuur. Zoek de factuur op in Mirabo of koppel "
    "handmatig via de Bank pagina.");
const QString disclaimer = QStringLiteral(
    "Deze berekening is indicatief op basis van de gegevens in Brevanto. Controleer altijd met je boekhouder "
    "vóór je de officiële BTW-aangifte indient bij de Belastingdienst.");

// An outlined capsule with one icon, dimmed while disabled.
class IconCapsuleButton final : public ui::BrevantoButton {
public:
    // The button has no text, so the name is carried by the accessible name and the tooltip
    // instead.
    IconCapsuleButton(ui::BrevantoIcon icon, const QString& name, QWidget* parent)
        : BrevantoButton(QString(), ui::ButtonTreatment::secondary, parent), icon_(icon) {
        setAccessibleName(name);
        setToolTip(ui::plainToolTip(name));
    }
    // The width is the 16 pixel icon, the vertical padding on both sides and 8 more. With a
    // padding height of 6 that is 16 + 12 + 8 = 36 wide, and the font's height plus 12 high, so it
    // follows the font though no text is drawn.
    QSize sizeHint() const override {
        const QSize pad = padding(treatment());
        return {16 + 2 * pad.height() + 8, QFontMetrics(font()).height() + 2 * pad.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The base class paints first, with an empty text, and the icon goes on top. The icon box is
    // moved so that the centres meet: in a button of 36 by 28 the centre is (18, 14), the box's
    // own is (8, 8), so the icon starts at (10, 6).
    void paintEvent(QPaintEvent* event) override {
        BrevantoButton::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.35);
        const QRectF box(QPointF(0, 0), QSizeF(16, 16));
        ui::paintBrevantoIcon(p, box.translated(QRectF(rect()).center() - box.center()), icon_, textColor());
    }

private:
    ui::BrevantoIcon icon_;
};

// Wraps a widget in a holder with the settings row shape. The holder starts without a parent, so
// the caller has to place it; group and showSummary do so with addRow.
QWidget* row(QWidget* content) {
    auto* holder = new QWidget;
    ui::layout::Column{content}.attachTo(holder);
    ui::applySettingsRowShape(holder);
    return holder;
}

// Each widget gets its own shaped row, in the order given. The group too is returned without a
// parent and must be placed by the caller.
SettingsGroup* group(std::initializer_list<QWidget*> rows) {
    auto* g = new SettingsGroup(false);
    for (QWidget* r : rows) g->addRow(row(r));
    return g;
}

AmountText* amountCell(std::int64_t cents, bool emphasized = false) {
    return new AmountText(cents, {.emphasized = emphasized});
}

// One warning line per title, in order. An empty list gives an empty box, so it is the caller that
// hides the section around it.
QWidget* alerts(const std::vector<QString>& titles) {
    auto* box = new QWidget;
    std::vector<ui::layout::BoxItem> items{ui::layout::Gap(Spacing::sm)};
    for (const QString& title : titles)
        items.emplace_back(ui::BrevantoAlert::line(ui::SemanticTone::warn, title, box));
    ui::layout::Column(std::move(items)).attachTo(box);
    return box;
}

QString fromWire(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The summary of one quarter. Its widgets stay while quarters and reloads
// come and go; only the lists of transactions and warnings are made anew,
// and only when their entries change.
struct BtwSummaryView {
    QWidget* omzet = nullptr;
    QWidget* voorbelasting = nullptr;
    QWidget* totals = nullptr;
    QWidget* disclaimer = nullptr;
    std::array<RubriekRij*, 3> rubrieken{};
    ui::LabeledRow* voorbelastingRow = nullptr;
    AmountText* voorbelastingAmount = nullptr;
    AmountText* totalOmzet = nullptr;
    AmountText* totalBtwAf = nullptr;
    AmountText* totalVoorbelasting = nullptr;
    ui::FilledPanel* perSaldo = nullptr;
    TokenLabel* perSaldoTitle = nullptr;
    TokenLabel* perSaldoCaption = nullptr;
    AmountText* perSaldoAmount = nullptr;
    // The lists, each in a section of its own that holds one group.
    QWidget* costs = nullptr;
    QVBoxLayout* costsBox = nullptr;
    SettingsGroup* costsGroup = nullptr;
    std::vector<std::string> costIds;
    std::vector<OverigeKostenRij*> costRows;
    QWidget* missing = nullptr;
    QVBoxLayout* missingBox = nullptr;
    SettingsGroup* missingGroup = nullptr;
    std::vector<MissingInvoiceRij*> missingRows;
    QWidget* warnings = nullptr;
    QVBoxLayout* warningsBox = nullptr;
    QWidget* warningAlerts = nullptr;
    std::vector<QString> warningTitles;

    // The order here is the order on screen: the constructor lays the blocks out from this list,
    // and showBody hides them through it. A block left out would be neither placed nor hidden. It
    // can be called only after the block pointers are filled, as they start as null.
    std::vector<QWidget*> all() const {
        return {omzet, voorbelasting, totals, perSaldo, costs, missing, warnings, disclaimer};
    }
};

namespace {

// Makes the balance card with empty texts and stores its parts in the view. Colour, title and
// amount set here are placeholders until showPerSaldo runs with a summary.
ui::FilledPanel* makePerSaldoCard(BtwSummaryView& view) {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch;
    auto* card = new ui::FilledPanel(Colors::okBg, 16, 0);
    card->setObjectName(QStringLiteral("perSaldo"));
    view.perSaldo = card;
    view.perSaldoTitle = new TokenLabel(QString(), Style::subtitle, Colors::fg, card);
    view.perSaldoCaption = new TokenLabel(QString(), Style::caption, Colors::fg, card);
    view.perSaldoAmount =
        new AmountText(0, {.tone = AmountText::Tone::positive, .size = AmountText::Size::large});
    Row{Margins(Spacing::md, Spacing::listRowV), Gap(Spacing::sm),
        Column{Gap(Spacing::xs), view.perSaldoTitle, view.perSaldoCaption}, Stretch,
        Aligned(view.perSaldoAmount, Qt::AlignVCenter)}
        .attachTo(card);
    return card;
}

// A negative balance is money to get back. The sign decides colour, title and tone, and the amount
// is shown without it: -12500 cents gives "Terug te ontvangen" with 12500 in the positive tone,
// while 12500 gives "Te betalen" with the same figure in the negative tone. Zero counts as to be
// paid.
void showPerSaldo(const BtwSummaryView& view, const BtwQuarterSummary& summary) {
    const bool refund = summary.perSaldo < 0;
    view.perSaldo->setFill(refund ? Colors::okBg : Colors::dangerBg);
    view.perSaldoTitle->setText(refund ? QStringLiteral("Terug te ontvangen") : QStringLiteral("Te betalen"));
    view.perSaldoCaption->setText(QStringLiteral("Per saldo Q%1 %2").arg(summary.quarter).arg(summary.year));
    view.perSaldoAmount->setCents(std::llabs(summary.perSaldo));
    view.perSaldoAmount->setTone(refund ? AmountText::Tone::positive : AmountText::Tone::negative);
}

}  // namespace

// Builds the whole widget tree once, with empty figures, and starts the model. The model comes
// before the buttons because the connections need it, and the summary blocks come before body_
// because its layout is made from their pointers.
BtwScreen::BtwScreen(const DashboardEnvironment& environment, BtwScreenModel::SavePathChooser chooser,
                     QWidget* parent)
    : QWidget(parent), summaryView_(std::make_unique<BtwSummaryView>()) {
    using ui::layout::Aligned, ui::layout::Bind, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap,
        ui::layout::Margins, ui::layout::Row, ui::layout::Stretch, ui::layout::Stretched;
    // Without a chooser from the caller the system's save dialog is used; a caller that passes its
    // own can answer without any dialog.
    if (!chooser)
        chooser = [this](const QString& name, std::function<void(std::optional<QString>)> chosen) {
            askSavePath(name, std::move(chosen));
        };
    model_ = std::make_unique<BtwScreenModel>(environment.client, *environment.clock, std::move(chooser));
    // Without a work object this call is skipped and the model keeps its own way of running
    // changes.
    if (environment.work) model_->runChangesOn(environment.work, environment.reportNotice);
    setWindowTitle(title);
    setMinimumSize(420, 360);
    ui::applyBrevantoScreenBackground(this);

    // The title and, in the primary-action place, the export.
    auto* toolbar = new QWidget(this);
    auto* exportButton = new ui::PlainButton(0, toolbar);
    exportButton->setAccessibleName(QStringLiteral("Exporteer CSV"));
    exportButton->setToolTip(QStringLiteral("Exporteer CSV"));
    exportButton->setCursor(Qt::PointingHandCursor);
    exportIcon_ = new ui::TokenIconView(ui::BrevantoIcon::download, 16, Colors::fg);
    exportSpinner_ = new ui::ActivitySpinner(16);
    // Icon and spinner sit in the same button; refresh shows one or the other by whether an export
    // is running.
    exportButton->add(exportIcon_);
    exportButton->add(exportSpinner_);
    exportSpinner_->hide();
    export_ = exportButton;
    Row{Margins(Spacing::md, Spacing::md, Spacing::md, Spacing::sm), Gap(Spacing::sm),
        new TokenLabel(title, Style::title, Colors::fg, toolbar), Stretch, export_}
        .attachTo(toolbar);

    scroll_ = ui::makeScreenScrollArea(this);
    auto* content = new QWidget;
    ui::applyBrevantoScreenBackground(content);

    // The quarter bar.
    auto* bar = new QWidget;
    previous_ = new IconCapsuleButton(ui::BrevantoIcon::chevronLeft, QStringLiteral("Vorig kwartaal"), bar);
    next_ = new IconCapsuleButton(ui::BrevantoIcon::chevronRight, QStringLiteral("Volgend kwartaal"), bar);
    quarterLabel_ = new TokenLabel(QString(), Style::cardTitle, Colors::fg, bar);
    Row{Gap(Spacing::md), previous_, Stretch, quarterLabel_, Stretch, next_}.attachTo(bar);
    ui::applySettingsRowShape(bar);
    auto* barGroup = new SettingsGroup(false);
    barGroup->addRow(bar);

    // While a quarter loads.
    auto* loading = new QWidget;
    Row{Gap(Spacing::sm), new ui::ActivitySpinner(14, loading),
        new TokenLabel(QStringLiteral("Laden…"), Style::bodySm, Colors::fgMuted, loading), Stretch}
        .attachTo(loading);
    loadingView_ = group({loading});

    // A failed load, with its retry.
    auto* failure = new QWidget;
    failureText_ = new TokenLabel(QString(), Style::bodySm, Colors::dangerFg, failure);
    failureText_->setWordWrap(true);
    failureText_->setObjectName(QStringLiteral("loadError"));
    auto* retry = new ui::BrevantoButton(QStringLiteral("Opnieuw proberen"), ui::ButtonTreatment::secondary, failure);
    connect(retry, &QAbstractButton::clicked, model_.get(), &BtwScreenModel::load);
    Column{Gap(Spacing::sm), failureText_, Aligned(retry, Qt::AlignLeft)}.attachTo(failure);
    failureView_ = group({failure});

    // The summary's blocks.
    BtwSummaryView& view = *summaryView_;
    // The loop variable is a reference to the pointer, so the new rows land in the array itself.
    // They start with empty figures, which showSummary replaces.
    for (RubriekRij*& rubriek : view.rubrieken) rubriek = new RubriekRij(QString(), 0, 0, 0);
    view.omzet = ui::makeBrevantoSection(QStringLiteral("Omzet"), group({view.rubrieken[0], view.rubrieken[1], view.rubrieken[2]}));
    view.voorbelastingAmount = amountCell(0);
    view.voorbelastingRow = new ui::LabeledRow(QString(), view.voorbelastingAmount);
    view.voorbelasting = ui::makeBrevantoSection(QStringLiteral("Voorbelasting"), group({view.voorbelastingRow}));
    view.totalOmzet = amountCell(0, true);
    view.totalBtwAf = amountCell(0);
    view.totalVoorbelasting = amountCell(0);
    view.totals = ui::makeBrevantoSection(QStringLiteral("Totalen"),
                          group({new ui::LabeledRow(QStringLiteral("Totale omzet"), view.totalOmzet),
                                 new ui::LabeledRow(QStringLiteral("BTW af te dragen"), view.totalBtwAf),
                                 new ui::LabeledRow(QStringLiteral("Voorbelasting"), view.totalVoorbelasting)}));
    makePerSaldoCard(view);
    auto* costsBox = new QWidget;
    // Keeps hold of the section's layout, so that showSummary can put a newly made group in it
    // later. The section and its heading stay while the group inside is replaced.
    Column{Bind(&view.costsBox)}.attachTo(costsBox);
    view.costs = ui::makeBrevantoSection(QStringLiteral("Overige zakelijke kosten"), costsBox);
    auto* missingBox = new QWidget;
    // The explanatory note is made once, with the section; showSummary replaces only the group of
    // transactions.
    Column{Bind(&view.missingBox), Gap(Spacing::sm), alerts({missingInvoicesNote})}.attachTo(missingBox);
    view.missing = ui::makeBrevantoSection(QStringLiteral("Ontbrekende facturen"), missingBox);
    auto* warningsBox = new QWidget;
    Column{Bind(&view.warningsBox)}.attachTo(warningsBox);
    view.warnings = ui::makeBrevantoSection(QStringLiteral("Aandachtspunten"), warningsBox);
    auto* note = new TokenLabel(disclaimer, Style::caption, Colors::fgMuted);
    note->setWordWrap(true);
    note->setContentsMargins(Spacing::md, Spacing::none, Spacing::md, Spacing::none);
    view.disclaimer = note;

    body_ = new QWidget;
    std::vector<BoxItem> blocks{Gap(Spacing::lg), loadingView_, failureView_};
    for (QWidget* block : view.all()) blocks.emplace_back(block);
    Column(std::move(blocks)).attachTo(body_);
    // The blocks start hidden because their figures are still empty; showBody reveals them once
    // there is a summary.
    for (QWidget* block : view.all()) block->hide();
    loadingView_->hide();
    failureView_->hide();

    Column{Margins(Spacing::md), Gap(Spacing::lg), barGroup, body_, Stretch}.attachTo(content);
    scroll_->setWidget(content);
    Column{toolbar, Stretched(scroll_)}.attachTo(this);

    connect(previous_, &QAbstractButton::clicked, model_.get(), &BtwScreenModel::previousQuarter);
    connect(next_, &QAbstractButton::clicked, model_.get(), &BtwScreenModel::nextQuarter);
    connect(export_, &QAbstractButton::clicked, model_.get(), &BtwScreenModel::exportCsv);
    // These connections come after the widgets are built, since refresh and showBody touch nearly
    // all of them.
    connect(model_.get(), &BtwScreenModel::changed, this, &BtwScreen::refresh);
    connect(model_.get(), &BtwScreenModel::actionFailed, this, &BtwScreen::openActionAlert);
    // "Vernieuwen" asks the server for the shown quarter again.
    connect(ui::addRefreshAction(this), &QAction::triggered, model_.get(), &BtwScreenModel::load);
    // The first refresh puts the quarter and the button states in place before any data is there.
    // Loading waits for the first showing, so a screen that is made but not opened asks the server
    // for nothing.
    refresh();
    ui::startWhenFirstShown(this, [this] { model_->load(); });
}

BtwScreen::~BtwScreen() {
    // The model's jobs end before the widgets they would update.
    disconnect(model_.get(), nullptr, this, nullptr);
    // The signals are cut first, so nothing the model emits while it goes can reach refresh. The
    // child widgets are deleted later, by the QWidget base, after this body has run.
    model_.reset();
}

QString BtwScreen::quarterText() const { return quarterLabel_->text(); }

// Brings the fixed controls in line with the model and then the body. It only reads the model's
// state, so it can be run at any time and as often as needed.
void BtwScreen::refresh() {
    const BtwQuarter& shown = model_->shownQuarter();
    quarterLabel_->setText(QStringLiteral("Q%1 %2").arg(shown.quarter).arg(shown.year));
    // Stepping forward ends at the current quarter, while stepping back has no limit here.
    next_->setEnabled(!model_->isCurrentOrLaterQuarter());
    export_->setEnabled(model_->canExport());
    exportIcon_->setVisible(!model_->isExporting());
    exportSpinner_->setVisible(model_->isExporting());
    // The member has a more general type than the icon view the constructor stored in it, hence
    // the cast. The opacity dims the icon whenever export is not possible.
    static_cast<ui::TokenIconView*>(exportIcon_)->setOpacity(model_->canExport() ? 1.0 : 0.35);
    showBody();
}

// Picks one of three states for the body. Loading comes first, then the error, then the summary;
// an error therefore takes the place of figures that were on screen. With none of the three, as
// before the first load, the body stays empty.
void BtwScreen::showBody() {
    const BtwQuarter& shown = model_->shownQuarter();
    const auto& summary = model_->summary();
    // A reload of the quarter on screen keeps its figures up until the new
    // ones come; another quarter shows the loading line meanwhile.
    const bool summaryOfShown = summary && summary->year == shown.year && summary->quarter == shown.quarter;
    // With Q2 on screen and Q2 loading again, summaryOfShown is true and the figures stay. After a
    // step to Q3 the summary at hand is still that of Q2, so the loading line shows and the blocks
    // are hidden.
    const bool loading = model_->isLoading() && !summaryOfShown;
    const auto& error = model_->loadError();
    loadingView_->setVisible(loading);
    failureView_->setVisible(!loading && error.has_value());
    if (!loading && error) failureText_->setText(*error);
    const bool showsSummary = !loading && !error && summary.has_value();
    if (showsSummary) showSummary(*summary);
    else
        for (QWidget* block : summaryView_->all()) block->hide();
}

// Writes one summary into the existing widgets. Fixed blocks just take new values; each of the
// three lists is compared with what it last showed and is made anew only when the old widgets no
// longer fit. Sections of empty lists are hidden.
void BtwScreen::showSummary(const BtwQuarterSummary& summary) {
    BtwSummaryView& view = *summaryView_;
    // The order must match the three rows, which are paired by index below. Pointers avoid copying
    // the boxes, and they stay valid because the summary outlives this call.
    const std::array<const BtwRubriek*, 3> rubrieken{&summary.rubriek1a, &summary.rubriek1b, &summary.rubriek1e};
    for (std::size_t index = 0; index < rubrieken.size(); ++index) {
        const BtwRubriek& rubriek = *rubrieken[index];
        view.rubrieken[index]->setValue(fromWire(rubriek.label), rubriek.omzetCents, rubriek.btwCents,
                                        rubriek.invoiceCount);
    }
    view.voorbelastingRow->label()->setText(fromWire(summary.rubriek5b.label));
    view.voorbelastingAmount->setCents(summary.rubriek5b.btwCents);
    view.totalOmzet->setCents(summary.totalOmzet);
    view.totalBtwAf->setCents(summary.totalBtwAf);
    view.totalVoorbelasting->setCents(summary.totalVoorbelasting);
    showPerSaldo(view, summary);

    // The other business costs: the same transactions take their new figures.
    std::vector<std::string> costIds;
    for (const auto& item : summary.overigeKosten) costIds.push_back(item.transactionId);
    // The ids are compared in order: a, b followed by a, b keeps the rows, while b, a or a, b, c
    // makes new ones. The test for a missing group covers a first summary without costs, where
    // both lists are empty and thus equal.
    if (costIds != view.costIds || !view.costsGroup) {
        // Deleting the group deletes the rows in it, so the pointers in costRows are dropped right
        // after. On the first run the group is null, and deleting null does nothing.
        delete view.costsGroup;
        view.costRows.clear();
        view.costIds = costIds;
        view.costsGroup = new SettingsGroup(false);
        for (const auto& item : summary.overigeKosten) {
            // The row's callback keeps its own copy of the id, because the summary can be replaced
            // long before the user picks a rate.
            const std::string id = item.transactionId;
            auto* costRow = new OverigeKostenRij(item, model_->isSaving(id), [model = model_.get(), id](int rate) {
                // Leave the menu's own signal before the row takes the change.
                QMetaObject::invokeMethod(
                    model, [model, id, rate] { model->changeOverigeKostenRate(id, rate); }, Qt::QueuedConnection);
            });
            view.costRows.push_back(costRow);
            view.costsGroup->addRow(row(costRow));
        }
        view.costsBox->addWidget(view.costsGroup);
    } else {
        // Equal ids mean equal length and order, so row and transaction can be paired by index.
        // This is also how a row learns that its save began or ended.
        for (std::size_t index = 0; index < view.costRows.size(); ++index)
            view.costRows[index]->setValue(summary.overigeKosten[index],
                                           model_->isSaving(summary.overigeKosten[index].transactionId));
    }
    view.costs->setVisible(!summary.overigeKosten.empty());

    // The business transactions without an invoice, likewise.
    if (view.missingRows.size() != summary.missingInvoices.size() || !view.missingGroup) {
        delete view.missingGroup;
        view.missingRows.clear();
        view.missingGroup = new SettingsGroup(false);
        for (const auto& item : summary.missingInvoices) {
            view.missingRows.push_back(new MissingInvoiceRij(item));
            view.missingGroup->addRow(row(view.missingRows.back()));
        }
        view.missingBox->addWidget(view.missingGroup);
    } else {
        for (std::size_t index = 0; index < view.missingRows.size(); ++index)
            view.missingRows[index]->setValue(summary.missingInvoices[index]);
    }
    view.missing->setVisible(!summary.missingInvoices.empty());

    std::vector<QString> titles;
    for (const auto& warning : summary.warnings) titles.push_back(fromWire(warning));
    // The alert lines are not updated in place, so another text, number or order of warnings makes
    // the whole box anew. The missing box forces the first one, even for an empty list.
    if (titles != view.warningTitles || !view.warningAlerts) {
        delete view.warningAlerts;
        view.warningTitles = titles;
        view.warningAlerts = alerts(titles);
        view.warningsBox->addWidget(view.warningAlerts);
    }
    view.warnings->setVisible(!titles.empty());

    // showBody may have hidden all blocks, so the fixed ones are shown again on each pass. The
    // three list sections are absent here because their visibility was set above from their
    // contents.
    for (QWidget* block : {view.omzet, view.voorbelasting, view.totals, static_cast<QWidget*>(view.perSaldo),
                           view.disclaimer})
        block->show();
}

void BtwScreen::openActionAlert() {
    if (alert_) alert_->close();
    alert_ = ui::plainMessageBox(QMessageBox::Warning, BtwScreenModel::actionFailedTitle,
                                 model_->actionErrorAlertText(), QMessageBox::NoButton, this);
    // The message is shown literally; otherwise Qt could take a text that looks like markup for
    // rich text.
    alert_->setTextFormat(Qt::PlainText);
    alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    // The handler keeps the pointer of this box, because alert_ may point to another one by the
    // time it finishes. Only the box that is still current clears alert_, so an older one cannot
    // wipe out the pointer to its successor.
    QMessageBox* shown = alert_;
    connect(alert_, &QMessageBox::finished, this, [this, shown] {
        if (alert_ == shown) alert_ = nullptr;
        model_->dismissActionError();
    });
    // open() returns at once and the box is modal to its window only, so the outcome arrives
    // through the finished handler.
    alert_->open();
}

// Suggests the name inside the user's documents folder and answers through the callback instead of
// a return value. A cancelled dialog gives an empty path, which becomes no value, so the model
// need not know about empty paths.
void BtwScreen::askSavePath(const QString& suggestedName, std::function<void(std::optional<QString>)> chosen) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ui::FileDialogs::system().saveFile(this, QStringLiteral("Exporteer CSV"), QDir(folder).filePath(suggestedName),
                                       {ui::nameFilter(QStringLiteral("CSV-bestanden"), {"csv"})},
                                       [chosen = std::move(chosen)](const QString& path) {
                                           chosen(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
                                       });
}

// The empty braces leave the chooser unset, so the constructor falls back to the save dialog. The
// environment is a local value; the screen takes what it needs from it during construction.
QWidget* makeBtwScreen(ScreenContext& context, QWidget* parent) {
    const DashboardEnvironment environment = DashboardEnvironment::fromContext(context);
    auto* screen = new BtwScreen(environment, {}, parent);
    // The summary is the server's: asked again when the screen comes back
    // after a while, and after a sync pass while it is shown.
    refreshWhenShownAgain(screen, *environment.minuteTick, kShownAgainRefreshAfter, [screen] { screen->model().load(); });
    // A hidden screen skips the load after a sync pass, which spares a request for figures nobody
    // sees.
    environment.onSyncPassFinished(screen, [screen] {
        if (screen->isVisible()) screen->model().load();
    });
    return screen;
}

}  // namespace brevanto
