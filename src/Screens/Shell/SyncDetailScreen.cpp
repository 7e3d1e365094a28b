#include "Screens/Shell/SyncDetailScreen.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

#include <QPointer>
#include <algorithm>

#include "App/BackgroundCall.hpp"
#include "Domain/RawValue.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/ConflictChoice.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ConflictBanner.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SyncChip.hpp"
#include "App/AppEnvironment.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "Screens/Shell/ShellTasks.hpp"
#include "Screens/Shell/ShellWidgets.hpp"
#include "UI/ControlSupport.hpp"

namespace brevanto::shell {
namespace {

const QString kLabels[5] = {QStringLiteral("Wachtende wijzigingen"), QStringLiteral("Conflicten"),
                            QStringLiteral("Laatste geslaagde sync"), QStringLiteral("Cursor"),
                            QStringLiteral("Apparaat-id")};

struct Diagnostics {
    std::int64_t pending = 0;
    std::int64_t conflicts = 0;
    std::optional<std::string> cursor;
    std::optional<std::string> lastSync;
    std::vector<SyncDetailScreen::KeptConflict> kept;
    std::vector<std::string> waitingFiles;  // receipts queued for upload, counted in `pending`
    std::vector<SyncDetailScreen::SetAsideEntry> setAside;
};

// What a kind of record is called, and the column that names one.
std::pair<QString, const char*> kindOf(SyncEntityType type) {
    switch (type) {
        case SyncEntityType::customer: return {QStringLiteral("Contact"), "SELECT company_name FROM customer WHERE id = ?"};
        case SyncEntityType::contact:
            return {QStringLiteral("Contactpersoon"), "SELECT name FROM contact_person WHERE id = ?"};
        case SyncEntityType::draftInvoice:
            return {QStringLiteral("Factuur"),
                    "SELECT COALESCE(invoice_number, local_draft_number) FROM draft_invoice WHERE id = ?"};
        case SyncEntityType::invoiceLine:
            return {QStringLiteral("Factuurregel"), "SELECT description FROM invoice_line WHERE id = ?"};
        case SyncEntityType::creditNote:
            return {QStringLiteral("Creditnota"), "SELECT invoice_number FROM credit_note WHERE id = ?"};
        case SyncEntityType::invoiceSchedule:
            return {QStringLiteral("Schema"),
                    "SELECT c.company_name FROM invoice_schedule s LEFT JOIN customer c ON c.id = s.customer_id "
                    "WHERE s.id = ?"};
        default: return {QStringLiteral("Record"), nullptr};
    }
}

// One entry per record with kept changes, oldest first, with its name.
std::vector<SyncDetailScreen::KeptConflict> keptConflicts(const RefusedChangeRepository& refused,
                                                          const AppDatabase& database) {
    std::vector<SyncDetailScreen::KeptConflict> kept;
    for (const RefusedChange& change : refused.all()) {
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const SyncDetailScreen::KeptConflict& k) {
            return k.entityType == change.entityType && k.entityId == change.entityId;
        });
        if (same != kept.end()) continue;
        SyncDetailScreen::KeptConflict conflict{change.entityType, change.entityId, {}, {}};
        database.read([&](DatabaseConnection& db) {
            if (const char* sql = kindOf(change.entityType).second)
                conflict.title = db.fetchValue<std::string>(sql, {change.entityId}).value_or("");
            conflict.view = keptChangeViewIn(db, change.entityType, change.entityId);
        });
        kept.push_back(std::move(conflict));
    }
    return kept;
}

// The changes set aside, each with the name of its record.
std::vector<SyncDetailScreen::SetAsideEntry> setAsideEntries(const DatabaseSyncStore& store) {
    std::vector<SyncDetailScreen::SetAsideEntry> entries;
    for (const auto& change : store.setAsideChanges()) {
        SyncDetailScreen::SetAsideEntry entry{change.entityType, {}};
        const auto type = fromRaw<SyncEntityType>(change.entityType);
        if (const char* sql = type ? kindOf(*type).second : nullptr) {
            store.database().read([&](DatabaseConnection& db) {
                entry.title = db.fetchValue<std::string>(sql, {change.entityId}).value_or("");
            });
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

QDateTime amsterdam(const QDateTime& moment) { return moment.toTimeZone(QTimeZone("Europe/Amsterdam")); }

QString hoursAndMinutes(const QDateTime& moment) { return amsterdam(moment).toString(QStringLiteral("HH:mm")); }

}  // namespace

QString SyncDetailScreen::lastSyncText(const std::optional<std::string>& lastSuccessfulSyncAt) {
    if (!lastSuccessfulSyncAt) return QStringLiteral("nog nooit");
    const QString text = QString::fromStdString(*lastSuccessfulSyncAt);
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid()) return QStringLiteral("nog nooit");
    static const char* months[] = {"jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"};
    const QDateTime local = amsterdam(moment);
    return QStringLiteral("%1 %2 %3 om %4")
        .arg(local.date().day())
        .arg(QString::fromLatin1(months[local.date().month() - 1]))
        .arg(local.date().year())
        .arg(hoursAndMinutes(moment));
}

QString SyncDetailScreen::cursorText(const std::optional<std::string>& cursor) {
    if (!cursor) return QStringLiteral("geen");
    return QString::fromStdString(*cursor).left(16) + QStringLiteral("…");
}

QString SyncDetailScreen::deviceIdText(const std::string& deviceId) { return QString::fromStdString(deviceId).left(8); }

QString SyncDetailScreen::conflictText(const KeptConflict& conflict) {
    QString named = kindOf(conflict.entityType).first;
    if (!conflict.title.empty()) named += QStringLiteral(" \u201C") + ui::ConflictBanner::isolatedText(QString::fromStdString(conflict.title), 60) + QStringLiteral("\u201D");
    return named + QStringLiteral(": ") + keptChangeSentence(conflict.view);
}

QString SyncDetailScreen::setAsideText(const std::vector<SetAsideEntry>& entries) {
    if (entries.empty()) return {};
    QStringList named;
    for (const SetAsideEntry& entry : entries) {
        const auto type = fromRaw<SyncEntityType>(entry.entityType);
        QString one = type ? kindOf(*type).first : QStringLiteral("Record");
        if (!entry.title.empty()) one += QStringLiteral(" \u201C") + QString::fromStdString(entry.title) + QStringLiteral("\u201D");
        named << one;
    }
    return (entries.size() == 1 ? QStringLiteral("Niet verstuurd: 1 wijziging kon niet worden gelezen en is apart gezet (")
                                : QStringLiteral("Niet verstuurd: %1 wijzigingen konden niet worden gelezen en zijn apart gezet (")
                                      .arg(entries.size())) +
           named.join(QStringLiteral(", ")) +
           QStringLiteral("). De andere wijzigingen gaan gewoon mee.");
}

SyncDetailScreen::SyncDetailScreen(AppEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("syncDetailScreen"));
    setProperty("navigationTitle", QStringLiteral("Synchronisatie"));
    using ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto column = centeredColumn(this, 640, Spacing::lg, Spacing::xl, true, false);
    auto* title = label(QStringLiteral("Synchronisatie"), TextStyle::title, ColorRole::ink);

    // The rows of the groups take the settings row's insets (FieldGroup::addRow).
    auto* statusHeader = new ui::SectionHeader(QStringLiteral("Status"));
    auto* chipGroup = new FieldGroup;
    auto* chipRow = new QWidget;
    auto* chip = syncChip(environment_, chipRow);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    Row{Gap(Spacing::sm), chip, Stretch}.attachTo(chipRow);
    chipGroup->addRow(chipRow);
    auto* failureGroup = new FieldGroup;
    failure_ = failureGroup;
    auto* failureBox = new QWidget;
    auto* failureTitle = label(QStringLiteral("Foutmelding"), TextStyle::labelMd, ColorRole::ink);
    failureMessage_ = label({}, TextStyle::bodySm, ColorRole::ink);
    failureMessage_->setObjectName(QStringLiteral("syncFailureMessage"));
    failureMessage_->setWordWrap(true);
    failureMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    failureTime_ = label({}, TextStyle::caption, ColorRole::ink);
    failureTime_->setObjectName(QStringLiteral("syncFailureTime"));
    Column{Gap(Spacing::xs), failureTitle, failureMessage_, failureTime_}.attachTo(failureBox);
    failureGroup->addRow(failureBox);
    auto* syncNow = secondaryButton(QStringLiteral("Nu synchroniseren"));
    syncNow->setObjectName(QStringLiteral("syncDetailSyncNow"));
    connect(syncNow, &QAbstractButton::clicked, this, [this] { environment_.syncNow(); });

    // Own changes the server refused: each with its choice, until it is made.
    conflictsSection_ = new QWidget;
    conflictsSection_->setObjectName(QStringLiteral("syncDetailConflicts"));
    auto* conflictsHeader = new ui::SectionHeader(QStringLiteral("Conflicten"));
    auto* conflictsBox = new QWidget;
    conflictsList_ = new QVBoxLayout(conflictsBox);
    conflictsList_->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    conflictsList_->setSpacing(Spacing::sm);
    Column{Gap(Spacing::sm), conflictsHeader, conflictsBox}.attachTo(conflictsSection_);
    conflictsSection_->hide();

    auto* diagnosticsHeader = new ui::SectionHeader(QStringLiteral("Diagnose"));
    auto* group = new FieldGroup;
    for (int i = 0; i < 5; ++i) {
        auto* row = new QWidget;
        auto* name = label(kLabels[i], TextStyle::bodySm, ColorRole::ink);
        values_[i] = label({}, TextStyle::bodySm, ColorRole::inkMuted);
        values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Row{Gap(Spacing::sm), name, Stretch, values_[i]}.attachTo(row);
        group->addRow(row);
    }
    // The receipts among the waiting changes, by name (the other programs' names: plain text).
    waitingFilesLabel_ = label({}, TextStyle::caption, ColorRole::inkMuted);
    waitingFilesLabel_->setObjectName(QStringLiteral("syncDetailWaitingFiles"));
    if (auto* plain = qobject_cast<ui::TokenLabel*>(waitingFilesLabel_)) plain->setBreaksAnywhere(true);
    waitingFilesLabel_->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    waitingFilesLabel_->hide();
    // Changes that could not be read: set aside, never sent, named here.
    setAsideLabel_ = label({}, TextStyle::caption, ColorRole::ink);
    setAsideLabel_->setObjectName(QStringLiteral("syncDetailSetAside"));
    setAsideLabel_->setWordWrap(true);
    setAsideLabel_->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    setAsideLabel_->hide();
    auto* note = label(QStringLiteral("Wijzigingen die je offline maakt staan in de wachtrij en gaan automatisch mee met "
                                      "de eerstvolgende synchronisatie."),
                       TextStyle::caption, ColorRole::inkMuted);
    note->setWordWrap(true);
    note->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    Column{
        title,
        Column{Gap(Spacing::sm), statusHeader, chipGroup, failureGroup, syncNow},
        conflictsSection_,
        Column{Gap(Spacing::sm), diagnosticsHeader, group, waitingFilesLabel_, setAsideLabel_, note},
        Stretch,
    }.appendTo(column.content);

    connect(&environment_, &AppEnvironment::syncStatusChanged, this, [this] {
        refreshStatus();
        // Keyed on the status text: a new text loads again.
        if (environment_.syncStatus().title() != loadedForLabel_) load();
    });
    // A finished pass moves the cursor and the last sync's time without a new status text.
    connect(&environment_, &AppEnvironment::syncPassFinished, this, &SyncDetailScreen::load);
    refreshStatus();
    refreshValues();
    load();
}

void SyncDetailScreen::refreshStatus() {
    const auto* failed = environment_.syncStatus().as<SyncDisplayStatus::Failed>();
    failure_->setVisible(failed != nullptr);
    if (failed != nullptr) {
        failureMessage_->setText(QString::fromStdString(failed->message));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(failed->at.time_since_epoch()).count();
        failureTime_->setText(QStringLiteral("Mislukt om ") + hoursAndMinutes(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())));
    }
}

void SyncDetailScreen::load() {
    loadedForLabel_ = environment_.syncStatus().title();
    const std::uint64_t sequence = loadSequence_.next();
    auto store = environment_.syncStore();
    auto dashboard = environment_.dashboard();
    auto records = environment_.records();
    runInBackground(
        this,
        [store, dashboard, records](std::stop_token) {
            // Each failing read falls back to its default, whatever came before.
            Diagnostics result;
            auto attempt = [](auto read, auto& into) {
                try {
                    into = read();
                } catch (...) {
                }
            };
            // The changes that wait as the sync chip counts them: the outbox's
            // and the receipts queued for upload (a shared file among them).
            if (records) {
                attempt([&] { return records->actionQueue.waitingChangeCount(); }, result.pending);
                attempt([&] { return records->actionQueue.waitingUploadNames(); }, result.waitingFiles);
            } else if (store) {
                attempt([&] { return store->pendingChangeCount(); }, result.pending);
            }
            if (store) {
                attempt([&] { return store->conflictCount(); }, result.conflicts);
                attempt([&] { return store->currentCursor(); }, result.cursor);
                attempt([&] { return setAsideEntries(*store); }, result.setAside);
            }
            if (dashboard) attempt([&] { return dashboard->fetchSummary().lastSuccessfulSyncAt; }, result.lastSync);
            if (records && store) attempt([&] { return keptConflicts(records->refusedChanges, store->database()); }, result.kept);
            return result;
        },
        [this, sequence](std::optional<Diagnostics> result, std::exception_ptr) {
            if (!loadSequence_.isNewest(sequence)) return;  // a later load replaces this one
            const Diagnostics values = result.value_or(Diagnostics{});
            pendingCount_ = values.pending;
            waitingFiles_ = values.waitingFiles;
            setAside_ = values.setAside;
            conflictCount_ = values.conflicts;
            cursor_ = values.cursor;
            lastSuccessfulSyncAt_ = values.lastSync;
            refreshValues();
            showConflicts(values.kept);
            emit loaded();
        });
}

void SyncDetailScreen::refreshValues() {
    values_[0]->setText(QString::number(pendingCount_));
    QStringList files;
    // Each name isolated: a right-to-left character in one turns no other around.
    for (const auto& name : waitingFiles_) files << QChar(0x2068) + QString::fromStdString(name) + QChar(0x2069);
    waitingFilesLabel_->setText(files.isEmpty() ? QString() : QStringLiteral("Wacht op upload: ") + files.join(QStringLiteral(", ")));
    waitingFilesLabel_->setVisible(!files.isEmpty());
    setAsideLabel_->setText(setAsideText(setAside_));
    setAsideLabel_->setVisible(!setAside_.empty());
    values_[1]->setText(QString::number(conflictCount_));
    values_[2]->setText(lastSyncText(lastSuccessfulSyncAt_));
    values_[3]->setText(cursorText(cursor_));
    values_[4]->setText(deviceIdText(environment_.deviceId()));
}

void SyncDetailScreen::showConflicts(const std::vector<KeptConflict>& conflicts) {
    if (conflicts == shownConflicts_) return;  // the banners (and their focus) stay as they are
    shownConflicts_ = conflicts;
    while (QLayoutItem* item = conflictsList_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();  // a banner whose button led here may still return
        }
        delete item;
    }
    for (const KeptConflict& conflict : conflicts) {
        auto* banner = new ui::ConflictBanner(conflictText(conflict));
        banner->setObjectName(QStringLiteral("syncConflictBanner"));
        banner->setKeepLocalOffered(conflict.view.takesEdits);
        banner->setFieldVersions(conflict.view.fields);
        // A choice the keyboard comes to is scrolled into view, whatever the reason above it.
        for (QWidget* choice : {static_cast<QWidget*>(banner->keepLocalButton()), static_cast<QWidget*>(banner->loadServerButton())})
            choice->installEventFilter(this);
        connect(banner, &ui::ConflictBanner::keepLocalRequested, this, [this, conflict] { choose(conflict, true); });
        connect(banner, &ui::ConflictBanner::loadServerRequested, this, [this, conflict] { choose(conflict, false); });
        conflictsList_->addWidget(banner);
    }
    conflictsSection_->setVisible(!conflicts.empty());
}

void SyncDetailScreen::choose(const KeptConflict& conflict, bool applyAgain) {
    auto records = environment_.records();
    if (!records) return;
    // The user's choice is the session's work: it lands even when this screen
    // has gone by then, and the sync after it pushes what is applied again.
    QPointer<AppEnvironment> environment(&environment_);
    brevanto::runInBackground(
        environment_.sessionWork(), &environment_,
        [records, conflict, applyAgain](std::stop_token) {
            chooseConflictVersion(records->refusedChanges, conflict.entityType, conflict.entityId, applyAgain);
        },
        [environment](std::optional<bool>, std::exception_ptr) {
            if (environment) environment->syncNow();
        });
}

bool SyncDetailScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (auto* choice = qobject_cast<QWidget*>(watched)) {
            for (QWidget* up = choice->parentWidget(); up != nullptr; up = up->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                    scroll->ensureWidgetVisible(choice);
                    break;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString SyncDetailScreen::value(const QString& rowLabel) const {
    for (int i = 0; i < 5; ++i) {
        if (kLabels[i] == rowLabel) return values_[i]->text();
    }
    return {};
}

}  // namespace brevanto::shell
