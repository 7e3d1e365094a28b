#include "Screens/Shell/SyncDetailScreen.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SyncChip.hpp"
#include "App/AppEnvironment.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "Screens/Shell/ShellTasks.hpp"
#include "Screens/Shell/ShellWidgets.hpp"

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
};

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
    auto* note = label(QStringLiteral("Wijzigingen die je offline maakt staan in de wachtrij en gaan automatisch mee met "
                                      "de eerstvolgende synchronisatie."),
                       TextStyle::caption, ColorRole::inkMuted);
    note->setWordWrap(true);
    note->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    Column{
        title,
        Column{Gap(Spacing::sm), statusHeader, chipGroup, failureGroup, syncNow},
        Column{Gap(Spacing::sm), diagnosticsHeader, group, note},
        Stretch,
    }.appendTo(column.content);

    connect(&environment_, &AppEnvironment::syncStatusChanged, this, [this] {
        refreshStatus();
        // Keyed on the status text: a new text loads again.
        if (environment_.syncStatus().title() != loadedForLabel_) load();
    });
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
    const std::uint64_t sequence = ++loadSequence_;
    auto store = environment_.syncStore();
    auto dashboard = environment_.dashboard();
    runInBackground(
        this,
        [store, dashboard](std::stop_token) {
            // Each failing read falls back to its default, whatever came before.
            Diagnostics result;
            auto attempt = [](auto read, auto& into) {
                try {
                    into = read();
                } catch (...) {
                }
            };
            if (store) {
                attempt([&] { return store->pendingChangeCount(); }, result.pending);
                attempt([&] { return store->conflictCount(); }, result.conflicts);
                attempt([&] { return store->currentCursor(); }, result.cursor);
            }
            if (dashboard) attempt([&] { return dashboard->fetchSummary().lastSuccessfulSyncAt; }, result.lastSync);
            return result;
        },
        [this, sequence](std::optional<Diagnostics> result, std::exception_ptr) {
            if (sequence != loadSequence_) return;  // a later load replaces this one
            const Diagnostics values = result.value_or(Diagnostics{});
            pendingCount_ = values.pending;
            conflictCount_ = values.conflicts;
            cursor_ = values.cursor;
            lastSuccessfulSyncAt_ = values.lastSync;
            refreshValues();
            emit loaded();
        });
}

void SyncDetailScreen::refreshValues() {
    values_[0]->setText(QString::number(pendingCount_));
    values_[1]->setText(QString::number(conflictCount_));
    values_[2]->setText(lastSyncText(lastSuccessfulSyncAt_));
    values_[3]->setText(cursorText(cursor_));
    values_[4]->setText(deviceIdText(environment_.deviceId()));
}

QString SyncDetailScreen::value(const QString& rowLabel) const {
    for (int i = 0; i < 5; ++i) {
        if (kLabels[i] == rowLabel) return values_[i]->text();
    }
    return {};
}

}  // namespace brevanto::shell
