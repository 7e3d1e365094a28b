#include "Screens/Invoices/InvoiceSettingsSidebar.hpp"
#include "UI/ConflictBanner.hpp"
#include "Screens/Common/RecordFields.hpp"
#include "Persistence/RepositorySupport.hpp"

#include <QCollator>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <mutex>

#include "APIClient/IntegrationAPI.hpp"
#include "APIClient/IntegrationModels.hpp"
#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LayoutTemplateChoice.hpp"
#include "App/LiveQuery.hpp"
#include "Domain/InvoiceDueDate.hpp"
#include "Domain/LineMode.hpp"
#include "Domain/RawValue.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Screens/Common/CustomerPickerPopover.hpp"
#include "Screens/Invoices/InvoiceConflicts.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"
#include "Screens/Invoices/InvoiceEditorTexts.hpp"
#include "Screens/Invoices/LineEditorRow.hpp"
#include "Support/Calendar.hpp"
#include "UI/AdaptivePresentation.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/TotalsCard.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::BrevantoIcon;

namespace {

const std::vector<std::string> kTemplateKinds{"factuur", "creditnota", "herinnering", "aanmaning"};

QString kindLabel(const std::optional<std::string>& kind) {
    if (kind == "factuur") return QStringLiteral("Factuur");
    if (kind == "creditnota") return QStringLiteral("Creditnota");
    if (kind == "herinnering") return QStringLiteral("Herinnering");
    if (kind == "aanmaning") return QStringLiteral("Aanmaning");
    return QStringLiteral("Overig");
}

QString vatLabel(VatTreatment treatment) {
    switch (treatment) {
        case VatTreatment::nl21: return QStringLiteral("BTW 21%");
        case VatTreatment::nl9: return QStringLiteral("BTW 9%");
        case VatTreatment::nl0: return QStringLiteral("BTW 0%");
        case VatTreatment::verlegd: return QStringLiteral("BTW verlegd");
    }
    return {};
}

QString rawText(VatTreatment treatment) {
    const std::string_view text = raw(treatment);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<std::string>* textField(DraftInvoiceRecord& record, const std::string& field) {
    if (field == "projectDescription") return &record.projectDescription;
    if (field == "referenceNumber") return &record.referenceNumber;
    if (field == "invoiceEmail") return &record.invoiceEmail;
    if (field == "internalNote") return &record.internalNote;
    return nullptr;
}

ui::TokenLabel* caption(const ui::ColorToken& color, QWidget* parent) {
    auto* label = new ui::TokenLabel(QString(), Style::bodySm, color, parent);
    label->setWordWrap(true);
    // In line with the text of the settings rows above it.
    label->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    return label;
}

// The choices of a select row.
std::vector<ui::SettingsSelectRow::Option> settingsSelectOptions(
    const std::vector<InvoiceSettingsSidebar::Option>& options) {
    std::vector<ui::SettingsSelectRow::Option> out;
    for (const auto& o : options) out.push_back({o.value, o.label});
    return out;
}

}  // namespace

// MARK: - Header commit

struct InvoiceHeaderCommit::Queue {
    struct Save {
        InvoiceRepository repository;
        DraftInvoiceRecord started;
        DraftInvoiceRecord snapshot;
        std::vector<std::string> fields;
        // A choice for the draft's conflict in place of a save.
        std::optional<bool> settle;
        QPointer<InvoiceHeaderCommit> owner;
        std::function<void()> syncNow;
    };
    std::mutex mutex;
    std::deque<Save> saves;
    bool draining = false;

    // Runs on a worker until the queue is empty.
    void drain() {
        while (true) {
            std::optional<Save> next;
            {
                std::lock_guard lock(mutex);
                if (saves.empty()) {
                    draining = false;
                    return;
                }
                next = std::move(saves.front());
                saves.pop_front();
            }
            bool saved = false;
            bool conflict = false;
            std::vector<std::string> written;  // the fields the save stored, or found stored
            std::exception_ptr failure;
            try {
                if (next->settle) {
                    settleInvoiceConflicts(next->repository, next->snapshot.id, *next->settle);
                    saved = true;
                } else {
                    const auto outcome = next->repository.writeHeaderEdit(next->started, next->snapshot, next->fields);
                    conflict = outcome.kind == FieldEditOutcome::Kind::changedElsewhere;
                    saved = outcome.kind != FieldEditOutcome::Kind::gone;
                    if (saved) written = next->fields;
                    if (conflict) std::erase_if(written, [&](const std::string& field) {
                        return std::find(outcome.fields.begin(), outcome.fields.end(), field) != outcome.fields.end();
                    });
                }
            } catch (...) {
                failure = std::current_exception();
            }
            std::optional<Conflict> shown;
            if (conflict) shown = Conflict{next->started, next->snapshot, next->fields};
            postToReceiver(QPointer<QObject>(QCoreApplication::instance()),
                [owner = next->owner, syncNow = next->syncNow, saved, shown = std::move(shown),
                 fields = next->fields, failure, snapshot = next->snapshot, written = std::move(written)] {
                    if (owner)
                        for (const auto& field : fields) --owner->ownInFlight_[field];
                    if (owner && !written.empty()) emit owner->saved(snapshot, written);
                    if (owner && !saved) {
                        // Nothing of it was written: the next edit of these fields
                        // starts from the stored value again, not from this one.
                        for (const auto& field : fields)
                            if (owner->ownInFlight_[field] <= 0) owner->ownInFlight_.erase(field);
                        emit owner->saveFailed(localSaveFailureText(InvoiceHeaderCommit::failedTextFor(fields), failure),
                                               fields);
                    }
                    if (owner && shown) {
                        if (!owner->conflict_) owner->conflictStored_ = false;  // a new one, not yet seen stored
                        owner->conflict_ = shown;
                        emit owner->changedElsewhere();
                    }
                    if (syncNow) syncNow();
                });
        }
    }
};

InvoiceHeaderCommit::InvoiceHeaderCommit(InvoicesEnvironment environment, TimerFactory timers, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), queue_(std::make_shared<Queue>()), timer_(timers(this)) {
    timer_->onTimeout = [this] { commit(); };
}

InvoiceHeaderCommit::~InvoiceHeaderCommit() {
    if (timer_->isActive()) {
        timer_->stop();
        commit();
    }
}

bool InvoiceHeaderCommit::isWaiting() const { return timer_->isActive(); }

void InvoiceHeaderCommit::schedule(const DraftInvoiceRecord& snapshot, const std::vector<std::string>& fields,
                                   bool debounce, const std::optional<DraftInvoiceRecord>& shown) {
    snapshot_ = snapshot;
    // The fields waiting already keep what they started from; the others
    // start from what was shown (without it, from the edit itself: not compared).
    DraftInvoiceRecord started = started_ ? *started_ : snapshot;
    std::vector<std::string> fresh;
    for (const auto& field : fields) {
        if (std::find(pending_.begin(), pending_.end(), field) == pending_.end()) {
            pending_.push_back(field);
            fresh.push_back(field);
        }
    }
    if (shown) {
        std::vector<std::string> fromShown;
        std::vector<std::string> fromOwn;
        for (const auto& field : fresh) (own_ && ownInFlight_.contains(field) ? fromOwn : fromShown).push_back(field);
        started = applyChangedFields(std::move(started), *shown, fromShown);
        if (!fromOwn.empty()) started = applyChangedFields(std::move(started), *own_, fromOwn);
    }
    started_ = std::move(started);
    // The waiting save gives way; its names stay for this one.
    timer_->stop();
    if (debounce) timer_->start(textDebounce);
    else commit();
}

QString InvoiceHeaderCommit::failedTextFor(const std::vector<std::string>& fields) {
    // The panel's groups, as their headings name them.
    const auto groupOf = [](const std::string& field) -> QString {
        if (field == "customerId") return QStringLiteral("van de klant");
        if (field == "projectDescription" || field == "referenceNumber" || field == "invoiceEmail" ||
            field == "internalNote")
            return QStringLiteral("in de gegevens");
        if (field == "portalLinkEnabled" || field == "idealEnabled") return QStringLiteral("in betaling & portaal");
        return QStringLiteral("in de instellingen");
    };
    QStringList groups;
    for (const auto& field : fields)
        if (const QString group = groupOf(field); !groups.contains(group)) groups << group;
    if (groups.isEmpty() || groups == QStringList{QStringLiteral("in de instellingen")}) return failedText;
    if (groups.size() == 1)
        return QStringLiteral("De wijziging ") + groups.front() + QStringLiteral(" is niet opgeslagen. Probeer het opnieuw.");
    return QStringLiteral("De wijzigingen ") + groups.join(QStringLiteral(" en ")) +
           QStringLiteral(" zijn niet opgeslagen. Probeer het opnieuw.");
}

void InvoiceHeaderCommit::commit() {
    if (!snapshot_) return;
    auto fields = std::exchange(pending_, {});
    DraftInvoiceRecord started = started_ ? *std::exchange(started_, std::nullopt) : *snapshot_;
    enqueue(std::move(started), *snapshot_, std::move(fields));
}

void InvoiceHeaderCommit::conflictStateArrived(bool inConflict) {
    if (!conflict_) return;
    // A draft read before the kept edit was written may still come after it: only
    // a draft that showed the conflict and then no longer does tells it was settled.
    if (inConflict) conflictStored_ = true;
    else if (conflictStored_) conflict_.reset();
}

void InvoiceHeaderCommit::settleConflict(const std::string& invoiceId, bool keepLocal) {
    conflict_.reset();
    // The typing still waiting goes first, so that the choice covers it too.
    if (timer_->isActive()) {
        timer_->stop();
        commit();
    }
    DraftInvoiceRecord draft;
    draft.id = invoiceId;
    enqueue(draft, draft, {}, keepLocal);
}

void InvoiceHeaderCommit::storedArrived(const DraftInvoiceRecord& stored) {
    if (!own_ || own_->id != stored.id) return;
    for (auto it = ownInFlight_.begin(); it != ownInFlight_.end();) {
        if (it->second <= 0 && !differingFields(stored, *own_, {it->first}).empty()) it = ownInFlight_.erase(it);
        else ++it;
    }
}

void InvoiceHeaderCommit::enqueue(DraftInvoiceRecord started, DraftInvoiceRecord snapshot,
                                  std::vector<std::string> fields, std::optional<bool> settle) {
    auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    if (!repository || !environment_.work) {
        emit saveFailed(failedTextFor(fields), fields);
        if (environment_.syncNow) environment_.syncNow();
        return;
    }
    if (!settle) own_ = applyChangedFields(own_ && own_->id == snapshot.id ? *own_ : snapshot, snapshot, fields);
    for (const auto& field : fields) ++ownInFlight_[field];
    bool start = false;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->saves.push_back({std::move(*repository), std::move(started), std::move(snapshot), std::move(fields),
                                 settle, this, environment_.syncNow});
        start = !std::exchange(queue_->draining, true);
    }
    // In the session's group: the saves finish after the window closes, and
    // a sign-out waits for them.
    if (start) environment_.work->start([queue = queue_](std::stop_token) { queue->drain(); });
}

// MARK: - Rules

std::optional<TimePoint> InvoiceSettingsSidebar::parseDay(const std::string& text) {
    const auto day = brevanto::parseDay(std::string_view(text).substr(0, std::min<std::size_t>(10, text.size())));
    if (!day) return std::nullopt;
    return startOfAmsterdamDay(*day);
}

bool InvoiceSettingsSidebar::templateOrder(const InvoiceTemplateRecord& a, const InvoiceTemplateRecord& b,
                                           const std::vector<std::string>& order) {
    const auto position = [&](const InvoiceTemplateRecord& t) {
        if (!t.defaultFor) return order.size();
        const auto found = std::find(order.begin(), order.end(), *t.defaultFor);
        return static_cast<std::size_t>(found - order.begin());
    };
    const auto pa = position(a), pb = position(b);
    if (pa != pb) return pa < pb;
    const bool dutchA = a.language.value_or("nl") == "nl", dutchB = b.language.value_or("nl") == "nl";
    if (dutchA != dutchB) return dutchA;
    QCollator collator(QLocale(QLocale::Dutch, QLocale::Netherlands));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
}

QString InvoiceSettingsSidebar::templateOptionLabel(const InvoiceTemplateRecord& record) {
    QString label = kindLabel(record.defaultFor) + QStringLiteral(" \u2022 ");
    label += record.language ? QString::fromStdString(*record.language).toUpper() : QStringLiteral("NL");
    if (record.isDefaultForNew.value_or(false)) label += QStringLiteral(" \u2022 Standaard");
    label += QStringLiteral(" \u2014 ") + QString::fromStdString(record.name);
    return label;
}

std::vector<InvoiceSettingsSidebar::Option> InvoiceSettingsSidebar::vatOptions() {
    std::vector<Option> options;
    for (const auto treatment : {VatTreatment::nl21, VatTreatment::nl9, VatTreatment::nl0, VatTreatment::verlegd})
        options.push_back({rawText(treatment), vatLabel(treatment)});
    return options;
}

VatTreatment InvoiceSettingsSidebar::invoiceTreatment() const {
    if (!record_) return VatTreatment::nl21;
    return fromRaw<VatTreatment>(record_->vatTreatment).value_or(VatTreatment::nl21);
}

std::vector<CalcLine> InvoiceSettingsSidebar::totalsLines() const {
    std::vector<CalcLine> out;
    for (const auto& line : lines_) {
        CalcLine calc;
        calc.lineMode = fromRaw<LineMode>(line.lineMode).value_or(LineMode::hoursRate);
        calc.quantityHundredths = line.quantityHundredths;
        calc.unitPriceCents = line.unitPriceCents;
        calc.amountCents = line.amountCents;
        if (line.vatTreatmentOverride) calc.vatTreatmentOverride = fromRaw<VatTreatment>(*line.vatTreatmentOverride);
        out.push_back(calc);
    }
    return out;
}

TimePoint InvoiceSettingsSidebar::shownIssueDate() const {
    if (record_) {
        if (const auto parsed = parseDay(record_->issueDate)) return *parsed;
    }
    return environment_.clock->now();
}

TimePoint InvoiceSettingsSidebar::shownDueDate() const {
    if (record_ && record_->dueDate) {
        if (const auto parsed = parseDay(*record_->dueDate)) return *parsed;
    }
    return InvoiceDueDate::dueDate(shownIssueDate(), record_ ? record_->paymentTermsOverride : std::nullopt,
                                   org_ ? org_->paymentTermsDays : std::nullopt);
}

std::vector<InvoiceSettingsSidebar::Option> InvoiceSettingsSidebar::paymentTermOptions() const {
    const std::int64_t standard = org_ && org_->paymentTermsDays ? *org_->paymentTermsDays
                                                                 : InvoiceDueDate::defaultPaymentTermsDays;
    std::vector<Option> options{{0, QStringLiteral("Standaard (%1 dagen)").arg(standard)}};
    for (const int days : {7, 14, 30, 60}) options.push_back({days, QStringLiteral("%1 dagen").arg(days)});
    return options;
}

std::string InvoiceSettingsSidebar::documentKind() const {
    if (record_ && (record_->creditedInvoiceId || record_->isStandaloneCreditNote.value_or(false)))
        return "creditnota";
    return "factuur";
}

std::vector<InvoiceSettingsSidebar::Option> InvoiceSettingsSidebar::templateOptions() const {
    std::vector<std::string> order = kTemplateKinds;
    const std::string kind = documentKind();
    order.erase(std::find(order.begin(), order.end(), kind));
    order.insert(order.begin(), kind);
    std::vector<InvoiceTemplateRecord> sorted = templates_;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return templateOrder(a, b, order); });
    std::vector<Option> options;
    for (const auto& t : sorted) options.push_back({QString::fromStdString(t.id), templateOptionLabel(t)});
    return options;
}

QString InvoiceSettingsSidebar::shownTemplateId() const {
    if (!record_) return {};
    if (record_->templateId) return QString::fromStdString(*record_->templateId);
    if (const auto chosen = pickInvoiceTemplate(*record_, customer_, templates_, org_))
        return QString::fromStdString(chosen->id);
    return {};
}

InvoiceSettingsSidebar::Source InvoiceSettingsSidebar::portalLinkSource() const {
    if (record_ && record_->portalLinkEnabled) return {*record_->portalLinkEnabled, QStringLiteral("voor deze factuur")};
    if (customer_ && customer_->portalLinkEnabled) return {*customer_->portalLinkEnabled, QStringLiteral("via klant")};
    return {org_ ? org_->portalLinkEnabled.value_or(true) : true, QStringLiteral("via organisatie")};
}

InvoiceSettingsSidebar::Source InvoiceSettingsSidebar::onlinePaymentSource() const {
    if (record_ && record_->idealEnabled) return {*record_->idealEnabled, QStringLiteral("voor deze factuur")};
    if (customer_ && customer_->idealEnabled) return {*customer_->idealEnabled, QStringLiteral("via klant")};
    return {org_ ? org_->idealEnabledDefault.value_or(false) : false, QStringLiteral("via organisatie")};
}

QString InvoiceSettingsSidebar::paymentHint() const {
    if (isSent()) return sentHint;
    return mollieConfigured_ ? activeHint : noMollieHint;
}

QWidget* InvoiceSettingsSidebar::iconLabel(BrevantoIcon icon, const QString& title, const ui::ColorToken& color,
                                           QWidget* parent) {
    using ui::layout::Aligned, ui::layout::Gap, ui::layout::Row, ui::layout::Stretch;
    auto* row = new QWidget(parent);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    Row{
        Gap(Spacing::sm),
        Aligned(new ui::TokenIconView(icon, 16, color, row), Qt::AlignVCenter),
        Aligned(new ui::TokenLabel(title, Style::bodyMd, color, row), Qt::AlignVCenter),
        Stretch,
    }.attachTo(row);
    return row;
}

// MARK: - Panel

InvoiceSettingsSidebar::InvoiceSettingsSidebar(InvoiceHeaderCommit& commit, InvoicesEnvironment environment,
                                               std::string invoiceId, Options options, QWidget* parent)
    : QWidget(parent),
      commit_(&commit),
      environment_(std::move(environment)),
      invoiceId_(std::move(invoiceId)),
      options_(std::move(options)) {
    setObjectName(QStringLiteral("invoiceSettingsSidebar"));
    setAccessibleName(QStringLiteral("Factuurinstellingen"));
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Stretch, ui::layout::Stretched;
    ui::applyBrevantoScreenBackground(this);

    const ui::BrevantoScrollColumn page = ui::makeBrevantoScrollColumn(Spacing::lg, this);
    page.scroll->setObjectName(QStringLiteral("settingsScroll"));
    QWidget* content = page.content;
    column_ = page.column;
    std::vector<BoxItem> sections{makeCustomerSection(), makeSettingsSection(), makeDetailsSection(),
                                  makePaymentSection()};
    if (options_.showLines) {
        sections.emplace_back(makeLinesSection());
        totals_ = new ui::TotalsCard(shownTotals(), content);
        totals_->setObjectName(QStringLiteral("totalsCard"));
        sections.emplace_back(totals_);
    }
    // Made like the sections and placed after them, so Tab reaches it after them too.
    delete_ = new ui::BrevantoButton(QStringLiteral("Verwijderen"), ui::ButtonTreatment::destructive);
    delete_->setObjectName(QStringLiteral("deleteDraft"));
    delete_->setAccessibleName(QStringLiteral("Verwijderen"));
    delete_->setLeadingIcon(BrevantoIcon::trash);
    delete_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        if (options_.onDelete) options_.onDelete();
    });
    sections.emplace_back(delete_);
    sections.emplace_back(Stretch);
    Column(std::move(sections)).appendTo(column_);

    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("settingsStatus"));
    statusBar_->setDismissible(true);
    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, this, [this] {
        setStatus(ui::InlineStatusBar::State::idle());
        revertUnsavedFields();
    });
    conflictBanner_ = new ui::ConflictBanner(ui::ConflictBanner::fieldChangedElsewhereText(), this);
    conflictBanner_->setObjectName(QStringLiteral("settingsConflictBanner"));
    conflictBanner_->setVisible(commit.hasConflict());
    const auto settle = [this](bool keepLocal) {
        conflictBanner_->setVisible(false);
        settledAt_ = stored_;
        settledKeys_ = keptChange_.state ? std::optional(keptChange_.state->keys) : std::nullopt;
        // The server's version: a field still holding the user's text (the
        // keyboard in it) shows the stored one again.
        if (!keepLocal && record_ && stored_ && record_->id == stored_->id) {
            std::vector<std::string> texts;
            for (const auto& [name, row] : textRows_) texts.push_back(name);
            record_ = applyChangedFields(std::move(*record_), *stored_, texts);
            refresh();
        }
        // Either way the choice settles what was typed: the fields follow the draft again.
        typed_.reset();
        if (commit_) commit_->settleConflict(invoiceId_, keepLocal);
    };
    connect(conflictBanner_, &ui::ConflictBanner::keepLocalRequested, this, [settle] { settle(true); });
    connect(conflictBanner_, &ui::ConflictBanner::loadServerRequested, this, [settle] { settle(false); });
    Column{
        // In line with the sections below it.
        ui::layout::Row{ui::layout::Margins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::none), conflictBanner_},
        Stretched(page.scroll),
        statusBar_,
    }.attachTo(this);
    // The banner stands at the panel's top: first in the Tab order, and its
    // appearing never moves the field being typed in out of view.
    conflictBanner_->chainBefore(page.scroll);
    ui::ConflictBanner::keepFocusInView(page.scroll);

    connect(&commit, &InvoiceHeaderCommit::saveFailed, this,
            [this](const QString& text, const std::vector<std::string>& fields) {
                for (const auto& field : fields)
                    if (std::find(unsavedFields_.begin(), unsavedFields_.end(), field) == unsavedFields_.end())
                        unsavedFields_.push_back(field);
                setStatus(ui::InlineStatusBar::State::failure(text));
            });
    connect(&commit, &InvoiceHeaderCommit::changedElsewhere, this, [this] {
        // The held-back fields show the stored version, but for the one being
        // typed in: that keeps the user's text under the cursor, beside the banner.
        if (record_ && stored_ && commit_ && record_->id == stored_->id) {
            std::vector<std::string> fields = commit_->conflictFields();
            if (const auto typing = typingField()) std::erase(fields, *typing);
            record_ = applyChangedFields(std::move(*record_), *stored_, fields);
            refresh();
        }
        showConflict();
    });

    // A save that landed: its values are the fields' bases, and a field
    // showing just that is no longer typed in.
    connect(&commit, &InvoiceHeaderCommit::saved, this,
            [this](const DraftInvoiceRecord& written, const std::vector<std::string>& fields) {
                if (record_ && record_->id == written.id) typed_.written(written, *record_, fields);
            });

    // The organisation's settings and templates, kept current.
    QPointer<InvoiceSettingsSidebar> guard(this);
    // The draft's kept change as it stands: the banner shows while a choice
    // waits, and goes once none does, wherever it was made.
    if (environment_.invoices) {
        queries_.push_back(startLiveQuery<KeptChangeView>(
            this, environment_.invoices(),
            [id = invoiceId_](const InvoiceRepository& r) { return observeInvoiceKeptChange(r, id); },
            [guard](KeptChangeView view) {
                if (!guard) return;
                guard->keptChange_ = std::move(view);
                guard->showConflict();
            }));
    }
    if (environment_.org) {
        const auto org = environment_.org();
        queries_.push_back(startLiveQuery<std::optional<OrgSettingsRecord>>(
            this, org, [](const OrgRepository& r) { return r.observeOrgSettings(); },
            [guard](std::optional<OrgSettingsRecord> value) {
                if (guard) guard->setOrgSettings(std::move(value));
            }));
        queries_.push_back(startLiveQuery<std::vector<InvoiceTemplateRecord>>(
            this, org, [](const OrgRepository& r) { return r.observeInvoiceTemplates(); },
            [guard](std::vector<InvoiceTemplateRecord> value) {
                if (guard) guard->setInvoiceTemplates(std::move(value));
            }));
    }
    // Whether online payment can work; any failure leaves it assumed.
    if (environment_.client) {
        runApiCall(
            work_, this, environment_.client(),
            [](const SyncAPIClient& client, std::stop_token stop) {
                return client.integrations().fetchIntegrationStatus(stop);
            },
            [this](std::optional<NativeIntegrationStatus> status, std::exception_ptr) {
                if (!status) return;
                mollieConfigured_ = status->mollieConfigured;
                refresh();
            });
    }
    refresh();
}

InvoiceSettingsSidebar::~InvoiceSettingsSidebar() {
    // The focus moves as the children go; none of that reaches the panel.
    if (qApp) disconnect(qApp, nullptr, this, nullptr);
    work_.cancelAll();
}

const ui::InlineStatusBar::State& InvoiceSettingsSidebar::statusBalk() const { return statusBar_->state(); }

bool InvoiceSettingsSidebar::isCustomerPickerShown() const { return customerPicker_->isPresented(); }

QWidget* InvoiceSettingsSidebar::templateAlert() const { return templateAlert_; }

ui::SettingsFieldRow* InvoiceSettingsSidebar::textRow(const std::string& field) const {
    for (const auto& [name, row] : textRows_) {
        if (name == field) return row;
    }
    return nullptr;
}

void InvoiceSettingsSidebar::setStatus(ui::InlineStatusBar::State state) {
    if (statusBar_) statusBar_->setState(state);
}

ui::TotalsBreakdown InvoiceSettingsSidebar::shownTotals() {
    // Each typed value is bounded, yet enough large lines together can still
    // sum past 64 bits: then the card shows nothing and says why.
    try {
        return ui::TotalsBreakdown::from(totalsLines(), invoiceTreatment());
    } catch (const ArithmeticOverflowError&) {
        setStatus(ui::InlineStatusBar::State::failure(totalsTooLargeText));
        return {};
    }
}

// MARK: Sections

QWidget* InvoiceSettingsSidebar::makeCustomerSection() {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Stretched;
    auto* content = new QWidget;

    // A customer: its card with "Wissel klant".
    auto* inner = new QWidget;
    auto* icon = new ui::TokenIconView(BrevantoIcon::briefcase, 18, Colors::fg, inner);
    icon->setContentsMargins(Spacing::none, Spacing::hairline, Spacing::none, Spacing::none);
    customerName_ = new ui::TokenLabel(QString(), Style::bodyMd, Colors::fg, inner);
    customerName_->setObjectName(QStringLiteral("customerName"));
    customerName_->setBreaksAnywhere(true);
    customerAddress_ = new ui::TokenLabel(QString(), Style::bodySm, Colors::fg, inner);
    customerAddress_->setObjectName(QStringLiteral("customerAddress"));
    customerAddress_->setBreaksAnywhere(true);
    switchCustomer_ = new ui::PlainButton(4, inner);
    switchCustomer_->setObjectName(QStringLiteral("switchCustomer"));
    switchCustomer_->setAccessibleName(QStringLiteral("Wissel klant"));
    switchCustomer_->add(new ui::TokenIconView(BrevantoIcon::refresh, 14, Colors::accent, switchCustomer_));
    switchCustomer_->add(new ui::TokenLabel(QStringLiteral("Wissel klant"), Style::bodyMd, Colors::accent,
                                            switchCustomer_));
    Row{
        Gap(Spacing::sm),
        Aligned(icon, Qt::AlignTop),
        Stretched(Column{
            Gap(Spacing::sm),
            Column{Gap(Spacing::xs), customerName_, customerAddress_},
            Aligned(switchCustomer_, Qt::AlignLeft),
        }.create()),
    }.attachTo(inner);
    customerCard_ = ui::brevantoCard(inner, 12, 16);
    customerCard_->setObjectName(QStringLiteral("customerCard"));

    // No customer: the row "Kies een klant".
    chooseCustomerGroup_ = new ui::SettingsGroup(false, content);
    chooseCustomer_ = new ui::PlainButton(8, chooseCustomerGroup_);
    chooseCustomer_->setObjectName(QStringLiteral("chooseCustomer"));
    chooseCustomer_->setAccessibleName(QStringLiteral("Kies een klant"));
    chooseCustomer_->add(new ui::TokenLabel(QStringLiteral("Kies een klant"), Style::bodyMd, Colors::fgSubtle,
                                            chooseCustomer_), 1);
    chooseCustomer_->add(new ui::TokenIconView(BrevantoIcon::chevronsUpDown, 16, Colors::fg, chooseCustomer_));
    ui::applySettingsRowShape(chooseCustomer_);
    chooseCustomerGroup_->addRow(chooseCustomer_);
    Column{customerCard_, chooseCustomerGroup_}.attachTo(content);

    auto* box = ui::makeBrevantoSection(QStringLiteral("Klant"), content);
    // The picker hangs below the customer row it belongs to (beside a tall
    // list it would be centred on the row and pushed to the screen's top).
    customerPicker_ = new ui::BrevantoAdaptivePresentation(
        content, ui::ArrowEdge::top, ui::BrevantoPresentationDetents::mediumAndLarge, [this]() -> QWidget* {
            QPointer<InvoiceSettingsSidebar> guard(this);
            return new CustomerPickerPopover(
                environment_.customers,
                [guard](const CustomerRecord& picked) {
                    if (guard) guard->pickCustomer(picked);
                },
                record_ ? record_->customerId : std::nullopt);
        });
    customerPicker_->setParent(this);
    connect(switchCustomer_, &QAbstractButton::clicked, this, [this] { showCustomerPicker(true); });
    connect(chooseCustomer_, &QAbstractButton::clicked, this, [this] { showCustomerPicker(true); });
    return box;
}

QWidget* InvoiceSettingsSidebar::makeSettingsSection() {
    auto* group = new ui::SettingsGroup(false);
    const auto format = [this] { return orgDateNotation(org_); };
    issueDate_ = new ui::BrevantoDateField(QStringLiteral("Factuurdatum"), shownIssueDate(), QStringLiteral("Kies datum"),
                                           format(), ui::dateFieldLocale(format()), *environment_.clock, group);
    issueDate_->setObjectName(QStringLiteral("issueDate"));
    issueDate_->setAccessibleName(QStringLiteral("Factuurdatum"));
    issueDate_->valueButton()->setAccessibleName(QStringLiteral("Factuurdatum"));
    connect(issueDate_, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> date) {
        if (date) chooseIssueDate(*date);
    });
    dueDate_ = new ui::BrevantoDateField(QStringLiteral("Vervaldatum"), shownDueDate(), QStringLiteral("Kies datum"),
                                         format(), ui::dateFieldLocale(format()), *environment_.clock, group);
    dueDate_->setObjectName(QStringLiteral("dueDate"));
    dueDate_->setAccessibleName(QStringLiteral("Vervaldatum"));
    dueDate_->valueButton()->setAccessibleName(QStringLiteral("Vervaldatum"));
    connect(dueDate_, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> date) {
        if (date) chooseDueDate(*date);
    });
    paymentTerm_ = new ui::SettingsSelectRow(QStringLiteral("Betaaltermijn"), 0, settingsSelectOptions(paymentTermOptions()),
                                             false, group);
    paymentTerm_->setObjectName(QStringLiteral("paymentTerm"));
    connect(paymentTerm_, &ui::SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { choosePaymentTerm(value.toInt()); });
    vat_ = new ui::SettingsSelectRow(QStringLiteral("BTW"), QStringLiteral("nl_21"), settingsSelectOptions(vatOptions()), false,
                                     group);
    vat_->setObjectName(QStringLiteral("vatTreatment"));
    connect(vat_, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        if (const auto treatment = fromRaw<VatTreatment>(value.toString().toStdString())) chooseVat(*treatment);
    });
    template_ = new ui::SettingsSelectRow(QStringLiteral("Sjabloon"), QString(), {}, false, group);
    template_->setObjectName(QStringLiteral("invoiceTemplate"));
    connect(template_, &ui::SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { chooseTemplate(value.toString()); });
    for (QWidget* row : std::initializer_list<QWidget*>{issueDate_, dueDate_, paymentTerm_, vat_, template_})
        group->addRow(row);
    return ui::makeBrevantoSection(QStringLiteral("Instellingen"), group);
}

QWidget* InvoiceSettingsSidebar::makeDetailsSection() {
    using ui::layout::Column, ui::layout::Gap;
    auto* content = new QWidget;
    auto* group = new ui::SettingsGroup(false, content);
    struct Field {
        const char* name;
        const char* placeholder;
        bool multiline;
    };
    for (const Field& f : {Field{"projectDescription", "bv. Werkzaamheden maart", false},
                           Field{"referenceNumber", "optioneel", false},
                           Field{"invoiceEmail", "verzendadres", false},
                           Field{"internalNote", "Interne notitie", true}}) {
        const QString label = fieldLabel(SyncEntityType::draftInvoice, f.name);
        auto* row = new ui::SettingsFieldRow(label, {.placeholder = QString::fromUtf8(f.placeholder), .multiline = f.multiline}, group);
        row->setObjectName(QString::fromUtf8(f.name));
        if (row->lineEdit()) row->lineEdit()->setAccessibleName(label);
        if (row->textEdit()) row->textEdit()->setAccessibleName(label);
        const std::string name = f.name;
        connect(row, &ui::SettingsFieldRow::textEdited, this, [this, name](const QString& text) { editText(name, text); });
        group->addRow(row);
        textRows_.emplace_back(name, row);
    }
    auto* note = caption(Colors::fgMuted, content);
    note->setContentsMargins(QMargins());
    note->setText(QStringLiteral("Layout en typografie pas je aan op het web \u2014 hier bewerk je inhoud."));
    Column{Gap(Spacing::sm), group, note}.attachTo(content);
    return ui::makeBrevantoSection(QStringLiteral("Gegevens"), content);
}

QWidget* InvoiceSettingsSidebar::makePaymentSection() {
    using ui::layout::Column, ui::layout::Gap;
    auto* content = new QWidget;
    // A toggle in its own group with the caption that says where its value comes from.
    const auto block = [&](const QString& label, const char* name, ui::SettingsToggleRow*& toggle,
                           ui::TokenLabel*& text) {
        auto* box = new QWidget(content);
        auto* group = new ui::SettingsGroup(false, box);
        toggle = new ui::SettingsToggleRow(label, false, std::nullopt, group);
        toggle->setObjectName(QString::fromUtf8(name));
        group->addRow(toggle);
        text = caption(Colors::fg, box);
        text->setObjectName(QString::fromUtf8(name) + QStringLiteral("Caption"));
        Column{Gap(Spacing::xs), group, text}.attachTo(box);
        return box;
    };
    QWidget* portal = block(QStringLiteral("Klantportaal-link in e-mail"), "portalLink", portalLink_, portalCaption_);
    QWidget* payment = block(QStringLiteral("Online betalen"), "onlinePayment", onlinePayment_, paymentCaption_);
    connect(portalLink_, &ui::SettingsToggleRow::toggled, this, [this](bool on) { setPortalLink(on); });
    connect(onlinePayment_, &ui::SettingsToggleRow::toggled, this, [this](bool on) { setOnlinePayment(on); });
    hint_ = caption(Colors::fgMuted, content);
    hint_->setObjectName(QStringLiteral("paymentHint"));
    Column{Gap(Spacing::sm), portal, payment, hint_}.attachTo(content);
    return ui::makeBrevantoSection(QStringLiteral("Betaling & portaal"), content);
}

QWidget* InvoiceSettingsSidebar::makeLinesSection() {
    linesGroup_ = new ui::SettingsGroup(false);
    auto* box = ui::makeBrevantoSection(QStringLiteral("Regels"), linesGroup_);
    linesSection_ = box;
    linesSection_->setObjectName(QStringLiteral("linesSection"));
    showLines();
    return box;
}

void InvoiceSettingsSidebar::showLines() {
    if (!linesGroup_) return;
    // Rows of lines that are gone go; the rows of the lines that stay keep
    // their widgets (and the focus, the typed texts and the scroll), take the
    // newer copy, and new lines get a row in their place.
    std::vector<LineSlot> kept;
    for (const LineSlot& slot : lineRows_) {
        const bool stays = std::any_of(lines_.begin(), lines_.end(),
                                       [&](const InvoiceLineRecord& line) { return line.id == slot.id; });
        if (stays) kept.push_back(slot);
        else linesGroup_->removeRow(slot.row);
    }
    std::vector<std::string> keptOrder;
    for (const auto& line : lines_) {
        if (std::any_of(kept.begin(), kept.end(), [&](const LineSlot& slot) { return slot.id == line.id; }))
            keptOrder.push_back(line.id);
    }
    const bool sameOrder = std::equal(kept.begin(), kept.end(), keptOrder.begin(), keptOrder.end(),
                                      [](const LineSlot& slot, const std::string& id) { return slot.id == id; });
    if (!sameOrder) {
        // The lines were reordered: their rows come again in the new order.
        for (const LineSlot& slot : kept) linesGroup_->removeRow(slot.row);
        kept.clear();
    }
    lineRows_.clear();
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const InvoiceLineRecord& line = lines_[index];
        const auto found =
            std::find_if(kept.begin(), kept.end(), [&](const LineSlot& slot) { return slot.id == line.id; });
        if (found != kept.end()) {
            found->editor->setLine(line);
            lineRows_.push_back(*found);
            continue;
        }
        LineSlot slot = makeLineRow(line);
        linesGroup_->insertRow(int(index), slot.row);
        lineRows_.push_back(slot);
    }
    if (!addLineRow_) {
        auto* add = new ui::PlainButton(0);
        add->setObjectName(QStringLiteral("addLine"));
        add->setAccessibleName(QStringLiteral("Regel toevoegen"));
        add->add(iconLabel(BrevantoIcon::plus, QStringLiteral("Regel toevoegen"), Colors::accent, add), 1);
        ui::applySettingsRowShape(add);
        connect(add, &QAbstractButton::clicked, this, [this] { addLine(); });
        linesGroup_->addRow(add);
        addLineRow_ = add;
    }
}

InvoiceSettingsSidebar::LineSlot InvoiceSettingsSidebar::makeLineRow(const InvoiceLineRecord& line) {
    using ui::layout::Aligned, ui::layout::Gap, ui::layout::Margins, ui::layout::Placed, ui::layout::Row;
    auto* row = new QWidget;
    QPointer<InvoiceSettingsSidebar> guard(this);
    auto* editor = new LineEditorRow(
        line,
        [guard](const InvoiceLineRecord& edited, const InvoiceLineRecord& started,
                const std::vector<std::string>& fields) {
            if (guard) guard->commitLine(edited, started, fields);
        },
        row);
    auto* remove = new ui::PlainButton(0, row);
    remove->setObjectName(QStringLiteral("deleteLine"));
    remove->setAccessibleName(QStringLiteral("Regel verwijderen"));
    remove->add(new ui::TokenIconView(BrevantoIcon::trash, 16, Colors::dangerFg, remove));
    // The bin lines up with the description field's text.
    remove->setContentsMargins(Spacing::none, Spacing::xsm, Spacing::none, Spacing::none);
    connect(remove, &QAbstractButton::clicked, this, [this, id = line.id] {
        const auto current =
            std::find_if(lines_.begin(), lines_.end(), [&](const InvoiceLineRecord& l) { return l.id == id; });
        if (current != lines_.end()) deleteLine(*current);
    });
    Row{
        Margins(Spacing::listRowH, Spacing::xs),
        Gap(Spacing::sm),
        Placed{editor, 1, Qt::AlignTop},
        Aligned(remove, Qt::AlignTop),
    }.attachTo(row);
    return {line.id, row, editor};
}

// MARK: Showing the state

void InvoiceSettingsSidebar::refresh() {
    // Customer.
    customerCard_->setVisible(customer_.has_value());
    chooseCustomerGroup_->setVisible(!customer_.has_value());
    if (customer_) {
        customerName_->setText(QString::fromStdString(customer_->companyName));
        const auto address = customerAddressText(*customer_);
        customerAddress_->setText(address.value_or(QString()));
        customerAddress_->setVisible(address.has_value());
    }

    // Settings.
    const std::optional<QString> format = orgDateNotation(org_);
    for (auto* field : {issueDate_, dueDate_}) {
        field->setOrgFormat(format);
        field->setGridLocale(ui::dateFieldLocale(format));
    }
    issueDate_->setDate(shownIssueDate());
    dueDate_->setDate(shownDueDate());
    paymentTerm_->setOptions(settingsSelectOptions(paymentTermOptions()));
    paymentTerm_->setSelection(record_ && record_->paymentTermsOverride
                                   ? QVariant(int(*record_->paymentTermsOverride))
                                   : QVariant(0));
    vat_->setSelection(rawText(invoiceTreatment()));
    const auto templates = templateOptions();
    template_->setOptions(settingsSelectOptions(templates));
    template_->setSelection(shownTemplateId());
    template_->setVisible(!templates.empty());
    template_->setEnabled(!offline_);

    // Texts: a field being typed in keeps its own text (and cursor).
    for (const auto& [name, row] : textRows_) {
        QString stored;
        if (record_) {
            auto copy = *record_;
            if (auto* field = textField(copy, name); field && *field) stored = QString::fromStdString(**field);
        }
        if (row->text() != stored) row->setText(stored);
    }

    // Payment and portal.
    const auto portal = portalLinkSource();
    const auto payment = onlinePaymentSource();
    portalLink_->setOn(portal.on);
    onlinePayment_->setOn(payment.on);
    const auto captionText = [](const Source& source) {
        return (source.on ? QStringLiteral("aan") : QStringLiteral("uit")) + QStringLiteral(" \u00b7 ") + source.level;
    };
    portalCaption_->setText(captionText(portal));
    paymentCaption_->setText(captionText(payment));
    portalLink_->setEnabled(!isSent());
    onlinePayment_->setEnabled(!isSent());
    hint_->setText(paymentHint());

    if (options_.showLines) {
        showLines();
        totals_->setBreakdown(shownTotals());
    }
}

// MARK: Input

void InvoiceSettingsSidebar::applyDetail(const std::optional<InvoiceDetail>& detail) {
    if (!detail) return;
    customer_ = detail->customer;
    const std::optional<DraftInvoiceRecord> before = stored_;
    stored_ = detail->invoice;
    if (commit_) commit_->storedArrived(detail->invoice);
    DraftInvoiceRecord stored = detail->invoice;
    // What is typed and not yet saved stays as typed.
    if (record_ && commit_ && !commit_->pendingFields().empty() && record_->id == stored.id)
        stored = applyChangedFields(std::move(stored), *record_, commit_->pendingFields());
    // A text field typed in keeps the user's text whatever came: when
    // another value of it arrived (a colleague's change pulled), their text
    // is saved over the base they typed it over, so that it is kept with the
    // draft as a conflict shown beside the field instead of being replaced
    // under the cursor or written over the other value unseen. A field not
    // typed in (no key yet, or its text written) shows what came, and the
    // next keys start from that (TypedFields).
    const std::vector<std::string> texts = textFieldNames();
    const bool same = record_ && record_->id == stored.id;
    if (!same) typed_ = {};
    // A conflict of the draft settled, wherever the user chose: what its
    // fields were typed over is settled with it, and they show the draft.
    const bool settled = same && before && before->syncState == "conflict" && stored.syncState != "conflict";
    std::optional<std::string> metTyping;
    for (const auto& name : texts) {
        if (!same || !typed_.isTyped(name)) continue;
        const bool waiting = commit_ && std::find(commit_->pendingFields().begin(), commit_->pendingFields().end(),
                                                  name) != commit_->pendingFields().end();
        // The draft holds the field's text: it is written.
        if (!waiting && (settled || differingFields(*record_, detail->invoice, {name}).empty())) {
            typed_.written(detail->invoice, detail->invoice, {name});
            continue;
        }
        if (differingFields(*record_, stored, {name}).empty()) continue;
        const bool arrived = before && before->id == stored.id && !differingFields(*before, stored, {name}).empty();
        stored = applyChangedFields(std::move(stored), *record_, {name});
        if (arrived && !waiting && !metTyping) metTyping = name;
    }
    stored = typed_.arrived(detail->invoice, std::move(stored), texts);
    if (pendingTemplate_) stored.templateId = *pendingTemplate_;
    record_ = std::move(stored);
    lines_ = detail->lines;
    refresh();
    if (metTyping && commit_ && typed_.base())
        commit_->schedule(*record_, {*metTyping}, false,
                          applyChangedFields(detail->invoice, *typed_.base(), {*metTyping}));
    // A draft in conflict shows the banner wherever the panel is opened, until the choice.
    if (settledAt_ && *settledAt_ == detail->invoice) return;  // the choice is on its way
    settledAt_.reset();
    const auto conflicting = [](const std::string& state) { return state == raw(SyncState::conflict); };
    const bool inConflict = conflicting(detail->invoice.syncState) ||
                            std::any_of(detail->lines.begin(), detail->lines.end(),
                                        [&](const InvoiceLineRecord& line) { return conflicting(line.syncState); });
    if (commit_) commit_->conflictStateArrived(inConflict);
}

void InvoiceSettingsSidebar::setOrgSettings(std::optional<OrgSettingsRecord> org) {
    org_ = std::move(org);
    refresh();
}

void InvoiceSettingsSidebar::setInvoiceTemplates(std::vector<InvoiceTemplateRecord> templates) {
    templates_ = std::move(templates);
    refresh();
}

void InvoiceSettingsSidebar::setOffline(bool offline) {
    offline_ = offline;
    refresh();
}

// MARK: Edits

void InvoiceSettingsSidebar::revertUnsavedFields() {
    const auto fields = std::exchange(unsavedFields_, {});
    if (fields.empty() || !record_ || !stored_ || record_->id != stored_->id) return;
    // What the failed save held goes; what the user changed since stays.
    std::vector<std::string> reverted;
    for (const auto& field : fields)
        if (!commit_ || std::find(commit_->pendingFields().begin(), commit_->pendingFields().end(), field) ==
                            commit_->pendingFields().end())
            reverted.push_back(field);
    record_ = applyChangedFields(std::move(*record_), *stored_, reverted);
    refresh();
}

void InvoiceSettingsSidebar::schedule(const std::vector<std::string>& fields, bool debounce) {
    if (!record_ || !commit_) return;
    // A field edited again is no longer the failed save's to take back.
    std::erase_if(unsavedFields_, [&](const std::string& field) {
        return std::find(fields.begin(), fields.end(), field) != fields.end();
    });
    // Typing on in a field whose save still waits belongs to the same step.
    if (!(debounce && commit_->isWaiting()) && options_.beforeEdit) options_.beforeEdit();
    // What the edit is made over: each text field's base, the stored draft for the rest.
    std::optional<DraftInvoiceRecord> shown = stored_;
    if (shown && typed_.base() && shown->id == typed_.base()->id)
        shown = applyChangedFields(std::move(*shown), *typed_.base(), textFieldNames());
    commit_->schedule(*record_, fields, debounce, shown);
}

void InvoiceSettingsSidebar::showCustomerPicker(bool shown) { customerPicker_->setPresented(shown); }

void InvoiceSettingsSidebar::pickCustomer(const CustomerRecord& customer) {
    customer_ = customer;
    if (record_) {
        record_->customerId = customer.id;
        schedule({"customerId"}, false);
    }
    showCustomerPicker(false);
    refresh();
}

void InvoiceSettingsSidebar::addLine() {
    std::int64_t sortOrder = 0;
    if (!lines_.empty()) {
        sortOrder = std::max_element(lines_.begin(), lines_.end(), [](const auto& a, const auto& b) {
                        return a.sortOrder < b.sortOrder;
                    })->sortOrder + 1;
    }
    auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    if (!repository) return;
    if (options_.beforeEdit) options_.beforeEdit();
    // A local write: it runs to its end whether or not the panel stays.
    runInBackground(
        environment_.work ? *environment_.work : work_, this,
        [repository, id = invoiceId_, treatment = invoiceTreatment(), sortOrder](std::stop_token) mutable {
            return repository->addLine(id, treatment, std::string(), LineMode::hoursRate, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, sortOrder);
        },
        // The new line arrives with the live detail; a failure shows nothing.
        [](std::optional<InvoiceLineRecord>, std::exception_ptr) {});
}

void InvoiceSettingsSidebar::commitLine(const InvoiceLineRecord& line, InvoiceLineRecord started,
                                        const std::vector<std::string>& fields) {
    for (auto& own : lines_) {
        if (own.id == line.id) own = line;
    }
    if (totals_) totals_->setBreakdown(shownTotals());
    auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    if (!repository || !environment_.work) {
        setStatus(ui::InlineStatusBar::State::failure(lineFailedText));
        return;
    }
    if (options_.beforeEdit) options_.beforeEdit();
    // In the session's group: the save finishes after the panel has gone. The
    // line's write decides what somebody else changed since `started` (their
    // value stays, the user's is kept with the line as a conflict).
    QPointer<InvoiceSettingsSidebar> guard(this);
    runInBackground(
        *environment_.work, this,
        [repository, line, started, treatment = invoiceTreatment()](std::stop_token) mutable {
            if (repository->writeLineEdit(started, line, treatment).kind == FieldEditOutcome::Kind::gone)
                throw RecordGoneError("invoice_line", line.id);
        },
        [guard, line, fields](std::optional<bool> saved, std::exception_ptr error) {
            if (!guard) return;
            if (!saved) {
                guard->setStatus(ui::InlineStatusBar::State::failure(localSaveFailureText(lineFailedText, error)));
                return;
            }
            // Written: the row's fields follow the line again, from what was written.
            for (const LineSlot& slot : guard->lineRows_)
                if (slot.id == line.id && slot.editor) slot.editor->written(line, fields);
        });
}

void InvoiceSettingsSidebar::deleteLine(const InvoiceLineRecord& line) {
    const auto found =
        std::find_if(lines_.begin(), lines_.end(), [&](const InvoiceLineRecord& l) { return l.id == line.id; });
    if (found == lines_.end()) return;
    const InvoiceLineRecord target = *found;
    auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    if (!repository || !environment_.work) {
        setStatus(ui::InlineStatusBar::State::failure(lineDeleteFailedText));
        return;
    }
    if (options_.beforeEdit) options_.beforeEdit();
    runInBackground(
        *environment_.work, this, [repository, target](std::stop_token) mutable { repository->deleteLine(target); },
        [this](std::optional<bool> done, std::exception_ptr error) {
            if (!done) setStatus(ui::InlineStatusBar::State::failure(localSaveFailureText(lineDeleteFailedText, error)));
        });
}

void InvoiceSettingsSidebar::chooseIssueDate(TimePoint moment) {
    if (!record_) return;
    record_->issueDate = amsterdamDayString(moment);
    record_->dueDate = amsterdamDayString(InvoiceDueDate::dueDate(moment, record_->paymentTermsOverride,
                                                                  org_ ? org_->paymentTermsDays : std::nullopt));
    schedule({"issueDate", "dueDate"}, false);
    refresh();
}

void InvoiceSettingsSidebar::chooseDueDate(TimePoint moment) {
    if (!record_) return;
    record_->dueDate = amsterdamDayString(moment);
    schedule({"dueDate"}, false);
    refresh();
}

void InvoiceSettingsSidebar::choosePaymentTerm(int days) {
    if (!record_) return;
    record_->paymentTermsOverride = days == 0 ? std::nullopt : std::optional<std::int64_t>(days);
    const TimePoint issue = parseDay(record_->issueDate).value_or(environment_.clock->now());
    record_->dueDate = amsterdamDayString(InvoiceDueDate::dueDate(issue, record_->paymentTermsOverride,
                                                                  org_ ? org_->paymentTermsDays : std::nullopt));
    schedule({"paymentTermsOverride", "dueDate"}, false);
    refresh();
}

void InvoiceSettingsSidebar::chooseVat(VatTreatment treatment) {
    if (!record_) return;
    record_->vatTreatment = std::string(raw(treatment));
    schedule({"vatTreatment"}, false);
    refresh();
}

void InvoiceSettingsSidebar::chooseTemplate(const QString& templateId) {
    const std::optional<std::string> choice =
        templateId.isEmpty() ? std::nullopt : std::optional(templateId.toStdString());
    if (record_ && record_->templateId == choice) return;
    if (!record_ && !choice) return;
    std::optional<std::string> previous;
    if (record_) {
        previous = record_->templateId;
        // The panel's copy only: the server changes the stored draft.
        record_->templateId = choice;
        pendingTemplate_ = choice;
    }
    refresh();
    runSessionApiCall(
        environment_.work, work_, this, environment_.client ? environment_.client() : nullptr,
        [id = invoiceId_, choice](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.invoiceActions().setInvoiceTemplate(session, id, choice, stop);
            return true;
        },
        [this, previous, choice](std::optional<bool> done, std::exception_ptr error) {
            if (pendingTemplate_ == choice) pendingTemplate_.reset();
            if (done) {
                if (environment_.syncNow) environment_.syncNow();
                return;
            }
            if (record_) record_->templateId = previous;
            templateError_ = conflictMessage(error).value_or(templateFailedText);
            refresh();
            showTemplateAlert();
        },
        landWithoutScreen(environment_.syncNow, environment_.reportNotice, [](const std::exception_ptr& error) {
            return conflictMessage(error).value_or(templateFailedText);
        }));
}

void InvoiceSettingsSidebar::showTemplateAlert() {
    if (templateAlert_) templateAlert_->deleteLater();
    auto* box = ui::plainMessageBox(QMessageBox::Warning, QStringLiteral("Sjabloon wijzigen"),
                                    templateError_.value_or(QString()), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("templateAlert"));
    box->setTextFormat(Qt::PlainText);
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [this] { dismissTemplateError(); });
    templateAlert_ = box;
    box->open();
}

void InvoiceSettingsSidebar::dismissTemplateError() {
    templateError_.reset();
    if (templateAlert_) templateAlert_->close();
}

void InvoiceSettingsSidebar::setPortalLink(bool on) {
    if (!record_) return;
    // Off is a choice of its own: stored as false, not left to the customer or organisation.
    record_->portalLinkEnabled = on;
    schedule({"portalLinkEnabled"}, false);
    refresh();
}

void InvoiceSettingsSidebar::setOnlinePayment(bool on) {
    if (!record_) return;
    record_->idealEnabled = on;
    schedule({"idealEnabled"}, false);
    refresh();
}

std::vector<std::string> InvoiceSettingsSidebar::textFieldNames() const {
    std::vector<std::string> names;
    for (const auto& [name, row] : textRows_) names.push_back(name);
    return names;
}

std::optional<std::string> InvoiceSettingsSidebar::typingField() const {
    const QWidget* focus = window() ? window()->focusWidget() : nullptr;
    if (focus == nullptr) return std::nullopt;
    for (const auto& [name, row] : textRows_) {
        if (row->isAncestorOf(focus)) return name;
    }
    return std::nullopt;
}

void InvoiceSettingsSidebar::showConflict() {
    // The choice is on its way while the same kept changes wait.
    if (settledKeys_ && keptChange_.state && keptChange_.state->keys == *settledKeys_) return;
    settledKeys_.reset();
    showKeptChange(*conflictBanner_, keptChange_);
}

void InvoiceSettingsSidebar::editText(const std::string& field, const QString& text) {
    if (!record_) return;
    auto* target = textField(*record_, field);
    if (!target) return;
    typed_.typed(field);
    *target = text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
    schedule({field}, true);
}

}  // namespace brevanto
