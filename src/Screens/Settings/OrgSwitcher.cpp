#include "Screens/Settings/OrgSwitcher.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include "Domain/TeamRoles.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/Avatar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

OrgSwitcherModel::OrgSwitcherModel(SettingsEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {}

QString OrgSwitcherModel::roleLabel(const std::string& role) {
    const auto label = TeamRoles::label(role);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

QString OrgSwitcherModel::confirmationTitle(const std::optional<OrgMembership>& target) {
    return QStringLiteral("Wisselen naar %1?").arg(target ? QString::fromStdString(target->name) : QString());
}

QString OrgSwitcherModel::serviceDomain() const {
    const QString host = QUrl(QString::fromStdString(environment_.baseURL)).host();
    return host.isEmpty() ? QStringLiteral("brevanto.nl") : host;
}

void OrgSwitcherModel::load(bool keepError) {
    const std::uint64_t sequence = ++loadSequence_;
    if (!keepError) errorMessage_.reset();
    emit changed();
    SettingsCalls::run<std::vector<OrgMembership>>(
        work_, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) { return api.fetchOrgMemberships(stop); },
        [this, sequence](std::optional<std::vector<OrgMembership>> list, std::exception_ptr error) {
            if (sequence != loadSequence_) return;
            if (error || !list) {
                errorMessage_ = kLoadFailed;
            } else {
                memberships_ = std::move(*list);
            }
            emit changed();
        });
}

void OrgSwitcherModel::choose(const OrgMembership& membership) {
    if (membership.isCurrent || switching_) return;
    pendingTarget_ = membership;
    emit confirmationRequested();
}

void OrgSwitcherModel::cancel() { pendingTarget_.reset(); }

void OrgSwitcherModel::confirm() {
    if (!pendingTarget_) return;
    const OrgMembership target = *pendingTarget_;
    pendingTarget_.reset();
    if (switching_ || !environment_.switchOrganization) return;
    switching_ = true;
    errorMessage_.reset();
    emit changed();
    QPointer<OrgSwitcherModel> self(this);
    environment_.switchOrganization(target.organizationId, target.name, [self](Outcome outcome) {
        if (!self) return;  // the switch finishes even when the sheet closed meanwhile
        self->switching_ = false;
        switch (outcome) {
            case Outcome::switched: emit self->switched(); return;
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
    setObjectName(QStringLiteral("OrgSwitcherScreen"));
    setMinimumSize(480, 420);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    errorAlert_ = new ErrorAlertSlot;
    column->addWidget(errorAlert_);
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyLayout_);
    column->addStretch();
    scaffoldColumn_ = content;
    auto* scaffold = new SettingsDetailScaffold(QStringLiteral("Organisatie wisselen"), 640, false,
                                                SettingsDetailLayout::scrolling, content, nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    connect(model_, &OrgSwitcherModel::changed, this, &OrgSwitcherScreen::rebuild);
    connect(model_, &OrgSwitcherModel::confirmationRequested, this, &OrgSwitcherScreen::askConfirmation);
    connect(model_, &OrgSwitcherModel::switched, this, [this] {
        if (auto* sheet = qobject_cast<QDialog*>(window())) sheet->accept();
    });
    rebuild();
}

void OrgSwitcherScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    model_->load();
}

QAbstractButton* OrgSwitcherScreen::rowButton(const std::string& organizationId) const {
    const auto found = rows_.find(organizationId);
    return found != rows_.end() ? found->second.data() : nullptr;
}

std::optional<QString> OrgSwitcherScreen::shownError() const { return errorAlert_->title(); }

void OrgSwitcherScreen::rebuild() {
    errorAlert_->setTitle(model_->errorMessage());
    scaffoldColumn_->setEnabled(!model_->switching());
    rows_.clear();
    delete body_;
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    const auto& memberships = model_->memberships();
    if (!memberships) {
        if (!model_->errorMessage()) {
            column->addSpacing(24);
            column->addWidget(new ActivitySpinner(20), 0, Qt::AlignHCenter);
            column->addSpacing(24);
        }
    } else if (memberships->empty()) {
        column->addWidget(new EmptyState(
            QStringLiteral("Geen organisaties gevonden"), BrevantoIcon::organisatie,
            QStringLiteral("Je bent geen lid meer van een organisatie. Vraag een beheerder je opnieuw uit te nodigen, of "
                           "maak er een aan op %1.")
                .arg(model_->serviceDomain()),
            std::nullopt));
    } else {
        auto* group = new SettingsGroup(false);
        for (const auto& membership : *memberships) {
            auto* button = new PlainButton(8);
            const QString name = QString::fromStdString(membership.name);
            button->add(new Avatar(name, std::nullopt, QUrl(), 32, std::nullopt, false));
            auto* texts = new QWidget;
            auto* lines = new QVBoxLayout(texts);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(2);
            lines->addWidget(new OneLineLabel(name, Style::bodyMd, Colors::fg));
            lines->addWidget(new OneLineLabel(OrgSwitcherModel::roleLabel(membership.role), Style::bodySm,
                                              Colors::fgMuted));
            button->add(texts, 1);
            if (membership.isCurrent) button->add(new StatusBadge(QStringLiteral("Huidig"), SemanticTone::ok));
            button->setAccessibleName(name);
            button->setEnabled(!membership.isCurrent && !model_->switching());
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QAbstractButton::clicked, this, [this, membership] { model_->choose(membership); });
            group->addRow(button);
            button->row()->setContentsMargins(12, 11, 12, 11);  // the settings row chrome, all of it the tap area
            rows_[membership.organizationId] = button;
        }
        column->addWidget(group);
    }
    bodyLayout_->addWidget(body_);
}

void OrgSwitcherScreen::askConfirmation() {
    if (!model_->pendingTarget()) return;
    if (confirmation_) confirmation_->deleteLater();
    auto* box = ui::plainMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    const QString title = OrgSwitcherModel::confirmationTitle(model_->pendingTarget());
    box->setWindowTitle(title);
    box->setText(title);
    ui::setPlainInformativeText(
        box, QStringLiteral("Niet-gesynchroniseerde wijzigingen op dit toestel gaan verloren. De app "
                            "synchroniseert daarna helemaal opnieuw voor de nieuwe organisatie."));
    auto* go = box->addButton(QStringLiteral("Wisselen"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    connect(box, &QDialog::finished, this, [this, box, go] {
        if (box->clickedButton() == go) {
            model_->confirm();
        } else {
            model_->cancel();
        }
    });
    confirmation_ = box;
    box->open();
}

}  // namespace brevanto
