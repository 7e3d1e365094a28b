/*
 * Lays out the dashboard (briefing, offline note, financial tiles, revenue chart, attention list
 * and status line) over a DashboardScreenModel. The constructor builds the fixed widgets and has
 * the model start when the screen is first shown. Each changed() of the model runs refreshView(),
 * which brings the sections in line with the model's state. Tiles and attention rows are rebuilt
 * only when their shape changes and otherwise take new values in place. Clicks go back to the
 * model or through open() to the navigator. The destructor ends the model before the widgets.
 */
#include "Screens/Dashboard/DashboardScreen.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <array>

#include "App/MinuteTick.hpp"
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
#include "UI/SectionSlot.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/Theme.hpp"
#include "UI/QtText.hpp"
#include "UI/BoxLayouts.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

using ui::TokenLabel;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Model = DashboardScreenModel;

namespace {


// A plain-text label that wraps onto more lines.
TokenLabel* wrapped(const QString& text, Style style, const ui::ColorToken& color) {
    auto* label = new TokenLabel(text, style, color);
    label->setWordWrap(true);
    // The briefing's texts come from outside the screen and must show literally; Qt's automatic
    // detection would render markup in them.
    label->setTextFormat(Qt::PlainText);
    return label;
}

ui::FilledPanel* card(int padding = Spacing::lg) { return new ui::FilledPanel(Colors::bgSurface, 16, padding); }

// A card-style row of the attention list, or a financial tile that is a link:
// the whole rectangle is the button, with a faint fill under the pointer.
class RowButton final : public ui::PlainButton {
public:
    explicit RowButton(int spacing, int radius = 0) : PlainButton(spacing), radius_(radius) {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the widget when the pointer enters or leaves; without it the fill of
        // paintEvent() would appear or vanish only at some later repaint.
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
        // isDown() keeps the fill for a press from the keyboard, where the pointer may be
        // elsewhere. The fill comes before the base class paints, so it lies under whatever that
        // draws.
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
        // Centres the icon: 11 of margin, 22 of icon and 11 again make up the 44 of the fixed
        // size, so the two have to change together.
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
    // The text takes the remaining width through its stretch of 1, so a wrapping label has a width
    // to wrap to. The row has no parent until the caller lays it out.
    auto* row = new QWidget;
    ui::layout::Row{ui::layout::Gap(spacing), ui::layout::Aligned(new ui::TokenIconView(icon, 18, iconColor), align),
                    ui::layout::Placed{text, 1, align}}
        .attachTo(row);
    return row;
}

// What an attention row says; its tone and icon follow from its kind alone.
struct AttentionTexts {
    // Warn serves every kind but the overdue invoice, the one case below that sets a tone of its
    // own.
    ui::SemanticTone tone = ui::SemanticTone::warn;
    ui::BrevantoIcon icon = ui::BrevantoIcon::shuffle;
    QString title;
    QString subtitle;
    QString amount;  // an overdue invoice's outstanding amount
    QString accessibleName;
};

// Both the first build of a row and its later updates take their texts from here, so the two can't
// drift apart.
AttentionTexts attentionTexts(const Model::AttentionRow& row) {
    AttentionTexts texts;
    const QString count = QString::number(row.count);
    switch (row.kind) {
    case Model::AttentionRow::Case::overdueMore:
        texts.title = QStringLiteral("Toon alle ") + count + QStringLiteral(" achterstallige facturen");
        texts.accessibleName = texts.title;
        // Returns before the shared ending: this row has no subtitle, and joining one would leave
        // the accessible name with a trailing comma.
        return texts;
    case Model::AttentionRow::Case::overdueInvoice:
        texts.tone = ui::SemanticTone::danger;
        texts.icon = ui::BrevantoIcon::warning;
        texts.title = row.invoice.customerName ? q(*row.invoice.customerName) : QStringLiteral("Onbekende klant");
        texts.subtitle = Model::overdueSubtitle(row.invoice);
        texts.amount = ui::BrevantoFormat::euro(row.invoice.outstandingCents);
        break;
    case Model::AttentionRow::Case::bank:
        texts.icon = ui::BrevantoIcon::shuffle;
        texts.title = count + QStringLiteral(" open banktransacties");
        texts.subtitle = QStringLiteral("Nog niet gekoppeld aan een factuur of categorie");
        break;
    case Model::AttentionRow::Case::mirabo:
        texts.icon = ui::BrevantoIcon::mirabo;
        texts.title = count + QStringLiteral(" inkomende facturen te verwerken");
        texts.subtitle = QStringLiteral("Mirabo heeft ze herkend — controleer en boek ze");
        break;
    case Model::AttentionRow::Case::missing:
        texts.icon = ui::BrevantoIcon::circleAlert;
        texts.title = count + QStringLiteral(" ontbrekende facturen");
        texts.subtitle = QStringLiteral("Order-bevestigingen zonder gekoppelde factuur");
        break;
    }
    texts.accessibleName = texts.title + QStringLiteral(", ") + texts.subtitle;
    // Only an overdue invoice has an amount. Its name then reads title, subtitle, amount and "te
    // laat", the same words the row shows at its right end.
    if (!texts.amount.isEmpty()) texts.accessibleName += QStringLiteral(", ") + texts.amount + QStringLiteral(" te laat");
    return texts;
}

QString tileAccessibleName(const Model::FinanceTile& tile) {
    return tile.title + QStringLiteral(": ") + tile.value + (tile.detail ? QStringLiteral(", ") + *tile.detail : QString());
}


}  // namespace

// The widgets of one financial tile, kept while the tiles keep their parts.
struct DashboardTileParts {
    QWidget* panel = nullptr;
    // The optional parts are null when the tile was built without them: link without a target,
    // delta, spark and detail without their line or values. setValue() relies on this.
    QWidget* link = nullptr;
    TokenLabel* title = nullptr;
    ui::OneLineLabel* value = nullptr;
    TokenLabel* delta = nullptr;
    ui::SparklineChart* spark = nullptr;
    TokenLabel* detail = nullptr;
    // Where a click on the tile leads. The click reads it at that moment, so setValue() can change
    // the target without a new connection.
    std::optional<InvoiceSegment> segment;

    void setValue(const Model::FinanceTile& tile) {
        title->setText(tile.title);
        value->setText(tile.value);
        // No part is added or removed here: rebuildTiles() calls this only while the shape is
        // unchanged, so a part that exists has its value. A missing colour leaves the label's
        // present one.
        if (delta && tile.deltaLine) {
            delta->setText(*tile.deltaLine);
            if (tile.deltaColor) delta->setColor(*tile.deltaColor);
        }
        if (spark && tile.spark) spark->setValues(*tile.spark);
        if (detail && tile.detail) {
            detail->setText(*tile.detail);
            if (tile.detailColor) detail->setColor(*tile.detailColor);
        }
        panel->setAccessibleName(tileAccessibleName(tile));
        if (link) link->setAccessibleName(panel->accessibleName());
        segment = tile.link;
    }
};

// The widgets of one attention row, kept while the rows stay the same entries.
struct DashboardAttentionParts {
    QWidget* button = nullptr;
    ui::OneLineLabel* title = nullptr;
    // Null for the row that opens all overdue invoices, which is a single line; amount is set for
    // an overdue invoice alone.
    ui::OneLineLabel* subtitle = nullptr;
    TokenLabel* amount = nullptr;

    void setValue(const Model::AttentionRow& row) {
        const AttentionTexts texts = attentionTexts(row);
        title->setText(texts.title);
        if (subtitle) subtitle->setText(texts.subtitle);
        if (amount) amount->setText(texts.amount);
        button->setAccessibleName(texts.accessibleName);
    }
};

// The model is made in the initialiser list because makeBriefing() and the connections in the body
// need it. No data is fetched here: the model starts when the screen is first shown.
DashboardScreen::DashboardScreen(const DashboardEnvironment& environment, DashboardDestinations destinations,
                                 QWidget* parent, TimerFactory timers)
    : QWidget(parent),
      environment_(environment),
      destinations_(std::move(destinations)),
      model_(std::make_unique<Model>(environment, nullptr, timers)) {
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumSize(360, 360);
    ui::applyBrevantoScreenBackground(this);

    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Space,
        ui::layout::Stretch, ui::layout::Stretched;

    // The title and the refresh action.
    auto* toolbar = new QWidget(this);
    auto* toolbarTitle = new TokenLabel(title, Style::title, Colors::fg, toolbar);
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
    Row{Margins(Spacing::md, Spacing::md, Spacing::md, Spacing::xs), Gap(Spacing::sm), toolbarTitle, Stretch, refresh_}
        .attachTo(toolbar);

    scroll_ = ui::makeScreenScrollArea(this);
    auto* content = new QWidget;
    ui::applyBrevantoScreenBackground(content);

    // The sections, each inset from the sides.
    const Margins sides(Spacing::md, Spacing::none);
    briefing_ = new QWidget(content);
    briefing_->setObjectName(QStringLiteral("briefingCard"));
    // The layout has to exist before makeBriefing(), which appends its widgets to it; the chart
    // section is set up the same way.
    Column{sides, Gap(Spacing::lg)}.attachTo(briefing_);
    makeBriefing();
    offline_ = new QWidget(content);
    offline_->setObjectName(QStringLiteral("offlineNote"));
    offlineText_ = wrapped(QString(), Style::bodySm, Colors::warnFg);
    Row{sides, Gap(Spacing::xs), new ui::TokenIconView(ui::BrevantoIcon::wifiOff, 16, Colors::warnFg),
        Stretched(offlineText_)}
        .attachTo(offline_);
    tiles_ = new ui::SectionSlot(content);
    tiles_->setObjectName(QStringLiteral("financialStatusSection"));
    loading_ = new QWidget(content);
    loading_->setObjectName(QStringLiteral("loadingLine"));
    Row{sides, Gap(Spacing::xs), new ui::ActivitySpinner(12),
        Stretched(new TokenLabel(QStringLiteral("Gegevens laden…"), Style::caption, Colors::fgMuted))}
        .attachTo(loading_);
    loading_->hide();
    loadingDelay_ = timers(this);
    // Asks the model again when the delay is over, so loading that has ended in the meantime shows
    // no line.
    loadingDelay_->onTimeout = [this] { loading_->setVisible(model_->isLoading()); };
    chart_ = new QWidget(content);
    chart_->setObjectName(QStringLiteral("revenueChartSection"));
    Column{sides, Gap(Spacing::sm)}.attachTo(chart_);
    makeChart();
    attention_ = new ui::SectionSlot(content);
    attention_->setObjectName(QStringLiteral("attentionSection"));
    Column{
        Margins(Spacing::none, Spacing::md, Spacing::none, Spacing::none),
        Gap(Spacing::lg),
        briefing_, offline_, tiles_, loading_, chart_, attention_,
        Space(Spacing::xl),
        Stretch,
    }.attachTo(content);
    scroll_->setWidget(content);
    // The sections show once the start's loads are in (the model announces
    // them as one change): the dashboard appears filled in, in its places.
    content->hide();

    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setDismissible(true);
    Column{toolbar, Stretched(scroll_), statusBar_}.attachTo(this);

    // The model is the context object of these connections, so they end with it: once the
    // destructor has deleted the model, a late click can't reach it.
    connect(ui::addRefreshAction(this), &QAction::triggered, model_.get(), [this] { model_->refresh(); });
    connect(refresh_, &QAbstractButton::clicked, model_.get(), [this] { model_->refresh(); });
    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, model_.get(), &Model::dismissStatus);
    connect(model_.get(), &Model::changed, this, &DashboardScreen::refreshView);
    // What the server computed moves with the time and with the data: the
    // greeting at each new part of the Amsterdam day, the summaries when the
    // screen comes back after a while. After a sync pass the model reloads
    // them itself, once (it follows the status out of "syncing").
    if (environment.minuteTick) {
        connect(environment.minuteTick, &MinuteTick::partOfDayChanged, this, [this] {
            // Before the first showing there is nothing to renew; start() does the first loads.
            if (started_) model_->loadBriefing();
        });
        refreshWhenShownAgain(this, *environment.minuteTick, kShownAgainRefreshAfter, [this] {
            model_->loadRemoteSummary();
            model_->loadBriefing();
            model_->loadLocalRevenue();
        });
    }
    connect(model_.get(), &Model::draftCreated, this, &DashboardScreen::openDraft);
    // Brings the widgets in line with the model's initial state once. The content stays hidden,
    // since started_ is still false.
    refreshView();
    ui::startWhenFirstShown(this, [this] {
        // Set before start(), so that a changed() sent from within it already finds the screen
        // started.
        started_ = true;
        model_->start();
    });
}

DashboardScreen::~DashboardScreen() {
    // The model's jobs end before the widgets they would update.
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only crossing compactWidth moves the tiles; other resizes keep the grid as it is. The new
    // count is stored even without a grid, and the next buildTiles() uses it.
    const int wanted = width() < compactWidth ? 2 : 4;
    if (wanted != columns_) {
        columns_ = wanted;
        placeTiles();
    }
}

// Runs on each change of the model, however small, so every step should cost little when nothing
// changed for it: the larger sections compare with what they last built and keep their widgets.
// The scroll position is noted first and put back last, as sections that grow or hide can move it.
void DashboardScreen::refreshView() {
    const int scrolled = scroll_->verticalScrollBar()->value();
    refreshIcon_->setVisible(!model_->isRefreshing());
    refreshSpinner_->setVisible(model_->isRefreshing());
    refreshBriefing();
    const auto note = model_->offlineNote();
    static_cast<TokenLabel*>(offlineText_)->setText(note.value_or(QString()));
    offline_->setVisible(note.has_value());
    rebuildTiles();
    // The line appears only when loading lasts longer than loadingLineDelay. A change during that
    // wait leaves the running timer alone; starting it again each time would put the line off for
    // as long as changes keep coming.
    if (!model_->isLoading()) {
        loadingDelay_->stop();
        loading_->hide();
    } else if (loading_->isHidden() && !loadingDelay_->isActive()) {
        loadingDelay_->start(loadingLineDelay);
    }
    refreshChart();
    rebuildAttention();
    statusBar_->setState(model_->statusBalk());
    // isHidden() reads the widget's own flag, which the constructor set, whether or not the window
    // is on screen. After show() it is false, so this block runs once.
    if (started_ && !model_->isStarting() && scroll_->widget()->isHidden()) {
        // The sections and the scroll bar they need come in one frame: the
        // scroll area takes the content's size now rather than a moment
        // later, when it would narrow the shown sections by the bar's width.
        scroll_->widget()->show();
        if (QLayout* layout = scroll_->widget()->layout()) layout->activate();
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(scroll_, &request);
    }
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void DashboardScreen::makeBriefing() {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Placed, ui::layout::Row,
        ui::layout::Space;
    kicker_ = wrapped(QString(), Style::labelSm, Colors::fg);
    greeting_ = wrapped(QString(), Style::heroSerif, Colors::fg);
    briefingNote_ = wrapped(QString(), Style::caption, Colors::fgSubtle);
    briefingNote_->setObjectName(QStringLiteral("briefingOfflineNote"));
    firstInvoice_ = new ui::EmptyState(QStringLiteral("Nog geen facturen"), ui::BrevantoIcon::facturen,
                                       QStringLiteral("Maak je eerste factuur — dat kan ook offline."),
                                       QStringLiteral("Nieuwe factuur"));
    firstInvoice_->setObjectName(QStringLiteral("firstInvoice"));
    firstInvoice_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(firstInvoice_, &ui::EmptyState::actionTriggered, model_.get(), [model = model_.get()] {
        // Queued, as creating a draft makes refreshBriefing() disable this very button, which
        // should first finish handling its click.
        QMetaObject::invokeMethod(model, &Model::createDraft, Qt::QueuedConnection);
    });
    firstInvoiceBox_ = new QWidget;
    Column{Gap(Spacing::xs), Space(Spacing::sm), firstInvoice_}.attachTo(firstInvoiceBox_);
    briefingHeader_ = new QWidget;
    Column{Gap(Spacing::xs), kicker_, greeting_, briefingNote_, firstInvoiceBox_}.attachTo(briefingHeader_);

    insight_ = card();
    insight_->setObjectName(QStringLiteral("insightCard"));
    auto* badge = new AccentBadge;
    insightText_ = wrapped(QString(), Style::bodyMd, Colors::fg);
    auto* disclosure = new ui::PlainButton(0);
    disclosure->setObjectName(QStringLiteral("aiDisclosureButton"));
    disclosure->setAccessibleName(QStringLiteral("Uitleg over dit AI-inzicht"));
    disclosure->setToolTip(QStringLiteral("Uitleg over dit AI-inzicht"));
    disclosure->setCursor(Qt::PointingHandCursor);
    disclosure->add(new ui::TokenIconView(ui::BrevantoIcon::info, 14, Colors::fg));
    connect(disclosure, &QAbstractButton::clicked, model_.get(), [model = model_.get()] {
        // Leave the button's own signal before the card changes.
        QMetaObject::invokeMethod(model, &Model::toggleAiDisclosure, Qt::QueuedConnection);
    });
    explanation_ = wrapped(QString(), Style::caption, Colors::fgSubtle);
    explanation_->setObjectName(QStringLiteral("aiDisclosure"));
    Column{
        Gap(Spacing::sm),
        Row{Gap(Spacing::md), Aligned(badge, Qt::AlignTop), Placed{insightText_, 1, Qt::AlignTop},
            Aligned(disclosure, Qt::AlignTop)},
        explanation_,
    }.attachTo(insight_);
    Column{briefingHeader_, insight_}.appendTo(static_cast<QVBoxLayout*>(briefing_->layout()));
    briefing_->hide();
}

// The briefing's widgets stay; each new briefing gives them their texts, so
// the focus (on the disclosure, on "Nieuwe factuur") stays where it was.
void DashboardScreen::refreshBriefing() {
    // Everything the briefing shows has to be among these inputs: when they equal the last ones
    // the method returns, so a value left out would keep its old look until another input changes.
    BriefingInputs inputs{model_->briefing(), model_->briefingOfflineNote(), model_->aiDisclosureExpanded(),
                          model_->isCreatingDraft()};
    if (builtBriefing_ == inputs) return;
    builtBriefing_ = std::move(inputs);
    const bool shown = model_->showsBriefing();
    briefing_->setVisible(shown);
    if (!shown) return;
    // showsBriefing() has to guarantee a briefing with an insight, as both are read below without
    // a further test.
    const NativeDashboardBriefing& briefing = *model_->briefing();
    const auto show = [](TokenLabel* label, const std::optional<QString>& text) {
        // An equal text isn't set again, and a missing one hides the label but keeps its old
        // words, which are replaced before it shows again.
        if (text && label->text() != *text) label->setText(*text);
        label->setVisible(text.has_value());
    };
    const auto optionalText = [](const std::optional<std::string>& text) {
        return text ? std::optional<QString>(q(*text)) : std::nullopt;
    };
    show(kicker_, optionalText(briefing.kickerLine));
    show(greeting_, optionalText(briefing.greetingTitle));
    show(briefingNote_, model_->briefingOfflineNote());
    firstInvoiceBox_->setVisible(briefing.hasAnyInvoice == false);
    if (firstInvoice_->actionButton()) firstInvoice_->actionButton()->setEnabled(!model_->isCreatingDraft());
    // Asks isHidden() rather than isVisible(): while the content or the window is out of sight
    // isVisible() is false for every child, and the header would be hidden with them. With all
    // four parts hidden the header goes too and leaves no empty space.
    briefingHeader_->setVisible(!kicker_->isHidden() || !greeting_->isHidden() || !briefingNote_->isHidden() ||
                                !firstInvoiceBox_->isHidden());
    show(insightText_, q(*briefing.insight));
    show(explanation_, model_->aiDisclosureExpanded()
                           ? std::optional<QString>(q(std::string(BriefingTexts::narrativeExplanation(briefing))))
                           : std::nullopt);
    insight_->setAccessibleName(q(*briefing.insight));
}

// The shape is which optional parts each tile has, not their figures. A tile with a delta line and
// a sparkline but no detail or link counts as {true, true, false, false}; a new amount leaves that
// equal and the widgets stay, while a link that appears rebuilds the section.
void DashboardScreen::rebuildTiles() {
    const bool shown = model_->showsFinancialSections();
    const auto tiles = model_->financeTiles();
    // Tiles of the same parts, in the same order, keep their widgets and take new figures.
    std::vector<std::array<bool, 4>> shape;
    for (const auto& tile : tiles)
        shape.push_back({tile.deltaLine.has_value(), tile.spark.has_value(), tile.detail.has_value(),
                         tile.link.has_value()});
    const bool built = tiles_->setShape(std::make_pair(shown, std::move(shape)), [&]() -> QWidget* {
        // These point into the section being replaced and are emptied before a new one is built.
        // With the section hidden tileGrid_ stays null, which placeTiles() takes as nothing to do.
        tileGrid_ = nullptr;
        tileViews_.clear();
        tileParts_.clear();
        return shown ? buildTiles(tiles) : nullptr;
    });
    // A section just built already has these figures, so only a kept one is updated. While the
    // section is hidden there are no parts and the loop ends at once.
    if (!built)
        for (std::size_t i = 0; i < tileParts_.size() && i < tiles.size(); ++i) tileParts_[i].setValue(tiles[i]);
}

QWidget* DashboardScreen::buildTiles(const std::vector<Model::FinanceTile>& tiles) {
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Grid, ui::layout::Margins,
        ui::layout::Stretch;
    auto* holder = new QWidget;
    auto* sectionTitle = new TokenLabel(QStringLiteral("Financiële status"), Style::cardTitle, Colors::fg);
    auto* grid = new QWidget;
    // placeTiles() lays the tiles out in as many columns as fit.
    tileGrid_ = Grid{Gap(Spacing::md)}.attachTo(grid);
    for (const Model::FinanceTile& tile : tiles) {
        DashboardTileParts parts;
        auto* panel = card();
        parts.panel = panel;
        panel->setObjectName(QStringLiteral("financeTile"));
        parts.title = new TokenLabel(tile.title, Style::labelMd, Colors::fgMuted);
        std::vector<BoxItem> lines{Gap(Spacing::xs), parts.title};
        auto* value = new ui::OneLineLabel(tile.value, Style::display, Colors::fg);
        value->setObjectName(QStringLiteral("tileValue"));
        value->setMinimumScale(0.5);
        parts.value = value;
        lines.emplace_back(value);
        if (tile.deltaLine) {
            // A delta line has to come with its colour, which is read here together with it; the
            // detail line further down follows the same rule.
            auto* delta = new TokenLabel(*tile.deltaLine, Style::labelSm, *tile.deltaColor);
            delta->setObjectName(QStringLiteral("tileDelta"));
            parts.delta = delta;
            lines.emplace_back(delta);
        }
        if (tile.spark) {
            auto* spark = new ui::SparklineChart(*tile.spark, Colors::okDot, 1.5);
            spark->setObjectName(QStringLiteral("tileSparkline"));
            parts.spark = spark;
            lines.emplace_back(spark);
        }
        if (tile.detail) {
            auto* detail = wrapped(*tile.detail, Style::caption, *tile.detailColor);
            detail->setObjectName(QStringLiteral("tileDetail"));
            parts.detail = detail;
            lines.emplace_back(detail);
        }
        // Takes up the spare height, so the lines stay at the top when a neighbour in the same
        // grid row is taller.
        lines.emplace_back(Stretch);
        Column{std::move(lines)}.attachTo(panel);
        panel->setMinimumHeight(Model::financeTileHeight + 32);
        panel->setAccessibleName(tileAccessibleName(tile));
        QWidget* view = panel;
        if (tile.link) {
            auto* link = new RowButton(Spacing::none, 16);
            link->setObjectName(QStringLiteral("financeTileLink"));
            link->setAccessibleName(panel->accessibleName());
            link->add(panel, 1);
            // The part is added at the end of this pass, so the present size is the index it will
            // get: 2 for the third tile. The click looks the target up by that index, with a
            // bounds test, instead of holding a reference that the growing vector would make
            // invalid.
            const std::size_t index = tileParts_.size();
            connect(link, &QAbstractButton::clicked, this, [this, index] {
                if (index < tileParts_.size() && tileParts_[index].segment) open(*tileParts_[index].segment);
            });
            parts.link = link;
            view = link;
        }
        parts.segment = tile.link;
        // Ignored keeps the text's own width out of the grid's sums, so the equal column stretch
        // gives each tile the same width, however long its amount.
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tileViews_.push_back(view);
        tileParts_.push_back(parts);
    }
    Column{Margins(Spacing::md, Spacing::none), Gap(Spacing::sm), sectionTitle, grid}.attachTo(holder);
    // Only now are tileGrid_ and tileViews_ both filled; resizeEvent() won't place the tiles
    // unless the column count changes.
    placeTiles();
    return holder;
}

void DashboardScreen::placeTiles() {
    if (!tileGrid_) return;
    // removeWidget() takes a tile out of the layout only; the widget itself lives on and is added
    // again in its new cell.
    for (QWidget* view : tileViews_) tileGrid_->removeWidget(view);
    // All four columns are set, since a stretch outlasts the widgets: going from four columns to
    // two, the empty third and fourth would otherwise still claim half of the width.
    for (int c = 0; c < 4; ++c) tileGrid_->setColumnStretch(c, c < columns_ ? 1 : 0);
    for (std::size_t i = 0; i < tileViews_.size(); ++i) {
        const int index = static_cast<int>(i);
        // The fourth tile, index 3, lands in row 1, column 1 with two columns and in row 0, column
        // 3 with four.
        tileGrid_->addWidget(tileViews_[i], index / columns_, index % columns_);
    }
}

void DashboardScreen::makeChart() {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Placed, ui::layout::Row;
    auto* sectionTitle = new TokenLabel(QStringLiteral("Omzet — laatste 6 maanden"), Style::cardTitle, Colors::fg);
    notEnoughHistory_ = card();
    notEnoughHistory_->setObjectName(QStringLiteral("notEnoughHistory"));
    Column{wrapped(QStringLiteral("Nog niet genoeg omzetgeschiedenis voor deze grafiek."), Style::bodySm,
                   Colors::fgMuted)}
        .attachTo(notEnoughHistory_);
    chartCard_ = card();
    chartCard_->setObjectName(QStringLiteral("revenueChartCard"));
    auto* chartTitle = new ui::OneLineLabel(QStringLiteral("Gefactureerd per maand"), Style::subtitle, Colors::fg);
    average_ = new TokenLabel(QString(), Style::caption, Colors::fg);
    average_->setObjectName(QStringLiteral("revenueAverage"));
    // Revenue never goes below nothing: the curve keeps within its months.
    ui::AreaLineChart::Look revenueLook;
    revenueLook.monotone = true;
    revenueChart_ = new ui::AreaLineChart({}, &Model::euroAxisLabel, revenueLook);
    revenueChart_->setObjectName(QStringLiteral("revenueChart"));
    revenueChart_->setAccessibleName(QStringLiteral("Gefactureerd per maand"));
    Column{
        Gap(Spacing::xs),
        // The title gives way (to an ellipsis) before the average does.
        Row{Gap(Spacing::xs), Placed{chartTitle, 1, Qt::AlignBottom}, Aligned(average_, Qt::AlignBottom)},
        revenueChart_,
    }.attachTo(chartCard_);
    Column{sectionTitle, notEnoughHistory_, chartCard_}.appendTo(static_cast<QVBoxLayout*>(chart_->layout()));
    chart_->hide();
}

// The chart stays: new months are new points on the same chart.
void DashboardScreen::refreshChart() {
    auto inputs = std::make_pair(model_->showsFinancialSections(), model_->sixMonthPoints());
    if (builtChart_ == inputs) return;
    builtChart_ = std::move(inputs);
    const bool shown = builtChart_->first;
    chart_->setVisible(shown);
    if (!shown) return;
    const auto& points = builtChart_->second;
    // A line needs two points; with fewer the section shows the card without a chart.
    const bool drawn = points.size() >= 2;
    notEnoughHistory_->setVisible(!drawn);
    chartCard_->setVisible(drawn);
    if (!drawn) return;
    average_->setText(QStringLiteral("Gem. ") + ui::BrevantoFormat::euro(Model::averageCents(points)) +
                      QStringLiteral(" / maand"));
    std::vector<ui::AreaLineChart::Point> series;
    for (const auto& point : points) {
        // The chart plots euros while the model counts in cents: 123456 becomes 1234.56. The
        // accessibility label is made from the exact cents.
        series.push_back({QString::fromStdString(point.label), static_cast<double>(point.cents) / 100.0,
                          Model::revenuePointAccessibilityLabel(point.id, point.cents)});
    }
    revenueChart_->setPoints(std::move(series));
}

QWidget* DashboardScreen::attentionSection() const { return attention_; }
QWidget* DashboardScreen::financialStatusSection() const { return tiles_; }

void DashboardScreen::rebuildAttention() {
    const bool failed = model_->aandachtOphalenMislukt();
    const auto& rows = model_->attentionRows();
    // The same entries in the same order keep their widgets and take new texts.
    std::vector<std::pair<Model::AttentionRow::Case, std::string>> shape;
    // Counts and texts aren't entered themselves: when only those change, the row keeps its
    // button, and with it the keyboard focus, and setValue() writes the new words.
    for (const auto& row : rows) shape.emplace_back(row.kind, row.id());
    const bool built = attention_->setShape(std::make_pair(failed, std::move(shape)), [&] { return buildAttention(); });
    if (!built)
        for (std::size_t i = 0; i < attentionParts_.size() && i < rows.size(); ++i) attentionParts_[i].setValue(rows[i]);
}

// Gives one of four results: with no rows either the all-clear card or, after a failed fetch, a
// card with a retry; with rows the list, headed after a failed fetch by a banner that it may be
// incomplete.
QWidget* DashboardScreen::buildAttention() {
    // Cleared first, as the cases without rows return early and must not leave parts of the former
    // rows for setValue().
    attentionParts_.clear();
    using ui::layout::Aligned, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins,
        ui::layout::Row, ui::layout::Stretched;
    auto* holder = new QWidget;
    std::vector<BoxItem> section{Margins(Spacing::md, Spacing::none), Gap(Spacing::sm),
                                 new TokenLabel(QStringLiteral("Wat vraagt je aandacht"), Style::cardTitle, Colors::fg)};
    const auto& rows = model_->attentionRows();
    const bool failed = model_->aandachtOphalenMislukt();

    auto retryButton = [this] {
        auto* retry = new ui::BrevantoButton(QStringLiteral("Opnieuw proberen"), ui::ButtonTreatment::secondary);
        retry->setObjectName(QStringLiteral("attentionRetry"));
        connect(retry, &QAbstractButton::clicked, model_.get(), [model = model_.get()] {
            // Queued so that the click is over before the reload starts: a changed outcome
            // rebuilds this section, and the clicked button with it.
            QMetaObject::invokeMethod(model, [model] { model->loadRemoteSummary(); }, Qt::QueuedConnection);
        });
        return retry;
    };

    if (rows.empty()) {
        auto* panel = card();
        // An empty list after a failed fetch says nothing about the real state, so the all-clear
        // is kept for a fetch that didn't fail.
        if (failed) {
            panel->setObjectName(QStringLiteral("attentionFailed"));
            Column{Gap(Spacing::sm),
                   iconRow(ui::BrevantoIcon::warning, Colors::dangerFg,
                           wrapped(QStringLiteral("De lijst kon niet worden opgehaald"), Style::bodyMd, Colors::fg),
                           Spacing::sm),
                   Aligned(retryButton(), Qt::AlignLeft)}
                .attachTo(panel);
        } else {
            panel->setObjectName(QStringLiteral("allClear"));
            Column{Gap(Spacing::sm),
                   iconRow(ui::BrevantoIcon::check, Colors::okFg,
                           wrapped(QStringLiteral("Alles bij — niets te doen"), Style::bodyMd, Colors::fg), Spacing::sm)}
                .attachTo(panel);
        }
        section.emplace_back(panel);
        Column{std::move(section)}.attachTo(holder);
        return holder;
    }

    if (failed) {
        auto* banner = card();
        banner->setObjectName(QStringLiteral("incompleteListBanner"));
        Row{Gap(Spacing::sm), Aligned(new ui::TokenIconView(ui::BrevantoIcon::warning, 18, Colors::dangerFg), Qt::AlignTop),
            Stretched(Column{Gap(Spacing::xs),
                             wrapped(QStringLiteral("Deze lijst is mogelijk niet compleet"), Style::bodyMd, Colors::fg),
                             wrapped(QStringLiteral("Het ophalen van de laatste stand is niet gelukt."), Style::bodySm,
                                     Colors::fgMuted),
                             Aligned(retryButton(), Qt::AlignLeft)}
                          .create())}
            .attachTo(banner);
        section.emplace_back(banner);
    }

    // No padding, so that each row's hover fill and the separators run to the edges of the card;
    // the rows bring their own margins.
    auto* rowsCard = card(Spacing::none);
    rowsCard->setObjectName(QStringLiteral("attentionRows"));
    std::vector<BoxItem> cardRows;
    // There is at least one row past the return above, so back() is valid. The separator test at
    // the end of the loop compares ids, which therefore have to be unique: a row sharing the last
    // one's id would get no line below it.
    const std::string lastId = rows.back().id();
    for (const Model::AttentionRow& row : rows) {
        auto* button = new RowButton(Spacing::md, 16);
        button->setObjectName(QStringLiteral("attentionRow"));
        button->setProperty("rowId", q(row.id()));
        // Copied into the click, as the model may replace its rows before then. A row kept by
        // rebuildAttention() keeps this copy, so a destination must follow from the row's kind and
        // id alone.
        const auto destination = row.destination();
        connect(button, &QAbstractButton::clicked, this, [this, destination] { open(destination); });
        auto* chevron = new ui::TokenIconView(ui::BrevantoIcon::chevronRight, 14, Colors::fgSubtle);
        const AttentionTexts texts = attentionTexts(row);
        DashboardAttentionParts parts;
        parts.button = button;
        button->row()->setContentsMargins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::md);
        if (row.kind == Model::AttentionRow::Case::overdueMore) {
            button->row()->setSpacing(Spacing::xs);
            parts.title = new ui::OneLineLabel(texts.title, Style::bodySm, Colors::fg);
            button->add(parts.title, 1);
            button->add(chevron);
        } else {
            button->add(new ToneTile(texts.tone, texts.icon));
            auto* textColumn = new QWidget;
            parts.title = new ui::OneLineLabel(texts.title, Style::bodyMd, Colors::fg);
            parts.subtitle = new ui::OneLineLabel(texts.subtitle, Style::caption, Colors::fg);
            Column{Gap(Spacing::xxs), parts.title, parts.subtitle}.attachTo(textColumn);
            button->add(textColumn, 1);
            button->row()->addSpacing(Spacing::sm);
            if (row.kind == Model::AttentionRow::Case::overdueInvoice) {
                auto* amounts = new QWidget;
                parts.amount = new TokenLabel(texts.amount, Style::monoSm, Colors::fg);
                parts.amount->setAlignment(Qt::AlignRight);
                // Fixed width for the amount: when the row gets narrow the title and subtitle give
                // way, since their column has the stretch.
                parts.amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
                auto* late = new TokenLabel(QStringLiteral("te laat"), Style::caption, Colors::dangerFg);
                Column{Gap(Spacing::hairline), Aligned(parts.amount, Qt::AlignRight), Aligned(late, Qt::AlignRight)}
                    .attachTo(amounts);
                button->add(amounts);
            }
            button->add(chevron);
        }
        button->setAccessibleName(texts.accessibleName);
        // Pushed in the order of the rows, the order in which rebuildAttention() pairs parts and
        // rows by index.
        attentionParts_.push_back(parts);
        cardRows.emplace_back(button);
        if (row.id() != lastId) {
            auto* separator = new ui::FilledPanel(Colors::bgApp, 0, 0);
            separator->setObjectName(QStringLiteral("attentionSeparator"));
            separator->setFixedHeight(1);
            cardRows.emplace_back(separator);
        }
    }
    Column{std::move(cardRows)}.attachTo(rowsCard);
    section.emplace_back(rowsCard);
    Column{std::move(section)}.attachTo(holder);
    return holder;
}

// Needs a navigator in the environment. Each type of destination has its own branch, and a link of
// any kind other than bank goes to the inbox.
void DashboardScreen::open(const Model::Destination& destination) {
    Navigator& navigator = *environment_.navigator;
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
    environment_.navigator->pushInvoiceEditor(this, route);
    // Back on the dashboard, the draft is no longer the one being shown.
    if (NavigationStack* stack = NavigationStack::of(this); stack && stack != draftStack_) {
        // Noting the stack makes the connection below happen once for it; a second draft on the
        // same stack would otherwise add another handler.
        draftStack_ = stack;
        connect(stack, &NavigationStack::popped, model_.get(), [stack, model = model_.get()] {
            // With the editor open above the dashboard the depth is 2 or more; at 1 only the
            // stack's first screen is left and the draft is forgotten.
            if (stack->depth() <= 1) model->clearNewDraft();
        });
    }
}

// Passes no destinations, so the links to the invoice list, the bank and the inbox have no screen
// behind them; the invoice editor still opens through the navigator.
QWidget* makeDashboardScreen(ScreenContext& context, QWidget* parent) {
    return new DashboardScreen(DashboardEnvironment::fromContext(context), {}, parent);
}

QWidget* makeDashboardScreen(ScreenContext& context, DashboardDestinations destinations, QWidget* parent) {
    return new DashboardScreen(DashboardEnvironment::fromContext(context), std::move(destinations), parent);
}

void registerDashboard(ScreenRegistry& registry) {
    // The capture copies the three factories as they are now, so those screens have to be in the
    // registry before this call; one registered later stays unknown to the dashboard.
    registry.sidebarScreens[SidebarItem::dashboard] = [invoiceList = registry.invoiceSegmentList,
                                                       bank = registry.bankTransactions,
                                                       inbox = registry.inbox](ScreenContext& context, QWidget* parent) {
        DashboardDestinations destinations;
        // The destinations run on later clicks and reach the context through this pointer, so the
        // context has to outlive the screen.
        ScreenContext* shared = &context;
        // Left empty without a factory. Wrapping an empty one would look like a registered screen
        // and throw when called.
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
