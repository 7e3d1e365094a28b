/*
 * Shows the invoice schedules as cards, or an empty state that offers to create one. While the
 * screen is shown, two live queries fill schedules_ and customers_, and each result runs
 * showSchedules again. That turns every schedule into a RowTexts value, derives a key from it and
 * hands the list card an item that can build the row. The static text functions work from their
 * arguments alone and need no screen. Clicks leave through the openEditor_ callback, for which
 * makeSchedulesScreen supplies one that pushes an editor with a freshly built environment.
 */
#include "Screens/Schedules/SchedulesScreen.hpp"

#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <map>

#include "App/LiveQuery.hpp"
#include "Domain/ScheduleRules.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/ScheduleRepository.hpp"
#include "Persistence/ScheduleRepositoryTexts.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Schedules/DaysOffSection.hpp"
#include "Screens/Schedules/ScheduleEditorScreen.hpp"
#include "Sync/SchedulePayloads.hpp"
#include "UI/BrevantoFormat.hpp"
#include "Support/Checked.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

// Days count from 1 for Monday, so 3 reads names[2], "woensdag". A number outside 1 to 7 is
// written out, such as "dag 9", and never indexes the table.
QString SchedulesScreen::weekdayName(std::int64_t day) {
    static const char* names[] = {"maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag", "zondag"};
    if (day >= 1 && day <= 7) return QString::fromUtf8(names[day - 1]);
    return QStringLiteral("dag ") + QString::number(day);
}

QString SchedulesScreen::customerName(const std::string& customerId, const std::vector<CustomerRecord>& customers) {
    for (const auto& customer : customers)
        if (customer.id == customerId) return QString::fromStdString(customer.companyName);
    // Also the name shown before the first customers have come in, since the list starts empty.
    return QStringLiteral("Klant");
}

// A fixed schedule shows the sum of its lines, any other type its rate per unit. When the stored
// lines give no list the total stays zero.
QString SchedulesScreen::amountText(const InvoiceScheduleRecord& schedule) {
    if (schedule.scheduleType == "fixed") {
        std::int64_t total = 0;
        for (const auto& line : scheduleLines(schedule.lines).value_or(std::vector<ScheduleLinePayload>{}))
            total = saturatingAdd(total, line.amountCents);  // synced values: any size
        return ui::BrevantoFormat::euro(total) + QStringLiteral(" excl. btw");
    }
    // Only "days_per_week" reads as a rate per day; any other billing mode falls to the hourly
    // wording.
    return ui::BrevantoFormat::euro(schedule.rateCents) + QStringLiteral("/") +
           (schedule.billingMode == "days_per_week" ? QStringLiteral("dag") : QStringLiteral("uur"));
}

// A fixed schedule tells its next invoice date counted from `now`; any other type describes its
// rhythm in words. billingDay is read by frequency: a weekday for the weekly rhythms, a day of the
// month for the monthly one.
QString SchedulesScreen::scheduleSummary(const InvoiceScheduleRecord& schedule, TimePoint now) {
    const QString frequencyLabel = QString::fromStdString(scheduleFrequencyLabel(schedule.billingFrequency));
    if (schedule.scheduleType == "fixed") {
        const auto next = nextScheduleInvoiceDate(now, schedule.billingFrequency, schedule.billingDay);
        // Without a computable next date the rhythm's label is still something to show.
        if (!next) return frequencyLabel;
        // Midday of the Amsterdam day, written in Amsterdam: the billing day itself.
        const TimePoint moment = startOfAmsterdamDay(*next) + std::chrono::hours(12);
        return QStringLiteral("Volgende factuur: ") + ui::BrevantoFormat::date(moment, std::nullopt);
    }
    const QString day = weekdayName(schedule.billingDay);
    const QString time = QString::fromStdString(schedule.billingTime);
    const std::string& frequency = schedule.billingFrequency;
    if (frequency == "weekly") return QStringLiteral("Elke ") + day + QStringLiteral(" om ") + time;
    if (frequency == "biweekly") return QStringLiteral("Elke 2 weken op ") + day + QStringLiteral(" om ") + time;
    if (frequency == "four_weekly") return QStringLiteral("Elke 4 weken op ") + day + QStringLiteral(" om ") + time;
    if (frequency == "monthly") {
        // Day 0 stands for the last day of the month and has to be caught before the numbered
        // form, which would read "Dag 0". Day 15 at 09:00 gives "Dag 15 van de maand om 09:00".
        if (schedule.billingDay == 0) return QStringLiteral("Laatste dag van de maand om ") + time;
        return QStringLiteral("Dag ") + QString::number(schedule.billingDay) + QStringLiteral(" van de maand om ") + time;
    }
    // A frequency not handled above still gets a line, with only its label.
    return frequencyLabel;
}

// Shortens the worked days to a range when they are adjacent and lists them otherwise. Nothing is
// returned when the workdays cannot be read or no day has units, and the row then leaves the line
// out.
std::optional<QString> SchedulesScreen::workdaySummary(const InvoiceScheduleRecord& schedule) {
    const auto config = workdayConfig(schedule.workdays);
    if (!config) return std::nullopt;
    // The order must match `labels` below, Monday first, because both are read with the same
    // index.
    const std::int64_t units[] = {config->ma, config->di, config->wo, config->do_, config->vr, config->za, config->zo};
    static const char* labels[] = {"ma", "di", "wo", "do", "vr", "za", "zo"};
    std::vector<int> worked;
    for (int i = 0; i < 7; ++i)
        if (units[i] > 0) worked.push_back(i);
    if (worked.empty()) return std::nullopt;
    // The indices are ascending and distinct, so they are adjacent exactly when their span equals
    // their count. Monday to Wednesday is 2 - 0 + 1 = 3 for three days, giving "ma-wo"; Monday,
    // Wednesday and Friday span 5 for three days, giving "ma, wo, vr".
    const bool run = worked.back() - worked.front() + 1 == static_cast<int>(worked.size());
    if (run) {
        if (worked.size() == 1) return QString::fromUtf8(labels[worked.front()]);
        return QString::fromUtf8(labels[worked.front()]) + QStringLiteral("-") + QString::fromUtf8(labels[worked.back()]);
    }
    QStringList names;
    for (int i : worked) names << QString::fromUtf8(labels[i]);
    return names.join(QStringLiteral(", "));
}

SchedulesScreen::SchedulesScreen(SchedulesEnvironment environment, OpenEditor openEditor, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), openEditor_(std::move(openEditor)) {
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    setWindowTitle(QStringLiteral("Auto-factuur"));
    ui::applyBrevantoScreenBackground(this);
    auto* header = new QWidget(this);
    auto* create = new ui::ToolbarCreateButton(QStringLiteral("Nieuw schema"), header);
    connect(create, &QAbstractButton::clicked, this, &SchedulesScreen::startNew);
    Row{Margins(Spacing::md, Spacing::smd, Spacing::md, Spacing::xsm), Gap(Spacing::sm),
        new ui::TokenLabel(QStringLiteral("Auto-factuur"), Style::title, Colors::fg, header), Stretch, create}
        .attachTo(header);

    pages_ = new QStackedWidget(this);
    empty_ = new QWidget(pages_);
    auto* emptyState = new ui::EmptyState(
        QStringLiteral("Nog geen auto-factuur schema's"), ui::BrevantoIcon::autoFactuur,
        QStringLiteral("Maak er eentje aan om automatisch facturen te genereren op vaste tijdstippen."),
        QStringLiteral("Schema aanmaken"), empty_);
    connect(emptyState, &ui::EmptyState::actionTriggered, this, &SchedulesScreen::startNew);
    Column{Margins(Spacing::nestedInset), Stretch, emptyState, Stretch}.attachTo(empty_);
    pages_->addWidget(empty_);

    auto* scroll = new QScrollArea(pages_);
    // Lets the list page follow the width of the viewport, so the rows wrap or cut their texts
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    listPage_ = new QWidget(scroll);
    // Each schedule its own card, made when it comes into view.
    list_ = new ui::BrevantoListCard({}, true, listPage_, Spacing::lg);
    list_->setObjectName(QStringLiteral("schedules"));
    Column{Margins(Spacing::md), list_, Stretch}.attachTo(listPage_);
    scroll->setWidget(listPage_);
    // Has to stay the second page: showSchedules reaches it as widget(1).
    pages_->addWidget(scroll);
    Column{header, Stretched(pages_)}.attachTo(this);
    // "Vernieuwen": one sync pass; the list follows the database.
    connect(ui::addRefreshAction(this), &QAction::triggered, this, [this] {
        if (environment_.syncNow) environment_.syncNow();
    });
    // schedules_ is still empty here, so the screen starts on the empty state until the first
    // query result arrives.
    showSchedules();
}

// The queries go first, while the members their callbacks write to still exist. After a hide both
// pointers are null and the deletes do nothing.
SchedulesScreen::~SchedulesScreen() {
    delete scheduleQuery_;
    delete customerQuery_;
}

bool SchedulesScreen::showsEmptyState() const { return pages_->currentWidget() == empty_; }

void SchedulesScreen::startNew() {
    if (openEditor_) openEditor_(std::nullopt);
}

void SchedulesScreen::open(const InvoiceScheduleRecord& schedule) {
    if (openEditor_) openEditor_(schedule);
}

void SchedulesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a window restored from minimised.
    // hideEvent skips them as well, so the queries simply run on through both.
    if (event->spontaneous()) return;
    if (!scheduleQuery_)
        scheduleQuery_ = startLiveQuery<std::vector<InvoiceScheduleRecord>>(
            this, environment_.schedules, [](const ScheduleRepository& r) { return r.observeSchedules(); },
            [this](std::vector<InvoiceScheduleRecord> list) {
                schedules_ = std::move(list);
                showSchedules();
            });
    if (!customerQuery_)
        customerQuery_ = startLiveQuery<std::vector<CustomerRecord>>(
            // An archived customer's schedule is named too.
            this, environment_.customers, [](const CustomerRepository& r) { return r.observeCustomers("", true); },
            [this](std::vector<CustomerRecord> list) {
                customers_ = std::move(list);
                showSchedules();
            });
}

void SchedulesScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Ends the live updates while another screen is in front. schedules_ and customers_ keep their
    // last values, so the old rows are there at once on the next show. The pointers must become
    // null, because showEvent starts a query only when it finds none.
    delete scheduleQuery_;
    scheduleQuery_ = nullptr;
    delete customerQuery_;
    customerQuery_ = nullptr;
}

// What a schedule's row shows, in the order the row shows it.
struct SchedulesScreen::RowTexts {
    QString customer;
    bool active = false;
    bool fixed = false;
    bool autoSend = false;
    QString frequency;
    QString amount;
    QString summary;
    // None for a fixed schedule and for one without worked days; the row then has no such line.
    std::optional<QString> workdays;
    QString descriptionTemplate;
    bool operator==(const RowTexts&) const = default;
};

// Gathers everything a row displays into plain values, so that showSchedules can compare rows by
// their texts without building widgets. The customer's name comes from customers_, which is why a
// customer result also refreshes the rows.
SchedulesScreen::RowTexts SchedulesScreen::rowTexts(const InvoiceScheduleRecord& schedule) const {
    RowTexts texts;
    texts.customer = customerName(schedule.customerId, customers_);
    texts.active = schedule.active;
    texts.fixed = schedule.scheduleType == "fixed";
    texts.autoSend = schedule.autoSend;
    texts.frequency = QString::fromStdString(scheduleFrequencyLabel(schedule.billingFrequency));
    texts.amount = amountText(schedule);
    texts.summary = scheduleSummary(schedule, environment_.clock->now());
    if (!texts.fixed) texts.workdays = workdaySummary(schedule);
    texts.descriptionTemplate = QString::fromStdString(schedule.invoiceDescriptionTemplate);
    return texts;
}

// Draws only from `texts` and uses the id just for the click. Anything new shown here must also go
// into RowTexts and into the key in showSchedules, or a change to it would leave the old row
// standing.
QWidget* SchedulesScreen::row(const std::string& scheduleId, const RowTexts& texts) {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    std::vector<ui::layout::BoxItem> facts{
        Gap(Spacing::sm),
        new ui::StatusBadge(texts.fixed ? QStringLiteral("Vast") : QStringLiteral("Uren"), ui::SemanticTone::info)};
    if (texts.autoSend) {
        auto* send = ui::iconSlot(ui::BrevantoIcon::send, 12, Colors::fg, 12, nullptr);
        // The icon has no text of its own, so its meaning is given to screen readers and to the
        // mouse separately.
        send->setAccessibleName(QStringLiteral("Verzendt automatisch"));
        send->setToolTip(QStringLiteral("Verzendt automatisch"));
        facts.emplace_back(send);
    }
    // The rhythm and the time are the server's words where they are not
    // known here: cut short (whole in tooltip and accessible name), they
    // never widen the list.
    facts.emplace_back(new ui::OneLineLabel(texts.frequency, Style::bodySm, Colors::fg));
    facts.emplace_back(new ui::TokenLabel(QStringLiteral("·"), Style::bodySm, Colors::fgSubtle));
    facts.emplace_back(new ui::TokenLabel(texts.amount, Style::bodySm, Colors::fg));
    facts.emplace_back(Stretch);

    // The customer's name wraps, inside a word too: a long one never makes the list wider than its window.
    auto* customer = new ui::TokenLabel(texts.customer, Style::cardTitle, Colors::fg);
    customer->setBreaksAnywhere(true);
    std::vector<ui::layout::BoxItem> lines{
        Gap(Spacing::xs),
        Row{Gap(Spacing::xs), customer, Stretch,
            texts.active ? new ui::StatusBadge(QStringLiteral("Actief"), ui::SemanticTone::ok)
                         : new ui::StatusBadge(QStringLiteral("Gepauzeerd"), ui::SemanticTone::muted)},
        Row{std::move(facts)},
        new ui::OneLineLabel(texts.summary, Style::bodySm, Colors::fg)};
    if (texts.workdays) lines.emplace_back(new ui::TokenLabel(*texts.workdays, Style::caption, Colors::fg));
    if (!texts.descriptionTemplate.isEmpty())
        lines.emplace_back(new ui::OneLineLabel(texts.descriptionTemplate, Style::caption, Colors::fg));
    auto* content = new QWidget;
    Column{std::move(lines)}.attachTo(content);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* listRow = new ui::BrevantoListRow(Spacing::listRowH, false, true, content);
    // The height hint is the floor under this policy: the row may grow, but is not squeezed below
    // what its wrapped name and optional lines ask for.
    listRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    listRow->setAccessibleName(texts.customer);
    // The row opens the schedule as it is when clicked, not as it was when the row was made.
    connect(listRow, &ui::BrevantoListRow::clicked, this, [this, scheduleId] {
        // A schedule that has left the list since the row was made finds no match, and the click
        // does nothing.
        for (const auto& schedule : schedules_)
            if (schedule.id == scheduleId) return open(schedule);
    });
    return listRow;
}

void SchedulesScreen::showSchedules() {
    pages_->setCurrentWidget(schedules_.empty() ? empty_ : pages_->widget(1));
    // A schedule keeps its row (and the focus in it) while it stays and shows
    // the same texts; a row whose texts changed is made again.
    std::vector<ui::BrevantoListCard::Item> items;
    items.reserve(schedules_.size());
    for (const auto& schedule : schedules_) {
        const RowTexts texts = rowTexts(schedule);
        // The row's key: the id plus each text and flag that row() draws. Pausing a schedule turns
        // its active part from 1 into 0, which makes another key and so a new row. The empty-set
        // sign keeps absent workdays apart from an empty text, and the control character used as
        // separator keeps neighbouring fields from running together.
        QStringList shape{QString::fromStdString(schedule.id), texts.customer, QString::number(texts.active),
                          QString::number(texts.fixed), QString::number(texts.autoSend), texts.frequency, texts.amount,
                          texts.summary, texts.workdays.value_or(QStringLiteral("\u2205")), texts.descriptionTemplate};
        // The id and texts are captured by value, because the row may be built later, when it
        // comes into view, and schedules_ can have been replaced by then. The last function leaves
        // the row as it is: equal keys mean equal texts.
        items.push_back({shape.join(QChar(0x1f)), [this, id = schedule.id, texts] { return row(id, texts); },
                         [](QWidget*) {}});
    }
    list_->setItems(std::move(items));
}

QWidget* makeSchedulesScreen(ScreenContext& context, QWidget* parent) {
    // Held by address and used at each opening, so the context must outlive the screen.
    ScreenContext* ctx = &context;
    // The callback is needed to construct the screen but also has to refer to it. It therefore
    // shares a pointer that is filled in after construction and turns null when the screen is
    // destroyed.
    auto self = std::make_shared<QPointer<SchedulesScreen>>();
    auto open = [ctx, self](const std::optional<InvoiceScheduleRecord>& schedule) {
        if (!*self) return;
        // The repositories as they are when the editor opens.
        SchedulesEnvironment environment = SchedulesEnvironment::fromContext(*ctx);
        // No schedules means signed out; the editor requires them, so nothing opens.
        if (!environment.schedules) return;
        auto* editor = new ScheduleEditorScreen(std::move(environment), schedule);
        ctx->navigator.push(self->data(), editor, schedule ? "Schema bewerken" : "Nieuw schema");
    };
    auto* screen = new SchedulesScreen(SchedulesEnvironment::fromContext(context), open, parent);
    *self = screen;
    return screen;
}

}  // namespace brevanto
