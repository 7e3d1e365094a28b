/*
 * Runs two account-wide actions, exporting the organisation's data and deleting the organisation,
 * and draws the pane for them. The model keeps the flags, the typed name and the downloaded ZIP;
 * changed() makes the screen rebuild its body, while confirmChanged() updates just the confirm
 * button. An export goes from the model to the screen through exportReady(), after which the
 * screen takes the ZIP and opens the save dialog. Deletion needs the organisation's name, which
 * arrives from the local settings once the pane is shown. Both calls carry a second completion
 * handler that doesn't depend on the model.
 */
#include "Screens/Settings/AvgPrivacyScreen.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include "APIClient/DataPrivacyAPI.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "UI/UserFileWriter.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/FormFields.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/PaneAlerts.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::ButtonTreatment;

AvgPrivacyModel::AvgPrivacyModel(ClientSource client, SignOut signOut, QObject* parent)
    : QObject(parent), client_(std::move(client)), signOut_(std::move(signOut)) {}

AvgPrivacyModel::~AvgPrivacyModel() = default;

// Static because the handlers that may run without the model need the same texts. The list is
// positional: first the action's fallback, then the rate limit text, then the expired session
// text.
QString AvgPrivacyModel::errorText(const std::exception_ptr& error, const QString& fallback) {
    return actionErrorMessage(
        error, {fallback, QStringLiteral("Te veel verzoeken. Wacht even en probeer opnieuw."), kSessionExpired});
}

// Redraws the whole body, because the name is part of the field's label and placeholder and
// decides whether the confirm button is enabled.
void AvgPrivacyModel::setOrgName(const QString& name) {
    orgName_ = name;
    emit changed();
}

// Starts one download at a time; a call during a running export is ignored. The flag is set before
// changed(), so the redraw disables the pane and shows the busy text on the button.
void AvgPrivacyModel::exportData() {
    if (exporting_) return;
    errorMessage_.reset();
    exporting_ = true;
    emit changed();
    runSessionApiCall(
        session_.work, work_, this, client_ ? client_() : nullptr,
        [](const SyncAPIClient& client, std::stop_token stop) { return client.dataPrivacy().downloadAvgExport(stop); },
        [this](std::optional<NamedFileData> zip, std::exception_ptr error) {
            exporting_ = false;
            if (zip) {
                // Stored before exportReady() is emitted, since the slot behind that signal
                // collects it with takeExport().
                exportDoc_ = std::move(*zip);
                emit changed();
                emit exportReady();
                return;
            }
            errorMessage_ = errorText(error, QStringLiteral("Export mislukt."));
            emit changed();
        },
        [session = session_](std::optional<NamedFileData> zip, std::exception_ptr error) {
            if (zip) SettingsCalls::saveUnseenExport(*zip, session);
            else if (session.notice) session.notice(errorText(error, QStringLiteral("Export mislukt.")));
        });
}

// Moving out of an optional leaves it engaged, so the reset() is what makes a second call return
// nothing instead of an emptied file.
std::optional<NamedFileData> AvgPrivacyModel::takeExport() {
    auto doc = std::move(exportDoc_);
    exportDoc_.reset();
    return doc;
}

void AvgPrivacyModel::openDeleteConfirmation() {
    showDeleteDialog_ = true;
    emit changed();
}

// Clears the typed name too, so that reopening the form starts with an empty field and a disabled
// confirm button.
void AvgPrivacyModel::cancelDelete() {
    showDeleteDialog_ = false;
    confirmName_.clear();
    emit changed();
}

// Emits confirmChanged() and not changed(): a full redraw on each keystroke would replace the
// field the user is typing in.
void AvgPrivacyModel::setConfirmName(const QString& name) {
    if (confirmName_ == name) return;
    confirmName_ = name;
    emit confirmChanged();
}

// Two empty strings would compare equal, so an organisation name that hasn't arrived yet must be
// ruled out first; without that check an untouched form would allow the deletion. Normalising to
// form C lets "é" match whether it is one code point or an "e" with a combining accent. Case and
// spaces still count: for "Acme", both "acme" and "Acme " are refused.
bool AvgPrivacyModel::confirmationMatches() const {
    if (confirmName_.isEmpty() || orgName_.isEmpty()) return false;
    return confirmName_.normalized(QString::NormalizationForm_C) == orgName_.normalized(QString::NormalizationForm_C);
}

// Checks the name again although the button is disabled without a match, because this method is
// public and can be called without the button. A mismatch sets the error and sends nothing; a call
// while a deletion is running does nothing.
void AvgPrivacyModel::deleteAccount() {
    if (!confirmationMatches()) {
        errorMessage_ = QStringLiteral("Organisatienaam komt niet overeen");
        emit changed();
        return;
    }
    if (deleting_) return;
    errorMessage_.reset();
    deleting_ = true;
    emit changed();
    // Copied here so that the call works on its own string and never reads confirmName_, which
    // belongs to the model.
    const std::string name = confirmName_.toStdString();
    runSessionApiCall(
        session_.work, work_, this, client_ ? client_() : nullptr,
        [name](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.dataPrivacy().deleteOrganization(session, name, stop);
        },
        [this](std::optional<bool> done, std::exception_ptr error) {
            // The call itself returns nothing, so success is the presence of done; its value isn't
            // read.
            if (done) {
                // The pane stays disabled until the signed-out application closes it.
                if (signOut_) signOut_();
                return;
            }
            errorMessage_ = errorText(error, QStringLiteral("Verwijderen mislukt"));
            // After a failure the pane is enabled again with the form open and the typed name
            // kept, so the user can retry at once.
            deleting_ = false;
            emit changed();
        },
        // The organisation is gone whatever pane is shown now: sign out and wipe.
        [signOut = signOut_, session = session_](std::optional<bool> done, std::exception_ptr error) {
            if (done) {
                if (signOut) signOut();
            } else if (session.notice) {
                session.notice(errorText(error, QStringLiteral("Verwijderen mislukt")));
            }
        });
}

// The file dialogs are held by reference, so those given in the environment must outlive the
// screen.
AvgPrivacyScreen::AvgPrivacyScreen(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<AvgPrivacyModel>(environment.client, environment.endDeletedOrganization)),
      observeOrgSettings_(environment.observeOrgSettings),
      fileDialogs_(environment.fileDialogs ? *environment.fileDialogs : ui::FileDialogs::system()) {
    // Must come before the first export or deletion, since each call copies session_ when it
    // starts.
    if (environment.work) model_->runAsSessionWork(PaneSessionWork::of(environment));
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap;
    setObjectName(QStringLiteral("settings.avg"));
    auto* content = new QWidget;
    alerts_ = new ui::PaneAlerts(QString(), nullptr, Spacing::md);
    Column{Bind(&column_), Gap(Spacing::md), alerts_}.attachTo(content);
    scaffold_ = ui::installPaneScaffold(this, QStringLiteral("AVG / Privacy"), content);
    connect(model_.get(), &AvgPrivacyModel::changed, this, &AvgPrivacyScreen::refresh);
    // Queued, so the save dialog opens from the event loop after the model's completion handler
    // has returned, not in the middle of it. Qt drops the queued call if the screen is destroyed
    // first.
    connect(model_.get(), &AvgPrivacyModel::exportReady, this, &AvgPrivacyScreen::saveExport, Qt::QueuedConnection);
    // Updates the existing button in place. While the confirmation form is closed there is no such
    // button, and the lookup finds nothing.
    connect(model_.get(), &AvgPrivacyModel::confirmChanged, this, [this] {
        if (!body_) return;
        if (auto* confirm = body_->findChild<QAbstractButton*>(QStringLiteral("avg.confirmDelete")))
            confirm->setEnabled(model_->canDelete());
    });
    refresh();
}

// Stops signals from the model, which is destroyed as a member while the connections to this
// object still exist.
AvgPrivacyScreen::~AvgPrivacyScreen() { disconnect(model_.get(), nullptr, this, nullptr); }

void AvgPrivacyScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A pane can be shown many times; observation_ doubles as the mark that the observer is
    // already registered.
    if (observation_ || !observeOrgSettings_) return;
    // The name follows the local settings row while the pane lives (empty when none).
    observation_ = new QObject(this);
    // observation_ is a child of the screen and is deleted after the model, which is a member, so
    // the callback needs a guarded pointer. A missing row or name gives an empty string, with
    // which confirmationMatches() is false.
    QPointer<AvgPrivacyModel> model(model_.get());
    observeOrgSettings_(observation_, [model](std::optional<OrgSettingsRecord> row) {
        if (model) model->setOrgName(row && row->orgName ? QString::fromStdString(*row->orgName) : QString());
    });
}

void AvgPrivacyScreen::saveExport() {
    auto zip = model_->takeExport();
    if (!zip) return;
    // Shared ownership keeps the ZIP alive until the dialog's callback runs, and lets that
    // callback be copied without copying the data.
    auto data = std::make_shared<std::string>(std::move(zip->data));
    fileDialogs_.saveFile(this, QStringLiteral("Data exporteren"), SettingsCalls::downloadsPath(zip->fileName, QStringLiteral("export.zip")),
                          {ui::nameFilter(QStringLiteral("ZIP-bestanden"), {"zip"})}, [this, data](const QString& target) {
                              // Nothing is written without a target. The ZIP has already left the
                              // model, so saving it later takes a new export.
                              if (target.isEmpty()) return;
                              // The file holds the organisation's full data, so it is written with
                              // access for its owner only.
                              if (const auto failure = ui::writeUserFile(target, data->data(), data->size(),
                                                              ui::UserFileAccess::ownerOnly))
                                  ui::showUserFileFailure(this, *failure);
                          });
}

// Rebuilds the body from the model and carries just the focus over from the old one; the typed
// text comes back from confirmName().
void AvgPrivacyScreen::refresh() {
    // The cast relies on scaffold_ being the widget that installPaneScaffold() returned in the
    // constructor; assigning another kind of widget would break it.
    static_cast<ui::SettingsDetailScaffold*>(scaffold_)->setDisabledContent(model_->isDisabled());
    // Keep the typed name and its focus across redraws.
    QPointer<ui::SettingsFieldRow> oldField =
        body_ ? body_->findChild<ui::SettingsFieldRow*>(QStringLiteral("avg.confirmName")) : nullptr;
    // Read before the old body is hidden, because hiding a widget takes the focus from the field
    // inside it.
    const bool hadFocus = oldField && oldField->lineEdit() && oldField->lineEdit()->hasFocus();
    if (body_) {
        body_->hide();
        // Deferred because the click that opens or cancels the confirmation comes from a button
        // inside this body and is still being handled.
        body_->deleteLater();
    }
    using ui::layout::Aligned, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Row,
        ui::layout::StretchBy;
    body_ = new QWidget;
    auto wrapped = [](const QString& text, Style style, const ui::ColorToken& color) {
        auto* label = new ui::TokenLabel(text, style, color);
        label->setWordWrap(true);
        return label;
    };
    // A group of one row holding a column of its own.
    auto groupOf = [](std::vector<BoxItem> items) {
        auto* inner = new QWidget;
        // items is a copy owned by this call, so putting the gap in front doesn't affect the
        // caller's list.
        items.insert(items.begin(), Gap(Spacing::sm));
        Column(std::move(items)).attachTo(inner);
        auto* group = new ui::SettingsGroup(false);
        ui::applySettingsRowShape(inner);
        group->addRow(inner);
        return group;
    };
    // The offline flag is fixed to false, which is why the constructor gives the alerts an empty
    // offline text; this pane reports errors alone.
    alerts_->setState(false, model_->errorMessage());
    std::vector<BoxItem> stack{Gap(Spacing::md)};

    stack.emplace_back(new ui::SectionHeader(QStringLiteral("Data exporteren")));
    {
        auto* exportButton = new ui::BrevantoButton(
            model_->isExporting() ? QStringLiteral("Exporteren…") : QStringLiteral("Data exporteren"),
            ButtonTreatment::secondary);
        exportButton->setObjectName(QStringLiteral("avg.export"));
        exportButton->setLeadingIcon(ui::BrevantoIcon::download);
        exportButton->setEnabled(!model_->isExporting());
        connect(exportButton, &QAbstractButton::clicked, model_.get(), &AvgPrivacyModel::exportData);
        stack.emplace_back(groupOf({
            wrapped(QStringLiteral("Download al uw organisatiegegevens als ZIP-bestand (AVG Art. 20 — recht op "
                                   "dataportabiliteit)."),
                    Style::bodyMd, Colors::fg),
            wrapped(QStringLiteral("Het exportbestand bevat: contacten, uitgaande facturen, inkomende facturen, "
                                   "banktransacties en organisatie-instellingen in JSON-formaat."),
                    Style::bodySm, Colors::fgMuted),
            Aligned(exportButton, Qt::AlignLeft),
        }));
    }

    stack.emplace_back(new ui::SectionHeader(QStringLiteral("Account verwijderen")));
    {
        std::vector<BoxItem> col{
            wrapped(QStringLiteral("Verwijder uw account en alle organisatiegegevens permanent (AVG Art. 17 — "
                                   "recht op vergetelheid)."),
                    Style::bodyMd, Colors::fg),
            new ui::BrevantoAlert(
                ui::SemanticTone::warn, QStringLiteral("Fiscale bewaarplicht"),
                QStringLiteral("Let op: volgens de fiscale bewaarplicht (AWR Art. 52) bent u verplicht uw "
                               "administratie 7 jaar te bewaren. Download eerst een backup via 'Data exporteren'."),
                std::nullopt, false),
        };
        // Before the confirmation is opened there is a single button, which deletes nothing and
        // just opens the form. The deletion itself starts from the confirm button in the other
        // branch.
        if (!model_->showsDeleteConfirmation()) {
            auto* remove = new ui::BrevantoButton(QStringLiteral("Verwijder account"), ButtonTreatment::destructive);
            remove->setObjectName(QStringLiteral("avg.delete"));
            remove->setLeadingIcon(ui::BrevantoIcon::trash);
            remove->setEnabled(!model_->isDeleting());
            connect(remove, &QAbstractButton::clicked, model_.get(), &AvgPrivacyModel::openDeleteConfirmation);
            col.emplace_back(Aligned(remove, Qt::AlignLeft));
        } else {
            const QString name = model_->orgName();
            auto* field = new ui::SettingsFieldRow(QStringLiteral("Typ ") + name + QStringLiteral(" om te bevestigen"), {.text = model_->confirmName(), .placeholder = name});
            field->setObjectName(QStringLiteral("avg.confirmName"));
            if (field->lineEdit()) {
                field->lineEdit()->setAccessibleName(QStringLiteral("Organisatienaam ter bevestiging"));
                // With the model as the receiver, Qt ends the connection when the model is
                // destroyed, so the raw pointer in the lambda isn't used after that.
                connect(field, &ui::SettingsFieldRow::textEdited, model_.get(),
                        [model = model_.get()](const QString& text) { model->setConfirmName(text); });
                if (hadFocus) field->lineEdit()->setFocus();
            }
            auto* fieldGroup = new ui::SettingsGroup(false);
            fieldGroup->addRow(field);
            auto* cancel = new ui::BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondary);
            cancel->setObjectName(QStringLiteral("avg.cancel"));
            // Once the request is under way, closing the form wouldn't stop it, so cancelling is
            // blocked until it fails.
            cancel->setEnabled(!model_->isDeleting());
            connect(cancel, &QAbstractButton::clicked, model_.get(), &AvgPrivacyModel::cancelDelete);
            auto* confirm = new ui::BrevantoButton(
                model_->isDeleting() ? QStringLiteral("Bezig…") : QStringLiteral("Definitief verwijderen"),
                ButtonTreatment::destructive);
            confirm->setObjectName(QStringLiteral("avg.confirmDelete"));
            confirm->setLeadingIcon(ui::BrevantoIcon::trash);
            // Sets the state for this redraw; between redraws the confirmChanged() handler keeps
            // it current. With the name "Acme", typing "Acm" leaves the button off and the final
            // "e" turns it on. Clicking it sets deleting_, and the next redraw shows it disabled
            // with the busy text.
            confirm->setEnabled(model_->canDelete());
            connect(confirm, &QAbstractButton::clicked, model_.get(), &AvgPrivacyModel::deleteAccount);
            col.emplace_back(ui::BrevantoAlert::line(ui::SemanticTone::danger,
                                                   QStringLiteral("Weet u het zeker? Deze actie kan niet ongedaan "
                                                                  "worden gemaakt.")));
            col.emplace_back(wrapped(QStringLiteral("Alle gegevens worden permanent verwijderd: contacten, facturen, "
                                                    "inkomende facturen, banktransacties, instellingen en uw "
                                                    "gebruikersaccount."),
                                     Style::bodySm, Colors::fg));
            col.emplace_back(fieldGroup);
            col.emplace_back(Row{Gap(Spacing::sm), cancel, confirm, StretchBy(1)});
        }
        stack.emplace_back(groupOf(std::move(col)));
    }
    Column(std::move(stack)).attachTo(body_);
    // Takes the same slot at each redraw, ahead of the hidden old body that is still waiting for
    // its deletion.
    column_->insertWidget(1, body_);
    body_->show();
}

}  // namespace brevanto
