/*
 * Pages through the organisation's audit entries and draws them as rows with labels, icons and
 * relative times. The model holds the entries, the next offset, the loading flag and the last
 * error, and emits changed() when a request starts and when it ends. The screen answers each of
 * those signals by rebuilding its whole body from the model, so no widget holds state that has to
 * be kept in step. The first page is asked for when the pane is first shown, and the button in the
 * body asks for the next ones.
 */
#include "Screens/Settings/AuditLogScreen.hpp"

#include <QVBoxLayout>

#include <map>

#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/NotificationAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "UI/AuditFeedRow.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/PaneAlerts.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SectionHeader.hpp"

namespace brevanto {

using APIError = SyncAPIClient::APIError;
namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {

// Rethrows the stored exception to find its type, since an exception_ptr can't be inspected
// directly. Rate limiting and an expired session have their own texts; a null error, another API
// error or a foreign exception falls through to the general text, which depends on whether the
// first page or a later one failed.
QString failureText(const std::exception_ptr& error, bool first) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        if (apiError.errorCase() == APIError::Case::rateLimited)
            return QStringLiteral("Te veel verzoeken. Wacht even en probeer opnieuw.");
        if (apiError.errorCase() == APIError::Case::unauthorized) return QStringLiteral("Sessie verlopen. Log opnieuw in.");
    } catch (...) {
    }
    return first ? QStringLiteral("Laden is niet gelukt. Controleer je verbinding.")
                 : QStringLiteral("Meer laden is niet gelukt.");
}

}  // namespace

AuditLogModel::AuditLogModel(ClientSource client, std::function<bool()> isOffline, QObject* parent)
    : QObject(parent), client_(std::move(client)), isOffline_(std::move(isOffline)) {}

AuditLogModel::~AuditLogModel() = default;

// Asks for the list from offset 0 again. While offline it returns before touching any state and
// emits nothing, so entries already loaded stay and the caller has to redraw by itself.
void AuditLogModel::load() {
    if (isOffline()) return;  // nothing is asked while offline
    errorMessage_.reset();
    request(0, true);
}

void AuditLogModel::loadMore() {
    // One page at a time: a second request at the same offset_ would append the same entries
    // twice.
    if (loading_ || !hasMore_) return;
    request(offset_, false);
}

// Shared by the first and later pages; first decides whether the answer replaces or extends the
// list. loading_ is set before changed() so that the redraw it triggers already shows the spinner,
// and the completion clears it before its own changed() for the same reason.
void AuditLogModel::request(std::int64_t offset, bool first) {
    loading_ = true;
    emit changed();
    runApiCall(
        work_, this, client_ ? client_() : nullptr,
        [offset](const SyncAPIClient& client, std::stop_token stop) {
            // The call uses its own copy of offset and the constant limit, so it reads none of the
            // model's fields while it runs.
            return client.notifications().fetchAuditLog(limit, offset, stop);
        },
        [this, first](std::optional<FetchAuditLogResp> page, std::exception_ptr error) {
            loading_ = false;
            if (page) {
                if (first) {
                    entries_ = std::move(page->entries);
                    // The next page starts one page size further: after the first page offset_ is
                    // 50, after the second 100, even if a page brought 48 entries.
                    offset_ = limit;
                } else {
                    entries_.insert(entries_.end(), page->entries.begin(), page->entries.end());
                    offset_ += limit;  // the page size, not the count received
                }
                hasMore_ = page->hasMore;
            } else {
                // The entries and offset_ stay as they were, so after a failed third page (offset
                // 100) loadMore() asks for offset 100 again.
                errorMessage_ = failureText(error, first);
            }
            emit changed();
        });
}

QString AuditLogModel::actionLabel(const std::string& action) {
    static const std::map<std::string, QString, std::less<>> labels{
        {"invoice.created", "Factuur aangemaakt"},
        {"invoice.updated", "Factuur bijgewerkt"},
        {"invoice.marked_ready", "Factuur gereedgemeld"},
        {"invoice.scheduled", "Factuur ingepland"},
        {"invoice.sent", "Factuur verstuurd"},
        {"invoice.credit_note_created", "Creditnota aangemaakt"},
        {"payment.registered", "Betaling geregistreerd"},
        {"payment.deleted", "Betaling verwijderd"},
        {"customer.created", "Klant aangemaakt"},
        {"customer.updated", "Klant bijgewerkt"},
        {"customer.archived", "Klant gearchiveerd"},
        {"customer.unarchived", "Klant hersteld"},
        {"schedule.saved", "Factuurschema opgeslagen"},
        {"schedule.deleted", "Factuurschema verwijderd"},
        {"day_off.saved", "Vrije dag opgeslagen"},
        {"incoming_invoice.categorized", "Inkomende factuur gecategoriseerd"},
        {"incoming_invoice.dismissed", "Inkomende factuur afgewezen"},
        {"incoming_invoice.linked", "Inkomende factuur gekoppeld"},
        {"transaction.matched", "Transactie gekoppeld"},
        {"transaction.categorized", "Transactie gecategoriseerd"},
        {"transaction.unmatched", "Transactiekoppeling verwijderd"},
        {"org.activated", "Organisatie geactiveerd"},
        {"org.deactivated", "Organisatie gedeactiveerd"},
        {"user.blocked", "Gebruiker geblokkeerd"},
        {"user.unblocked", "Gebruiker gedeblokkeerd"},
        {"font.uploaded", "Lettertype geüpload"},
        {"font.deleted", "Lettertype verwijderd"},
        {"organization.logo_uploaded", "Logo geüpload"},
        {"user.avatar_uploaded", "Profielfoto gewijzigd"},
        {"org_variable.created", "Variabele aangemaakt"},
    };
    // An action without a label is still readable: "report.sent_again" becomes "report sent
    // again". A new server action therefore needs no change here, but it shows in the server's
    // words until it gets an entry in the map.
    if (const auto found = labels.find(action); found != labels.end()) return found->second;
    QString text = QString::fromStdString(action);
    text.replace(QLatin1Char('.'), QLatin1Char(' '));
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

// Compares exact entity types; one that isn't listed, such as "font", gets the settings icon.
ui::BrevantoIcon AuditLogModel::entityIcon(const std::string& entityType) {
    using ui::BrevantoIcon;
    if (entityType == "invoice") return BrevantoIcon::facturen;
    if (entityType == "customer") return BrevantoIcon::contacten;
    if (entityType == "schedule" || entityType == "day_off") return BrevantoIcon::agenda;
    if (entityType == "incoming_invoice") return BrevantoIcon::email;
    if (entityType == "bank_transaction") return BrevantoIcon::bank;
    if (entityType == "organization" || entityType == "user") return BrevantoIcon::shield;
    return BrevantoIcon::instellingen;
}

QString AuditLogModel::relativeTime(const std::string& timestamp, TimePoint now) {
    const auto moment = ui::BrevantoFormat::parseWireDate(timestamp);
    if (!moment) return QString::fromStdString(timestamp);
    return ui::BrevantoFormat::relativeDateTime(*moment, now);
}

// The clock is kept by reference, so a clock given in the environment must outlive the screen. The
// column must exist before the first refresh(), which inserts the body into it.
AuditLogScreen::AuditLogScreen(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<AuditLogModel>(environment.client, environment.isOffline)),
      clock_(environment.clock ? *environment.clock : SystemClock::shared()) {
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap;
    setObjectName(QStringLiteral("settings.audit"));
    auto* content = new QWidget;
    alerts_ = new ui::PaneAlerts(QStringLiteral("Het activiteitenlog vereist een internetverbinding."), nullptr,
                                 Spacing::lg);
    Column{Bind(&column_), Gap(Spacing::lg), alerts_}.attachTo(content);
    ui::installPaneScaffold(this, QStringLiteral("Activiteitenlog"), content);
    connect(model_.get(), &AuditLogModel::changed, this, &AuditLogScreen::refresh);
    refresh();
    // The refresh() after load() is needed for the offline case, where load() returns without a
    // signal and the alert would otherwise keep the state read at construction.
    ui::startWhenFirstShown(this, [this] {
        model_->load();
        refresh();
    });
}

// The model is a member and is destroyed before the QObject base drops its connections; cutting
// them here keeps a late changed() from reaching a partly destroyed screen.
AuditLogScreen::~AuditLogScreen() { disconnect(model_.get(), nullptr, this, nullptr); }

// Searches the current body, so it gives null while the spinner stands in the button's place and
// when there is no further page.
QWidget* AuditLogScreen::moreButton() const {
    return body_ ? body_->findChild<QWidget*>(QStringLiteral("audit.more")) : nullptr;
}

void AuditLogScreen::refresh() {
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch;
    // The old body may hold the button whose click led here (loadMore() emits changed() at once),
    // so it can't be deleted directly. It is hidden now and deleted once control is back in the
    // event loop.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget;
    alerts_->setState(model_->isOffline(), model_->errorMessage());
    std::vector<BoxItem> items{Gap(Spacing::lg)};
    const auto& entries = model_->entries();
    // Nothing loaded and nothing under way: this also holds before the first load, while offline
    // and after a failed first page, where alerts_ gets the reason.
    if (entries.empty() && !model_->isLoading()) {
        items.emplace_back(new ui::EmptyState(QStringLiteral("Geen activiteit"), ui::BrevantoIcon::audit,
                                              QStringLiteral("Activiteit binnen je organisatie verschijnt hier."),
                                              std::nullopt));
    } else {
        auto* group = new ui::SettingsGroup(false);
        // Read once per redraw, so that all rows count their age from the same moment.
        const TimePoint now = clock_.now();
        for (const auto& entry : entries) {
            std::optional<QString> details;
            if (entry.detailsJson) details = QString::fromStdString(*entry.detailsJson);
            auto* row = new ui::AuditFeedRow(QString::fromStdString(entry.userName.value_or("")),
                                             QString::fromStdString(entry.userEmail.value_or("")),
                                             AuditLogModel::entityIcon(entry.entityType),
                                             AuditLogModel::actionLabel(entry.action),
                                             AuditLogModel::isScheduled(entry.action),
                                             AuditLogModel::relativeTime(entry.timestamp, now), details);
            row->setObjectName(QStringLiteral("audit.") + QString::fromStdString(entry.id));
            group->addRow(row);
        }
        if (!entries.empty()) items.emplace_back(group);
        // The last row has three forms: a spinner with wide padding during the first load, the
        // button when more pages exist, and a spinner in the button's place while a further page
        // loads. After the last page the row is left out.
        if (model_->hasMore() || (model_->isLoading() && entries.empty())) {
            auto* row = new QWidget;
            QWidget* control = nullptr;
            if (model_->isLoading()) {
                control = new ui::ActivitySpinner(18, row);
            } else {
                auto* more = new ui::BrevantoButton(QStringLiteral("Meer laden"), ui::ButtonTreatment::secondary, row);
                more->setObjectName(QStringLiteral("audit.more"));
                connect(more, &QAbstractButton::clicked, model_.get(), &AuditLogModel::loadMore);
                control = more;
            }
            const int pad = entries.empty() ? Spacing::xl : Spacing::sm;
            Row{Margins(Spacing::none, pad), Stretch, control, Stretch}.attachTo(row);
            items.emplace_back(row);
        }
    }
    Column(std::move(items)).attachTo(body_);
    // The fixed index puts the new body in the old one's place; the old one, hidden but still in
    // the layout, moves down until it is deleted.
    column_->insertWidget(1, body_);
    body_->show();
}

}  // namespace brevanto
