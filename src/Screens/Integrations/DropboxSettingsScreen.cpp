#include "Screens/Integrations/DropboxSettingsScreen.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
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
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/BoxLayouts.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
using ReceiptFolder = DropboxSettingsModel::ReceiptFolder;

namespace {

ui::TokenLabel* note(const QString& text, Style style = Style::caption) {
    auto* label = new ui::TokenLabel(text, style, Colors::fgMuted);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget* padded(QWidget* row) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 11, 12, 11);
    layout->addWidget(row);
    return box;
}

ui::InlineStatusBar::State barState(const CloudFolderSync::Bar& bar) {
    using Case = CloudFolderSync::Bar::Case;
    switch (bar.kind) {
        case Case::loading: return ui::InlineStatusBar::State::loading(bar.message);
        case Case::success: return ui::InlineStatusBar::State::success(bar.message);
        case Case::failure: return ui::InlineStatusBar::State::failure(bar.message);
        case Case::idle: break;
    }
    return ui::InlineStatusBar::State::idle();
}

QMessageBox* confirmation(QWidget* parent, const QString& title, const QString& message, const QString& yes,
                          std::function<void()> onYes) {
    auto* box = ui::plainMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    ui::setPlainInformativeText(box, message);
    auto* yesButton = box->addButton(yes, QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::buttonClicked, parent, [yesButton, onYes](QAbstractButton* button) {
        if (button == yesButton) onYes();
    });
    box->open();
    return box;
}

}  // namespace

DropboxSettingsScreen::DropboxSettingsScreen(DropboxSettingsModel* model, std::function<void(QWidget*)> close,
                                             QWidget* parent)
    : QWidget(parent), model_(model), close_(std::move(close)) {
    model_->setParent(this);
    auto* content = new QWidget;
    auto* stack = ui::columnIn(content, 16);
    alerts_ = new QWidget(content);
    ui::columnIn(alerts_, 8);
    stack->addWidget(alerts_);
    spinnerBox_ = new QWidget(content);
    auto* spinnerLine = new QHBoxLayout(spinnerBox_);
    spinnerLine->setContentsMargins(0, 24, 0, 24);
    spinnerLine->addStretch(1);
    spinnerLine->addWidget(new ui::ActivitySpinner(20, spinnerBox_));
    spinnerLine->addStretch(1);
    stack->addWidget(spinnerBox_);

    body_ = new QWidget(content);
    auto* body = ui::columnIn(body_, 16);
    banner_ = new ui::DropboxMigrationBanner(body_);
    body->addWidget(banner_);
    connection_ = new QWidget(body_);
    ui::columnIn(connection_, 8);
    body->addWidget(connection_);

    // Mapstructuur
    auto* templateSection = new QWidget(body_);
    auto* templateColumn = ui::columnIn(templateSection, 8);
    templateColumn->addWidget(new ui::SectionHeader(QStringLiteral("Mapstructuur")));
    auto* templateGroup = new ui::SettingsGroup(false);
    template_ = new ui::SettingsFieldRow(QStringLiteral("Mapstructuur"), {}, {}, std::nullopt, false, false,
                                         ui::FieldContentKind::plain);
    templateGroup->addRow(template_);
    templateGroup_ = templateGroup;
    templateColumn->addWidget(templateGroup);
    templateColumn->addWidget(note(QStringLiteral(
        "Beschikbare variabelen: {jaar}, {kwartaal}, {maand}, {maandnaam}, {weeknummer}, {periode}, {klantnaam}, "
        "{factuurnummer}")));
    body->addWidget(templateSection);

    // Mapstructuur bonnen
    auto* receiptSection = new QWidget(body_);
    auto* receiptColumn = ui::columnIn(receiptSection, 8);
    receiptColumn->addWidget(new ui::SectionHeader(QStringLiteral("Mapstructuur bonnen")));
    auto* receiptGroup = new ui::SettingsGroup(false);
    const std::array<QString, 3> labels{QStringLiteral("Zakelijk map"), QStringLiteral("Prive map"),
                                        QStringLiteral("Gemengd map")};
    for (std::size_t i = 0; i < 3; ++i) {
        receipts_[i] = new ui::SettingsFieldRow(labels[i], {}, {}, std::nullopt, false, false, ui::FieldContentKind::plain);
        receiptGroup->addRow(receipts_[i]);
        const auto which = static_cast<ReceiptFolder>(i);
        connect(receipts_[i], &ui::SettingsFieldRow::textEdited, this, [this, which](const QString& text) {
            if (model_) model_->setReceiptFolder(which, text);
        });
    }
    receiptGroup_ = receiptGroup;
    receiptColumn->addWidget(receiptGroup);
    receiptColumn->addWidget(
        note(QStringLiteral("Beschikbare variabelen: {jaar}, {kwartaal}, {maand}, {maandnaam}, {weeknummer}, {periode}")));
    body->addWidget(receiptSection);

    // Synchronisatie
    auto* syncSection = new QWidget(body_);
    auto* syncColumn = ui::columnIn(syncSection, 8);
    syncColumn->addWidget(new ui::SectionHeader(QStringLiteral("Synchronisatie")));
    syncRows_ = new QWidget(syncSection);
    ui::columnIn(syncRows_, 0);
    syncColumn->addWidget(syncRows_);
    sync_ = new ui::BrevantoButton(QStringLiteral("Nu synchroniseren"), ui::ButtonTreatment::primary, syncSection);
    sync_->setAccessibleName(QStringLiteral("Nu synchroniseren"));
    sync_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    syncColumn->addWidget(sync_);
    disableSync_ = new ui::BrevantoButton(QStringLiteral("Synchronisatie uitzetten"), ui::ButtonTreatment::ghost, syncSection);
    disableSync_->setAccessibleName(QStringLiteral("Synchronisatie uitzetten"));
    syncColumn->addWidget(disableSync_, 0, Qt::AlignLeft);
    body->addWidget(syncSection);
    stack->addWidget(body_);
    stack->addStretch(1);

    scaffold_ = new ui::SettingsDetailScaffold(QStringLiteral("Dropbox"), 640, false, ui::SettingsDetailLayout::scrolling,
                                               content, nullptr, this);
    auto* outer = ui::columnIn(this, 0);
    auto* toolbar = new QWidget(this);
    auto* toolbarLine = new QHBoxLayout(toolbar);
    toolbarLine->setContentsMargins(12, 8, 16, 0);
    toolbarLine->addStretch(1);
    saving_ = new ui::ActivitySpinner(16, toolbar);
    saved_ = new ui::TokenIconView(ui::BrevantoIcon::check, 15, Colors::fg, toolbar);
    saved_->setAccessibleName(QStringLiteral("Opgeslagen"));
    toolbarLine->addWidget(saving_);
    toolbarLine->addWidget(saved_);
    toolbar->setFixedHeight(28);
    outer->addWidget(toolbar);
    outer->addWidget(scaffold_, 1);
    bar_ = new ui::InlineStatusBar(this);
    bar_->setDismissible(true);
    outer->addWidget(bar_);

    connect(template_, &ui::SettingsFieldRow::textEdited, this, [this](const QString& text) {
        if (model_) model_->setFolderTemplate(text);
    });
    connect(banner_, &ui::DropboxMigrationBanner::enableRequested, model_, &DropboxSettingsModel::enableAutoUpload);
    connect(banner_, &ui::DropboxMigrationBanner::disconnectRequested, this, &DropboxSettingsScreen::confirmDisconnect);
    connect(sync_, &QAbstractButton::clicked, model_, &DropboxSettingsModel::runCloudSync);
    connect(disableSync_, &QAbstractButton::clicked, this, &DropboxSettingsScreen::confirmDisableSync);
    connect(bar_, &ui::InlineStatusBar::dismissRequested, model_, &DropboxSettingsModel::dismissSyncBar);
    connect(model_, &DropboxSettingsModel::changed, this, &DropboxSettingsScreen::refresh);
    connect(model_, &DropboxSettingsModel::disconnected, this, [this] {
        if (close_) close_(this);
    });
    refresh();
}

ui::SettingsFieldRow* DropboxSettingsScreen::receiptField(ReceiptFolder which) const {
    return receipts_[std::size_t(which)];
}

QAbstractButton* DropboxSettingsScreen::button(const QString& name) const {
    for (auto* candidate : findChildren<QAbstractButton*>())
        if (candidate->accessibleName() == name && candidate->isVisibleTo(const_cast<DropboxSettingsScreen*>(this)))
            return candidate;
    return nullptr;
}

void DropboxSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (model_) model_->load();  // each time the pane comes on screen
}

void DropboxSettingsScreen::refresh() {
    if (!model_) return;
    const auto& model = *model_;
    const bool offline = model.isOffline();
    const auto& status = model.status();

    const QString state = QString::number(offline) + QLatin1Char('|') + model.errorMessage().value_or(QString());
    if (state != shownState_) {
        shownState_ = state;
        ui::emptyLater(alerts_);
        if (offline)
            alerts_->layout()->addWidget(new ui::BrevantoAlert(
                ui::SemanticTone::warn, QStringLiteral("Offline"),
                QStringLiteral("Dropbox-instellingen beheren vereist een internetverbinding."), std::nullopt, false));
        if (model.errorMessage())
            alerts_->layout()->addWidget(
                new ui::BrevantoAlert(ui::SemanticTone::danger, *model.errorMessage(), std::nullopt, std::nullopt, false));
        alerts_->setVisible(offline || model.errorMessage());
    }
    spinnerBox_->setVisible(!status && !model.isLoaded());
    body_->setVisible(status.has_value());
    scaffold_->setDisabledContent(model.isDisconnecting() || model.isDisablingSync());
    saving_->setVisible(model.isSavingFolders());
    saved_->setVisible(model.showsFoldersSaved());
    bar_->setState(barState(model.syncBar()));
    if (!status) return;
    const auto& dropbox = status->dropbox;

    banner_->setVisible(dropbox.connected && !dropbox.autoUpload);
    banner_->setBusy(model.isEnabling(), model.isDisconnecting());

    ui::emptyLater(connection_);
    connection_->layout()->addWidget(new ui::SectionHeader(QStringLiteral("Verbinding")));
    auto* group = new ui::SettingsGroup(false);
    const auto [label, tone] = DropboxSettingsModel::connectionBadge(dropbox);
    group->addRow(padded(new ui::LabeledRow(QStringLiteral("Dropbox"), new ui::StatusBadge(label, tone))));
    if (dropbox.email)
        group->addRow(padded(new ui::LabeledRow(QStringLiteral("Account"),
                                                new ui::LabeledValueText(QString::fromStdString(*dropbox.email)))));
    connection_->layout()->addWidget(group);
    connection_->layout()->addWidget(
        note(dropbox.connected ? QStringLiteral("Gekoppeld — nieuwe facturen en bonnen worden automatisch opgeslagen in Dropbox.")
                               : QStringLiteral("Nog niet gekoppeld. Verbind via de Dropbox-kaart op Integraties."),
             Style::bodySm));
    if (dropbox.connected) {
        auto* disconnect = new ui::BrevantoButton(QStringLiteral("Dropbox ontkoppelen"), ui::ButtonTreatment::secondary);
        disconnect->setAccessibleName(QStringLiteral("Dropbox ontkoppelen"));
        disconnect->setEnabled(!offline);
        connect(disconnect, &QAbstractButton::clicked, this, &DropboxSettingsScreen::confirmDisconnect);
        static_cast<QVBoxLayout*>(connection_->layout())->addWidget(disconnect, 0, Qt::AlignLeft);
    }

    // The fields show what the user typed; the first load fills them.
    if (template_->text() != model.folderTemplate()) template_->setText(model.folderTemplate());
    for (std::size_t i = 0; i < 3; ++i) {
        const QString& text = model.receiptFolder(static_cast<ReceiptFolder>(i));
        if (receipts_[i]->text() != text) receipts_[i]->setText(text);
    }
    templateGroup_->setEnabled(!offline);
    receiptGroup_->setEnabled(!offline);

    ui::emptyLater(syncRows_);
    auto* rows = new ui::SettingsGroup(false);
    rows->addRow(padded(new ui::LabeledRow(QStringLiteral("Status"),
                                           dropbox.autoUpload ? QStringLiteral("Automatische synchronisatie staat aan")
                                                              : QStringLiteral("Automatische synchronisatie staat uit"))));
    if (model.lastSyncedLabel())
        rows->addRow(padded(new ui::LabeledRow(QStringLiteral("Laatst gesynchroniseerd"), *model.lastSyncedLabel())));
    syncRows_->layout()->addWidget(rows);
    sync_->setText(model.isSyncing() ? QStringLiteral("Bezig met synchroniseren…") : QStringLiteral("Nu synchroniseren"));
    sync_->setEnabled(!offline && !model.isSyncing() && dropbox.connected);
    disableSync_->setVisible(dropbox.autoUpload);
    disableSync_->setText(model.isDisablingSync() ? QStringLiteral("Bezig…") : QStringLiteral("Synchronisatie uitzetten"));
    disableSync_->setEnabled(!offline && !model.isSyncing() && !model.isDisablingSync());
}

void DropboxSettingsScreen::confirmDisconnect() {
    QPointer<DropboxSettingsModel> model(model_);
    confirmation(this, QStringLiteral("Dropbox ontkoppelen?"),
                 QStringLiteral("Synchronisatie stopt en de koppeling wordt verwijderd. Je kunt later opnieuw koppelen."),
                 QStringLiteral("Ontkoppelen"), [model] {
                     if (model) model->disconnect();
                 });
}

void DropboxSettingsScreen::confirmDisableSync() {
    QPointer<DropboxSettingsModel> model(model_);
    confirmation(this, QStringLiteral("Synchronisatie uitzetten?"),
                 QStringLiteral("Dropbox blijft verbonden — Gmail/Agenda/Mirabo (indien van toepassing) blijven gewoon "
                                "werken. Alleen het automatisch opslaan van facturen en bonnen naar Dropbox stopt."),
                 QStringLiteral("Ja, uitzetten"), [model] {
                     if (model) model->disableAutoUpload();
                 });
}

QWidget* makeDropboxSettingsScreen(ScreenContext& context, QWidget* parent) {
    AppEnvironment* environment = &context.environment;
    DropboxSettingsModel::Dependencies dependencies;
    dependencies.client = [environment] { return std::shared_ptr<const SyncAPIClient>(environment->apiClient()); };
    dependencies.syncNow = [environment] { environment->syncNow(); };
    dependencies.isOffline = [environment] {
        return environment->syncStatus().kind() == SyncDisplayStatus::Case::offline;
    };
    dependencies.work = &environment->sessionWork();
    dependencies.reportNotice = [environment](const QString& text) { environment->reportWorkNotice(text); };
    auto* model = new DropboxSettingsModel(std::move(dependencies));
    QObject::connect(environment, &AppEnvironment::syncStatusChanged, model, &DropboxSettingsModel::changed);
    return new DropboxSettingsScreen(model, [](QWidget* from) {
        if (auto* stack = NavigationStack::of(from)) stack->pop();
    }, parent);
}

}  // namespace brevanto
