/*
 * Gathers diagnostic facts about the program and its sync state, shows them as rows and copies
 * them as one plain-text report. The model reads the stored facts on a worker into a single Loaded
 * value and emits changed(), which the screen answers with refresh(). The sync status, sign-in
 * error, font error and device id are not part of that value; they are read again whenever rows or
 * report are made. Optional sources go through orNeutral, so one that is unset or throws yields a
 * neutral value. The first refresh() builds the rows and later ones only fill them, which ties
 * them to a fixed order of facts.
 */
#include "Screens/Settings/DebugSettingsScreen.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include <chrono>
#include <sstream>

#include "App/BackgroundCall.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Screens/Settings/AppVersion.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Format = ui::BrevantoFormat;

namespace {

// T is named by the caller rather than deduced, so the neutral value may be written as
// std::nullopt or {}. F has to be testable as a bool, as std::function is; a bare capturing lambda
// would not compile here.
template <typename T, typename F>
T orNeutral(const F& read, T neutral) {
    // An unset source counts the same as a failing one; calling an empty std::function would throw
    // std::bad_function_call.
    if (!read) return neutral;
    try {
        return read();
    } catch (...) {
        // The exception ends here, so one unreadable source costs one fact and the remaining facts
        // still come through.
        return neutral;
    }
}

QString dateAndTime(TimePoint moment) { return Format::shortDate(moment) + QStringLiteral(" om ") + Format::shortTime(moment); }

// Strips one pair of quotes, and only when both ends carry the same mark: "40" in double quotes
// becomes 40, while a value quoted on one side only comes back unchanged. The size test keeps a
// lone quote mark from counting as both its own opening and closing mark.
std::string unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

// Scans the text line by line and keeps the last NAME and VERSION_ID it meets. Without a NAME line
// the name stays "Linux"; without a version the name stands alone.
QString platformVersionString(std::string_view osRelease) {
    std::string name = "Linux";
    std::string version;
    std::istringstream lines{std::string(osRelease)};
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can match only at the start of the line, so PRETTY_NAME= is not
        // taken for NAME=. The 5 skips the length of "NAME=", as the 11 below skips "VERSION_ID=".
        if (line.rfind("NAME=", 0) == 0) name = unquoted(line.substr(5));
        if (line.rfind("VERSION_ID=", 0) == 0) version = unquoted(line.substr(11));
    }
    if (version.empty()) return QString::fromStdString(name);
    std::vector<std::string> parts;
    std::istringstream pieces(version);
    for (std::string piece; std::getline(pieces, piece, '.');) parts.push_back(piece);
    // The version is not empty here, so getline has produced at least one piece and parts[0]
    // exists. "12" stays "12", "24.04" gives "24.04", "40.1.2" gives "40.1.2" and "40.1.0" gives
    // "40.1".
    std::string shown = parts[0];
    if (parts.size() > 1) shown += "." + parts[1];
    // The patch is compared as text, so only the exact piece "0" is dropped; a fourth piece is
    // never shown.
    if (parts.size() > 2 && parts[2] != "0") shown += "." + parts[2];
    return QString::fromStdString(name + " " + shown);
}

QString platformVersionString() {
    // The first file that opens decides the result, even if it holds neither key; the second path
    // is tried only when the first cannot be opened.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) return platformVersionString(file.readAll().toStdString());
    }
    return QStringLiteral("Linux");
}

// Needs the application object to exist, since Qt derives the executable's path from it. A missing
// file or an invalid time gives no date, which buildTimeText() words as "onbekend" when the
// environment holds none.
std::optional<TimePoint> appBuildDate() {
    const QFileInfo info(QCoreApplication::applicationFilePath());
    if (!info.exists()) return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) return std::nullopt;
    return TimePoint(std::chrono::milliseconds(modified.toMSecsSinceEpoch()));
}

DebugReportModel::DebugReportModel(const SettingsEnvironment& environment, TimerFactory timers, QObject* parent)
    : QObject(parent), environment_(environment), timers_(std::move(timers)) {}

// Members are destroyed in reverse order of declaration, so work_ goes first, while the loaded
// facts and the generation counter that a finished load uses still exist.
DebugReportModel::~DebugReportModel() = default;

// Starts a fresh reading and returns at once; loaded() keeps its former facts until the result has
// landed. Several loads may overlap, and the generation number decides which of them may write.
void DebugReportModel::load() {
    const std::uint64_t generation = generation_.next();
    // The worker gets its own copy of the sources, so it does not reach into the model, which may
    // be gone before the reading ends.
    const SettingsEnvironment sources = environment_;
    runInBackground(
        work_, this,
        [sources](std::stop_token) {
            Loaded loaded;
            // Read before the font counts, which are asked for this organisation. A missing or
            // failing id becomes an empty string, and the font source is then called with that.
            loaded.orgId = orNeutral<std::optional<std::string>>(sources.storedOrganizationId, std::nullopt).value_or("");
            // The counts need an argument, so the call is wrapped in a function without one. The
            // wrapper is made only when the source is set: a wrapper around an unset source would
            // itself count as set and get past the test in orNeutral.
            const auto fonts = orNeutral<OrgFontSync::ManifestCounts>(
                sources.orgFontCounts ? std::function<OrgFontSync::ManifestCounts()>(
                                            [&] { return sources.orgFontCounts(loaded.orgId); })
                                   : std::function<OrgFontSync::ManifestCounts()>(),
                OrgFontSync::ManifestCounts{});
            loaded.fontFiles = fonts.filesOnDisk;
            loaded.fontVariants = fonts.knownVariants;
            loaded.pendingCount = orNeutral<std::int64_t>(sources.storedPendingCount, 0);
            loaded.conflictCount = orNeutral<std::int64_t>(sources.storedConflictCount, 0);
            loaded.cursor = orNeutral<std::optional<std::string>>(sources.syncCursor, std::nullopt);
            loaded.lastSuccessfulSyncAt = orNeutral<std::optional<std::string>>(sources.lastSuccessfulSyncAt, std::nullopt);
            for (const auto& action : orNeutral<std::vector<PendingAction>>(sources.pendingActions, {})) {
                // Actions without an error are merely waiting; they add nothing to the error list,
                // which is separate from the pending count above.
                if (!action.lastError) continue;
                // Only the first 8 characters of the invoice id are shown, followed by an
                // ellipsis: id 3f2a9c1b-77d0 after 3 attempts reads "Wachtende actie (markPaid,
                // factuur 3f2a9c1b…, 3×)".
                loaded.actionErrors.push_back(
                    {QUuid::createUuid(),
                     QStringLiteral("Wachtende actie (markPaid, factuur ") +
                         QString::fromStdString(action.invoiceId).left(8) + QStringLiteral("…, ") +
                         QString::number(action.attempts) + QStringLiteral("×)"),
                     QString::fromStdString(*action.lastError)});
            }
            for (const auto& upload : orNeutral<std::vector<PendingUploadRecord>>(sources.pendingUploads, {})) {
                if (!upload.lastError) continue;
                loaded.uploadErrors.push_back({QUuid::createUuid(),
                                               QStringLiteral("Bon-upload (") + QString::fromStdString(upload.source) +
                                                   QStringLiteral(", ") + QString::number(upload.attempts) +
                                                   QStringLiteral("×)"),
                                               QString::fromStdString(*upload.lastError)});
            }
            return loaded;
        },
        [this, generation](std::optional<Loaded> loaded, std::exception_ptr) {
            // Of two overlapping loads with generations 1 and 2, only 2 may write, whichever ends
            // first. A reading that brought no result leaves the former facts standing and emits
            // nothing.
            if (!generation_.isNewest(generation) || !loaded) return;
            // The facts are replaced as a whole, so a refresh cannot mix the counts of one reading
            // with the errors of another.
            loaded_ = std::move(*loaded);
            emit changed();
        });
}

// Puts the live errors first (sync, then sign-in) and the stored ones of the last load after them.
// The sync and sign-in entries get a new id on every call, so two lists with the same errors still
// differ in their ids; compare them by label and detail.
std::vector<DebugReportModel::ErrorEntry> DebugReportModel::allErrors() const {
    std::vector<ErrorEntry> all;
    const SyncDisplayStatus status = orNeutral<SyncDisplayStatus>(environment_.syncStatus, SyncDisplayStatus{});
    if (const auto* failed = status.as<SyncDisplayStatus::Failed>())
        all.push_back({QUuid::createUuid(), QStringLiteral("Synchronisatie — ") + dateAndTime(failed->at),
                       QString::fromStdString(failed->message)});
    if (const auto detail = orNeutral<std::optional<std::string>>(environment_.loginErrorDetail, std::nullopt))
        all.push_back({QUuid::createUuid(), QStringLiteral("Inloggen"), QString::fromStdString(*detail)});
    all.insert(all.end(), loaded_.actionErrors.begin(), loaded_.actionErrors.end());
    all.insert(all.end(), loaded_.uploadErrors.begin(), loaded_.uploadErrors.end());
    return all;
}

// A stored time that cannot be parsed reads the same as no sync at all: "nog nooit".
QString DebugReportModel::lastSyncText() const {
    if (!loaded_.lastSuccessfulSyncAt) return QStringLiteral("nog nooit");
    const auto moment = Format::parseWireDate(*loaded_.lastSuccessfulSyncAt);
    return moment ? dateAndTime(*moment) : QStringLiteral("nog nooit");
}

QString DebugReportModel::buildTimeText() const {
    return environment_.buildDate ? dateAndTime(*environment_.buildDate) : QStringLiteral("onbekend");
}

QString DebugReportModel::statusLabel() const {
    return QString::fromStdString(orNeutral<SyncDisplayStatus>(environment_.syncStatus, SyncDisplayStatus{}).title());
}

QString DebugReportModel::fontLastErrorText() const {
    const auto error = orNeutral<std::optional<std::string>>(environment_.orgFontLastError, std::nullopt);
    return error ? QString::fromStdString(*error) : QStringLiteral("geen");
}

// Lists the facts in the order refresh() shows them, but from its own list: a fact added in one
// place has to be added in the other as well. The stored facts are those of the last finished
// load, so before the first one the counts read 0 and the organisation id "onbekend".
QString DebugReportModel::makeDebugReport() const {
    // Without a clock the report still comes (the program always gives the environment's).
    const TimePoint now = environment_.clock ? environment_.clock->now() : TimePoint{};
    const auto text = [](const std::function<std::string()>& read) {
        return QString::fromStdString(orNeutral<std::string>(read, std::string()));
    };
    QStringList lines{
        QStringLiteral("Brevanto — debugrapport"),
        QStringLiteral("Gegenereerd: ") + dateAndTime(now),
        QString(),
        QStringLiteral("Build"),
        QStringLiteral("  Versie: ") + environment_.appVersion,
        QStringLiteral("  Type: Release"),
        QStringLiteral("  Build-tijd: ") + buildTimeText(),
        QStringLiteral("  Platform: ") + environment_.platform,
        QString(),
        QStringLiteral("Server"),
        QStringLiteral("  Base-URL: ") + QString::fromStdString(environment_.baseURL),
        QString(),
        QStringLiteral("Synchronisatie"),
        QStringLiteral("  Status: ") + statusLabel(),
        QStringLiteral("  Laatste geslaagde sync: ") + lastSyncText(),
        QStringLiteral("  Wachtende wijzigingen: ") + QString::number(loaded_.pendingCount),
        QStringLiteral("  Conflicten: ") + QString::number(loaded_.conflictCount),
        QStringLiteral("  Cursor: ") + (loaded_.cursor ? QString::fromStdString(*loaded_.cursor) : QStringLiteral("geen")),
        QString(),
        QStringLiteral("Account"),
        QStringLiteral("  Organisatie-id: ") +
            (loaded_.orgId.empty() ? QStringLiteral("onbekend") : QString::fromStdString(loaded_.orgId)),
        QStringLiteral("  Apparaat-id: ") + text(environment_.deviceId),
        QString(),
        QStringLiteral("Lettertypen"),
        QStringLiteral("  Bestanden op schijf: ") + QString::number(loaded_.fontFiles),
        QStringLiteral("  Bekende varianten: ") + QString::number(loaded_.fontVariants),
        QStringLiteral("  Laatste sync-fout: ") + fontLastErrorText(),
        QString(),
        QStringLiteral("Laatste fouten"),
    };
    const auto errors = allErrors();
    // The heading "Laatste fouten" is always in the report, so an empty list gets a line of its
    // own instead of ending the text on a bare heading.
    if (errors.empty()) lines << QStringLiteral("  Geen bekende fouten.");
    for (const auto& entry : errors) lines << QStringLiteral("  ") + entry.label + QStringLiteral(": ") + entry.detail;
    return lines.join(QLatin1Char('\n'));
}

void DebugReportModel::copyReport(ui::Clipboard& clipboard) {
    clipboard.setText(makeDebugReport());
    // Set before changed() is emitted, because the screen picks the button's text and icon from
    // isCopied() in answer to that signal.
    copied_ = true;
    emit changed();
    // Every press has its own 2 s; the first to end clears the label.
    auto timer = timers_(this);
    // The plain pointer stays usable after the unique_ptr has moved into copyTimers_, which keeps
    // the timer alive beyond this function. Presses at 0 s and 1 s give timeouts at 2 s and 3 s;
    // the label returns at 2 s and the second timeout finds copied_ already false.
    SingleShotTimer* raw = timer.get();
    raw->onTimeout = [this] {
        copied_ = false;
        emit changed();
    };
    raw->start(std::chrono::seconds(2));
    copyTimers_.push_back(std::move(timer));
}

DebugSettingsScreen::DebugSettingsScreen(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<DebugReportModel>(environment, environment.timers ? environment.timers : qtTimerFactory())),
      clipboard_(environment.clipboard ? *environment.clipboard : ui::Clipboard::system()) {
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap;
    setObjectName(QStringLiteral("settings.debug"));
    copy_ = new ui::BrevantoButton(QStringLiteral("Kopieer bugmelding"), ui::ButtonTreatment::primary);
    copy_->setObjectName(QStringLiteral("debug.copy"));
    copy_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* content = new QWidget;
    Column{Bind(&column_), Gap(Spacing::lg), copy_}.attachTo(content);
    ui::installPaneScaffold(this, QStringLiteral("Debug"), content);
    connect(copy_, &QAbstractButton::clicked, this, [this] { model_->copyReport(clipboard_); });
    connect(model_.get(), &DebugReportModel::changed, this, &DebugSettingsScreen::refresh);
    const auto statusChanged = [this] {
        const QString status = model_->statusLabel();
        refresh();
        // A new status text (a sync started, ended or failed): read again.
        if (started_ && status != lastStatus_) model_->load();
    };
    // Both hooks may be unset. A changed status or sign-in error then shows up with the next
    // refresh that something else causes, since both are read live.
    if (environment.onSyncStatusChanged) environment.onSyncStatusChanged(this, statusChanged);
    if (environment.onLoginErrorChanged) environment.onLoginErrorChanged(this, statusChanged);
    // Builds the rows right away with neutral values, so the page has its full layout before any
    // source has been read.
    refresh();
    ui::startWhenFirstShown(this, [this] {
        started_ = true;
        model_->load();
    });
}

// Cut before the members are destroyed, so that a late changed() cannot call refresh() on a screen
// that is partly gone.
DebugSettingsScreen::~DebugSettingsScreen() { disconnect(model_.get(), nullptr, this, nullptr); }

void DebugSettingsScreen::refresh() {
    // Runs on each changed(), also when only the copy label changed, so the steps below must be
    // cheap to repeat and must not disturb rows the user is reading.
    const bool copied = model_->isCopied();
    copy_->setText(copied ? QStringLiteral("Gekopieerd") : QStringLiteral("Kopieer bugmelding"));
    copy_->setLeadingIcon(copied ? ui::BrevantoIcon::check : ui::BrevantoIcon::copy);
    lastStatus_ = model_->statusLabel();
    const auto& l = model_->loaded();
    const auto& s = model_->environment();
    const auto read = [](const std::function<std::string()>& f) {
        return QString::fromStdString(orNeutral<std::string>(f, std::string()));
    };
    using Facts = std::vector<std::pair<QString, QString>>;
    const std::vector<std::pair<QString, Facts>> sections{
        {QStringLiteral("Build"),
         {{QStringLiteral("Versie"), s.appVersion},
          {QStringLiteral("Type"), QStringLiteral("Release")},
          {QStringLiteral("Build-tijd"), model_->buildTimeText()},
          {QStringLiteral("Platform"), s.platform}}},
        {QStringLiteral("Server"), {{QStringLiteral("Base-URL"), QString::fromStdString(s.baseURL)}}},
        {QStringLiteral("Synchronisatie"),
         {{QStringLiteral("Status"), model_->statusLabel()},
          {QStringLiteral("Laatste geslaagde sync"), model_->lastSyncText()},
          {QStringLiteral("Wachtende wijzigingen"), QString::number(l.pendingCount)},
          {QStringLiteral("Conflicten"), QString::number(l.conflictCount)},
          {QStringLiteral("Cursor"), l.cursor ? QString::fromStdString(*l.cursor) : QStringLiteral("geen")}}},
        {QStringLiteral("Account"),
         {{QStringLiteral("Organisatie-id"),
           l.orgId.empty() ? QStringLiteral("onbekend") : QString::fromStdString(l.orgId)},
          {QStringLiteral("Apparaat-id"), read(s.deviceId)}}},
        {QStringLiteral("Lettertypen"),
         {{QStringLiteral("Bestanden op schijf"), QString::number(l.fontFiles)},
          {QStringLiteral("Bekende varianten"), QString::number(l.fontVariants)},
          {QStringLiteral("Laatste sync-fout"), model_->fontLastErrorText()}}},
    };
    // The facts keep their rows and take the new values (a sync changes them
    // while the page is open); only the list of errors is laid out anew, and
    // only when it changed.
    if (body_ == nullptr) {
        // Done once. Each value label is stored in factValues_ in the order of the sections and
        // their facts, and that order is the only link between a label and its fact.
        body_ = new QWidget;
        std::vector<ui::layout::BoxItem> boxes{ui::layout::Gap(Spacing::lg)};
        for (const auto& [title, facts] : sections) {
            auto* group = new ui::SettingsGroup(false);
            for (const auto& fact : facts) {
                auto* value = new ui::LabeledValueText(QString());
                auto* row = new ui::LabeledRow(fact.first, value);
                ui::applySettingsRowShape(row);
                group->addRow(row);
                factValues_.push_back(value);
            }
            boxes.emplace_back(ui::headedSection(title, {group}));
        }
        errorsSection_ = ui::headedSection(QStringLiteral("Laatste fouten"), {});
        boxes.emplace_back(errorsSection_);
        ui::layout::Column(std::move(boxes)).attachTo(body_);
        column_->addWidget(body_);
    }
    // The index runs on across the sections: 4 build facts take 0 to 3, the server's takes 4, so
    // the sync status is at 5 and the last of the 15 facts at 14. The number and order of facts
    // must therefore not depend on the data; an absent value needs a text such as "geen", not a
    // missing entry.
    std::size_t index = 0;
    for (const auto& section : sections) {
        for (const auto& fact : section.second) factValues_[index++]->label()->setText(fact.second);
    }
    showErrors(model_->allErrors());
}

void DebugSettingsScreen::showErrors(const std::vector<DebugReportModel::ErrorEntry>& errors) {
    std::vector<std::pair<QString, QString>> shown;
    for (const auto& entry : errors) shown.emplace_back(entry.label, entry.detail);
    // Labels and details are compared and ids left out, since those are new on every call. Leaving
    // early also keeps any text the user has selected in an error. The null test lets the first
    // call through, when an empty list equals the empty shownErrors_.
    if (errorsGroup_ != nullptr && shown == shownErrors_) return;
    shownErrors_ = shown;
    // Deleting the old group also takes it out of the section's layout, so the new one replaces it
    // instead of appearing below it. On the first call the pointer is null and nothing happens.
    delete errorsGroup_;
    auto* group = new ui::SettingsGroup(false);
    if (errors.empty()) {
        group->addRow(new ui::SettingsRow(QStringLiteral("Geen bekende fouten"), ui::BrevantoIcon::check, std::nullopt,
                                          false, Colors::fg));
    }
    for (const auto& entry : errors) {
        auto* row = new QWidget;
        auto* detail = new ui::TokenLabel(entry.detail, Style::bodySm, Colors::fg);
        detail->setWordWrap(true);
        // An error text can be selected by itself, with mouse or keyboard, without copying the
        // whole report.
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        ui::layout::Column{ui::layout::Gap(Spacing::xs), new ui::TokenLabel(entry.label, Style::labelMd, Colors::fg),
                           detail}
            .attachTo(row);
        ui::applySettingsRowShape(row);
        group->addRow(row);
    }
    errorsGroup_ = group;
    errorsSection_->layout()->addWidget(group);
}

}  // namespace brevanto
