#include "Screens/Settings/AvgPrivacyScreen.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "UI/UserFileWriter.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/FormFields.hpp"
#include "UI/SectionHeader.hpp"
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

QString AvgPrivacyModel::errorText(const std::exception_ptr& error, const QString& fallback) {
    return actionErrorMessage(
        error, {fallback, QStringLiteral("Te veel verzoeken. Wacht even en probeer opnieuw."), kSessionExpired});
}

void AvgPrivacyModel::setOrgName(const QString& name) {
    orgName_ = name;
    emit changed();
}

void AvgPrivacyModel::exportData() {
    if (exporting_) return;
    errorMessage_.reset();
    exporting_ = true;
    emit changed();
    runSessionApiCall(
        session_.work, work_, this, client_ ? client_() : nullptr,
        [](const SyncAPIClient& client, std::stop_token stop) { return client.downloadAvgExport(stop); },
        [this](std::optional<NamedFileData> zip, std::exception_ptr error) {
            exporting_ = false;
            if (zip) {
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

std::optional<NamedFileData> AvgPrivacyModel::takeExport() {
    auto doc = std::move(exportDoc_);
    exportDoc_.reset();
    return doc;
}

void AvgPrivacyModel::openDeleteConfirmation() {
    showDeleteDialog_ = true;
    emit changed();
}

void AvgPrivacyModel::cancelDelete() {
    showDeleteDialog_ = false;
    confirmName_.clear();
    emit changed();
}

void AvgPrivacyModel::setConfirmName(const QString& name) {
    if (confirmName_ == name) return;
    confirmName_ = name;
    emit confirmChanged();
}

bool AvgPrivacyModel::confirmationMatches() const {
    if (confirmName_.isEmpty() || orgName_.isEmpty()) return false;
    return confirmName_.normalized(QString::NormalizationForm_C) == orgName_.normalized(QString::NormalizationForm_C);
}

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
    const std::string name = confirmName_.toStdString();
    runSessionApiCall(
        session_.work, work_, this, client_ ? client_() : nullptr,
        [name](const SyncAPIClient& client, std::stop_token stop) { client.deleteOrganization(name, stop); },
        [this](std::optional<bool> done, std::exception_ptr error) {
            if (done) {
                // The pane stays disabled until the signed-out application closes it.
                if (signOut_) signOut_();
                return;
            }
            errorMessage_ = errorText(error, QStringLiteral("Verwijderen mislukt"));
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

AvgPrivacyScreen::AvgPrivacyScreen(AvgPrivacyModel::ClientSource client, AvgPrivacyModel::SignOut signOut,
                                   ObserveOrgName observeOrgName, ui::FileDialogs& fileDialogs, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<AvgPrivacyModel>(std::move(client), std::move(signOut))),
      observeOrgName_(std::move(observeOrgName)),
      fileDialogs_(fileDialogs) {
    setObjectName(QStringLiteral("settings.avg"));
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new ui::SettingsDetailScaffold(QStringLiteral("AVG / Privacy"), 640, false,
                                                    ui::SettingsDetailLayout::scrolling, content, nullptr, this);
    scaffold_ = scaffold;
    outer->addWidget(scaffold);
    connect(model_.get(), &AvgPrivacyModel::changed, this, &AvgPrivacyScreen::refresh);
    connect(model_.get(), &AvgPrivacyModel::exportReady, this, &AvgPrivacyScreen::saveExport, Qt::QueuedConnection);
    connect(model_.get(), &AvgPrivacyModel::confirmChanged, this, [this] {
        if (!body_) return;
        if (auto* confirm = body_->findChild<QAbstractButton*>(QStringLiteral("avg.confirmDelete")))
            confirm->setEnabled(model_->canDelete());
    });
    refresh();
}

AvgPrivacyScreen::~AvgPrivacyScreen() { disconnect(model_.get(), nullptr, this, nullptr); }

void AvgPrivacyScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (observation_ || !observeOrgName_) return;
    // The name follows the local settings row while the pane lives.
    observation_ = new QObject(this);
    QPointer<AvgPrivacyModel> model(model_.get());
    observeOrgName_(observation_, [model](QString name) {
        if (model) model->setOrgName(name);
    });
}

void AvgPrivacyScreen::saveExport() {
    auto zip = model_->takeExport();
    if (!zip) return;
    const QString target = fileDialogs_.saveFile(this, QStringLiteral("Data exporteren"),
                                                 QString::fromStdString(zip->fileName),
                                                 {ui::nameFilter(QStringLiteral("ZIP-bestanden"), {"zip"})});
    if (target.isEmpty()) return;
    if (const auto failure = ui::writeUserFile(target, zip->data.data(), zip->data.size()))
        ui::showUserFileFailure(this, *failure);
}

void AvgPrivacyScreen::refresh() {
    static_cast<ui::SettingsDetailScaffold*>(scaffold_)->setDisabledContent(model_->isDisabled());
    // Keep the typed name and its focus across redraws.
    QPointer<ui::SettingsFieldRow> oldField =
        body_ ? body_->findChild<ui::SettingsFieldRow*>(QStringLiteral("avg.confirmName")) : nullptr;
    const bool hadFocus = oldField && oldField->lineEdit() && oldField->lineEdit()->hasFocus();
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget;
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto wrapped = [](const QString& text, Style style, const ui::ColorToken& color) {
        auto* label = new ui::TokenLabel(text, style, color);
        label->setWordWrap(true);
        return label;
    };
    auto groupOf = [](QWidget* inner) {
        auto* group = new ui::SettingsGroup(false);
        ui::applySettingsRowShape(inner);
        group->addRow(inner);
        return group;
    };
    if (const auto& error = model_->errorMessage())
        stack->addWidget(new ui::BrevantoAlert(ui::SemanticTone::danger, *error, std::nullopt, std::nullopt, false));

    stack->addWidget(new ui::SectionHeader(QStringLiteral("Data exporteren")));
    {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setSpacing(8);
        col->addWidget(wrapped(QStringLiteral("Download al uw organisatiegegevens als ZIP-bestand (AVG Art. 20 — recht op "
                                              "dataportabiliteit)."),
                               Style::bodyMd, Colors::fg));
        col->addWidget(wrapped(QStringLiteral("Het exportbestand bevat: contacten, uitgaande facturen, inkomende facturen, "
                                              "banktransacties en organisatie-instellingen in JSON-formaat."),
                               Style::bodySm, Colors::fgMuted));
        auto* exportButton = new ui::BrevantoButton(
            model_->isExporting() ? QStringLiteral("Exporteren…") : QStringLiteral("Data exporteren"),
            ButtonTreatment::secondary);
        exportButton->setObjectName(QStringLiteral("avg.export"));
        exportButton->setLeadingIcon(ui::BrevantoIcon::download);
        exportButton->setEnabled(!model_->isExporting());
        connect(exportButton, &QAbstractButton::clicked, model_.get(), &AvgPrivacyModel::exportData);
        col->addWidget(exportButton, 0, Qt::AlignLeft);
        stack->addWidget(groupOf(inner));
    }

    stack->addWidget(new ui::SectionHeader(QStringLiteral("Account verwijderen")));
    {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setSpacing(8);
        col->addWidget(wrapped(QStringLiteral("Verwijder uw account en alle organisatiegegevens permanent (AVG Art. 17 — "
                                              "recht op vergetelheid)."),
                               Style::bodyMd, Colors::fg));
        col->addWidget(new ui::BrevantoAlert(
            ui::SemanticTone::warn, QStringLiteral("Fiscale bewaarplicht"),
            QStringLiteral("Let op: volgens de fiscale bewaarplicht (AWR Art. 52) bent u verplicht uw administratie 7 jaar "
                           "te bewaren. Download eerst een backup via 'Data exporteren'."),
            std::nullopt, false));
        if (!model_->showsDeleteConfirmation()) {
            auto* remove = new ui::BrevantoButton(QStringLiteral("Verwijder account"), ButtonTreatment::destructive);
            remove->setObjectName(QStringLiteral("avg.delete"));
            remove->setLeadingIcon(ui::BrevantoIcon::trash);
            remove->setEnabled(!model_->isDeleting());
            connect(remove, &QAbstractButton::clicked, model_.get(), &AvgPrivacyModel::openDeleteConfirmation);
            col->addWidget(remove, 0, Qt::AlignLeft);
        } else {
            col->addWidget(new ui::BrevantoAlert(ui::SemanticTone::danger,
                                                 QStringLiteral("Weet u het zeker? Deze actie kan niet ongedaan worden "
                                                                "gemaakt."),
                                                 std::nullopt, std::nullopt, false));
            col->addWidget(wrapped(QStringLiteral("Alle gegevens worden permanent verwijderd: contacten, facturen, "
                                                  "inkomende facturen, banktransacties, instellingen en uw "
                                                  "gebruikersaccount."),
                                   Style::bodySm, Colors::fg));
            const QString name = model_->orgName();
            auto* field = new ui::SettingsFieldRow(QStringLiteral("Typ ") + name + QStringLiteral(" om te bevestigen"),
                                                   model_->confirmName(), name, std::nullopt, false, false,
                                                   ui::FieldContentKind::plain);
            field->setObjectName(QStringLiteral("avg.confirmName"));
            if (field->lineEdit()) {
                field->lineEdit()->setAccessibleName(QStringLiteral("Organisatienaam ter bevestiging"));
                connect(field, &ui::SettingsFieldRow::textEdited, model_.get(),
                        [model = model_.get()](const QString& text) { model->setConfirmName(text); });
                if (hadFocus) field->lineEdit()->setFocus();
            }
            auto* fieldGroup = new ui::SettingsGroup(false);
            fieldGroup->addRow(field);
            col->addWidget(fieldGroup);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            auto* cancel = new ui::BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondary);
            cancel->setObjectName(QStringLiteral("avg.cancel"));
            cancel->setEnabled(!model_->isDeleting());
            connect(cancel, &QAbstractButton::clicked, model_.get(), &AvgPrivacyModel::cancelDelete);
            auto* confirm = new ui::BrevantoButton(
                model_->isDeleting() ? QStringLiteral("Bezig…") : QStringLiteral("Definitief verwijderen"),
                ButtonTreatment::destructive);
            confirm->setObjectName(QStringLiteral("avg.confirmDelete"));
            confirm->setLeadingIcon(ui::BrevantoIcon::trash);
            confirm->setEnabled(model_->canDelete());
            connect(confirm, &QAbstractButton::clicked, model_.get(), &AvgPrivacyModel::deleteAccount);
            buttons->addWidget(cancel);
            buttons->addWidget(confirm);
            buttons->addStretch(1);
            col->addLayout(buttons);
        }
        stack->addWidget(groupOf(inner));
    }
    column_->insertWidget(0, body_);
    body_->show();
}

}  // namespace brevanto
