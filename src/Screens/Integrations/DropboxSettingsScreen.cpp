/*
 * Shows the Dropbox settings and turns clicks and typing into calls on the model, which it owns as
 * a child. Data comes back one way: the model emits changed(), and refresh() sets the widgets from
 * the model's current state. Showing the pane starts a load; hiding or destroying it first sends
 * folder texts not yet saved. Disconnecting and switching off pass through a confirmation, and a
 * successful disconnect closes the pane through the callback given at construction.
 */
#include "Screens/Integrations/DropboxSettingsScreen.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QMessageBox>
#include <QVBoxLayout>
#include <tuple>

#include "Screens/Integrations/IntegrationsEnvironment.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/DropboxMigrationBanner.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/BoxLayouts.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/PaneAlerts.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
using ReceiptFolder = DropboxSettingsModel::ReceiptFolder;

namespace {

// Plain text is set explicitly, so Qt does not try to read the string as rich text.
ui::TokenLabel* note(const QString& text, Style style = Style::caption) {
    auto* label = new ui::TokenLabel(text, style, Colors::fgMuted);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The box has no parent yet; the caller hands it to a group straight away, which places it in the
// pane.
QWidget* padded(QWidget* row) {
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* box = new QWidget;
    ui::layout::Column{ui::layout::Margins(Spacing::listRowH, Spacing::listRowV), row}.attachTo(box);
    return box;
}

// The switch has no default, so a compiler that checks enum switches can point out a new kind that
// lacks a case. Idle leaves the switch and takes the return below it.
ui::InlineStatusBar::State barState(const CloudFolderSync::Bar& bar) {
    using Case = CloudFolderSync::Bar::Case;
    switch (bar.kind) {
        case Case::loading: return ui::InlineStatusBar::State::loading(bar.message);
        case Case::success: return ui::InlineStatusBar::State::success(bar.message);
        case Case::failure: return ui::InlineStatusBar::State::failure(bar.message);
        case Case::warning: return ui::InlineStatusBar::State::warning(bar.message);
        case Case::idle: break;
    }
    return ui::InlineStatusBar::State::idle();
}


}  // namespace

DropboxSettingsScreen::DropboxSettingsScreen(DropboxSettingsModel* model, std::function<void(QWidget*)> close,
                                             QWidget* parent)
    : QWidget(parent), model_(model), close_(std::move(close)) {
    // The screen takes over the model here. As a child it is deleted after the destructor's body
    // has run, which the flush there relies on.
    model_->setParent(this);
    using ui::layout::Column, ui::layout::Row, ui::layout::Gap, ui::layout::Margins, ui::layout::Stretch,
        ui::layout::Stretched, ui::layout::Aligned;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* content = new QWidget;
    alerts_ = new ui::PaneAlerts(QStringLiteral("Dropbox-instellingen beheren vereist een internetverbinding."), content);
    spinnerBox_ = new QWidget(content);
    Row{Margins(Spacing::none, Spacing::xl), Gap(Spacing::sm), Stretch, new ui::ActivitySpinner(20, spinnerBox_), Stretch}
        .attachTo(spinnerBox_);

    // Holds everything that needs a status; refresh() keeps it hidden until one has been loaded.
    body_ = new QWidget(content);
    banner_ = new ui::DropboxMigrationBanner(body_);
    connection_ = new ui::SectionSlot(body_);

    template_ = new ui::SettingsFieldRow(QStringLiteral("Mapstructuur"));
    auto* templateGroup = new ui::SettingsGroup(false);
    templateGroup->addRow(template_);
    // Kept as a member so that refresh() can disable the whole group while offline.
    templateGroup_ = templateGroup;

    auto* receiptGroup = new ui::SettingsGroup(false);
    const std::array<QString, 3> labels{QStringLiteral("Zakelijk map"), QStringLiteral("Prive map"),
                                        QStringLiteral("Gemengd map")};
    // The index doubles as the ReceiptFolder value, so the labels must stay in the enum's order: 0
    // business, 1 private, 2 mixed. Swapping two labels would save a text under the wrong folder.
    for (std::size_t i = 0; i < 3; ++i) {
        receipts_[i] = new ui::SettingsFieldRow(labels[i]);
        receiptGroup->addRow(receipts_[i]);
        const auto which = static_cast<ReceiptFolder>(i);
        connect(receipts_[i], &ui::SettingsFieldRow::textEdited, this, [this, which](const QString& text) {
            if (model_) model_->setReceiptFolder(which, text);
        });
    }
    receiptGroup_ = receiptGroup;

    syncRows_ = new ui::SectionSlot;
    sync_ = new ui::BrevantoButton(QStringLiteral("Nu synchroniseren"), ui::ButtonTreatment::primary);
    // The accessible name stays fixed while refresh() changes the visible text during a run, and
    // button() finds buttons by this name.
    sync_->setAccessibleName(QStringLiteral("Nu synchroniseren"));
    sync_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    disableSync_ = new ui::BrevantoButton(QStringLiteral("Synchronisatie uitzetten"), ui::ButtonTreatment::ghost);
    disableSync_->setAccessibleName(QStringLiteral("Synchronisatie uitzetten"));

    Column{
        Gap(Spacing::lg),
        banner_,
        connection_,
        ui::headedSection(QStringLiteral("Mapstructuur"),
                          {templateGroup,
                           note(QStringLiteral("Beschikbare variabelen: {jaar}, {kwartaal}, {maand}, {maandnaam}, "
                                               "{weeknummer}, {periode}, {klantnaam}, {factuurnummer}"))},
                          body_),
        ui::headedSection(QStringLiteral("Mapstructuur bonnen"),
                          {receiptGroup, note(QStringLiteral("Beschikbare variabelen: {jaar}, {kwartaal}, {maand}, "
                                                             "{maandnaam}, {weeknummer}, {periode}"))},
                          body_),
        ui::headedSection(QStringLiteral("Synchronisatie"), {syncRows_, sync_, Aligned(disableSync_, Qt::AlignLeft)},
                          body_),
    }.attachTo(body_);
    // Spinner and body share one column; refresh() shows at most one of them at a time.
    Column{Gap(Spacing::lg), alerts_, spinnerBox_, body_, Stretch}.attachTo(content);

    scaffold_ = new ui::SettingsDetailScaffold(QStringLiteral("Dropbox"), 640, false, ui::SettingsDetailLayout::scrolling,
                                               content, nullptr, this);
    const ui::SavingStrip toolbar = ui::savingStrip(this);
    saving_ = toolbar.spinner;
    saved_ = toolbar.check;
    bar_ = new ui::InlineStatusBar(this);
    bar_->setDismissible(true);
    Column{toolbar.strip, Stretched(scaffold_), bar_}.attachTo(this);

    connect(template_, &ui::SettingsFieldRow::textEdited, this, [this](const QString& text) {
        if (model_) model_->setFolderTemplate(text);
    });
    // Switching on goes straight to the model, while the banner's disconnect request asks the user
    // first.
    connect(banner_, &ui::DropboxMigrationBanner::enableRequested, model_, &DropboxSettingsModel::enableAutoUpload);
    connect(banner_, &ui::DropboxMigrationBanner::disconnectRequested, this, &DropboxSettingsScreen::confirmDisconnect);
    connect(sync_, &QAbstractButton::clicked, model_, &DropboxSettingsModel::runCloudSync);
    connect(disableSync_, &QAbstractButton::clicked, this, &DropboxSettingsScreen::confirmDisableSync);
    connect(bar_, &ui::InlineStatusBar::dismissRequested, model_, &DropboxSettingsModel::dismissSyncBar);
    connect(model_, &DropboxSettingsModel::changed, this, &DropboxSettingsScreen::refresh);
    // The model keeps its disconnecting state after success, so the content stays disabled until
    // this callback takes the pane away.
    connect(model_, &DropboxSettingsModel::disconnected, this, [this] {
        if (close_) close_(this);
    });
    // Puts the widgets in their starting state, with the spinner showing while the model has not
    // loaded; the load itself waits for showEvent().
    refresh();
}

ui::SettingsFieldRow* DropboxSettingsScreen::receiptField(ReceiptFolder which) const {
    return receipts_[std::size_t(which)];
}

// Finds a button by accessible name, not by its text, which changes while work is going on.
// Visibility is judged relative to this screen, so it also works before the screen itself is
// shown; a button hidden inside it is skipped. Returns null when none matches.
QAbstractButton* DropboxSettingsScreen::button(const QString& name) const {
    for (auto* candidate : findChildren<QAbstractButton*>())
        if (candidate->accessibleName() == name && candidate->isVisibleTo(const_cast<DropboxSettingsScreen*>(this)))
            return candidate;
    return nullptr;
}

DropboxSettingsScreen::~DropboxSettingsScreen() {
    // The folders are flushed while this screen is whole, and from here on
    // the model (a child, deleted after this body) talks to nobody.
    if (!model_) return;
    // Must come before the flush: a save that starts emits changed(), which would otherwise run
    // refresh() on a screen being destroyed.
    disconnect(model_, nullptr, this, nullptr);
    model_->flushFolders();
}

void DropboxSettingsScreen::hideEvent(QHideEvent* event) {
    // Back, another pane or the window closing: what was typed goes out
    // before the pane goes. The window may be on its way out already (a
    // window's teardown hides it first), so the pane builds nothing meanwhile.
    if (!event->spontaneous() && model_) {
        // A spontaneous hide, such as the window being minimised, does not get here: the pane is
        // not leaving, and the autosave delay still sends the edit.
        const bool wasQuiet = quiet_;
        quiet_ = true;
        model_->flushFolders();
        // Puts back the earlier value instead of false, so a hide that happens while the pane was
        // already quiet does not end that state too early.
        quiet_ = wasQuiet;
    }
    QWidget::hideEvent(event);
}

// The first load starts here and not in a constructor, so building the pane alone sends no
// request.
void DropboxSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (model_) model_->load();  // each time the pane comes on screen
}

// Sets the widgets from the model's state, without keeping track of what changed. It runs on every
// changed(), also while the user types, so it must be cheap to repeat and must not disturb a field
// in use.
void DropboxSettingsScreen::refresh() {
    if (!model_ || quiet_) return;
    const auto& model = *model_;
    const bool offline = model.isOffline();
    const auto& status = model.status();

    alerts_->setState(offline, model.errorMessage());
    // Shown until the first load lands, whether it succeeds or not. After a failed first load both
    // spinner and body are hidden, and the alert carries the message.
    spinnerBox_->setVisible(!status && !model.isLoaded());
    body_->setVisible(status.has_value());
    // Blocks the whole content while a disconnect or switch-off is under way, so no other change
    // can be started from it meanwhile.
    scaffold_->setDisabledContent(model.isDisconnecting() || model.isDisablingSync());
    saving_->setVisible(model.isSavingFolders());
    saved_->setVisible(model.showsFoldersSaved());
    bar_->setState(barState(model.syncBar()));
    // Everything below reads the status. Without one the body is hidden, so its widgets can keep
    // their old values.
    if (!status) return;
    const auto& dropbox = status->dropbox;

    // The banner is for one state: connected, with the automatic copy off. Connected with the copy
    // on, or not connected at all, hides it.
    banner_->setVisible(dropbox.connected && !dropbox.autoUpload);
    banner_->setBusy(model.isEnabling(), model.isDisconnecting());

    // Built again only when what it shows changes.
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    const auto badge = DropboxSettingsModel::connectionBadge(dropbox);
    // The tuple must name each value the builder reads. One that is used inside but left out here
    // would keep showing its old state, because an equal tuple does not build the section again.
    connection_->setShape(std::make_tuple(badge, dropbox.email, dropbox.connected, offline), [&] {
        auto* section = new QWidget;
        auto* group = new ui::SettingsGroup(false);
        group->addRow(padded(new ui::LabeledRow(QStringLiteral("Dropbox"), new ui::StatusBadge(badge.first, badge.second))));
        if (dropbox.email)
            group->addRow(padded(new ui::LabeledRow(QStringLiteral("Account"),
                                                    new ui::LabeledValueText(QString::fromStdString(*dropbox.email)))));
        std::vector<ui::layout::BoxItem> items{
            Gap(Spacing::sm), new ui::SectionHeader(QStringLiteral("Verbinding")), group,
            note(dropbox.connected
                     ? QStringLiteral("Gekoppeld — nieuwe facturen en bonnen worden automatisch opgeslagen in Dropbox.")
                     : QStringLiteral("Nog niet gekoppeld. Verbind via de Dropbox-kaart op Integraties."),
                 Style::bodySm)};
        if (dropbox.connected) {
            auto* disconnect = new ui::BrevantoButton(QStringLiteral("Dropbox ontkoppelen"), ui::ButtonTreatment::secondary);
            disconnect->setAccessibleName(QStringLiteral("Dropbox ontkoppelen"));
            // The enabled state is set while building, which is why offline is part of the tuple
            // above.
            disconnect->setEnabled(!offline);
            connect(disconnect, &QAbstractButton::clicked, this, &DropboxSettingsScreen::confirmDisconnect);
            items.emplace_back(Aligned(disconnect, Qt::AlignLeft));
        }
        Column{std::move(items)}.attachTo(section);
        return section;
    });

    // The fields show what the user typed; the first load fills them.
    if (template_->text() != model.folderTemplate()) template_->setText(model.folderTemplate());
    // Same index order as in the constructor: field i shows the folder with ReceiptFolder value i.
    for (std::size_t i = 0; i < 3; ++i) {
        const QString& text = model.receiptFolder(static_cast<ReceiptFolder>(i));
        // Written only when it differs. After an edit the model already holds the field's text, so
        // the refresh that follows leaves the field alone.
        if (receipts_[i]->text() != text) receipts_[i]->setText(text);
    }
    // Editing stops while offline; texts already typed stay in the model, and the autosave
    // controllers have their own online check.
    templateGroup_->setEnabled(!offline);
    receiptGroup_->setEnabled(!offline);

    // Both values shown in these rows are in the key, so a new sync time or a changed switch
    // builds them again, while typing in a folder field does not.
    syncRows_->setShape(std::make_pair(dropbox.autoUpload, model.lastSyncedLabel()), [&] {
        auto* rows = new ui::SettingsGroup(false);
        rows->addRow(padded(new ui::LabeledRow(QStringLiteral("Status"),
                                               dropbox.autoUpload ? QStringLiteral("Automatische synchronisatie staat aan")
                                                                  : QStringLiteral("Automatische synchronisatie staat uit"))));
        if (model.lastSyncedLabel())
            rows->addRow(padded(new ui::LabeledRow(QStringLiteral("Laatst gesynchroniseerd"), *model.lastSyncedLabel())));
        return rows;
    });
    sync_->setText(model.isSyncing() ? QStringLiteral("Bezig met synchroniseren…") : QStringLiteral("Nu synchroniseren"));
    // runCloudSync() itself refuses while offline or syncing, but does not test the connection;
    // that condition is kept here.
    sync_->setEnabled(!offline && !model.isSyncing() && dropbox.connected);
    disableSync_->setVisible(dropbox.autoUpload);
    disableSync_->setText(model.isDisablingSync() ? QStringLiteral("Bezig…") : QStringLiteral("Synchronisatie uitzetten"));
    // The model refuses a switch-off while offline or when one is already going. Waiting for a
    // running sync to end is a rule of this button alone.
    disableSync_->setEnabled(!offline && !model.isSyncing() && !model.isDisablingSync());
}

void DropboxSettingsScreen::confirmDisconnect() {
    // The answer comes through a callback, possibly after the pane and its model have gone. The
    // guarded pointer is null by then, and the answer is ignored.
    QPointer<DropboxSettingsModel> model(model_);
    ui::askDestructive(this,
                       {QStringLiteral("Dropbox ontkoppelen?"), {},
                        QStringLiteral("Synchronisatie stopt en de koppeling wordt verwijderd. Je kunt later opnieuw "
                                       "koppelen."),
                        QStringLiteral("Ontkoppelen")},
                       [model] {
                           if (model) model->disconnect();
                       });
}

void DropboxSettingsScreen::confirmDisableSync() {
    QPointer<DropboxSettingsModel> model(model_);
    ui::askDestructive(this,
                       {QStringLiteral("Synchronisatie uitzetten?"), {},
                        QStringLiteral("Dropbox blijft verbonden — Gmail/Agenda/Mirabo (indien van toepassing) blijven "
                                       "gewoon werken. Alleen het automatisch opslaan van facturen en bonnen naar "
                                       "Dropbox stopt."),
                        QStringLiteral("Ja, uitzetten")},
                       [model] {
                           // The model tests offline again at this point, since the connection can
                           // drop while the question is open; the call then does nothing.
                           if (model) model->disableAutoUpload();
                       });
}

// Builds model and screen together. The model starts without a parent and is adopted by the
// screen's constructor, so the caller has just the returned widget to look after.
QWidget* makeDropboxSettingsPane(const IntegrationsEnvironment& environment, QWidget* parent) {
    auto* model = new DropboxSettingsModel(environment);
    // A change in sync status brings no data along. Emitting changed() makes the screen run
    // refresh(), which asks isOffline() afresh and enables or disables the controls to match.
    if (environment.onSyncStatusChanged) environment.onSyncStatusChanged(model, [model] { emit model->changed(); });
    return new DropboxSettingsScreen(model, [](QWidget* from) {
        // Outside a navigation stack there is nothing to pop, so the pane stays where it is after
        // a disconnect.
        if (auto* stack = NavigationStack::of(from)) stack->pop();
    }, parent);
}

QWidget* makeDropboxSettingsScreen(ScreenContext& context, QWidget* parent) {
    return makeDropboxSettingsPane(IntegrationsEnvironment::fromContext(context), parent);
}

}  // namespace brevanto
