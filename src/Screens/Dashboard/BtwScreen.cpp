#include "Screens/Dashboard/BtwScreen.hpp"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cstdlib>

#include "App/AppEnvironment.hpp"
#include "Screens/Dashboard/BtwRows.hpp"
#include "Screens/Navigation/Navigator.hpp"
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

namespace brevanto {

using ui::AmountText;
using ui::SettingsGroup;
using ui::TokenLabel;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Colors = ui::BrevantoTokens::Colors;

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
    IconCapsuleButton(ui::BrevantoIcon icon, const QString& name, QWidget* parent)
        : BrevantoButton(QString(), ui::ButtonTreatment::secondary, parent), icon_(icon) {
        setAccessibleName(name);
        setToolTip(name);
    }
    QSize sizeHint() const override {
        const QSize pad = padding(treatment());
        return {16 + 2 * pad.height() + 8, QFontMetrics(font()).height() + 2 * pad.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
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

QWidget* row(QWidget* content) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(content);
    ui::applySettingsRowShape(holder);
    return holder;
}

SettingsGroup* group(std::initializer_list<QWidget*> rows) {
    auto* g = new SettingsGroup(false);
    for (QWidget* r : rows) g->addRow(row(r));
    return g;
}

QWidget* section(const QString& title, QWidget* content) {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(new ui::SectionHeader(title, box));
    stack->addWidget(content);
    return box;
}

AmountText* amountCell(std::int64_t cents, bool emphasized = false) {
    return new AmountText(cents, emphasized, AmountText::Tone::automatic, AmountText::Size::regular,
                          AmountText::Sign::none);
}

QWidget* alerts(const std::vector<QString>& titles) {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    for (const QString& title : titles)
        stack->addWidget(new ui::BrevantoAlert(ui::SemanticTone::warn, title, std::nullopt, std::nullopt, false, box));
    return box;
}

QWidget* perSaldoCard(const BtwQuarterSummary& summary) {
    const bool refund = summary.perSaldo < 0;
    auto* card = new ui::FilledPanel(refund ? Colors::okBg : Colors::dangerBg, 16, 0);
    card->setObjectName(QStringLiteral("perSaldo"));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(ui::BrevantoTokens::Spacing::md, ui::BrevantoTokens::Spacing::listRowV,
                             ui::BrevantoTokens::Spacing::md, ui::BrevantoTokens::Spacing::listRowV);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new TokenLabel(refund ? QStringLiteral("Terug te ontvangen") : QStringLiteral("Te betalen"),
                                    Style::subtitle, Colors::fg, card));
    texts->addWidget(new TokenLabel(QStringLiteral("Per saldo Q%1 %2").arg(summary.quarter).arg(summary.year),
                                    Style::caption, Colors::fg, card));
    line->addLayout(texts);
    line->addStretch(1);
    line->addWidget(new AmountText(std::llabs(summary.perSaldo), false,
                                   refund ? AmountText::Tone::positive : AmountText::Tone::negative,
                                   AmountText::Size::large, AmountText::Sign::none),
                    0, Qt::AlignVCenter);
    return card;
}

}  // namespace

BtwScreen::BtwScreen(BtwScreenModel::ClientSource client, const Clock& clock, BtwScreenModel::SavePathChooser chooser,
                     QWidget* parent)
    : QWidget(parent) {
    if (!chooser) chooser = [this](const QString& name) { return askSavePath(name); };
    model_ = std::make_unique<BtwScreenModel>(std::move(client), clock, std::move(chooser));
    setWindowTitle(title);
    setMinimumSize(420, 360);
    ui::applyBrevantoScreenBackground(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The title and, in the primary-action place, the export.
    auto* toolbar = new QWidget(this);
    auto* toolbarLine = new QHBoxLayout(toolbar);
    toolbarLine->setContentsMargins(ui::BrevantoTokens::Spacing::md, ui::BrevantoTokens::Spacing::md,
                                    ui::BrevantoTokens::Spacing::md, ui::BrevantoTokens::Spacing::sm);
    toolbarLine->addWidget(new TokenLabel(title, Style::title, Colors::fg, toolbar));
    toolbarLine->addStretch(1);
    auto* exportButton = new ui::PlainButton(0, toolbar);
    exportButton->setAccessibleName(QStringLiteral("Exporteer CSV"));
    exportButton->setToolTip(QStringLiteral("Exporteer CSV"));
    exportButton->setCursor(Qt::PointingHandCursor);
    exportIcon_ = new ui::TokenIconView(ui::BrevantoIcon::download, 16, Colors::fg);
    exportSpinner_ = new ui::ActivitySpinner(16);
    exportButton->add(exportIcon_);
    exportButton->add(exportSpinner_);
    exportSpinner_->hide();
    export_ = exportButton;
    toolbarLine->addWidget(export_);
    outer->addWidget(toolbar);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    ui::applyBrevantoScreenBackground(content);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(16);

    // The quarter bar.
    auto* bar = new QWidget;
    auto* barLine = new QHBoxLayout(bar);
    barLine->setSpacing(12);
    previous_ = new IconCapsuleButton(ui::BrevantoIcon::chevronLeft, QStringLiteral("Vorig kwartaal"), bar);
    next_ = new IconCapsuleButton(ui::BrevantoIcon::chevronRight, QStringLiteral("Volgend kwartaal"), bar);
    quarterLabel_ = new TokenLabel(QString(), Style::cardTitle, Colors::fg, bar);
    barLine->addWidget(previous_);
    barLine->addStretch(1);
    barLine->addWidget(quarterLabel_);
    barLine->addStretch(1);
    barLine->addWidget(next_);
    ui::applySettingsRowShape(bar);
    auto* barGroup = new SettingsGroup(false);
    barGroup->addRow(bar);
    column_->addWidget(barGroup);
    column_->addStretch(1);
    scroll_->setWidget(content);
    outer->addWidget(scroll_, 1);

    connect(previous_, &QAbstractButton::clicked, model_.get(), &BtwScreenModel::previousQuarter);
    connect(next_, &QAbstractButton::clicked, model_.get(), &BtwScreenModel::nextQuarter);
    connect(export_, &QAbstractButton::clicked, model_.get(), &BtwScreenModel::exportCsv);
    connect(model_.get(), &BtwScreenModel::changed, this, &BtwScreen::refresh);
    connect(model_.get(), &BtwScreenModel::actionFailed, this, &BtwScreen::openActionAlert);
    refresh();
}

BtwScreen::~BtwScreen() {
    // The model's jobs end before the widgets they would update.
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();
}

void BtwScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    model_->load();
}

QString BtwScreen::quarterText() const { return quarterLabel_->text(); }

void BtwScreen::refresh() {
    const BtwQuarter& shown = model_->shownQuarter();
    quarterLabel_->setText(QStringLiteral("Q%1 %2").arg(shown.quarter).arg(shown.year));
    next_->setEnabled(!model_->isCurrentOrLaterQuarter());
    export_->setEnabled(model_->canExport());
    exportIcon_->setVisible(!model_->isExporting());
    exportSpinner_->setVisible(model_->isExporting());
    static_cast<ui::TokenIconView*>(exportIcon_)->setOpacity(model_->canExport() ? 1.0 : 0.35);
    rebuildBody();
}

void BtwScreen::rebuildBody() {
    const int scrolled = scroll_->verticalScrollBar()->value();
    if (body_) {
        column_->removeWidget(body_);
        delete body_;
        body_ = nullptr;
    }
    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    if (model_->isLoading()) {
        auto* loading = new QWidget;
        auto* line = new QHBoxLayout(loading);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new ui::ActivitySpinner(14, loading));
        line->addWidget(new TokenLabel(QStringLiteral("Laden…"), Style::bodySm, Colors::fgMuted, loading));
        line->addStretch(1);
        stack->addWidget(group({loading}));
    } else if (const auto& error = model_->loadError()) {
        auto* failure = new QWidget;
        auto* lines = new QVBoxLayout(failure);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(8);
        auto* text = new TokenLabel(*error, Style::bodySm, Colors::dangerFg, failure);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("loadError"));
        lines->addWidget(text);
        auto* retry = new ui::BrevantoButton(QStringLiteral("Opnieuw proberen"), ui::ButtonTreatment::secondary, failure);
        connect(retry, &QAbstractButton::clicked, model_.get(), &BtwScreenModel::load);
        lines->addWidget(retry, 0, Qt::AlignLeft);
        stack->addWidget(group({failure}));
    } else if (const auto& summary = model_->summary()) {
        addSummary(stack, *summary);
    }
    body_ = body;
    column_->insertWidget(1, body_);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void BtwScreen::addSummary(QVBoxLayout* column, const BtwQuarterSummary& summary) {
    auto q = [](const std::string& text) { return QString::fromStdString(text); };
    auto rubriek = [&](const BtwRubriek& r) { return new RubriekRij(q(r.label), r.omzetCents, r.btwCents, r.invoiceCount); };
    column->addWidget(section(QStringLiteral("Omzet"),
                              group({rubriek(summary.rubriek1a), rubriek(summary.rubriek1b), rubriek(summary.rubriek1e)})));
    column->addWidget(section(QStringLiteral("Voorbelasting"),
                              group({new ui::LabeledRow(q(summary.rubriek5b.label), amountCell(summary.rubriek5b.btwCents))})));
    column->addWidget(section(QStringLiteral("Totalen"),
                              group({new ui::LabeledRow(QStringLiteral("Totale omzet"), amountCell(summary.totalOmzet, true)),
                                     new ui::LabeledRow(QStringLiteral("BTW af te dragen"), amountCell(summary.totalBtwAf)),
                                     new ui::LabeledRow(QStringLiteral("Voorbelasting"),
                                                        amountCell(summary.totalVoorbelasting))})));
    column->addWidget(perSaldoCard(summary));
    if (!summary.overigeKosten.empty()) {
        auto* costs = new SettingsGroup(false);
        for (const auto& item : summary.overigeKosten) {
            const std::string id = item.transactionId;
            costs->addRow(row(new OverigeKostenRij(item, model_->isSaving(id), [model = model_.get(), id](int rate) {
                // Leave the menu's own signal before the rows are rebuilt.
                QMetaObject::invokeMethod(
                    model, [model, id, rate] { model->changeOverigeKostenRate(id, rate); }, Qt::QueuedConnection);
            })));
        }
        column->addWidget(section(QStringLiteral("Overige zakelijke kosten"), costs));
    }
    if (!summary.missingInvoices.empty()) {
        auto* box = new QWidget;
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(alerts({missingInvoicesNote}));
        auto* missing = new SettingsGroup(false);
        for (const auto& item : summary.missingInvoices) missing->addRow(row(new MissingInvoiceRij(item)));
        stack->addWidget(missing);
        column->addWidget(section(QStringLiteral("Ontbrekende facturen"), box));
    }
    if (!summary.warnings.empty()) {
        std::vector<QString> titles;
        for (const auto& warning : summary.warnings) titles.push_back(q(warning));
        column->addWidget(section(QStringLiteral("Aandachtspunten"), alerts(titles)));
    }
    auto* note = new TokenLabel(disclaimer, Style::caption, Colors::fgMuted);
    note->setWordWrap(true);
    note->setContentsMargins(12, 0, 12, 0);
    column->addWidget(note);
}

void BtwScreen::openActionAlert() {
    if (alert_) alert_->close();
    alert_ = ui::plainMessageBox(QMessageBox::Warning, BtwScreenModel::actionFailedTitle,
                                 model_->actionErrorAlertText(), QMessageBox::NoButton, this);
    alert_->setTextFormat(Qt::PlainText);
    alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    QMessageBox* shown = alert_;
    connect(alert_, &QMessageBox::finished, this, [this, shown] {
        if (alert_ == shown) alert_ = nullptr;
        model_->dismissActionError();
    });
    alert_->open();
}

std::optional<QString> BtwScreen::askSavePath(const QString& suggestedName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = ui::FileDialogs::system().saveFile(this, QStringLiteral("Exporteer CSV"),
                                                            QDir(folder).filePath(suggestedName),
                                                            {ui::nameFilter(QStringLiteral("CSV-bestanden"), {"csv"})});
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QWidget* makeBtwScreen(ScreenContext& context, QWidget* parent) {
    AppEnvironment* environment = &context.environment;
    auto* screen = new BtwScreen([environment] { return std::shared_ptr<const SyncAPIClient>(environment->apiClient()); },
                                 environment->clock(), {}, parent);
    // The summary is the server's: asked again when the screen comes back
    // after a while, and after a sync pass while it is shown.
    refreshWhenShownAgain(screen, environment->minuteTick(), kShownAgainRefreshAfter, [screen] { screen->model().load(); });
    QObject::connect(environment, &AppEnvironment::syncPassFinished, screen, [screen] {
        if (screen->isVisible()) screen->model().load();
    });
    return screen;
}

}  // namespace brevanto
