#include "Screens/Dashboard/DashboardScreen.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/Charts.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/Theme.hpp"
#include "UI/QtText.hpp"
#include "UI/BoxLayouts.hpp"

namespace brevanto {

using ui::TokenLabel;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Colors = ui::BrevantoTokens::Colors;
using Model = DashboardScreenModel;

namespace {


// A plain-text label that wraps onto more lines.
TokenLabel* wrapped(const QString& text, Style style, const ui::ColorToken& color) {
    auto* label = new TokenLabel(text, style, color);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Empties a section holder: its widgets go, its layout stays.
void emptyHolder(QWidget* holder) {
    QLayout* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
    for (QWidget* child : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

ui::FilledPanel* card(int padding = 16) { return new ui::FilledPanel(Colors::bgSurface, 16, padding); }

// A card-style row of the attention list, or a financial tile that is a link:
// the whole rectangle is the button, with a faint fill under the pointer.
class RowButton final : public ui::PlainButton {
public:
    explicit RowButton(int spacing, int radius = 0) : PlainButton(spacing), radius_(radius) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // May narrow below its texts' length (they elide), unlike a button.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The labels inside draw in their own text colours, not the button's
        // (a child's text role follows its parent's background role).
        setBackgroundRole(QPalette::Window);
        setForegroundRole(QPalette::WindowText);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (underMouse() || isDown()) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            ui::fillRounded(p, QRectF(rect()), radius_, Colors::accentSoft.color());
        }
        PlainButton::paintEvent(event);
    }

private:
    int radius_;
};

// A square of a tone's fill holding the row's icon.
class ToneTile final : public QWidget {
public:
    ToneTile(ui::SemanticTone tone, ui::BrevantoIcon icon) : tone_(tone), icon_(icon) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto colors = ui::toneColors(tone_);
        ui::fillRounded(p, QRectF(rect()), 8, colors.background);
        const QRectF box(11, 11, 22, 22);
        ui::paintBrevantoIcon(p, box, icon_, colors.foreground);
    }

private:
    ui::SemanticTone tone_;
    ui::BrevantoIcon icon_;
};

// The badge of the insight card: the sparkles on the accent fill.
class AccentBadge final : public QWidget {
public:
    AccentBadge() { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::fillRounded(p, QRectF(rect()), 8, Colors::accent.color());
        ui::paintBrevantoIcon(p, QRectF(7, 7, 16, 16), ui::BrevantoIcon::sparkles, Colors::accentInk.color());
    }
};

QWidget* iconRow(ui::BrevantoIcon icon, const ui::ColorToken& iconColor, QWidget* text, int spacing,
                 Qt::Alignment align = Qt::AlignVCenter) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    line->addWidget(new ui::TokenIconView(icon, 18, iconColor), 0, align);
    line->addWidget(text, 1, align);
    return row;
}

}  // namespace

DashboardScreen::DashboardScreen(ScreenContext& context, DashboardDestinations destinations, QWidget* parent)
    : QWidget(parent),
      context_(context),
      destinations_(std::move(destinations)),
      model_(std::make_unique<Model>(context.environment)) {
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumSize(360, 360);
    ui::applyBrevantoScreenBackground(this);

    auto* outer = ui::columnIn(this, 0);

    // The title and the refresh action.
    auto* toolbar = new QWidget(this);
    auto* toolbarLine = new QHBoxLayout(toolbar);
    toolbarLine->setContentsMargins(12, 12, 12, 4);
    toolbarLine->addWidget(new TokenLabel(title, Style::title, Colors::fg, toolbar));
    toolbarLine->addStretch(1);
    auto* refresh = new ui::PlainButton(0, toolbar);
    refresh->setAccessibleName(QStringLiteral("Vernieuwen"));
    refresh->setToolTip(QStringLiteral("Vernieuwen (F5)"));
    refresh->setCursor(Qt::PointingHandCursor);
    refreshIcon_ = new ui::TokenIconView(ui::BrevantoIcon::refresh, 16, Colors::fg);
    refreshSpinner_ = new ui::ActivitySpinner(16);
    refresh->add(refreshIcon_);
    refresh->add(refreshSpinner_);
    refreshSpinner_->hide();
    refresh_ = refresh;
    toolbarLine->addWidget(refresh_);
    outer->addWidget(toolbar);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    ui::applyBrevantoScreenBackground(content);
    auto* stack = ui::columnIn(content, 16, QMargins(0, 12, 0, 0));

    const QMargins sides(12, 0, 12, 0);
    briefing_ = new QWidget(content);
    briefing_->setObjectName(QStringLiteral("briefingCard"));
    ui::columnIn(briefing_, 16, sides);
    offline_ = new QWidget(content);
    offline_->setObjectName(QStringLiteral("offlineNote"));
    {
        auto* line = new QHBoxLayout(offline_);
        line->setContentsMargins(sides);
        line->setSpacing(4);
        line->addWidget(new ui::TokenIconView(ui::BrevantoIcon::wifiOff, 16, Colors::warnFg));
        offlineText_ = wrapped(QString(), Style::bodySm, Colors::warnFg);
        line->addWidget(offlineText_, 1);
    }
    tiles_ = new QWidget(content);
    tiles_->setObjectName(QStringLiteral("financialStatusSection"));
    ui::columnIn(tiles_, 8, sides);
    loading_ = new QWidget(content);
    loading_->setObjectName(QStringLiteral("loadingLine"));
    {
        auto* line = new QHBoxLayout(loading_);
        line->setContentsMargins(sides);
        line->setSpacing(4);
        line->addWidget(new ui::ActivitySpinner(12));
        line->addWidget(new TokenLabel(QStringLiteral("Gegevens laden…"), Style::caption, Colors::fgMuted), 1);
    }
    chart_ = new QWidget(content);
    chart_->setObjectName(QStringLiteral("revenueChartSection"));
    ui::columnIn(chart_, 8, sides);
    attention_ = new QWidget(content);
    attention_->setObjectName(QStringLiteral("attentionSection"));
    ui::columnIn(attention_, 8, sides);
    for (QWidget* section : {briefing_, offline_, tiles_, loading_, chart_, attention_}) stack->addWidget(section);
    stack->addSpacing(24);
    stack->addStretch(1);
    scroll_->setWidget(content);
    outer->addWidget(scroll_, 1);

    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setDismissible(true);
    outer->addWidget(statusBar_);

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, model_.get(), [this] { model_->refresh(); });
    }
    connect(refresh_, &QAbstractButton::clicked, model_.get(), [this] { model_->refresh(); });
    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, model_.get(), &Model::dismissStatus);
    connect(model_.get(), &Model::changed, this, &DashboardScreen::refreshView);
    // What the server computed moves with the time and with the data: the
    // greeting at each new part of the Amsterdam day, the summaries after a
    // sync pass while shown and when the screen comes back after a while.
    AppEnvironment& environment = context.environment;
    connect(&environment.minuteTick(), &MinuteTick::partOfDayChanged, this, [this] {
        if (started_) model_->loadBriefing();
    });
    connect(&environment, &AppEnvironment::syncPassFinished, this, [this] {
        if (!started_ || !isVisible()) return;
        model_->loadRemoteSummary();
        model_->loadLocalRevenue();
    });
    refreshWhenShownAgain(this, environment.minuteTick(), kShownAgainRefreshAfter, [this] {
        model_->loadRemoteSummary();
        model_->loadBriefing();
        model_->loadLocalRevenue();
    });
    connect(model_.get(), &Model::draftCreated, this, &DashboardScreen::openDraft);
    refreshView();
}

DashboardScreen::~DashboardScreen() {
    // The model's jobs end before the widgets they would update.
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();
}

void DashboardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    model_->start();
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int wanted = width() < compactWidth ? 2 : 4;
    if (wanted != columns_) {
        columns_ = wanted;
        placeTiles();
    }
}

void DashboardScreen::refreshView() {
    const int scrolled = scroll_->verticalScrollBar()->value();
    refreshIcon_->setVisible(!model_->isRefreshing());
    refreshSpinner_->setVisible(model_->isRefreshing());
    rebuildBriefing();
    const auto note = model_->offlineNote();
    static_cast<TokenLabel*>(offlineText_)->setText(note.value_or(QString()));
    offline_->setVisible(note.has_value());
    rebuildTiles();
    loading_->setVisible(model_->isLoading());
    rebuildChart();
    rebuildAttention();
    statusBar_->setState(model_->statusBalk());
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void DashboardScreen::rebuildBriefing() {
    BriefingInputs inputs{model_->briefing(), model_->briefingOfflineNote(), model_->aiDisclosureExpanded(),
                          model_->isCreatingDraft()};
    if (builtBriefing_ == inputs) return;
    builtBriefing_ = std::move(inputs);
    emptyHolder(briefing_);
    const bool shown = model_->showsBriefing();
    briefing_->setVisible(shown);
    if (!shown) return;
    const NativeDashboardBriefing& briefing = *model_->briefing();
    auto* layout = static_cast<QVBoxLayout*>(briefing_->layout());

    auto* header = new QWidget;
    auto* headerColumn = ui::columnIn(header, 4);
    if (briefing.kickerLine) headerColumn->addWidget(wrapped(q(*briefing.kickerLine), Style::labelSm, Colors::fg));
    if (briefing.greetingTitle)
        headerColumn->addWidget(wrapped(q(*briefing.greetingTitle), Style::heroSerif, Colors::fg));
    if (const auto note = model_->briefingOfflineNote()) {
        auto* label = wrapped(*note, Style::caption, Colors::fgSubtle);
        label->setObjectName(QStringLiteral("briefingOfflineNote"));
        headerColumn->addWidget(label);
    }
    if (briefing.hasAnyInvoice == false) {
        headerColumn->addSpacing(8);
        auto* empty = new ui::EmptyState(QStringLiteral("Nog geen facturen"), ui::BrevantoIcon::facturen,
                                         QStringLiteral("Maak je eerste factuur — dat kan ook offline."),
                                         QStringLiteral("Nieuwe factuur"));
        empty->setObjectName(QStringLiteral("firstInvoice"));
        empty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (empty->actionButton()) empty->actionButton()->setEnabled(!model_->isCreatingDraft());
        connect(empty, &ui::EmptyState::actionTriggered, model_.get(), [model = model_.get()] {
            QMetaObject::invokeMethod(model, &Model::createDraft, Qt::QueuedConnection);
        });
        headerColumn->addWidget(empty);
    }
    if (headerColumn->count() > 0) layout->addWidget(header);
    else delete header;

    auto* insight = card();
    insight->setObjectName(QStringLiteral("insightCard"));
    auto* insightColumn = ui::columnIn(insight, 8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new AccentBadge, 0, Qt::AlignTop);
    auto* text = wrapped(q(*briefing.insight), Style::bodyMd, Colors::fg);
    top->addWidget(text, 1, Qt::AlignTop);
    auto* disclosure = new ui::PlainButton(0);
    disclosure->setObjectName(QStringLiteral("aiDisclosureButton"));
    disclosure->setAccessibleName(QStringLiteral("Uitleg over dit AI-inzicht"));
    disclosure->setToolTip(QStringLiteral("Uitleg over dit AI-inzicht"));
    disclosure->setCursor(Qt::PointingHandCursor);
    disclosure->add(new ui::TokenIconView(ui::BrevantoIcon::info, 14, Colors::fg));
    connect(disclosure, &QAbstractButton::clicked, model_.get(), [model = model_.get()] {
        // Leave the button's own signal before the card is rebuilt.
        QMetaObject::invokeMethod(model, &Model::toggleAiDisclosure, Qt::QueuedConnection);
    });
    top->addWidget(disclosure, 0, Qt::AlignTop);
    insightColumn->addLayout(top);
    if (model_->aiDisclosureExpanded()) {
        auto* explanation = wrapped(q(std::string(BriefingTexts::narrativeExplanation(briefing))), Style::caption,
                                    Colors::fgSubtle);
        explanation->setObjectName(QStringLiteral("aiDisclosure"));
        insightColumn->addWidget(explanation);
    }
    insight->setAccessibleName(q(*briefing.insight));
    layout->addWidget(insight);
}

void DashboardScreen::rebuildTiles() {
    auto inputs = std::make_pair(model_->showsFinancialSections(), model_->financeTiles());
    if (builtTiles_ == inputs) return;
    builtTiles_ = std::move(inputs);
    emptyHolder(tiles_);
    tileGrid_ = nullptr;
    tileViews_.clear();
    const bool shown = model_->showsFinancialSections();
    tiles_->setVisible(shown);
    if (!shown) return;
    auto* layout = static_cast<QVBoxLayout*>(tiles_->layout());
    layout->addWidget(new TokenLabel(QStringLiteral("Financiële status"), Style::cardTitle, Colors::fg));
    auto* grid = new QWidget;
    tileGrid_ = new QGridLayout(grid);
    tileGrid_->setContentsMargins(0, 0, 0, 0);
    tileGrid_->setHorizontalSpacing(12);
    tileGrid_->setVerticalSpacing(12);
    for (const Model::FinanceTile& tile : builtTiles_->second) {
        auto* panel = card();
        panel->setObjectName(QStringLiteral("financeTile"));
        auto* stack = ui::columnIn(panel, 4);
        stack->addWidget(new TokenLabel(tile.title, Style::labelMd, Colors::fgMuted));
        auto* value = new ui::OneLineLabel(tile.value, Style::display, Colors::fg);
        value->setObjectName(QStringLiteral("tileValue"));
        value->setMinimumScale(0.5);
        stack->addWidget(value);
        if (tile.deltaLine) {
            auto* delta = new TokenLabel(*tile.deltaLine, Style::labelSm, *tile.deltaColor);
            delta->setObjectName(QStringLiteral("tileDelta"));
            stack->addWidget(delta);
        }
        if (tile.spark) {
            auto* spark = new ui::SparklineChart(*tile.spark, Colors::okDot, 1.5);
            spark->setObjectName(QStringLiteral("tileSparkline"));
            stack->addWidget(spark);
        }
        if (tile.detail) {
            auto* detail = wrapped(*tile.detail, Style::caption, *tile.detailColor);
            detail->setObjectName(QStringLiteral("tileDetail"));
            stack->addWidget(detail);
        }
        stack->addStretch(1);
        panel->setMinimumHeight(Model::financeTileHeight + 32);
        panel->setAccessibleName(tile.title + QStringLiteral(": ") + tile.value +
                                 (tile.detail ? QStringLiteral(", ") + *tile.detail : QString()));
        QWidget* view = panel;
        if (tile.link) {
            auto* link = new RowButton(0, 16);
            link->setObjectName(QStringLiteral("financeTileLink"));
            link->setAccessibleName(panel->accessibleName());
            link->add(panel, 1);
            const auto segment = *tile.link;
            connect(link, &QAbstractButton::clicked, this, [this, segment] { open(segment); });
            view = link;
        }
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tileViews_.push_back(view);
    }
    layout->addWidget(grid);
    placeTiles();
}

void DashboardScreen::placeTiles() {
    if (!tileGrid_) return;
    for (QWidget* view : tileViews_) tileGrid_->removeWidget(view);
    for (int c = 0; c < 4; ++c) tileGrid_->setColumnStretch(c, c < columns_ ? 1 : 0);
    for (std::size_t i = 0; i < tileViews_.size(); ++i) {
        const int index = static_cast<int>(i);
        tileGrid_->addWidget(tileViews_[i], index / columns_, index % columns_);
    }
}

void DashboardScreen::rebuildChart() {
    auto inputs = std::make_pair(model_->showsFinancialSections(), model_->sixMonthPoints());
    if (builtChart_ == inputs) return;
    builtChart_ = std::move(inputs);
    emptyHolder(chart_);
    const bool shown = model_->showsFinancialSections();
    chart_->setVisible(shown);
    if (!shown) return;
    auto* layout = static_cast<QVBoxLayout*>(chart_->layout());
    layout->addWidget(new TokenLabel(QStringLiteral("Omzet — laatste 6 maanden"), Style::cardTitle, Colors::fg));
    const auto& points = builtChart_->second;
    if (points.size() < 2) {
        auto* panel = card();
        panel->setObjectName(QStringLiteral("notEnoughHistory"));
        ui::columnIn(panel, 0)->addWidget(
            wrapped(QStringLiteral("Nog niet genoeg omzetgeschiedenis voor deze grafiek."), Style::bodySm, Colors::fgMuted));
        layout->addWidget(panel);
        return;
    }
    auto* panel = card();
    panel->setObjectName(QStringLiteral("revenueChartCard"));
    auto* stack = ui::columnIn(panel, 4);
    auto* header = new QHBoxLayout;
    // The title gives way (to an ellipsis) before the average does.
    header->addWidget(new ui::OneLineLabel(QStringLiteral("Gefactureerd per maand"), Style::subtitle, Colors::fg), 1,
                      Qt::AlignBottom);
    auto* average = new TokenLabel(QStringLiteral("Gem. ") + ui::BrevantoFormat::euro(Model::averageCents(points)) +
                                       QStringLiteral(" / maand"),
                                   Style::caption, Colors::fg);
    average->setObjectName(QStringLiteral("revenueAverage"));
    header->addWidget(average, 0, Qt::AlignBottom);
    stack->addLayout(header);
    std::vector<ui::AreaLineChart::Point> series;
    for (const auto& point : points) {
        series.push_back({QString::fromStdString(point.label), static_cast<double>(point.cents) / 100.0,
                          Model::revenuePointAccessibilityLabel(point.id, point.cents)});
    }
    auto* chart = new ui::AreaLineChart(std::move(series), &Model::euroAxisLabel);
    chart->setObjectName(QStringLiteral("revenueChart"));
    chart->setAccessibleName(QStringLiteral("Gefactureerd per maand"));
    stack->addWidget(chart);
    layout->addWidget(panel);
}

void DashboardScreen::rebuildAttention() {
    auto inputs = std::make_pair(model_->aandachtOphalenMislukt(), model_->attentionRows());
    if (builtAttention_ == inputs) return;
    builtAttention_ = std::move(inputs);
    emptyHolder(attention_);
    auto* layout = static_cast<QVBoxLayout*>(attention_->layout());
    layout->addWidget(new TokenLabel(QStringLiteral("Wat vraagt je aandacht"), Style::cardTitle, Colors::fg));
    const auto& rows = builtAttention_->second;
    const bool failed = builtAttention_->first;

    auto retryButton = [this] {
        auto* retry = new ui::BrevantoButton(QStringLiteral("Opnieuw proberen"), ui::ButtonTreatment::secondary);
        retry->setObjectName(QStringLiteral("attentionRetry"));
        connect(retry, &QAbstractButton::clicked, model_.get(), [model = model_.get()] {
            QMetaObject::invokeMethod(model, [model] { model->loadRemoteSummary(); }, Qt::QueuedConnection);
        });
        return retry;
    };

    if (rows.empty()) {
        auto* panel = card();
        auto* stack = ui::columnIn(panel, 8);
        if (failed) {
            panel->setObjectName(QStringLiteral("attentionFailed"));
            stack->addWidget(iconRow(ui::BrevantoIcon::warning, Colors::dangerFg,
                                     wrapped(QStringLiteral("De lijst kon niet worden opgehaald"), Style::bodyMd, Colors::fg),
                                     8));
            stack->addWidget(retryButton(), 0, Qt::AlignLeft);
        } else {
            panel->setObjectName(QStringLiteral("allClear"));
            stack->addWidget(iconRow(ui::BrevantoIcon::check, Colors::okFg,
                                     wrapped(QStringLiteral("Alles bij — niets te doen"), Style::bodyMd, Colors::fg), 8));
        }
        layout->addWidget(panel);
        return;
    }

    if (failed) {
        auto* banner = card();
        banner->setObjectName(QStringLiteral("incompleteListBanner"));
        auto* line = new QHBoxLayout(banner);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new ui::TokenIconView(ui::BrevantoIcon::warning, 18, Colors::dangerFg), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(wrapped(QStringLiteral("Deze lijst is mogelijk niet compleet"), Style::bodyMd, Colors::fg));
        texts->addWidget(
            wrapped(QStringLiteral("Het ophalen van de laatste stand is niet gelukt."), Style::bodySm, Colors::fgMuted));
        texts->addWidget(retryButton(), 0, Qt::AlignLeft);
        line->addLayout(texts, 1);
        layout->addWidget(banner);
    }

    auto* rowsCard = card(0);
    rowsCard->setObjectName(QStringLiteral("attentionRows"));
    auto* stack = ui::columnIn(rowsCard, 0);
    const std::string lastId = rows.back().id();
    for (const Model::AttentionRow& row : rows) {
        auto* button = new RowButton(12, 16);
        button->setObjectName(QStringLiteral("attentionRow"));
        button->setProperty("rowId", q(row.id()));
        const auto destination = row.destination();
        connect(button, &QAbstractButton::clicked, this, [this, destination] { open(destination); });
        auto* chevron = new ui::TokenIconView(ui::BrevantoIcon::chevronRight, 14, Colors::fgSubtle);
        if (row.kind == Model::AttentionRow::Case::overdueMore) {
            button->row()->setContentsMargins(16, 12, 16, 12);
            button->row()->setSpacing(4);
            const QString text = QStringLiteral("Toon alle ") + QString::number(row.count) +
                                 QStringLiteral(" achterstallige facturen");
            button->add(new ui::OneLineLabel(text, Style::bodySm, Colors::fg), 1);
            button->add(chevron);
            button->setAccessibleName(text);
        } else {
            button->row()->setContentsMargins(16, 12, 16, 12);
            ui::SemanticTone tone = ui::SemanticTone::warn;
            ui::BrevantoIcon icon = ui::BrevantoIcon::shuffle;
            QString title;
            QString subtitle;
            const QString count = QString::number(row.count);
            switch (row.kind) {
            case Model::AttentionRow::Case::overdueInvoice:
                tone = ui::SemanticTone::danger;
                icon = ui::BrevantoIcon::warning;
                title = row.invoice.customerName ? q(*row.invoice.customerName) : QStringLiteral("Onbekende klant");
                subtitle = Model::overdueSubtitle(row.invoice);
                break;
            case Model::AttentionRow::Case::bank:
                icon = ui::BrevantoIcon::shuffle;
                title = count + QStringLiteral(" open banktransacties");
                subtitle = QStringLiteral("Nog niet gekoppeld aan een factuur of categorie");
                break;
            case Model::AttentionRow::Case::mirabo:
                icon = ui::BrevantoIcon::mirabo;
                title = count + QStringLiteral(" inkomende facturen te verwerken");
                subtitle = QStringLiteral("Mirabo heeft ze herkend — controleer en boek ze");
                break;
            case Model::AttentionRow::Case::missing:
                icon = ui::BrevantoIcon::circleAlert;
                title = count + QStringLiteral(" ontbrekende facturen");
                subtitle = QStringLiteral("Order-bevestigingen zonder gekoppelde factuur");
                break;
            case Model::AttentionRow::Case::overdueMore:
                break;
            }
            button->add(new ToneTile(tone, icon));
            auto* texts = new QWidget;
            auto* textColumn = ui::columnIn(texts, 2);
            textColumn->addWidget(new ui::OneLineLabel(title, Style::bodyMd, Colors::fg));
            textColumn->addWidget(new ui::OneLineLabel(subtitle, Style::caption, Colors::fg));
            button->add(texts, 1);
            button->row()->addSpacing(8);
            QString accessible = title + QStringLiteral(", ") + subtitle;
            if (row.kind == Model::AttentionRow::Case::overdueInvoice) {
                auto* amounts = new QWidget;
                auto* amountColumn = ui::columnIn(amounts, 1);
                const QString amount = ui::BrevantoFormat::euro(row.invoice.outstandingCents);
                auto* amountLabel = new TokenLabel(amount, Style::monoSm, Colors::fg);
                amountLabel->setAlignment(Qt::AlignRight);
                amountLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
                amountColumn->addWidget(amountLabel, 0, Qt::AlignRight);
                auto* late = new TokenLabel(QStringLiteral("te laat"), Style::caption, Colors::dangerFg);
                amountColumn->addWidget(late, 0, Qt::AlignRight);
                button->add(amounts);
                accessible += QStringLiteral(", ") + amount + QStringLiteral(" te laat");
            }
            button->add(chevron);
            button->setAccessibleName(accessible);
        }
        stack->addWidget(button);
        if (row.id() != lastId) {
            auto* separator = new ui::FilledPanel(Colors::bgApp, 0, 0);
            separator->setObjectName(QStringLiteral("attentionSeparator"));
            separator->setFixedHeight(1);
            stack->addWidget(separator);
        }
    }
    layout->addWidget(rowsCard);
}

void DashboardScreen::open(const Model::Destination& destination) {
    Navigator& navigator = context_.navigator;
    if (const auto* route = std::get_if<InvoiceRoute>(&destination)) {
        navigator.pushInvoiceEditor(this, *route);
    } else if (const auto* segment = std::get_if<InvoiceSegment>(&destination)) {
        navigator.push(this, registeredRoute(destinations_.invoiceList, "dashboard invoice list")(*segment),
                       "Facturen");
    } else if (const auto* link = std::get_if<Model::DashboardDeepLink>(&destination)) {
        if (link->kind == Model::DashboardDeepLink::Case::bank) {
            navigator.push(this, registeredRoute(destinations_.bank, "dashboard bank")(link->bankFilter), "Bank");
        } else {
            navigator.push(this, registeredRoute(destinations_.inbox, "dashboard inbox")(link->inboxFilter), "Mirabo");
        }
    }
}

void DashboardScreen::openDraft(const InvoiceRoute& route) {
    context_.navigator.pushInvoiceEditor(this, route);
    // Back on the dashboard, the draft is no longer the one being shown.
    if (NavigationStack* stack = NavigationStack::of(this); stack && stack != draftStack_) {
        draftStack_ = stack;
        connect(stack, &NavigationStack::popped, model_.get(), [stack, model = model_.get()] {
            if (stack->depth() <= 1) model->clearNewDraft();
        });
    }
}

QWidget* makeDashboardScreen(ScreenContext& context, QWidget* parent) {
    return new DashboardScreen(context, {}, parent);
}

QWidget* makeDashboardScreen(ScreenContext& context, DashboardDestinations destinations, QWidget* parent) {
    return new DashboardScreen(context, std::move(destinations), parent);
}

void registerDashboard(ScreenRegistry& registry) {
    registry.sidebarScreens[SidebarItem::dashboard] = [invoiceList = registry.invoiceSegmentList,
                                                       bank = registry.bankTransactions,
                                                       inbox = registry.inbox](ScreenContext& context, QWidget* parent) {
        DashboardDestinations destinations;
        ScreenContext* shared = &context;
        if (invoiceList) {
            destinations.invoiceList = [shared, invoiceList](InvoiceSegment segment) {
                return invoiceList(*shared, segment, nullptr);
            };
        }
        if (bank) {
            destinations.bank = [shared, bank](BankRepository::TransactionFilter filter) {
                return bank(*shared, filter, nullptr);
            };
        }
        if (inbox) {
            destinations.inbox = [shared, inbox](MiraboRepository::InboxFilter filter) {
                return inbox(*shared, filter, nullptr);
            };
        }
        return makeDashboardScreen(context, std::move(destinations), parent);
    };
}

}  // namespace brevanto
