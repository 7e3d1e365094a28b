/*
 * Builds and runs a window-modal dialog with the statistics of one invoice. Showing it starts a
 * load, whose outcome lands in stats_ or errorMessage_; showBody() then fills the slot under the
 * heading from those fields and isLoading_. Loads are numbered through sequence_, and an answer
 * counts only while its number is the newest, so a late one cannot overwrite newer state. The
 * static helpers turn raw figures into slices, percentages and texts without touching the dialog,
 * and addStatistics() lays them out as cards. The scroll column and body_ must exist before the
 * first load, because load() draws at once.
 */
#include "Screens/Invoices/InvoiceStatsView.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "APIClient/InvoiceStatsAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/Card.hpp"
#include "UI/Charts.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/MetricTile.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/QtText.hpp"

namespace brevanto {

using ui::TokenLabel;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {


// Word wrap lets a long text grow in height instead of asking for more width. The label starts
// without a parent, so the caller has to put it into a layout.
TokenLabel* wrapped(const QString& text, Style style, const ui::ColorToken& color) {
    auto* label = new TokenLabel(text, style, color);
    label->setWordWrap(true);
    return label;
}

// A small filled circle in a slice's colour.
class LegendDot final : public QWidget {
public:
    // Keeps the address of the token, not a copy, so the token must outlive the dot. The slices
    // pass the tokens from the Colors namespace, which last as long as the program.
    explicit LegendDot(const ui::ColorToken& color) : color_(&color) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter's default pen would draw an outline around the 6-pixel circle.
        p.setPen(Qt::NoPen);
        p.setBrush(color_->color());
        p.drawEllipse(rect());
    }

private:
    const ui::ColorToken* color_;
};

// A titled card whose content spans its whole width (charts want the room).
ui::Card* fullWidthCard(const QString& title, QWidget* content) {
    auto* card = new ui::Card(title, content);
    // An empty alignment lets the content fill its cell instead of shrinking to its size hint. It
    // takes effect only for a widget that sits directly in this layout, not in a nested one.
    card->layout()->setAlignment(content, Qt::Alignment());
    return card;
}

}  // namespace

// Builds the parts that stay for the dialog's life: heading, scroll column, close button and an
// empty slot. No request starts here, that waits for showEvent(). The closing showBody() draws the
// spinner, since isLoading_ starts true while stats_ and errorMessage_ are empty.
InvoiceStatsView::InvoiceStatsView(ClientSource client, std::string invoiceId,
                                   std::optional<std::string> invoiceNumber, std::string status, QWidget* parent)
    : QDialog(parent), client_(std::move(client)), invoiceId_(std::move(invoiceId)) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    // Within the window it opens over (its "Sluiten" stays on screen in a
    // 780-pixel main window) and the screen; the figures scroll.
    const QWidget* over = parent ? parent->window() : nullptr;
    // Without a screen the room is taken as 1280 × 900. A visible parent window limits it per
    // dimension: a 1920 × 1040 screen with a 1100 × 780 window gives 1100 × 780, from which
    // clampedSize() makes 640 × 740.
    QSize room = screen() ? screen()->availableSize() : QSize(1280, 900);
    if (over && over->isVisible()) room = room.boundedTo(over->size());
    const QSize size = clampedSize(room);
    // The minimum must not exceed the chosen size, or Qt would enlarge the dialog beyond it. At
    // 640 × 740 it stays 560 × 680; at 480 × 420 it drops to 480 × 420.
    setMinimumSize(size.boundedTo(QSize(560, 680)));
    resize(size);
    ui::applyBrevantoScreenBackground(this);

    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch,
        ui::layout::Stretched;
    const ui::BrevantoScrollColumn page = ui::makeBrevantoScrollColumn(Spacing::md, this);
    column_ = page.column;
    const QString number = invoiceNumber ? QString::fromStdString(*invoiceNumber) : QStringLiteral("—");
    auto* heading = new ui::OneLineLabel(QStringLiteral("Factuur ") + number, Style::cardTitle, Colors::fg);
    heading->setObjectName(QStringLiteral("statsHeading"));
    Column{Row{Gap(Spacing::sm), ui::StatusBadge::forInvoiceStatus(QString::fromStdString(status)), Stretched(heading)},
           Stretch}
        .appendTo(column_);

    // "Sluiten" in the cancel place; Escape closes as well.
    auto* close = new ui::BrevantoButton(QStringLiteral("Sluiten"), ui::ButtonTreatment::secondaryCompact, this);
    close->setObjectName(QStringLiteral("closeButton"));
    // reject() hides the dialog, which brings hideEvent() and so ends a running load.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    // The button row lies outside the scroll area, so it keeps its place while the figures move.
    Column{Stretched(page.scroll),
           Row{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::md), Gap(Spacing::sm), Stretch, close}}
        .attachTo(this);
    // showBody() uses body_ without a null check, so the slot has to be made before that call.
    body_ = new ui::SectionSlot;
    column_->insertWidget(1, body_);
    showBody();
}

InvoiceStatsView::~InvoiceStatsView() = default;

// Keeps 24 × 40 of the available size free, caps the rest at the ideal and applies the floor last,
// so the floor wins on a small screen. 1280 × 900 gives 640 × 820; 500 × 400 leaves 476 × 360 and
// is raised to 480 × 420.
QSize InvoiceStatsView::clampedSize(QSize available) {
    const QSize ideal(640, 820);
    // Never below what the heading, a tile row and "Sluiten" need; the rest scrolls.
    const QSize floor(480, 420);
    return ideal.boundedTo(available - QSize(24, 40)).expandedTo(floor);
}

// Showing the dialog again after a hide loads again. Figures from the earlier show stay visible
// meanwhile, because load() does not clear stats_.
void InvoiceStatsView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    load();
}

void InvoiceStatsView::hideEvent(QHideEvent* event) {
    // Closing cancels a running load; showing again loads again.
    if (loadJob_) loadJob_->cancel();
    // Cancelling merely asks the request to stop. Dropping its number as well makes a late answer
    // return early instead of redrawing a hidden dialog. isLoading_ is left as it is, since the
    // next load() sets it anyway.
    sequence_.dropAll();
    QDialog::hideEvent(event);
}

// Starts a request and draws the waiting state at once; the callback completes the round later.
// stats_ survives a failed reload, but showBody() then shows the error in its place.
void InvoiceStatsView::load() {
    if (loadJob_) loadJob_->cancel();
    // The callback captures this number. After two quick calls the first answer no longer holds
    // the newest number and is ignored.
    const std::uint64_t sequence = sequence_.next();
    isLoading_ = true;
    // An error takes precedence in showBody(), so it has to go first for the spinner or the
    // earlier figures to appear.
    errorMessage_.reset();
    showBody();
    auto client = client_ ? client_() : nullptr;
    // The request lambda gets its own copy of the id and so touches no member of the dialog while
    // it runs.
    const std::string id = invoiceId_;
    loadJob_ = runApiCall(
        work_, this, client,
        [id](const SyncAPIClient& api, std::stop_token stop) { return api.invoiceStats().fetchInvoiceStats(id, stop); },
        [this, sequence](std::optional<InvoiceStats> result, std::exception_ptr error) {
            // A stale answer leaves isLoading_ and loadJob_ alone, because by now they belong to a
            // newer request or to a hidden dialog.
            if (!sequence_.isNewest(sequence)) return;
            // One of the two fields is set per answer. load() has already cleared errorMessage_,
            // so success needs no reset.
            if (result) stats_ = std::move(*result);
            else errorMessage_ = errorText(error);
            isLoading_ = false;
            loadJob_.reset();
            showBody();
        });
}

// The order is fixed, whatever the counts: desktop 5, mobile 0 and tablet 2 give the slices
// desktop and tablet. An empty result makes addStatistics() show a text instead of a ring.
std::vector<InvoiceStatsView::DeviceSlice> InvoiceStatsView::deviceSlices(const InvoiceStats& stats) {
    std::vector<DeviceSlice> slices;
    const auto& devices = stats.deviceBreakdown;
    auto add = [&slices](const char* id, const char* label, std::int64_t value, const ui::ColorToken& color) {
        // Zero and negative counts are left out. The slice stores the address of the colour, so
        // `add` must be given tokens that live on, not temporaries.
        if (value > 0) slices.push_back({id, QString::fromUtf8(label), value, &color});
    };
    add("desktop", "Desktop", devices.desktop, Colors::infoDot);
    add("mobile", "Mobiel", devices.mobile, Colors::warnDot);
    add("tablet", "Tablet", devices.tablet, Colors::okDot);
    return slices;
}

// Works on the scaled value: 0.125 becomes 12.5 and is rounded to 13.
std::optional<std::int64_t> InvoiceStatsView::bouncePercent(double bounceRate) {
    const double percent = std::round(bounceRate * 100.0);  // halves away from zero
    // Tested before the cast, because converting NaN, infinity or a value outside the 64-bit range
    // is undefined in C++. 9.2e18 lies just under the limit of about 9.223e18.
    if (!std::isfinite(percent) || std::fabs(percent) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(percent);
}

// Takes the percentage after rounding, so the class agrees with the number on the tile: a rate of
// 0.296 shows as 30% and counts as "gemiddeld", not "laag".
QString InvoiceStatsView::bounceClass(std::int64_t percent) {
    if (percent < 30) return QStringLiteral("laag");
    if (percent < 60) return QStringLiteral("gemiddeld");
    return QStringLiteral("hoog");
}

// Rethrows the stored exception to sort it by type. Two API error cases have a text of their own;
// other cases, other exception types and a null pointer all end at the general text.
QString InvoiceStatsView::errorText(const std::exception_ptr& error) {
    try {
        // Rethrowing a null exception_ptr is undefined, hence the test.
        if (error) std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& apiError) {
        if (apiError.errorCase() == SyncAPIClient::APIError::Case::notFound)
            return QStringLiteral("Factuur niet gevonden op de server.");
        if (apiError.errorCase() == SyncAPIClient::APIError::Case::rateLimited)
            return QStringLiteral("Te veel verzoeken. Probeer het over een moment opnieuw.");
    } catch (...) {
    }
    return QStringLiteral("De statistieken konden niet worden geladen. Controleer je verbinding.");
}

// The statistics shown stay while a later load runs, and stay as they are
// (scroll included) when it brings the same figures.
void InvoiceStatsView::showBody() {
    enum class Shows { loading, failure, statistics };
    // An error wins, then come figures, even during a reload; the spinner appears only when there
    // is nothing else to show. With no error, no figures and no load running the choice is
    // statistics, and the stats_ test below leaves the body empty.
    const Shows shows = errorMessage_ ? Shows::failure : stats_ || !isLoading_ ? Shows::statistics : Shows::loading;
    // Only data of the state on display goes into the tuple. A reload that begins over visible
    // figures therefore gives the same tuple as before, and isLoading_ makes no difference to it.
    const auto shape = std::make_tuple(static_cast<int>(shows), shows == Shows::failure ? errorMessage_ : std::nullopt,
                                       shows == Shows::statistics ? stats_ : std::nullopt);
    // The builder reads stats_ and errorMessage_ from the dialog, not from the tuple.
    // Dereferencing errorMessage_ holds because the failure state is chosen only when it is set.
    body_->setShape(shape, [this, shows]() -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("statsBody"));
        auto* stack = ui::layout::Column{ui::layout::Gap(Spacing::lg)}.attachTo(body);
        if (shows == Shows::loading) {
            ui::layout::Column{ui::layout::Space(Spacing::xxl),
                               ui::layout::Aligned(new ui::ActivitySpinner(20), Qt::AlignHCenter)}
                .appendTo(stack);
        } else if (shows == Shows::failure) {
            auto* alert = new ui::BrevantoAlert(ui::SemanticTone::danger, QStringLiteral("Kan statistieken niet laden"),
                                                *errorMessage_, std::nullopt, false);
            alert->setObjectName(QStringLiteral("statsError"));
            stack->addWidget(alert);
        } else if (stats_) {
            addStatistics(stack, *stats_);
        }
        return body;
    });
}

QWidget* InvoiceStatsView::body() const { return body_->content(); }

// Appends tiles, devices, activity, payment and, if needed, a note to `stack`, in that order. It
// clears nothing, so it expects a fresh body; a second call on the same stack would double the
// cards.
void InvoiceStatsView::addStatistics(QVBoxLayout* stack, const InvoiceStats& stats) {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Grid, ui::layout::GridRow, ui::layout::Row,
        ui::layout::Stretch;
    // Tiles, two by two.
    auto* tiles = new QWidget;
    const auto percent = bouncePercent(stats.bounceRate);
    // A rate without a usable percentage, such as NaN, shows a dash and gets no class beside it.
    const QString bounceValue = percent ? QString::number(*percent) + u'%' : QStringLiteral("—");
    const std::optional<QString> bounceNote = percent ? std::optional(bounceClass(*percent)) : std::nullopt;
    auto* opens =
        new ui::MetricTile(QStringLiteral("Aantal opens"), QString::number(stats.totalOpens), std::nullopt, 100);
    auto* sessions =
        new ui::MetricTile(QStringLiteral("Unieke sessies"), QString::number(stats.uniqueSessions), std::nullopt, 100);
    auto* bounce = new ui::MetricTile(QStringLiteral("Bounce-rate"), bounceValue, bounceNote, 100);
    bounce->setObjectName(QStringLiteral("bounceTile"));
    ui::StatCard::Content paid;
    paid.title = QStringLiteral("Betaald");
    paid.cents = stats.payment.paidCents;
    paid.tone = ui::SemanticTone::muted;
    paid.minHeight = 100;
    QGridLayout* grid = Grid{Gap(Spacing::sm), GridRow{opens, sessions}, GridRow{bounce, new ui::StatCard(paid)}}
                            .attachTo(tiles);
    // Equal stretch divides the width evenly between the two columns, rather than by the length of
    // their texts.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addWidget(tiles);

    // Devices.
    auto* devices = new QWidget;
    auto* deviceColumn = Column{Gap(Spacing::md)}.attachTo(devices);
    const auto slices = deviceSlices(stats);
    if (slices.empty()) {
        deviceColumn->addWidget(new TokenLabel(QStringLiteral("Nog geen data."), Style::bodySm, Colors::fgMuted));
    } else {
        std::vector<ui::DonutChart::Slice> parts;
        QStringList legendText;
        auto* legend = new QWidget;
        legend->setObjectName(QStringLiteral("deviceLegend"));
        auto* legendRow = Row{Gap(Spacing::md)}.attachTo(legend);
        // One loop feeds the ring, the visible legend and its accessible name, so all three share
        // order and wording, for example "Desktop · 12".
        for (const DeviceSlice& slice : slices) {
            const QString text = slice.label + QStringLiteral(" · ") + QString::number(slice.value);
            parts.push_back({static_cast<double>(slice.value), slice.color, text});
            legendRow->addLayout(
                Row{Gap(Spacing::xs), new LegendDot(*slice.color), new TokenLabel(text, Style::caption, Colors::fg)}
                    .create());
            legendText << text;
        }
        legendRow->addStretch(1);
        // Joins the entries into one name for screen readers, such as "Desktop · 12, Tablet · 3".
        legend->setAccessibleName(legendText.join(QStringLiteral(", ")));
        auto* donut = new ui::DonutChart(std::move(parts), 0.6, 1.5);
        donut->setObjectName(QStringLiteral("deviceChart"));
        donut->setFixedHeight(160);
        deviceColumn->addWidget(donut);
        deviceColumn->addWidget(legend);
    }
    auto* deviceCard = fullWidthCard(QStringLiteral("Device"), devices);
    deviceCard->setObjectName(QStringLiteral("deviceCard"));
    stack->addWidget(deviceCard);

    // Sessions per day.
    auto* activity = new QWidget;
    auto* activityColumn = Column{Gap(Spacing::sm)}.attachTo(activity);
    // The points keep the order of sessionsByDay. Nothing is sorted or filled in here, so the
    // range label below depends on the days arriving in date order.
    std::vector<ui::AreaLineChart::Point> points;
    for (const auto& day : stats.sessionsByDay)
        points.push_back({q(day.day), static_cast<double>(day.sessions),
                          ui::BrevantoFormat::displayDate(day.day) + QStringLiteral(": ") + QString::number(day.sessions)});
    ui::AreaLineChart::Look look;
    look.lineWidth = 2;
    look.lastPointDot = false;
    look.categoryAxis = false;
    look.wholeSteps = true;  // sessions are counted: 0, 1, 2, never 0,25
    // The formatter scales a count by 100 and rounds it before it calls quantity(): 3.0 is passed
    // as 300.
    auto* chart = new ui::AreaLineChart(
        std::move(points), [](double v) { return ui::BrevantoFormat::quantity(std::llround(v * 100.0)); }, look);
    chart->setObjectName(QStringLiteral("activityChart"));
    chart->setFixedHeight(140);
    activityColumn->addWidget(chart);
    // front() and back() are undefined on an empty vector, so without days the label is left out,
    // while the chart is still added with no points.
    if (!stats.sessionsByDay.empty()) {
        auto* range = new TokenLabel(ui::BrevantoFormat::displayDate(stats.sessionsByDay.front().day) +
                                         QStringLiteral(" – ") +
                                         ui::BrevantoFormat::displayDate(stats.sessionsByDay.back().day),
                                     Style::caption, Colors::fg);
        range->setObjectName(QStringLiteral("activityRange"));
        activityColumn->addWidget(range);
    }
    stack->addWidget(fullWidthCard(QStringLiteral("Activiteit (14 dagen)"), activity));

    // Payment.
    auto* payment = new QWidget;
    auto* paymentColumn = Column{Gap(Spacing::sm)}.attachTo(payment);
    using ui::AmountText;
    paymentColumn->addWidget(new ui::LabeledRow(
        QStringLiteral("Betaald"), new AmountText(stats.payment.paidCents)));
    // Method and date form one line, so it appears only when both are known.
    if (stats.payment.method && stats.payment.paidAt) {
        auto* method = new TokenLabel(q(InvoiceStatsTexts::paymentMethodLabel(*stats.payment.method)) +
                                          QStringLiteral(" · ") + ui::BrevantoFormat::displayDate(*stats.payment.paidAt),
                                      Style::caption, Colors::fg);
        method->setObjectName(QStringLiteral("paymentMethod"));
        paymentColumn->addWidget(method);
    }
    // Only an amount above 0 gets the negative tone; exactly 0, or less after an overpayment,
    // counts as positive.
    auto* outstanding =
        new AmountText(stats.payment.outstandingCents, {.tone = stats.payment.outstandingCents > 0 ? AmountText::Tone::negative : AmountText::Tone::positive});
    outstanding->setObjectName(QStringLiteral("outstandingAmount"));
    paymentColumn->addWidget(new ui::LabeledRow(QStringLiteral("Openstaand"), outstanding));
    stack->addWidget(fullWidthCard(QStringLiteral("Betaling"), payment));

    // The text speaks of the opens "hierboven", so the note has to stay below the tiles.
    if (!stats.mailTrackingAvailable) {
        auto* note = wrapped(QStringLiteral("Mail-events niet beschikbaar — deze factuur is verzonden via Gmail (geen "
                                            "Resend-tracking). Portaal-opens hierboven zijn wel volledig."),
                             Style::caption, Colors::fgSubtle);
        note->setObjectName(QStringLiteral("mailTrackingNote"));
        stack->addWidget(note);
    }
}

// Returns the dialog unshown; loading begins once the caller opens it. It deletes itself on
// closing, so a pointer kept by the caller is invalid after that.
InvoiceStatsView* makeInvoiceStatsView(const InvoicesEnvironment& environment, const std::string& invoiceId,
                                       const std::optional<std::string>& invoiceNumber, const std::string& status,
                                       QWidget* parent) {
    auto* view = new InvoiceStatsView(environment.client, invoiceId, invoiceNumber,
                                      status, parent);
    view->setAttribute(Qt::WA_DeleteOnClose);
    return view;
}

}  // namespace brevanto
