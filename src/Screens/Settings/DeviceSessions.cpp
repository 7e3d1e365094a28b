/*
 * Lists the organisation's signed-in devices and browser sessions and lets the user revoke one
 * after a confirmation. The model fetches the sessions and emits changed() at each step; the
 * screen answers with showModel(), which fills one card for devices and one for the rest. A row's
 * button only records the chosen session in the model, whose confirmationRequested() opens the
 * dialog; the dialog's answer then runs revoke() or cancelRevoke(). During a fetch a spinner
 * replaces the lists, so the screen keeps focus and scroll position beforehand and restores them
 * when the rows return.
 */
#include "Screens/Settings/DeviceSessions.hpp"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/TabChain.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;

// MARK: Model

DeviceSessionsModel::DeviceSessionsModel(SettingsEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {
    // The settings are wanted only for their date format. Without this source dateFormat() stays
    // empty and the dates are formatted without one.
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this,
                                        [this](std::optional<OrgSettingsRecord> row) { deliverOrgSettings(row); });
    }
}

QString DeviceSessionsModel::sessionTitle(const OrgSession& session) { return QString::fromStdString(session.title()); }

// A time that cannot be parsed becomes a dash, so the subtitle keeps its last part.
QString DeviceSessionsModel::lastSeenText(const std::string& lastSeenAt, const std::optional<std::string>& dateFormat) {
    const auto moment = BrevantoFormat::parseWireDate(lastSeenAt);
    if (!moment) return QStringLiteral("—");
    return BrevantoFormat::date(*moment, dateFormat ? std::optional<std::string_view>(*dateFormat) : std::nullopt);
}

// Joins user name, IP and last-seen text. The IP is left out when absent or empty, so a session
// without one has two parts and one separator, not an empty part between two dots.
QString DeviceSessionsModel::sessionSubtitle(const OrgSession& session, const std::optional<std::string>& dateFormat) {
    QStringList parts{QString::fromStdString(session.userName)};
    if (session.ip && !session.ip->empty()) parts << QString::fromStdString(*session.ip);
    parts << lastSeenText(session.lastSeenAt, dateFormat);
    return parts.join(QStringLiteral(" · "));
}

// The kind is tested first, so a browser session whose id happens to equal this device's id is not
// marked as this device. Without a source for the device id no session is.
bool DeviceSessionsModel::isCurrentDevice(const OrgSession& session) const {
    return session.kind == "device" && environment_.deviceId && session.id == environment_.deviceId();
}

QString DeviceSessionsModel::confirmationTitle(const OrgSession& session) const {
    return isCurrentDevice(session) ? QStringLiteral("Dit apparaat intrekken?") : QStringLiteral("Sessie intrekken?");
}

// The current device is tested before the general device case, because it is a device too and
// would otherwise miss the warning that the user is signed out here.
QString DeviceSessionsModel::confirmationMessage(const OrgSession& session) const {
    if (isCurrentDevice(session)) {
        return QStringLiteral("Dit is je huidige apparaat. Je wordt hier uitgelogd en moet opnieuw inloggen.");
    }
    if (session.kind == "device") return QStringLiteral("Het apparaat moet opnieuw inloggen om weer toegang te krijgen.");
    return QStringLiteral("De browsersessie wordt beëindigd en moet opnieuw inloggen.");
}

std::vector<OrgSession> DeviceSessionsModel::devices() const {
    std::vector<OrgSession> out;
    for (const auto& session : sessions_)
        if (session.kind == "device") out.push_back(session);
    return out;
}

// Takes whatever devices() leaves out, so a session of an unfamiliar kind is listed here rather
// than dropped. Together the two lists hold each session once, in the order it was received.
std::vector<OrgSession> DeviceSessionsModel::browserSessions() const {
    std::vector<OrgSession> out;
    for (const auto& session : sessions_)
        if (session.kind != "device") out.push_back(session);
    return out;
}

std::optional<std::string> DeviceSessionsModel::dateFormat() const {
    return orgSettings_ ? orgSettings_->dateFormat : std::nullopt;
}

// Announces the loading state first, then asks for the sessions. The list is not cleared, so a
// failed fetch can fall back on the sessions it had.
void DeviceSessionsModel::load() {
    // Taken before anything else, so answers to earlier loads count as outdated from here on, even
    // when this load ends at once for want of a source.
    const std::uint64_t sequence = loadSequence_.next();
    loading_ = true;
    errorMessage_.reset();
    emit changed();
    // A missing source ends like a failed fetch, with loading_ false again so the spinner does not
    // stay.
    if (!environment_.loadOrgSessions) {
        loading_ = false;
        errorMessage_ = kLoadFailed;
        emit changed();
        return;
    }
    // The answer may come after the model has been destroyed; the guarded pointer is then null and
    // the callback does nothing.
    QPointer<DeviceSessionsModel> self(this);
    environment_.loadOrgSessions([self, sequence](std::vector<OrgSession> sessions, std::exception_ptr error) {
        // With loads 1 and 2 under way, answer 1 is dropped and leaves loading_ true, so the
        // spinner stays until answer 2 arrives.
        if (!self || !self->loadSequence_.isNewest(sequence)) return;  // only the newest load writes
        if (error) {
            self->errorMessage_ = kLoadFailed;  // the earlier list stays
        } else {
            self->sessions_ = std::move(sessions);
        }
        self->loading_ = false;
        emit self->changed();
    });
}

void DeviceSessionsModel::deliverOrgSettings(const std::optional<OrgSettingsRecord>& row) {
    orgSettings_ = row;
    emit changed();
}

// Sends nothing yet. It keeps a copy of the session, so the question and the later revocation
// concern the same one even if a reload replaces the list meanwhile.
void DeviceSessionsModel::requestRevoke(const OrgSession& session) {
    pendingRevoke_ = session;
    emit confirmationRequested();
}

void DeviceSessionsModel::cancelRevoke() { pendingRevoke_.reset(); }

void DeviceSessionsModel::revoke() {
    // The pending session is used up by the first call, so a second call without a new request
    // does nothing.
    if (!pendingRevoke_) return;
    // Copied before the reset below, which destroys the stored session.
    const OrgSession session = *pendingRevoke_;
    pendingRevoke_.reset();
    // Makes the row with this id show its spinner instead of the button, from the changed() that
    // follows.
    revokingId_ = session.id;
    emit changed();
    if (environment_.work == nullptr) return;
    // The call gets copies of kind and id, as it may run after this function has returned and its
    // local session is gone.
    runSessionApiCall(
        environment_.work, *environment_.work, this, clientFrom(environment_.client),
        [kind = session.kind, id = session.id](const SyncAPIClient& api, SessionWork work, std::stop_token stop) {
            return api.revokeAdminSession(work, kind, id, stop);
        },
        [this, id = session.id](std::optional<bool>, std::exception_ptr error) {
            if (error) {
                errorMessage_ = kRevokeFailed;
            } else {
                // On success the session is taken out of the local list, so its row disappears
                // without a new fetch. On failure the list stays and only the error is set.
                std::erase_if(sessions_, [&](const OrgSession& s) { return s.id == id; });
            }
            // Cleared on success and failure alike; after a failure this brings back the row's
            // button for another try.
            revokingId_.reset();
            emit changed();
        },
        // With the pane gone the revocation still ends; a failure is told.
        landWithoutScreen({}, environment_.reportNotice, [](const std::exception_ptr&) { return kRevokeFailed; }));
}

// MARK: Screen

// One session's line: icon, title and subtitle, the badge of this device and
// the revoke control (a spinner while it runs). It takes new values in place.
class DeviceSessionRow final : public QWidget {
public:
    // The icon follows from the device flag and is fixed for the row's life; the other contents
    // come from setValue(), which has to run before the row is shown.
    DeviceSessionRow(bool device, std::function<void(const OrgSession&)> revoke, QWidget* parent = nullptr)
        : QWidget(parent) {
        using layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Space, layout::Stretched;
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        title_ = new OneLineLabel(QString(), Style::bodyMd, Colors::fg);
        subtitle_ = new OneLineLabel(QString(), Style::bodySm, Colors::fg);
        badge_ = new StatusBadge(QStringLiteral("Dit apparaat"), SemanticTone::muted);
        spinner_ = new ActivitySpinner(16);
        spinner_->setAccessibleName(QStringLiteral("Wordt ingetrokken"));
        revoke_ = new PlainButton(Spacing::xs);
        revoke_->add(new TokenIconView(BrevantoIcon::close, 14, Colors::dangerFg));
        revoke_->add(new TokenLabel(QStringLiteral("Intrekken"), Style::bodySm, Colors::dangerFg));
        revoke_->setAccessibleName(QStringLiteral("Intrekken"));
        revoke_->setCursor(Qt::PointingHandCursor);
        // Hands over the session the row holds at the time of the click, so a row that has been
        // given new values does not pass on its old session.
        connect(revoke_, &QAbstractButton::clicked, this, [this, revoke = std::move(revoke)] { revoke(session_); });
        Row{
            Margins(Spacing::listRowH, Spacing::listRowV, Spacing::listRowH, Spacing::listRowV),
            Gap(Spacing::sm),
            new TokenIconView(device ? BrevantoIcon::apparaat : BrevantoIcon::cloud, 18, Colors::fg),
            Stretched(Column{Gap(Spacing::xxs), title_, subtitle_}.create()),
            Space(Spacing::sm),
            badge_,
            spinner_,
            revoke_,
        }.attachTo(this);
    }

    // Safe to repeat on a living row: it changes texts and visibility and creates no widgets.
    // Spinner and button are each other's opposite, so exactly one of them is switched on.
    void setValue(const OrgSession& session, const QString& subtitle, bool current, bool revoking) {
        session_ = session;
        title_->setText(DeviceSessionsModel::sessionTitle(session));
        subtitle_->setText(subtitle);
        setAccessibleName(DeviceSessionsModel::sessionTitle(session) + QStringLiteral(", ") + subtitle);
        badge_->setVisible(current);
        spinner_->setVisible(revoking);
        revoke_->setVisible(!revoking);
    }
    // Null while the revocation runs. isHidden() looks at the button's own flag, so a button in a
    // pane that is not on screen is still returned.
    QAbstractButton* revokeButton() const { return revoke_->isHidden() ? nullptr : revoke_; }

private:
    OrgSession session_;
    OneLineLabel* title_;
    OneLineLabel* subtitle_;
    StatusBadge* badge_;
    ActivitySpinner* spinner_;
    PlainButton* revoke_;
};

// Builds the widgets once; after this showModel() only switches their visibility and contents. The
// button and the F5 action both lead to the model's load(), the same path as showing the pane.
DeviceSessionsScreen::DeviceSessionsScreen(SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(new DeviceSessionsModel(environment, this)) {
    using layout::Aligned, layout::Column, layout::Gap, layout::Margins, layout::Stretch;
    errorAlert_ = new ErrorAlertSlot;
    body_ = new QWidget;
    loading_ = new QWidget;
    auto* spinner = new ActivitySpinner(20);
    spinner->setAccessibleName(QStringLiteral("Sessies laden"));
    Column{Margins(Spacing::none, Spacing::xl, Spacing::none, Spacing::none), Aligned(spinner, Qt::AlignHCenter)}
        .attachTo(loading_);
    empty_ = new EmptyState(QStringLiteral("Geen actieve sessies"), BrevantoIcon::apparaat,
                            QStringLiteral("Er zijn geen apparaten of browsersessies om te tonen."), std::nullopt);
    // Makes a titled box around an empty card. The title also serves as the box's object name, so
    // changing the heading changes that name too.
    const auto section = [](const QString& title) {
        Section made;
        made.card = new BrevantoListCard({}, true);
        made.box = headedSection(title, {made.card});
        made.box->setObjectName(title);
        return made;
    };
    devices_ = section(QStringLiteral("Apparaten"));
    browsers_ = section(QStringLiteral("Web-browsersessies"));
    Column{Gap(Spacing::sectionGap), loading_, empty_, devices_.box, browsers_.box}.attachTo(body_);
    // "Vernieuwen" under the pane's title, where its list begins (not on the
    // window's top edge above the title).
    refresh_ = new BrevantoButton(QStringLiteral("Vernieuwen"), ButtonTreatment::secondaryCompact);
    refresh_->setObjectName(QStringLiteral("sessions.refresh"));
    refresh_->setAccessibleName(QStringLiteral("Vernieuwen"));
    refresh_->setToolTip(QStringLiteral("Vernieuwen (F5)"));
    connect(refresh_, &QAbstractButton::clicked, model_, &DeviceSessionsModel::load);
    auto* content = new QWidget;
    Column{Gap(Spacing::lg), Aligned(refresh_, Qt::AlignLeft), errorAlert_, body_, Stretch}.attachTo(content);
    ui::installPaneScaffold(this, QStringLiteral("Apparaten"), content);
    connect(ui::addRefreshAction(this, Qt::WindowShortcut), &QAction::triggered, model_, &DeviceSessionsModel::load);
    connect(model_, &DeviceSessionsModel::changed, this, &DeviceSessionsScreen::showModel);
    connect(model_, &DeviceSessionsModel::confirmationRequested, this, &DeviceSessionsScreen::askConfirmation);
    // Brings the widgets in line with the model before its first changed(), so the parts that do
    // not apply start out hidden.
    showModel();
}

void DeviceSessionsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->load();  // every appearance fetches anew
}

QList<QWidget*> DeviceSessionsScreen::makeToolbarItems(QWidget*) {
    return {};  // "Vernieuwen" stands in the pane, under its title
}

QAbstractButton* DeviceSessionsScreen::revokeButton(const std::string& id) const {
    // The last row with the id, as the rows are listed.
    QAbstractButton* found = nullptr;
    for (const Section* section : {&devices_, &browsers_}) {
        // A section that is empty or hidden by a reload offers no button, even though its card may
        // still hold rows.
        if (section->box->isHidden()) continue;
        for (int index = 0; index < section->card->count(); ++index) {
            // The card's item id is the "kind#id#index" made in showSection(); section 1 of
            // "device#abc#0" is "abc". The two have to change together.
            if (section->card->idAt(index).section(u'#', 1, 1) != QString::fromStdString(id)) continue;
            // The cards hold only rows made in showSection(), which is what the cast relies on.
            // DeviceSessionRow has no Q_OBJECT, so qobject_cast is not available for it.
            auto* row = static_cast<DeviceSessionRow*>(section->card->row(index));
            if (row->revokeButton() != nullptr) found = row->revokeButton();
        }
    }
    return found;
}

void DeviceSessionsScreen::showSection(Section& section, const std::vector<OrgSession>& sessions) {
    // A session that stays keeps its row (and the focus in it); the card
    // makes rows as they come into view.
    std::vector<BrevantoListCard::Item> items;
    int index = 0;
    for (const auto& session : sessions) {
        const QString subtitle = DeviceSessionsModel::sessionSubtitle(session, model_->dateFormat());
        const bool current = model_->isCurrentDevice(session);
        const bool revoking = model_->revokingId() == session.id;
        // Captures by value because the card may call it later, when a row comes into view; by
        // then the vector passed in, a temporary of showModel(), no longer exists.
        auto show = [session, subtitle, current, revoking](QWidget* row) {
            static_cast<DeviceSessionRow*>(row)->setValue(session, subtitle, current, revoking);
        };
        // The running index keeps item ids distinct when two sessions share kind and id:
        // "device#abc#0" and "device#abc#1". The first function builds a row and fills it, the
        // second fills a row that exists, and both use the same show.
        items.push_back({QStringLiteral("%1#%2#%3")
                             .arg(QString::fromStdString(session.kind), QString::fromStdString(session.id))
                             .arg(index++),
                         [this, device = session.kind == "device", show]() -> QWidget* {
                             auto* row = new DeviceSessionRow(
                                 device, [this](const OrgSession& chosen) { model_->requestRevoke(chosen); });
                             show(row);
                             return row;
                         },
                         show});
    }
    section.card->setItems(std::move(items));
    // An empty section disappears with its heading; when both are empty, showModel() has the empty
    // state to show instead.
    section.box->setVisible(!sessions.empty());
}

void DeviceSessionsScreen::showModel() {
    errorAlert_->setTitle(model_->errorMessage());
    const bool loading = model_->isLoading();
    // Must come before the spinner is shown and the lists are hidden, since hiding them moves the
    // focus. The visibility test is true only at the start of a reload, so a further changed()
    // while loading, such as new settings, does not overwrite what was kept.
    if (loading && !loading_->isVisibleTo(this)) keepView();
    loading_->setVisible(loading);
    // "Geen actieve sessies" needs a finished load without error; after a failure with no earlier
    // list only the alert is shown.
    empty_->setVisible(!loading && model_->sessions().empty() && !model_->errorMessage());
    if (loading) {
        devices_.box->hide();
        browsers_.box->hide();
        // Qt may have passed the focus on when the lists were hidden. Noting where it went lets
        // restoreView() tell that automatic move from one the user made.
        if (kept_.active && !kept_.movedTo) kept_.movedTo = QApplication::focusWidget();
        return;
    }
    showSection(devices_, model_->devices());
    showSection(browsers_, model_->browserSessions());
    // The browsers' rows come after the devices' in the Tab chain, as they
    // show, whichever card made its rows first (sessions are few: every row
    // of the second list is made).
    if (devices_.card->count() > 0 && browsers_.card->count() > 0) {
        const QList<QWidget*> last = ui::tabControlsOf(devices_.card->row(devices_.card->count() - 1));
        QList<QWidget*> browsers;
        for (int index = 0; index < browsers_.card->count(); ++index)
            browsers += ui::tabControlsOf(browsers_.card->row(index));
        // Without a Tab stop in the last device row there is nothing to chain after, and the order
        // is left as it is.
        if (!last.isEmpty()) ui::chainAfter(last.back(), browsers);
    }
    restoreView();
}

// A reload shows the spinner in place of the list; the list's rows stay, and
// when the same rows come back the focus and the scroll position return to
// where the user left them (unless the user has moved on meanwhile).
void DeviceSessionsScreen::keepView() {
    // Starts from an empty record. The focus is kept only if it lies in the list area; focus on
    // the refresh button, for example, is not affected by the spinner.
    kept_ = {};
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && body_->isAncestorOf(focus)) kept_.focus = focus;
    if (auto* scroll = scrollArea()) kept_.scroll = scroll->verticalScrollBar()->value();
    kept_.active = true;
}

void DeviceSessionsScreen::restoreView() {
    // changed() also comes without a reload, for example when a revocation starts; nothing was
    // kept then and the view is left alone.
    if (!kept_.active) return;
    const KeptView kept = kept_;
    // Cleared before the events below are sent, so a call that comes in through them finds nothing
    // left to restore.
    kept_ = {};
    // Lets the layouts take in the returned rows first. The scroll bar limits a value to its
    // present range: with the spinner's short page and a maximum of 0, setting 400 would end at 0.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (auto* scroll = scrollArea(); scroll != nullptr && kept.scroll > 0) {
        scroll->verticalScrollBar()->setValue(kept.scroll);
    }
    QWidget* now = QApplication::focusWidget();
    // No focus, the old control and the place Qt chose do not count as the user's doing. If the
    // focus sits on any other widget, the user went there during the load and it stays there.
    const bool userMoved = now != nullptr && now != kept.focus && now != kept.movedTo;
    if (kept.focus && kept.focus->isVisibleTo(this) && !userMoved) kept.focus->setFocus(Qt::OtherFocusReason);
}

// Climbs from the list area to the pane and takes the nearest scroll area. Without one the result
// is null, and both callers then skip the scroll position.
QScrollArea* DeviceSessionsScreen::scrollArea() const {
    for (QWidget* up = body_->parentWidget(); up != nullptr && up != this; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
    return nullptr;
}

void DeviceSessionsScreen::askConfirmation() {
    const auto& pending = model_->pendingRevoke();
    if (!pending) return;
    // A dialog that still exists gives way to the new one. It is deleted later rather than at
    // once, as it may still be handling an event.
    if (confirmation_) confirmation_->deleteLater();
    // "Intrekken" revokes; "Annuleren", Escape or closing the dialog cancels.
    confirmation_ = ui::askDestructive(
        this,
        {model_->confirmationTitle(*pending), QString(), model_->confirmationMessage(*pending),
         QStringLiteral("Intrekken")},
        [this] { model_->revoke(); }, [this] { model_->cancelRevoke(); });
}

}  // namespace brevanto
