/*
 * Shows the integrations as cards and turns clicks and typed keys into calls on IntegrationsModel.
 * State reaches the view through refresh(), which runs on the model's `changed`, compares a shape
 * (the values a card depends on) per slot and builds again the cards whose shape differs. The two
 * key forms are made once and moved into new cards, so typed text survives. The status is read
 * when the page is shown, and when its window becomes active again after a web page was opened.
 * The factory at the end ties the model to the sync status and to the Dropbox pane.
 */
#include "Screens/Integrations/IntegrationsSettingsScreen.hpp"

#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>
#include <tuple>

#include "Screens/Integrations/DropboxSettingsScreen.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/ApiKeyField.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/PaneAlerts.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/TabChain.hpp"
#include "UI/BoxLayouts.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

// Plain text, because some values come from the server (an account's e-mail address or name) and
// anything like markup in them must show as written.
ui::TokenLabel* text(const QString& value, Style style, const ui::ColorToken& color) {
    auto* label = new ui::TokenLabel(value, style, color);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

ui::BrevantoButton* actionButton(const QString& title, ui::ButtonTreatment treatment) {
    auto* button = new ui::BrevantoButton(title, treatment);
    // button() looks buttons up by this name; where a title occurs on several cards the caller
    // sets a more specific one.
    button->setAccessibleName(title);
    return button;
}

// "Instellingen ›": the settings link of the Google and Dropbox cards, named
// by whose settings it opens ("Google-instellingen").
ui::PlainButton* settingsLink(const QString& name) {
    auto* link = new ui::PlainButton(ui::BrevantoTokens::Spacing::xxs);
    link->add(new ui::TokenLabel(QStringLiteral("Instellingen"), Style::bodySm, Colors::fg));
    link->add(new ui::TokenIconView(ui::BrevantoIcon::chevronRight, 12, Colors::fg));
    link->setAccessibleName(name);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

}  // namespace

IntegrationsSettingsScreen::IntegrationsSettingsScreen(IntegrationsModel* model, ui::FileDialogs& dialogs,
                                                       std::function<void(QWidget*)> openDropbox, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs), openDropbox_(std::move(openDropbox)) {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    // The screen owns the model from here on, so the factory can create it without a parent.
    model_->setParent(this);
    auto* content = new QWidget;
    alerts_ = new ui::PaneAlerts(QStringLiteral("Integraties beheren vereist een internetverbinding."), content);
    cards_ = new QWidget(content);
    loading_ = new ui::SectionSlot(cards_);
    // The index fixes the order on the page, and refresh() relies on it: 0 Google, 1 Dropbox, 2
    // Bunq, 3 Mollie, 4 bank statements.
    for (auto*& slot : cardSlots_) slot = new ui::SectionSlot(cards_);
    Column{Gap(Spacing::lg), loading_, cardSlots_[0], cardSlots_[1], cardSlots_[2], cardSlots_[3], cardSlots_[4]}
        .attachTo(cards_);
    Column{Gap(Spacing::lg), alerts_, cards_, Stretch}.attachTo(content);

    // The key fields live across reloads: only a successful send empties them.
    bunqForm_ = new QWidget(this);
    // Starts empty: refresh() adds the field, and around it the error line and button, when the
    // Bunq card is built.
    Column{Gap(Spacing::sm)}.attachTo(bunqForm_);
    bunqKey_ = new ui::ApiKeyField(QStringLiteral("Bunq API key"), {}, QStringLiteral("Bunq API key"), bunqForm_);
    mollieForm_ = new QWidget(this);
    Column{Gap(Spacing::sm)}.attachTo(mollieForm_);
    mollieKey_ = new ui::ApiKeyField(QStringLiteral("API key"), {}, {}, mollieForm_);
    // Both forms are children of the screen but in none of its layouts yet. Left visible, they
    // would be drawn over the page once it shows.
    bunqForm_->hide();
    mollieForm_->hide();

    scaffold_ = ui::installPaneScaffold(this, QStringLiteral("Integraties"), content);

    // Typing does not emit the model's `changed`, so the button follows the text here without
    // building a card. `bunqConnect_` is set when a card with the key form is built, hence the
    // test.
    connect(bunqKey_, &ui::ApiKeyField::textChanged, this, [this] {
        if (bunqConnect_ && model_)
            bunqConnect_->setEnabled(!model_->isOffline() && IntegrationsModel::isBunqKeyComplete(bunqKey_->text()));
    });
    // There is no save button for this key; committing the field is the way to send it. The model
    // ignores an empty key, and any key while offline or busy.
    connect(mollieKey_, &ui::ApiKeyField::committed, this, [this] {
        if (model_) model_->saveMollieKey(mollieKey_->text());
    });
    connect(model_, &IntegrationsModel::bunqKeySent, this, [this] { bunqKey_->setText({}); });
    connect(model_, &IntegrationsModel::mollieKeySent, this, [this] { mollieKey_->setText({}); });
    connect(model_, &IntegrationsModel::changed, this, &IntegrationsSettingsScreen::refresh);
    // Must come last: it uses the slots, alerts, forms and scaffold made above. With no status yet
    // it puts up the loading line.
    refresh();
}

void IntegrationsSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window is looked up on show, since the pane may not be in one when it is constructed. If
    // the pane has moved to another window, the filter moves along, so that one window at a time
    // is watched.
    if (QWidget* top = window(); top && top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    if (model_) model_->load();  // also when coming back from the Dropbox pane
}

// A page opened in the browser gives no word when it closes: the status is
// read again when the window is active again.
bool IntegrationsSettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    // The flag is set by the buttons that open a web page and cleared on the first activation
    // after it. Ordinary switching between windows therefore causes no request.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowActivate && reloadOnReturn_ && model_) {
        reloadOnReturn_ = false;
        model_->load();
    }
    // The event is passed on in either case; the filter just observes the window.
    return QWidget::eventFilter(watched, event);
}

QAbstractButton* IntegrationsSettingsScreen::button(const QString& name) const {
    // isVisibleTo asks whether a button would show if the screen did, so this also works before
    // the window is shown. Buttons in a hidden key form are passed over.
    for (auto* candidate : findChildren<QAbstractButton*>())
        if (candidate->accessibleName() == name && candidate->isVisibleTo(const_cast<IntegrationsSettingsScreen*>(this)))
            return candidate;
    return nullptr;
}

QString IntegrationsSettingsScreen::chip(const QString& card) const {
    // card() gives both the surface and its body the title as object name; the badge is found
    // below either. The bank statement card has no such name or badge, so asking for it gives an
    // empty string.
    for (auto* candidate : cards_->findChildren<QWidget*>())
        if (candidate->objectName() == card && candidate->isVisibleTo(const_cast<IntegrationsSettingsScreen*>(this)))
            if (auto* badge = candidate->findChild<ui::StatusBadge*>()) return badge->label();
    return {};
}

void IntegrationsSettingsScreen::chooseStatement() {
    dialogs_.openFile(this, QStringLiteral("Bankafschrift uploaden"),
                      {QStringLiteral("Bankafschriften (*.sta *.mt940 *.940 *.txt *.csv *.pdf)"), ui::allFilesFilter()},
                      [this](const QString& path) {
                          // The dialog answers through a callback, by which time the model may be
                          // gone.
                          if (!model_) return;
                          // An empty path means the dialog was cancelled. It becomes nullopt,
                          // which importStatement ignores, rather than a path to a file with no
                          // name.
                          model_->importStatement(path.isEmpty()
                                                      ? std::nullopt
                                                      : std::optional<std::filesystem::path>(path.toStdString()));
                      });
}

// Builds the frame shared by the Google, Dropbox, Bunq and Mollie cards: title with badge,
// subtitle, then the actions. `ownValue` says that the subtitle is the account's own e-mail or
// name and gives it the normal text colour; a general description is muted.
QWidget* IntegrationsSettingsScreen::card(const QString& title, std::optional<ui::BrevantoIcon> icon,
                                          const IntegrationsModel::Chip& chip, const QString& subtitle, bool ownValue,
                                          QWidget* actions) {
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* body = new QWidget;
    // This name is what chip() searches for, so changing a title changes the lookup too.
    body->setObjectName(title);
    auto* header = new QWidget(body);
    std::vector<BoxItem> headerItems{Gap(Spacing::xs)};
    if (icon) headerItems.emplace_back(new ui::TokenIconView(*icon, 16, Colors::fg, header));
    headerItems.emplace_back(new ui::TokenLabel(title, Style::cardTitle, Colors::fg, header));
    headerItems.emplace_back(Stretch);
    headerItems.emplace_back(new ui::StatusBadge(chip.label, chip.tone, header));
    Row{std::move(headerItems)}.attachTo(header);
    std::vector<BoxItem> items{Gap(Spacing::sm), header,
                               text(subtitle, Style::bodySm, ownValue ? Colors::fg : Colors::fgMuted)};
    if (actions) items.emplace_back(actions);
    Column{std::move(items)}.attachTo(body);
    auto* surface = ui::brevantoCard(body, Spacing::lg, ui::BrevantoTokens::Radius::xl);
    surface->setObjectName(title);
    return surface;
}

void IntegrationsSettingsScreen::refresh() {
    // Signals can still arrive around the model's end; without it there is nothing to show.
    if (!model_) return;
    const auto& model = *model_;
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    const bool offline = model.isOffline();
    // Busy disables the whole content at once, which is why the buttons below look at `offline`
    // and the web page flag but not at busy.
    scaffold_->setDisabledContent(model.isBusy());

    alerts_->setState(offline, model.errorMessage(), model.infoMessage());

    // Noted before any card is built: moving a form to another parent hides it, and a hidden field
    // loses the focus.
    const bool hadFocus = bunqKey_->input()->hasFocus() || mollieKey_->input()->hasFocus();
    // Meaningful when `hadFocus` is true; otherwise it simply names the Mollie field.
    QWidget* focused = bunqKey_->input()->hasFocus() ? bunqKey_->input() : mollieKey_->input();
    // Each card is built again only when what it shows changes; the key
    // forms (and what is typed in them) move into a card built again.
    const auto& status = model.status();
    // The line shows until the first read has ended. If that read failed, there is neither a line
    // nor a card, and the alert above is all that remains.
    loading_->setShape(!status && !model.isLoaded(), [&]() -> QWidget* {
        return !status && !model.isLoaded() ? ui::makeLoadingLine() : nullptr;
    });
    // Shared by Google and Dropbox for an account that is not connected or has expired. The two
    // flags are copied in, and both are part of the card's shape, so a change in either builds a
    // new button with the right state.
    auto connectButton = [this, offline, bridgeWorking = model.isBridgeWorking()](
                             const NativeIntegrationStatus::OAuth& account) {
        auto* button = actionButton(account.tokenExpired ? QStringLiteral("Opnieuw verbinden") : QStringLiteral("Verbinden"),
                                    ui::ButtonTreatment::primaryCompact);
        button->setEnabled(!bridgeWorking && !offline);
        connect(button, &QAbstractButton::clicked, model_, [this] {
            // Set before the call, because openWebPage emits `changed` before it returns. That
            // runs refresh() within this click and replaces the card holding the button, so
            // nothing after the call may count on it.
            reloadOnReturn_ = true;
            model_->openWebPage("/org/settings/integraties");
        });
        return button;
    };
    // Keeps a button at its own width on the left; the stretch takes the rest of the row.
    auto leading = [](QWidget* widget) {
        auto* box = new QWidget;
        Row{Gap(Spacing::sm), widget, Stretch}.attachTo(box);
        return box;
    };
    // What an OAuth card shows: nothing without a status.
    auto oauthShape = [&](const NativeIntegrationStatus::OAuth& account) {
        // Whatever an OAuth card reads has to be listed here, or a change in it would not reach
        // the page. An e-mail that goes from none to an address makes a different tuple, and the
        // card is built again.
        return std::make_tuple(account.connected, account.tokenExpired, account.email, model.isBridgeWorking(), offline);
    };
    using OAuthShape = decltype(oauthShape(std::declval<const NativeIntegrationStatus::OAuth&>()));
    // `pick` chooses the account from the status. No status gives nullopt, which differs from
    // every tuple, so the first status to arrive builds the card.
    const auto oauthShapeOf = [&](auto pick) {
        return status ? std::optional<OAuthShape>(oauthShape(pick(*status))) : std::nullopt;
    };

    // Google
    bool rebuilt = false;
    rebuilt |= cardSlots_[0]->setShape(oauthShapeOf([](const NativeIntegrationStatus& s) { return s.google; }), [&]() -> QWidget* {
        if (!status) return nullptr;
        const auto& google = status->google;
        QWidget* googleAction = nullptr;
        // An expired token counts as not connected here: the card offers "Opnieuw verbinden" in
        // place of the settings link.
        if (google.connected && !google.tokenExpired) {
            auto* link = settingsLink(QStringLiteral("Google-instellingen"));
            link->setEnabled(!model.isBridgeWorking());
            connect(link, &QAbstractButton::clicked, model_, [this] {
                // Settings may be changed in the browser, so the status is read again on return,
                // as after connecting.
                reloadOnReturn_ = true;
                model_->openWebPage("/org/settings/integraties/google");
            });
            googleAction = link;
        } else {
            googleAction = connectButton(google);
        }
        // A connected account without an e-mail falls back on the general description, and then
        // `ownValue` is false, so that it is muted like other descriptions.
        return card(QStringLiteral("Google"), std::nullopt, IntegrationsModel::oauthChip(google),
                    google.connected && google.email ? QString::fromStdString(*google.email)
                                                     : QStringLiteral("Gmail, Google Drive en Agenda"),
                    google.connected && google.email.has_value(), leading(googleAction));
    });

    // Dropbox
    rebuilt |= cardSlots_[1]->setShape(oauthShapeOf([](const NativeIntegrationStatus& s) { return s.dropbox; }), [&]() -> QWidget* {
        if (!status) return nullptr;
        const auto& dropbox = status->dropbox;
        QWidget* dropboxAction = nullptr;
        if (dropbox.connected && !dropbox.tokenExpired) {
            auto* link = settingsLink(QStringLiteral("Dropbox-instellingen"));
            // Opens a pane inside the application, so `reloadOnReturn_` is not needed: showEvent
            // reads the status when this page comes back.
            connect(link, &QAbstractButton::clicked, this, [this] {
                if (openDropbox_) openDropbox_(this);
            });
            dropboxAction = link;
        } else {
            dropboxAction = connectButton(dropbox);
        }
        // Three cases: not connected gives "Automatisch opslaan van facturen", connected with an
        // e-mail gives the address, and connected without one gives "Automatisch opslaan".
        const QString dropboxSubtitle = !dropbox.connected ? QStringLiteral("Automatisch opslaan van facturen")
                                        : dropbox.email    ? QString::fromStdString(*dropbox.email)
                                                           : QStringLiteral("Automatisch opslaan");
        return card(QStringLiteral("Dropbox"), std::nullopt, IntegrationsModel::oauthChip(dropbox), dropboxSubtitle,
                    dropbox.connected && dropbox.email.has_value(), leading(dropboxAction));
    });

    // Bunq: the key's form while not connected.
    const auto bunqShape = status ? std::optional(std::make_tuple(status->bunq.connected, status->bunq.status,
                                                                  status->bunq.userName, offline))
                                  : std::nullopt;
    rebuilt |= cardSlots_[2]->setShape(bunqShape, [&]() -> QWidget* {
        // Out of the card that goes, whatever comes instead.
        bunqForm_->setParent(this);
        // setParent has put the form loose on the screen, in no layout, so it stays hidden unless
        // the branch below places it in the new card.
        bunqForm_->hide();
        if (!status) return nullptr;
        const auto& bunq = status->bunq;
        QWidget* bunqAction = nullptr;
        // Connected but in error takes the form branch, in step with bunqChip: the badge says
        // "Fout" and the key can be entered again.
        if (bunq.connected && bunq.status != "error") {
            auto* disconnect = actionButton(QStringLiteral("Ontkoppelen"), ui::ButtonTreatment::secondaryCompact);
            disconnect->setEnabled(!offline);
            connect(disconnect, &QAbstractButton::clicked, model_, &IntegrationsModel::disconnectBunq);
            bunqAction = leading(disconnect);
        } else {
            bunqKey_->setParent(this);  // the field and what is typed in it stay
            ui::emptyLater(bunqForm_, ui::HideAtOnce::yes);
            // The layout is the one Column attached in the constructor; the cast relies on it
            // being a vertical box.
            auto* layout = static_cast<QVBoxLayout*>(bunqForm_->layout());
            if (bunq.status == "error")
                layout->addWidget(text(QStringLiteral("Verbinding mislukt. Voer je API key opnieuw in."),
                                       Style::bodySm, Colors::dangerFg));
            layout->addWidget(bunqKey_);
            // setParent above hid the field, and adding it to a layout does not undo an explicit
            // change of parent by itself here, so it is shown by hand.
            bunqKey_->show();
            auto* connectBunq = actionButton(QStringLiteral("Verbinden"), ui::ButtonTreatment::primaryCompact);
            // Google and Dropbox can have a "Verbinden" button as well; this name keeps them apart
            // for button() and for screen readers.
            connectBunq->setAccessibleName(QStringLiteral("Bunq verbinden"));
            // The kept text raises no textChanged when the card is built again, so the state has
            // to be worked out here too. With 32 characters already typed, going back online
            // enables the button at once.
            connectBunq->setEnabled(!offline && IntegrationsModel::isBunqKeyComplete(bunqKey_->text()));
            connect(connectBunq, &QAbstractButton::clicked, model_, [this] { model_->connectBunq(bunqKey_->text()); });
            // Lets the textChanged handler reach the new button; the previous one went out with
            // the emptied form.
            bunqConnect_ = connectBunq;
            layout->addWidget(leading(connectBunq));
            bunqForm_->show();
            bunqAction = bunqForm_;
        }
        return card(QStringLiteral("Bunq"), ui::BrevantoIcon::bank, IntegrationsModel::bunqChip(bunq),
                    bunq.connected && bunq.userName ? QString::fromStdString(*bunq.userName)
                                                    : QStringLiteral("Banktransacties importeren"),
                    bunq.connected && bunq.userName.has_value(), bunqAction);
    });

    // Mollie: Return in the field saves.
    const auto mollieShape = status ? std::optional(status->mollieConfigured) : std::nullopt;
    // The shape is just whether a key is set, since nothing on this card depends on being offline;
    // saveMollieKey checks that itself. Replacing an existing key leaves the shape equal and the
    // card in place.
    rebuilt |= cardSlots_[3]->setShape(mollieShape, [&]() -> QWidget* {
        // Taken out first, as with Bunq: the old card is about to go, and would take the form and
        // its field along.
        mollieForm_->setParent(this);
        mollieForm_->hide();
        if (!status) return nullptr;
        // The 16 bullets are a fixed hint that a key is set; they say nothing of its length, and
        // the field's text stays as it is.
        mollieKey_->input()->setPlaceholderText(status->mollieConfigured ? QString(16, QChar(0x2022))
                                                                         : QStringLiteral("test_… of live_…"));
        // On a later build the field is already in this layout; Qt takes a widget out of its old
        // place before adding it, so it is in there once.
        static_cast<QVBoxLayout*>(mollieForm_->layout())->addWidget(mollieKey_);
        mollieKey_->show();
        mollieForm_->show();
        return card(QStringLiteral("Mollie"), std::nullopt, IntegrationsModel::mollieChip(status->mollieConfigured),
                    QStringLiteral("Online betalen"), false, mollieForm_);
    });

    // Bank statement upload.
    rebuilt |= cardSlots_[4]->setShape(status ? std::optional(offline) : std::nullopt, [&]() -> QWidget* {
        // Without a status this card is left out like the others. Otherwise `offline` is its whole
        // shape, since nothing else on it varies.
        if (!status) return nullptr;
        auto* bank = new QWidget;
        auto* upload = new ui::PlainButton(Spacing::xs);
        upload->add(new ui::TokenIconView(ui::BrevantoIcon::upload, 15, Colors::fg));
        upload->add(new ui::TokenLabel(QStringLiteral("Bestand uploaden"), Style::labelMd, Colors::fg));
        upload->setAccessibleName(QStringLiteral("Bestand uploaden"));
        upload->setCursor(Qt::PointingHandCursor);
        // importStatement refuses offline as well, which covers a connection lost while the file
        // dialog is open.
        upload->setEnabled(!offline);
        connect(upload, &QAbstractButton::clicked, this, &IntegrationsSettingsScreen::chooseStatement);
        Column{Gap(Spacing::sm), new ui::TokenLabel(QStringLiteral("Bank import"), Style::cardTitle, Colors::fg),
               text(QStringLiteral("Upload MT940-, CSV- of PDF-bankafschriften."), Style::bodySm, Colors::fgMuted),
               leading(upload)}
            .attachTo(bank);
        return ui::brevantoCard(bank, Spacing::lg, ui::BrevantoTokens::Radius::xl);
    });
    // Tab walks the cards in the order they show, the ones built again included.
    if (rebuilt) ui::chainAfter(cards_, ui::tabControlsOf(cards_));
    // After the cards are in place and the tab order is set, the focus goes back to the field that
    // lost it, so the user can go on typing.
    if (hadFocus && !focused->hasFocus()) focused->setFocus();
}

QWidget* makeIntegrationsSettingsScreen(ScreenContext& context, QWidget* parent) {
    const IntegrationsEnvironment environment = IntegrationsEnvironment::fromContext(context);
    auto* model = new IntegrationsModel(environment);
    // `offline` comes from the sync status, which the model does not watch itself. Emitting its
    // `changed` makes refresh() ask again. The model is the owner of the connection, so the bare
    // pointer is not used after its end.
    if (environment.onSyncStatusChanged) environment.onSyncStatusChanged(model, [model] { emit model->changed(); });
    // The environment is copied into the callback, so the Dropbox pane gets the same client source
    // and session workers even though this function has returned.
    return new IntegrationsSettingsScreen(model, ui::FileDialogs::system(), [environment](QWidget* from) {
        // The stack is looked up from the page at the moment of the click; outside a navigation
        // stack the click does nothing.
        if (auto* stack = NavigationStack::of(from))
            stack->push(makeDropboxSettingsPane(environment, nullptr), QStringLiteral("Dropbox"));
    }, parent);
}

}  // namespace brevanto
