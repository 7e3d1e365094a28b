/*
 * Shows the state of one invoice in a scrolling panel and offers the actions that fit it. Two live
 * queries feed detail_ and org_ and a server call feeds timeline_; a change in them leads to
 * refresh(), which redraws the panel from these fields and from actions_. The constructor builds
 * the lasting widgets once, and refresh() fills, hides and enables them. The derived-value methods
 * only read, so refresh() can call them freely. Reopening and cancelling pass through a
 * confirmation dialog that works on actions_, while a reminder is handed to options_.presentSend.
 */
#include "Screens/Invoices/InvoiceStatusSidebar.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "Domain/InvoiceStatus.hpp"
#include "Screens/Invoices/InvoiceActionConfirmDialog.hpp"
#include "Screens/Invoices/InvoiceEditorTexts.hpp"
#include "Support/Calendar.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/BoxLayouts.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::BrevantoIcon;
using ui::ButtonTreatment;

namespace {

// The two lists differ in "partiallyPaid": a partly paid invoice can still get a reminder but can
// no longer be cancelled.
const std::vector<std::string> kReminderStatuses{"sent", "delivered", "viewed", "overdue", "partiallyPaid"};
const std::vector<std::string> kCancellableStatuses{"sent", "delivered", "viewed", "overdue"};

// Compares exactly, including case. The empty status of a panel without detail is in neither list,
// so reminders stay hidden and cancelling stays disabled until the detail arrives.
bool among(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Describes one reminder button: `level` goes into the send mode, `primaryFor` is compared with
// the computed next action, and `name` becomes the object name.
struct ReminderButton {
    const char* label;
    BrevantoIcon icon;
    const char* level;
    NextActionKind primaryFor;
    const char* name;
};
// refresh() pairs this table with reminderButtons_ by index, so the constructor must create the
// buttons in exactly this order.
const ReminderButton kReminderButtons[] = {
    {"1e herinnering", BrevantoIcon::bell, "reminder_1", NextActionKind::sendReminder1, "reminder1"},
    {"2e herinnering", BrevantoIcon::bellDot, "reminder_2", NextActionKind::sendReminder2, "reminder2"},
    {"Aanmaning", BrevantoIcon::warning, "reminder_final", NextActionKind::sendFinalNotice, "finalNotice"},
};

// Rows added while the panel is on screen show at once, not after the next event round.
void addShown(QVBoxLayout* layout, QWidget* widget) {
    // The widget goes into the layout before show(); one still without a parent would open as a
    // window of its own.
    layout->addWidget(widget);
    widget->show();
}

// A card's column, its items at the top.
void fillStatusCard(QWidget* card, const ui::layout::Column& column) { column.attachTo(card)->setAlignment(Qt::AlignTop); }

// Wrapping keeps long texts within the width of the panel.
ui::TokenLabel* text(const QString& value, Style style, const ui::ColorToken& color, QWidget* parent) {
    auto* label = new ui::TokenLabel(value, style, color, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Builds the widgets from top to bottom and starts the queries, the timeline call and the first
// refresh() last, because their results are written into those widgets.
InvoiceStatusSidebar::InvoiceStatusSidebar(InvoicesEnvironment environment, std::string invoiceId, Options options,
                                           QWidget* parent)
    : QWidget(parent),
      environment_(std::move(environment)),
      invoiceId_(std::move(invoiceId)),
      options_(std::move(options)) {
    setObjectName(QStringLiteral("invoiceStatusSidebar"));
    setAccessibleName(QStringLiteral("Factuurstatus"));
    ui::applyBrevantoScreenBackground(this);
    // The members are used from here on, as the parameters have been moved into them.
    actions_ = new InvoiceLifecycleActions(environment_.client, environment_.syncNow, invoiceId_, this);
    // Hands over the environment's work rather than the panel's own work_, whose jobs are
    // cancelled with the panel.
    actions_->runAsSessionWork(environment_.work, environment_.reportNotice);
    connect(actions_, &InvoiceLifecycleActions::changed, this, [this] { refresh(); });
    // A redraw alone is not enough after a success: timeline_ comes from a single server call, not
    // a live query, and would still hold the events from before the action.
    connect(actions_, &InvoiceLifecycleActions::succeeded, this, [this] { reloadTimeline(); });

    using ui::layout::Aligned, ui::layout::Bind, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap,
        ui::layout::Stretch;
    const ui::BrevantoScrollColumn page = ui::makeBrevantoScrollColumn(Spacing::lg, this);
    page.scroll->setObjectName(QStringLiteral("statusScroll"));
    QWidget* content = page.content;
    // Must be set before the first card() call, which takes the parent for the new panel from
    // column_.
    column_ = page.column;

    // 1. The banner's place; filled while there is an error.
    errorBanner_ = new QWidget(content);
    errorBanner_->setObjectName(QStringLiteral("actionError"));
    // refresh() casts this layout to QVBoxLayout, so the banner has to keep a vertical column.
    Column{Gap(Spacing::sm)}.attachTo(errorBanner_);
    errorBanner_->hide();

    // 2. Status card.
    auto* statusCard = card();
    statusCard->setObjectName(QStringLiteral("statusCard"));
    badge_ = new ui::StatusBadge(QString(), ui::SemanticTone::muted, statusCard);
    total_ = new ui::AmountText(0, {.emphasized = true}, statusCard);
    total_->setObjectName(QStringLiteral("statusTotal"));
    // Bind stores the inner column's layout in summary_, so refresh() can clear and refill the
    // lines without touching the badge and the total.
    fillStatusCard(statusCard, Column{
                             Gap(Spacing::xs),
                             Aligned(badge_, Qt::AlignLeft),
                             Aligned(total_, Qt::AlignLeft),
                             Column{Bind(&summary_), Gap(Spacing::xs)},
                         });

    // 3. Timeline or cancellation.
    timelineCard_ = card();
    timelineCard_->setObjectName(QStringLiteral("timelineCard"));
    auto* timelineTitle = new ui::TokenLabel(QStringLiteral("Tijdlijn"), Style::labelMd, Colors::fgMuted, timelineCard_);
    timelineMessage_ = text(QString(), Style::bodySm, Colors::fgMuted, timelineCard_);
    timelineMessage_->setObjectName(QStringLiteral("timelineMessage"));
    timelineView_ = new ui::BrevantoTimeline({}, timelineCard_);
    timelineView_->setObjectName(QStringLiteral("timeline"));
    fillStatusCard(timelineCard_, Column{Gap(Spacing::sm), timelineTitle, timelineMessage_, timelineView_});
    cancellationCard_ = card();
    cancellationCard_->setObjectName(QStringLiteral("cancellationCard"));
    // The card can be visible without any line, when the status is "cancelled" but timeline_ holds
    // no matching event; the minimum keeps it from collapsing then.
    cancellationCard_->setMinimumHeight(24);
    fillStatusCard(cancellationCard_, Column{Bind(&cancellation_), Gap(Spacing::xs)});

    // 4. Reminders.
    remindersCard_ = card();
    remindersCard_->setObjectName(QStringLiteral("remindersCard"));
    auto* remindersTitle =
        new ui::TokenLabel(QStringLiteral("Herinneringen"), Style::labelMd, Colors::fgMuted, remindersCard_);
    fillStatusCard(remindersCard_, Column{Gap(Spacing::sm), remindersTitle, Column{Bind(&reminderRows_), Gap(Spacing::xs)}});

    // 5. Advanced actions.
    auto* actionsCard = card();
    actionsCard->setObjectName(QStringLiteral("advancedActions"));
    std::vector<BoxItem> actions{
        Gap(Spacing::sm),
        new ui::TokenLabel(QStringLiteral("Gevorderde acties"), Style::labelMd, Colors::fgMuted, actionsCard),
    };
    for (const auto& reminder : kReminderButtons) {
        auto* button = new ui::BrevantoButton(QString::fromUtf8(reminder.label), ButtonTreatment::secondary, actionsCard);
        button->setObjectName(QString::fromUtf8(reminder.name));
        button->setAccessibleName(QString::fromUtf8(reminder.label));
        button->setLeadingIcon(reminder.icon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const std::string level = reminder.level;
        connect(button, &QAbstractButton::clicked, this, [this, level] { presentReminder(level); });
        actions.emplace_back(button);
        reminderButtons_.push_back(button);
    }
    reopen_ = new ui::BrevantoButton(QStringLiteral("Heropen factuur"), ButtonTreatment::secondary, actionsCard);
    reopen_->setObjectName(QStringLiteral("reopenInvoice"));
    reopen_->setAccessibleName(QStringLiteral("Heropen factuur"));
    reopen_->setLeadingIcon(BrevantoIcon::refresh);
    reopen_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(reopen_, &QAbstractButton::clicked, this, [this] { openReopen(); });
    cancel_ = new ui::BrevantoButton(QStringLiteral("Annuleer factuur"), ButtonTreatment::destructive, actionsCard);
    cancel_->setObjectName(QStringLiteral("cancelInvoice"));
    cancel_->setAccessibleName(QStringLiteral("Annuleer factuur"));
    cancel_->setLeadingIcon(BrevantoIcon::xCircle);
    cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { openCancel(); });
    actions.emplace_back(reopen_);
    actions.emplace_back(cancel_);
    fillStatusCard(actionsCard, Column(std::move(actions)));

    // The timeline and cancellation cards are neighbours because they take turns in the same
    // place: refresh() shows one and hides the other.
    Column{errorBanner_, statusCard, timelineCard_, cancellationCard_, remindersCard_, actionsCard, Stretch}.appendTo(
        column_);
    Column{page.scroll}.attachTo(this);

    // The query callbacks hold a QPointer instead of `this`. It turns null when the panel is
    // destroyed, so a value that arrives later is dropped.
    QPointer<InvoiceStatusSidebar> guard(this);
    // Without this source no query starts and detail_ stays empty, which the rest of the panel
    // handles as an invoice not yet known.
    if (environment_.invoices) {
        queries_.push_back(startLiveQuery<std::optional<InvoiceDetail>>(
            this, environment_.invoices(),
            [id = invoiceId_](const InvoiceRepository& r) { return r.observeInvoiceDetail(id); },
            [guard](std::optional<InvoiceDetail> value) {
                if (guard) guard->setDetail(std::move(value));
            }));
    }
    if (environment_.org) {
        queries_.push_back(startLiveQuery<std::optional<OrgSettingsRecord>>(
            this, environment_.org(), [](const OrgRepository& r) { return r.observeOrgSettings(); },
            [guard](std::optional<OrgSettingsRecord> value) {
                if (guard) guard->setOrgSettings(std::move(value));
            }));
    }
    startTimeline();
    // Gives the panel a defined look before data arrives: total 0, no summary lines, no reminder
    // buttons and the text for an empty timeline.
    refresh();
}

// The timeline callbacks capture a plain `this`, so their jobs are cancelled before the members
// go.
InvoiceStatusSidebar::~InvoiceStatusSidebar() { work_.cancelAll(); }

ui::FilledPanel* InvoiceStatusSidebar::card() {
    // The panel's own padding is the 12 around its column.
    return new ui::FilledPanel(Colors::bgSurface, 16, 12, column_->parentWidget());
}

// MARK: Loading

void InvoiceStatusSidebar::setDetail(std::optional<InvoiceDetail> detail) {
    // The same value again causes neither a redraw nor another server call.
    if (detail == detail_) return;
    // The first detail is no reason to reload, since the constructor has already asked for the
    // timeline.
    const bool hadDetail = detail_.has_value();
    // status() reads detail_, so the old status and the old counts must be taken before the move
    // below replaces it.
    const std::string oldStatus = status();
    const std::size_t oldReminders = detail_ ? detail_->reminders.size() : 0;
    const std::size_t oldPayments = detail_ ? detail_->payments.size() : 0;
    detail_ = std::move(detail);
    // A changed status, a new reminder or a new payment shows in the timeline too.
    if (hadDetail && detail_ &&
        (status() != oldStatus || detail_->reminders.size() != oldReminders ||
         detail_->payments.size() != oldPayments))
        reloadTimeline();
    refresh();
}

// The panel uses the organisation's date format from these settings, so the date texts have to be
// rebuilt.
void InvoiceStatusSidebar::setOrgSettings(std::optional<OrgSettingsRecord> org) {
    org_ = std::move(org);
    refresh();
}

void InvoiceStatusSidebar::reloadTimeline() { startTimeline(); }

// Requests may overlap. An earlier one is not cancelled here; it loses its place, because only the
// holder of the newest ticket may write the result. timeline_ keeps the earlier events until a
// good answer replaces them.
void InvoiceStatusSidebar::startTimeline() {
    const LatestOnly::Ticket sequence = timelineTickets_.next();
    ++timelineRequests_;
    // A new request starts with a clean slate: the old failure is no longer news.
    timelineError_ = false;
    runApiCall(
        work_, this, environment_.client ? environment_.client() : nullptr,
        [id = invoiceId_](const SyncAPIClient& client, std::stop_token stop) {
            return client.invoiceActions().fetchInvoiceTimeline(id, stop);
        },
        [this, sequence](std::optional<NativeTimelineResponse> response, std::exception_ptr) {
            // The counter covers stale requests too, so it goes down before the ticket test;
            // otherwise an overtaken request would stay counted.
            --timelineRequests_;
            if (!timelineTickets_.isNewest(sequence)) return;  // a newer request answers for now
            // A failure leaves timeline_ as it was. refresh() then hides the events, but
            // canCancel() and cancellationEvent() go on reading them.
            if (response) timeline_ = std::move(response->events);
            else timelineError_ = true;
            refresh();
        });
}

// MARK: Derived values

std::string InvoiceStatusSidebar::status() const { return detail_ ? detail_->invoice.status : std::string(); }

// Works out the status for the badge from the raw status, the total, the due date and the current
// day in Amsterdam. It can therefore differ from status(), on which the summary lines and the
// button rules are based.
std::string InvoiceStatusSidebar::shownStatus() const {
    if (!detail_) return {};
    const auto& invoice = detail_->invoice;
    return shownInvoiceStatus(invoice.status, invoice.totalCents, invoice.dueDate,
                              amsterdamDayString(environment_.clock->now()));
}

// Adds whole cents, so there is no rounding: payments of 5000 and 2550 give 7550. The sum is 0
// without a detail or without payments.
std::int64_t InvoiceStatusSidebar::paidCents() const {
    std::int64_t sum = 0;
    if (detail_) {
        for (const auto& payment : detail_->payments) sum += payment.amountCents;
    }
    return sum;
}

// Either sign is enough: a link to the credited invoice or the standalone flag. A flag that is not
// set counts as false.
bool InvoiceStatusSidebar::isCreditNote() const {
    if (!detail_) return false;
    if (detail_->invoice.creditedInvoiceId) return true;
    return detail_->invoice.isStandaloneCreditNote.value_or(false);
}

// Needs a fitting raw status and a timeline without a reminder or payment. It looks at the
// server's events, not at the lists in detail_, so while timeline_ is still empty the status alone
// decides.
bool InvoiceStatusSidebar::canCancel() const {
    if (!among(kCancellableStatuses, status())) return false;
    return std::none_of(timeline_.begin(), timeline_.end(),
                        [](const NativeTimelineEvent& e) { return e.kind == "reminder" || e.kind == "payment"; });
}

std::optional<TimePoint> InvoiceStatusSidebar::dueDate() const {
    if (!detail_) return std::nullopt;
    return email::parseInvoiceDate(detail_->invoice.dueDate);
}

// Sorts a copy by the unparsed sentAt value, oldest first. That is time order as long as the
// stamps share one format; equal stamps keep their stored order.
std::vector<InvoiceReminderRecord> InvoiceStatusSidebar::reminders() const {
    if (!detail_) return {};
    auto list = detail_->reminders;
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.sentAt < b.sentAt; });
    return list;
}

// A reminder whose moment cannot be read is left out, and one without a level counts as the first
// reminder. The order of reminders(), oldest first, is kept.
std::vector<NextActionReminder> InvoiceStatusSidebar::nextActionReminders() const {
    std::vector<NextActionReminder> out;
    for (const auto& reminder : reminders()) {
        const auto moment = ui::BrevantoFormat::parseWireDate(reminder.sentAt);
        if (!moment) continue;
        out.push_back({reminder.level.value_or("reminder_1"), *moment});
    }
    return out;
}

// Asks NextAction which step is due now. An exception becomes "no advice", so refresh() can go on
// and the reminder buttons keep their secondary look. The clock is used without a null check and
// must be set in the environment.
std::optional<NextAction> InvoiceStatusSidebar::nextAction() const {
    NextActionInput input{status(), dueDate(), nextActionReminders(), false, environment_.clock->now()};
    try {
        return NextAction::compute(input);
    } catch (...) {
        return std::nullopt;
    }
}

QString InvoiceStatusSidebar::formatOrgDate(TimePoint moment) const {
    // The view points into org_->dateFormat and is used only within this call, so a later change
    // of org_ cannot leave it dangling. Without a format an empty optional is passed on.
    std::optional<std::string_view> format;
    if (org_ && org_->dateFormat) format = *org_->dateFormat;
    return ui::BrevantoFormat::date(moment, format);
}

// Goes by the raw status; one that is not named here, or a missing detail, gives no lines. For
// "partiallyPaid", payments of 5000 cents on a total of 12100 fill the two amounts around " van ".
QStringList InvoiceStatusSidebar::summaryLines() const {
    if (!detail_) return {};
    const auto& invoice = detail_->invoice;
    const std::string s = status();
    // Gives nothing when sentAt is missing or unreadable. The sent group then falls back to a
    // plain "Verzonden", while "overdue" leaves the line out and may end up with no lines at all.
    const auto sentLine = [&]() -> std::optional<QString> {
        if (!invoice.sentAt) return std::nullopt;
        const auto moment = ui::BrevantoFormat::parseWireDate(*invoice.sentAt);
        if (!moment) return std::nullopt;
        return QStringLiteral("Verzonden op ") + formatOrgDate(*moment);
    };
    if (s == "sent" || s == "delivered" || s == "viewed") return {sentLine().value_or(QStringLiteral("Verzonden"))};
    if (s == "overdue") {
        QStringList lines;
        if (const auto sent = sentLine()) lines << *sent;
        if (const auto due = dueDate()) lines << QStringLiteral("Vervaldatum ") + formatOrgDate(*due);
        return lines;
    }
    if (s == "partiallyPaid")
        return {formatEuroCents(paidCents()) + QStringLiteral(" van ") + formatEuroCents(invoice.totalCents) +
                QStringLiteral(" betaald")};
    if (s == "paid") return {QStringLiteral("Volledig betaald")};
    if (s == "credited") return {QStringLiteral("Gecrediteerd via credit factuur")};
    return {};
}

// The kind "audit" alone does not tell a cancellation, so the description must match letter for
// letter. A different wording from the server would leave the cancellation card without its lines.
// The first match wins.
std::optional<NativeTimelineEvent> InvoiceStatusSidebar::cancellationEvent() const {
    for (const auto& event : timeline_) {
        if (event.kind == "audit" && event.description == "Factuur geannuleerd") return event;
    }
    return std::nullopt;
}

// Measures elapsed blocks of 86400 seconds: 90000 seconds is 1 day and reads "gisteren". A moment
// in the future gives 0 or less and reads "vandaag"; an unreadable one gives an empty text.
QString InvoiceStatusSidebar::relativeTime(const std::string& moment, TimePoint now,
                                           const std::optional<std::string>& orgFormat) {
    const auto parsed = ui::BrevantoFormat::parseWireDate(moment);
    if (!parsed) return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *parsed).count();
    const long long days = seconds / 86400;  // toward zero
    if (days <= 0) return QStringLiteral("vandaag");
    if (days == 1) return QStringLiteral("gisteren");
    if (days <= 6) return QStringLiteral("%1 dagen geleden").arg(days);
    // Whole division drops the remainder: 20 days give 2 weeks and 29 days give 4. From 30 days on
    // the date itself is shown.
    if (days <= 29) return QStringLiteral("%1 weken geleden").arg(days / 7);
    std::optional<std::string_view> format;
    if (orgFormat) format = *orgFormat;
    return ui::BrevantoFormat::date(*parsed, format);
}

// Any kind not listed is drawn as an audit event, so an unfamiliar one from the server still
// appears in the timeline.
ui::TimelineKind InvoiceStatusSidebar::timelineKind(const std::string& kind) {
    using ui::TimelineKind;
    if (kind == "created") return TimelineKind::created;
    if (kind == "sent") return TimelineKind::sent;
    if (kind == "reminder") return TimelineKind::reminder;
    if (kind == "payment") return TimelineKind::payment;
    if (kind == "credit-created") return TimelineKind::creditCreated;
    return TimelineKind::audit;
}

// MARK: Drawing

void InvoiceStatusSidebar::refresh() {
    // Banner.
    const QString error = actions_->actionError().value_or(QString());
    // The alert is rebuilt only when its text differs from shownError_, so the many redraws for
    // other reasons leave it in place.
    if (error != shownError_) {
        shownError_ = error;
        ui::clearLayout(static_cast<QVBoxLayout*>(errorBanner_->layout()));
        if (!error.isEmpty()) {
            auto* alert = ui::BrevantoAlert::line(ui::SemanticTone::danger, error, errorBanner_);
            alert->setAccessibleName(error);
            addShown(static_cast<QVBoxLayout*>(errorBanner_->layout()), alert);
        }
    }
    errorBanner_->setVisible(!error.isEmpty());

    // Status card.
    badge_->setInvoiceStatus(QString::fromStdString(shownStatus()));
    total_->setCents(detail_ ? detail_->invoice.totalCents : 0);
    ui::clearLayout(summary_);
    for (const auto& line : summaryLines()) {
        // The status card is not kept as a member, so it is reached as the parent of the badge.
        auto* label = text(line, Style::bodySm, Colors::fg, badge_->parentWidget());
        label->setObjectName(QStringLiteral("summaryLine"));
        addShown(summary_, label);
    }

    // Timeline or cancellation.
    const bool cancelled = status() == "cancelled";
    // Only visibility depends on the status. The contents of both cards are refilled below in
    // either case, so a change of status needs no further step.
    timelineCard_->setVisible(!cancelled);
    cancellationCard_->setVisible(cancelled);
    const std::optional<std::string> orgFormat = org_ ? org_->dateFormat : std::nullopt;
    // A filled timeline needs no branch: the message is hidden then, and its old text does not
    // matter.
    if (timelineError_) {
        timelineMessage_->setText(timelineFailedText);
        timelineMessage_->setColor(Colors::fgMuted);
    } else if (timeline_.empty()) {
        timelineMessage_->setText(noActivityText);
        timelineMessage_->setColor(Colors::fgSubtle);
    }
    timelineMessage_->setVisible(timelineError_ || timeline_.empty());
    std::vector<ui::TimelineItem> items;
    // After a failed request the list stays empty, so the message stands alone instead of next to
    // events from an earlier answer.
    if (!timelineError_) {
        // Read once, so the ages of all events are measured from the same moment.
        const TimePoint now = environment_.clock->now();
        for (const auto& event : timeline_) {
            std::optional<QString> detail;
            if (event.detail) detail = QString::fromStdString(*event.detail);
            items.push_back({QString::fromStdString(event.id), timelineKind(event.kind),
                             QString::fromStdString(event.description), detail,
                             relativeTime(event.occurredAt, now, orgFormat), false});
        }
    }
    // The comparison includes the relative time. An unchanged timeline is left alone, while a text
    // that moves from "vandaag" to "gisteren" counts as a change.
    if (items != timelineView_->items()) timelineView_->setItems(items);
    timelineView_->setVisible(!items.empty());
    ui::clearLayout(cancellation_);
    // Date and detail are separate lines, so an unreadable date does not hide the detail, nor the
    // other way round.
    if (const auto event = cancellationEvent()) {
        if (const auto moment = ui::BrevantoFormat::parseWireDate(event->occurredAt))
            addShown(cancellation_, text(QStringLiteral("Geannuleerd op ") + formatOrgDate(*moment), Style::bodySm,
                                         Colors::fg, cancellationCard_));
        if (event->detail)
            addShown(cancellation_, text(QString::fromStdString(*event->detail), Style::bodySm, Colors::fg, cancellationCard_));
    }

    // Reminders.
    const auto sent = reminders();
    remindersCard_->setVisible(!sent.empty());
    ui::clearLayout(reminderRows_);
    for (const auto& reminder : sent) {
        auto* row = new QWidget(remindersCard_);
        row->setObjectName(QStringLiteral("reminderRow"));
        std::vector<ui::layout::BoxItem> line{
            ui::layout::Gap(Spacing::sm),
            new ui::TokenLabel(reminderLevelLabel(reminder.level), Style::bodySm, Colors::fg, row),
            ui::layout::Stretch,
        };
        // With an unreadable date the row still appears, showing just its level.
        if (const auto moment = ui::BrevantoFormat::parseWireDate(reminder.sentAt))
            line.emplace_back(new ui::TokenLabel(formatOrgDate(*moment), Style::bodySm, Colors::fg, row));
        ui::layout::Row(std::move(line)).attachTo(row);
        addShown(reminderRows_, row);
    }

    // Advanced actions.
    const bool showReminders = among(kReminderStatuses, status()) && !isCreditNote();
    const auto next = nextAction();
    for (std::size_t i = 0; i < reminderButtons_.size(); ++i) {
        // At most one button becomes primary, as the table's three kinds differ; without a next
        // action all stay secondary.
        const bool primary = next && next->kind == kReminderButtons[i].primaryFor;
        reminderButtons_[i]->setTreatment(primary ? ButtonTreatment::primary : ButtonTreatment::secondary);
        reminderButtons_[i]->setVisible(showReminders);
    }
    // Only a role the server told refuses; while it is unknown (the lookup
    // failed, the device is offline) the actions stay and the server decides.
    const bool roleKnown = !environment_.isOrgRoleKnown || environment_.isOrgRoleKnown();
    const bool refused = roleKnown && !(environment_.isOrgAdmin && environment_.isOrgAdmin());
    // While an action runs both buttons are disabled, so a second one cannot be started on top of
    // it.
    const bool running = actions_->isRunning();
    // The status is not tested for reopening; here only the role and a running action count.
    reopen_->setEnabled(!refused && !running);
    reopen_->setToolTip(!refused ? QStringLiteral("Heropen factuur")
                                 : QStringLiteral("Alleen owner/admin kan facturen heropenen"));
    // Hidden for a credit note or a cancelled invoice. In other cases it stays visible, if need be
    // disabled, so the tooltip can give the reason.
    cancel_->setVisible(!isCreditNote() && status() != "cancelled");
    cancel_->setEnabled(!refused && canCancel() && !running);
    // The role comes first: a refused user sees that reason even when the status would rule out
    // cancelling as well. A running action disables the button without a text of its own.
    cancel_->setToolTip(refused     ? QStringLiteral("Alleen owner/admin kan facturen annuleren")
                        : canCancel() ? QStringLiteral("Annuleer factuur")
                                      : QStringLiteral("Niet annuleerbaar (al betaald, herinnering verstuurd, of niet verzonden)"));
}

// isVisibleTo() asks whether a label would show if the card did, so this also works while the
// panel itself is not on screen. Labels hidden within the card are skipped.
QStringList InvoiceStatusSidebar::shownTexts(QWidget* card) const {
    QStringList out;
    for (auto* label : card->findChildren<QLabel*>()) {
        if (label->isVisibleTo(card) && !label->text().isEmpty()) out << label->text();
    }
    return out;
}

// MARK: Actions

void InvoiceStatusSidebar::presentReminder(const std::string& level) {
    // Nothing is sent here: the mode is remembered and passed to the callback with the current
    // detail, which may be empty. Without a callback only sendMode_ changes.
    sendMode_ = email::SendMode::reminder(level);
    if (options_.presentSend) options_.presentSend(sendMode_, detail_);
}

// Closes an earlier confirmation first, so that no two are open together. open() returns at once,
// so the pointer returned here says nothing about the user's choice; the outcome reaches the panel
// through the signals of actions_.
InvoiceActionConfirmDialog* InvoiceStatusSidebar::openReopen() {
    if (confirmation_) confirmation_->close();
    auto* dialog = new InvoiceActionConfirmDialog(InvoiceLifecycleActions::Action::reopen, *actions_, this);
    dialog->setObjectName(QStringLiteral("reopenConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    confirmation_ = dialog;
    dialog->open();
    return dialog;
}

// Shares confirmation_ with openReopen(), so asking to cancel closes an open question about
// reopening, and the reverse. The dialog deletes itself on closing, so the returned pointer must
// not be used after that.
InvoiceActionConfirmDialog* InvoiceStatusSidebar::openCancel() {
    if (confirmation_) confirmation_->close();
    auto* dialog = new InvoiceActionConfirmDialog(InvoiceLifecycleActions::Action::cancel, *actions_, this);
    dialog->setObjectName(QStringLiteral("cancelConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    confirmation_ = dialog;
    dialog->open();
    return dialog;
}

}  // namespace brevanto
