#include "Screens/Settings/DeviceSessions.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

// MARK: Model

DeviceSessionsModel::DeviceSessionsModel(SettingsEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this,
                                        [this](std::optional<OrgSettingsRecord> row) { deliverOrgSettings(row); });
    }
}

QString DeviceSessionsModel::sessionTitle(const OrgSession& session) { return QString::fromStdString(session.title()); }

QString DeviceSessionsModel::lastSeenText(const std::string& lastSeenAt, const std::optional<std::string>& dateFormat) {
    const auto moment = BrevantoFormat::parseWireDate(lastSeenAt);
    if (!moment) return QStringLiteral("—");
    return BrevantoFormat::date(*moment, dateFormat ? std::optional<std::string_view>(*dateFormat) : std::nullopt);
}

QString DeviceSessionsModel::sessionSubtitle(const OrgSession& session, const std::optional<std::string>& dateFormat) {
    QStringList parts{QString::fromStdString(session.userName)};
    if (session.ip && !session.ip->empty()) parts << QString::fromStdString(*session.ip);
    parts << lastSeenText(session.lastSeenAt, dateFormat);
    return parts.join(QStringLiteral(" · "));
}

bool DeviceSessionsModel::isCurrentDevice(const OrgSession& session) const {
    return session.kind == "device" && environment_.deviceId && session.id == environment_.deviceId();
}

QString DeviceSessionsModel::confirmationTitle(const OrgSession& session) const {
    return isCurrentDevice(session) ? QStringLiteral("Dit apparaat intrekken?") : QStringLiteral("Sessie intrekken?");
}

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

std::vector<OrgSession> DeviceSessionsModel::browserSessions() const {
    std::vector<OrgSession> out;
    for (const auto& session : sessions_)
        if (session.kind != "device") out.push_back(session);
    return out;
}

std::optional<std::string> DeviceSessionsModel::dateFormat() const {
    return orgSettings_ ? orgSettings_->dateFormat : std::nullopt;
}

void DeviceSessionsModel::load() {
    const std::uint64_t sequence = ++loadSequence_;
    loading_ = true;
    errorMessage_.reset();
    emit changed();
    if (!environment_.loadOrgSessions) {
        loading_ = false;
        errorMessage_ = kLoadFailed;
        emit changed();
        return;
    }
    QPointer<DeviceSessionsModel> self(this);
    environment_.loadOrgSessions([self, sequence](std::vector<OrgSession> sessions, std::exception_ptr error) {
        if (!self || sequence != self->loadSequence_) return;  // only the newest load writes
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

void DeviceSessionsModel::requestRevoke(const OrgSession& session) {
    pendingRevoke_ = session;
    emit confirmationRequested();
}

void DeviceSessionsModel::cancelRevoke() { pendingRevoke_.reset(); }

void DeviceSessionsModel::revoke() {
    if (!pendingRevoke_) return;
    const OrgSession session = *pendingRevoke_;
    pendingRevoke_.reset();
    revokingId_ = session.id;
    emit changed();
    if (environment_.work == nullptr) return;
    SettingsCalls::run<bool>(
        *environment_.work, this, environment_.client,
        [kind = session.kind, id = session.id](const SyncAPIClient& api, std::stop_token stop) {
            return api.revokeAdminSession(kind, id, stop);
        },
        [this, id = session.id](std::optional<bool>, std::exception_ptr error) {
            if (error) {
                errorMessage_ = kRevokeFailed;
            } else {
                std::erase_if(sessions_, [&](const OrgSession& s) { return s.id == id; });
            }
            revokingId_.reset();
            emit changed();
        });
}

// MARK: Screen

DeviceSessionsScreen::DeviceSessionsScreen(SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(new DeviceSessionsModel(environment, this)) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    errorAlert_ = new ErrorAlertSlot;
    column->addWidget(errorAlert_);
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyLayout_);
    column->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new SettingsDetailScaffold(QStringLiteral("Apparaten"), 640, false, SettingsDetailLayout::scrolling, content,
                                   nullptr));
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, model_, &DeviceSessionsModel::load);
    }
    connect(model_, &DeviceSessionsModel::changed, this, &DeviceSessionsScreen::rebuild);
    connect(model_, &DeviceSessionsModel::confirmationRequested, this, &DeviceSessionsScreen::askConfirmation);
    rebuild();
}

void DeviceSessionsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->load();  // every appearance fetches anew
}

QList<QWidget*> DeviceSessionsScreen::makeToolbarItems(QWidget* parent) {
    auto* refresh = new BrevantoButton(QStringLiteral("Vernieuwen"), ButtonTreatment::secondaryCompact, parent);
    refresh->setAccessibleName(QStringLiteral("Vernieuwen"));
    refresh->setToolTip(QStringLiteral("Vernieuwen (F5)"));
    connect(refresh, &QAbstractButton::clicked, model_, &DeviceSessionsModel::load);
    return {refresh};
}

QAbstractButton* DeviceSessionsScreen::revokeButton(const std::string& id) const {
    const auto found = revokeButtons_.find(id);
    return found != revokeButtons_.end() ? found->second.data() : nullptr;
}

QWidget* DeviceSessionsScreen::sessionRow(const OrgSession& session) {
    auto* row = new QWidget;
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 11, 12, 11);
    line->setSpacing(8);
    line->addWidget(new TokenIconView(session.kind == "device" ? BrevantoIcon::apparaat : BrevantoIcon::cloud, 18,
                                      Colors::fg));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new OneLineLabel(DeviceSessionsModel::sessionTitle(session), Style::bodyMd, Colors::fg));
    texts->addWidget(new OneLineLabel(DeviceSessionsModel::sessionSubtitle(session, model_->dateFormat()), Style::bodySm,
                                      Colors::fg));
    line->addLayout(texts, 1);
    line->addSpacing(8);
    if (model_->isCurrentDevice(session)) line->addWidget(new StatusBadge(QStringLiteral("Dit apparaat"), SemanticTone::muted));
    if (model_->revokingId() == session.id) {
        line->addWidget(new ActivitySpinner(16));
    } else {
        auto* button = new PlainButton(4);
        button->add(new TokenIconView(BrevantoIcon::close, 14, Colors::dangerFg));
        button->add(new TokenLabel(QStringLiteral("Intrekken"), Style::bodySm, Colors::dangerFg));
        button->setAccessibleName(QStringLiteral("Intrekken"));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QAbstractButton::clicked, this, [this, session] { model_->requestRevoke(session); });
        revokeButtons_[session.id] = button;
        line->addWidget(button);
    }
    return row;
}

void DeviceSessionsScreen::rebuild() {
    errorAlert_->setTitle(model_->errorMessage());
    revokeButtons_.clear();
    delete body_;
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    if (model_->isLoading()) {
        column->addSpacing(24);
        column->addWidget(new ActivitySpinner(20), 0, Qt::AlignHCenter);
    } else if (model_->sessions().empty()) {
        if (!model_->errorMessage()) {
            column->addWidget(new EmptyState(QStringLiteral("Geen actieve sessies"), BrevantoIcon::apparaat,
                                             QStringLiteral("Er zijn geen apparaten of browsersessies om te tonen."),
                                             std::nullopt));
        }
    } else {
        auto addSection = [&](const QString& title, const std::vector<OrgSession>& sessions) {
            if (sessions.empty()) return;
            auto* section = new QWidget;
            section->setObjectName(title);
            auto* stack = new QVBoxLayout(section);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(8);
            stack->addWidget(new SectionHeader(title));
            std::vector<BrevantoListCard::Item> items;
            std::vector<QWidget*> rows;
            int index = 0;
            for (const auto& session : sessions) {
                rows.push_back(sessionRow(session));
                items.push_back({QStringLiteral("%1#%2").arg(QString::fromStdString(session.id)).arg(index++),
                                 rows.back()});
            }
            auto* card = new BrevantoListCard(std::move(items), true);
            // The rows span the card (the card centres rows of their own width).
            if (QLayout* layout = card->card()->layout()) {
                for (QWidget* row : rows) layout->setAlignment(row, Qt::Alignment());
            }
            stack->addWidget(card);
            column->addWidget(section);
        };
        addSection(QStringLiteral("Apparaten"), model_->devices());
        addSection(QStringLiteral("Web-browsersessies"), model_->browserSessions());
    }
    bodyLayout_->addWidget(body_);
}

void DeviceSessionsScreen::askConfirmation() {
    const auto& pending = model_->pendingRevoke();
    if (!pending) return;
    if (confirmation_) confirmation_->deleteLater();
    auto* box = ui::plainMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(model_->confirmationTitle(*pending));
    box->setText(model_->confirmationTitle(*pending));
    ui::setPlainInformativeText(box, model_->confirmationMessage(*pending));
    auto* revoke = box->addButton(QStringLiteral("Intrekken"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    // "Intrekken" revokes; "Annuleren", Escape or closing the dialog cancels.
    connect(box, &QDialog::finished, this, [this, box, revoke] {
        if (box->clickedButton() == revoke) {
            model_->revoke();
        } else {
            model_->cancelRevoke();
        }
    });
    confirmation_ = box;
    box->open();
}

}  // namespace brevanto
