/*
 * Fetches the user's organisations, lets one be chosen and confirmed, and moves the session to it.
 * A click on a row goes to the model's choose(), which remembers the target and asks for a
 * confirmation; the message box then ends in confirm() or cancel(). The model holds the state
 * (list, error text, pending target, running switch) and reports through signals, and the screen
 * redraws from that state in showModel(). A list reply that a newer load has overtaken is dropped.
 * A switch may outlast the screen, so its callback checks whether the model still exists.
 */
#include "Screens/Settings/OrgSwitcher.hpp"

#include <QDialog>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include "App/SyncDisplayStatus.hpp"
#include "Domain/TeamRoles.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/Avatar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/SectionHeader.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;

// Keeps a reference, so the environment must outlive the model's use of it. The screen passes its
// own member copy, which is declared before model_ and therefore exists when the model is made.
OrgSwitcherModel::OrgSwitcherModel(SettingsEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {}

// The length goes along with the pointer, so the conversion does not depend on a terminating zero.
QString OrgSwitcherModel::roleLabel(const std::string& role) {
    const auto label = TeamRoles::label(role);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// Without a target the name is left empty and the title reads "Wisselen naar ?".
QString OrgSwitcherModel::confirmationTitle(const std::optional<OrgMembership>& target) {
    return QStringLiteral("Wisselen naar %1?").arg(target ? QString::fromStdString(target->name) : QString());
}

// Takes the bare host from the server's base URL, so scheme, port and path fall away. A URL
// without a host gives the fixed name instead, which keeps the empty state's sentence complete.
QString OrgSwitcherModel::serviceDomain() const {
    const QString host = QUrl(QString::fromStdString(environment_.baseURL)).host();
    return host.isEmpty() ? QStringLiteral("brevanto.nl") : host;
}

// The list already held stays in place during a reload and after a failed one, so rows do not
// vanish meanwhile. Success does not touch errorMessage_, which is how a message kept with
// keepError survives the reload; a failed reload replaces it with kLoadFailed.
void OrgSwitcherModel::load(bool keepError) {
    const std::uint64_t sequence = loadSequence_.next();
    if (!keepError) errorMessage_.reset();
    emit changed();
    SettingsCalls::run<std::vector<OrgMembership>>(
        work_, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) { return api.fetchOrgMemberships(stop); },
        [this, sequence](std::optional<std::vector<OrgMembership>> list, std::exception_ptr error) {
            // With two loads running, the reply to the first is ignored even when it arrives last,
            // so it cannot overwrite the newer list or error.
            if (!loadSequence_.isNewest(sequence)) return;
            if (error || !list) {
                errorMessage_ = kLoadFailed;
            } else {
                memberships_ = std::move(*list);
            }
            emit changed();
        });
}

// The current organisation is no target, and during a switch no second one can be picked. The
// membership is copied, because a reload may replace the list the reference points into while the
// question is open.
void OrgSwitcherModel::choose(const OrgMembership& membership) {
    if (membership.isCurrent || switching_) return;
    pendingTarget_ = membership;
    emit confirmationRequested();
}

// Emits nothing, since no row or message is drawn from the pending target.
void OrgSwitcherModel::cancel() { pendingTarget_.reset(); }

// Uses up the pending target before checking whether a switch can start, so a second confirm()
// without a new choice does nothing.
void OrgSwitcherModel::confirm() {
    if (!pendingTarget_) return;
    // A copy, not a reference: the reset on the next line would destroy what a reference points
    // to.
    const OrgMembership target = *pendingTarget_;
    pendingTarget_.reset();
    if (switching_ || !environment_.switchOrganization) return;
    // Set before any signal or the call itself, so that choose() and confirm() are already closed
    // to a second switch when listeners run.
    switching_ = true;
    errorMessage_.reset();
    emit changed();
    QPointer<OrgSwitcherModel> self(this);
    // The redraw from changed() above knew that a switch runs but not where to. With the id set,
    // switchStarted redraws the rows and puts the "Wisselen…" badge on the target.
    switchingTo_ = target.organizationId;
    emit switchStarted();
    // The switch runs on in the session, also when the sheet is closed
    // meanwhile: a failure then lands in the window's status bar.
    environment_.switchOrganization(target.organizationId, target.name,
                                    [self, notice = environment_.reportNotice](Outcome outcome) {
        // The model is gone, so there is no pane to show the result. The three failures go to the
        // session's notice; a successful switch leaves the text empty and reports nothing.
        if (!self) {
            const QString text = outcome == Outcome::notMember ? kNotMember
                                 : outcome == Outcome::offline ? kOffline
                                 : outcome == Outcome::failed  ? kFailed
                                                               : QString();
            if (!text.isEmpty() && notice) notice(text);
            return;
        }
        // Both fields are cleared before any signal goes out, so listeners see a model at rest and
        // the rows can be clicked again.
        self->switching_ = false;
        self->switchingTo_.reset();
        switch (outcome) {
            case Outcome::switched: emit self->switched(); return;
            // The listed memberships are out of date in this case, so they are fetched again.
            // load(true) keeps the message set here and emits changed() itself, hence the return.
            case Outcome::notMember:
                self->errorMessage_ = kNotMember;
                self->load(true);
                return;
            case Outcome::offline: self->errorMessage_ = kOffline; break;
            case Outcome::failed: self->errorMessage_ = kFailed; break;
        }
        emit self->changed();
    });
}

// MARK: Screen

OrgSwitcherScreen::OrgSwitcherScreen(SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), model_(new OrgSwitcherModel(environment_, this)) {
    using layout::Aligned, layout::Bind, layout::Column, layout::Gap, layout::Margins, layout::Stretch;
    // By now the initialiser list has made the model on environment_, the screen's own copy. The
    // widgets below must all exist before showModel() runs, as it uses them unchecked except for
    // empty_ and group_.
    setObjectName(QStringLiteral("OrgSwitcherScreen"));
    setMinimumSize(480, 420);
    errorAlert_ = new ErrorAlertSlot;
    body_ = new QWidget;
    loading_ = new QWidget;
    auto* spinner = new ActivitySpinner(20);
    spinner->setAccessibleName(QStringLiteral("Organisaties laden"));
    Column{Margins(Spacing::none, Spacing::xl), Aligned(spinner, Qt::AlignHCenter)}.attachTo(loading_);
    // The bound column is kept because the empty state and the group of rows are added to it
    // later, when a list calls for them.
    Column{Bind(&bodyColumn_), Gap(Spacing::sm), loading_}.attachTo(body_);
    auto* content = new QWidget;
    Column{Gap(Spacing::md), errorAlert_, body_, Stretch}.attachTo(content);
    // This column is what showModel() disables while a switch runs, error text and rows together.
    scaffoldColumn_ = content;
    ui::installPaneScaffold(this, QStringLiteral("Organisatie wisselen"), content);
    connect(model_, &OrgSwitcherModel::changed, this, &OrgSwitcherScreen::showModel);
    connect(model_, &OrgSwitcherModel::confirmationRequested, this, &OrgSwitcherScreen::askConfirmation);
    // Closes the sheet when the screen sits in a dialog; in any other window the cast gives null
    // and nothing happens.
    connect(model_, &OrgSwitcherModel::switched, this, [this] {
        if (auto* sheet = qobject_cast<QDialog*>(window())) sheet->accept();
    });
    connect(model_, &OrgSwitcherModel::switchStarted, this, &OrgSwitcherScreen::showModel);
    // There is neither a list nor an error yet, so this first drawing shows the spinner.
    showModel();
    ui::startWhenFirstShown(this, [this] { model_->load(); });
}

// Gives null while the group is hidden, although rows_ may still hold the rows of an earlier list.
// isHidden() looks at the group's own state, so a parent not yet on screen makes no difference.
QAbstractButton* OrgSwitcherScreen::rowButton(const std::string& organizationId) const {
    if (group_ == nullptr || group_->isHidden()) return nullptr;
    for (const auto& row : rows_)
        if (row.organizationId == organizationId) return row.button;
    return nullptr;
}

std::optional<QString> OrgSwitcherScreen::shownError() const { return errorAlert_->title(); }

// Builds the widgets without values; showModel() fills in name, role and badge on this and later
// redraws.
OrgSwitcherScreen::MembershipRow OrgSwitcherScreen::makeRow(const std::string& organizationId) {
    using layout::Column, layout::Gap;
    MembershipRow made;
    made.organizationId = organizationId;
    auto* button = new PlainButton(Spacing::sm);
    made.avatar = new Avatar(QString(), std::nullopt, QUrl(), 32, std::nullopt, false);
    button->add(made.avatar);
    made.name = new OneLineLabel(QString(), Style::bodyMd, Colors::fg);
    made.role = new OneLineLabel(QString(), Style::bodySm, Colors::fgMuted);
    auto* texts = new QWidget;
    Column{Gap(Spacing::xxs), made.name, made.role}.attachTo(texts);
    button->add(texts, 1);
    made.badge = new StatusBadge(QStringLiteral("Huidig"), SemanticTone::ok);
    button->add(made.badge);
    button->setCursor(Qt::PointingHandCursor);
    // The click looks the membership up by id in the list of that moment. A captured membership
    // could be outdated, because a reload may bring new values while the same row stays.
    connect(button, &QAbstractButton::clicked, this, [this, organizationId] {
        const auto& memberships = model_->memberships();
        if (!memberships) return;
        for (const auto& membership : *memberships)
            if (membership.organizationId == organizationId) return model_->choose(membership);
    });
    made.button = button;
    return made;
}

void OrgSwitcherScreen::showModel() {
    errorAlert_->setTitle(model_->errorMessage());
    scaffoldColumn_->setEnabled(!model_->switching());
    const auto& memberships = model_->memberships();
    // The spinner needs both no list and no error: after a failed first load the message stands
    // alone, and during a reload the old rows stay visible.
    loading_->setVisible(!memberships && !model_->errorMessage());
    // Made the first time an empty list arrives, then kept and shown or hidden by the line after
    // this block.
    if (memberships && memberships->empty() && empty_ == nullptr) {
        empty_ = new EmptyState(
            QStringLiteral("Geen organisaties gevonden"), BrevantoIcon::organisatie,
            QStringLiteral("Je bent geen lid meer van een organisatie. Vraag een beheerder je opnieuw uit te nodigen, of "
                           "maak er een aan op %1.")
                .arg(model_->serviceDomain()),
            std::nullopt);
        bodyColumn_->addWidget(empty_);
    }
    if (empty_ != nullptr) empty_->setVisible(memberships && memberships->empty());
    const bool listed = memberships && !memberships->empty();
    if (group_ != nullptr) group_->setVisible(listed);
    if (!listed) return;
    // The rows stay while the same organisations are listed; they take the new values.
    const bool sameRows = group_ != nullptr &&
                          std::equal(memberships->begin(), memberships->end(), rows_.begin(), rows_.end(),
                                     [](const auto& membership, const auto& row) {
                                         // Only ids count, and in order. The four-iterator
                                         // std::equal also compares lengths: a renamed
                                         // organisation keeps its row, while A, B becoming B, A or
                                         // A, B, C makes the rows anew.
                                         return membership.organizationId == row.organizationId;
                                     });
    if (!sameRows) {
        // Deleting null is fine the first time. The pointers in rows_ belong to the old group's
        // rows, so they are cleared in the same step.
        delete group_;
        rows_.clear();
        group_ = new SettingsGroup(false);
        for (const auto& membership : *memberships) {
            rows_.push_back(makeRow(membership.organizationId));
            group_->addRow(rows_.back().button);
            // The settings row chrome, all of it the tap area.
            rows_.back().button->row()->setContentsMargins(Spacing::listRowH, Spacing::listRowV, Spacing::listRowH,
                                                           Spacing::listRowV);
        }
        bodyColumn_->addWidget(group_);
        // Shown now, not on the layout's later turn, so the rows are there as soon as the list is.
        group_->show();
    }
    // Row and membership can be paired by index, because the rows were either found equal in
    // length and order or just made from this list.
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const auto& membership = (*memberships)[index];
        auto& row = rows_[index];
        const QString name = QString::fromStdString(membership.name);
        row.avatar->setName(name);
        row.name->setText(name);
        row.role->setText(OrgSwitcherModel::roleLabel(membership.role));
        // While a switch runs the list names where it goes, not the organisation being left.
        const bool target = model_->switchingTo() == membership.organizationId;
        // Example: in a switch from A to B, B's row shows "Wisselen…" and A's badge is hidden.
        // When no switch runs, the visible badge is "Huidig" on the current organisation.
        row.badge->setLabel(target ? QStringLiteral("Wisselen…") : QStringLiteral("Huidig"));
        row.badge->setTone(target ? SemanticTone::info : SemanticTone::ok);
        row.badge->setVisible(model_->switching() ? target : membership.isCurrent);
        row.button->setAccessibleName(name);
        // The same conditions choose() checks, so a row that would be refused cannot be clicked
        // either.
        row.button->setEnabled(!membership.isCurrent && !model_->switching());
    }
}

void OrgSwitcherScreen::askConfirmation() {
    if (!model_->pendingTarget()) return;
    // confirmation_ is a QPointer and turns null when a box deletes itself on closing, so this
    // removes just a box that is still there.
    if (confirmation_) confirmation_->deleteLater();
    auto* box = ui::plainMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The title holds an organisation's name from the server; as plain text, any markup in it is
    // shown literally.
    box->setTextFormat(Qt::PlainText);
    const QString title = OrgSwitcherModel::confirmationTitle(model_->pendingTarget());
    box->setWindowTitle(title);
    box->setText(title);
    QString informative = QStringLiteral("Niet-gesynchroniseerde wijzigingen op dit toestel gaan verloren. De app "
                                         "synchroniseert daarna helemaal opnieuw voor de nieuwe organisatie.");
    // The question says how many changes the switch drops, as the sign-out's does.
    const std::int64_t waiting = environment_.pendingChangeCount ? environment_.pendingChangeCount() : 0;
    if (const auto text = waitingChangesText(waiting)) informative += QLatin1Char(' ') + QString::fromStdString(*text);
    ui::setPlainInformativeText(box, informative);
    auto* go = box->addButton(QStringLiteral("Wisselen"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    // finished also comes when the box is closed without a button, for instance with Escape.
    // Everything except a click on "Wisselen" therefore cancels and drops the target.
    connect(box, &QDialog::finished, this, [this, box, go] {
        if (box->clickedButton() == go) {
            model_->confirm();
        } else {
            model_->cancel();
        }
    });
    confirmation_ = box;
    // open() returns at once; the answer arrives through the connection above, which has to be in
    // place first.
    box->open();
}

}  // namespace brevanto
