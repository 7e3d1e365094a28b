#include "Screens/Quotes/ProposalDetailScreen.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Quotes/ProposalPdfSheet.hpp"
#include "Screens/Quotes/ProposalStatus.hpp"
#include "Screens/Quotes/ProposalTexts.hpp"
#include "Screens/Quotes/ProposalTimelineRow.hpp"
#include "Support/Clock.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::ButtonTreatment;
using ui::TokenLabel;

namespace {

QWidget* settingsRow(QWidget* content) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    ui::applySettingsRowShape(holder);
    return holder;
}

QWidget* section(const QString& title, QWidget* content) {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(new ui::SectionHeader(title, box));
    stack->addWidget(content);
    return box;
}

// Centred in the detail's height; `across` also centres it in the width at its
// own size (a wrapping text takes the whole width instead, or it is cut).
QWidget* centred(QWidget* content, bool across = true) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    if (across) layout->addWidget(content, 0, Qt::AlignHCenter);
    else layout->addWidget(content);
    layout->addStretch(1);
    return box;
}

// A spinner beside a text: "Bezig…", "Laden…", "Offerte laden…".
QWidget* progress(const QString& text, Style style, const ui::ColorToken& color) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new ui::ActivitySpinner(14, box), 0, Qt::AlignVCenter);
    line->addWidget(new TokenLabel(text, style, color, box), 0, Qt::AlignVCenter);
    return box;
}

ui::BrevantoButton* actionButton(const QString& title, ui::BrevantoIcon icon, ButtonTreatment treatment,
                                 bool busy) {
    auto* button = new ui::BrevantoButton(busy ? QStringLiteral("Bezig…") : title, treatment);
    button->setLeadingIcon(icon);
    button->setAccessibleName(title);
    button->setObjectName(title);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

ProposalDetailScreen::ProposalDetailScreen(AppEnvironment& environment, std::string proposalId, TimerFactory timers,
                                           ui::FileDialogs* fileDialogs, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      model_(std::make_unique<ProposalDetailModel>(environment, std::move(proposalId), std::move(timers))),
      fileDialogs_(fileDialogs ? fileDialogs : &ui::FileDialogs::system()) {
    setObjectName(QStringLiteral("proposalDetail"));
    setMinimumSize(420, 360);
    ui::applyBrevantoScreenBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(body_, 1);
    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setDismissible(true);
    outer->addWidget(statusBar_, 0, Qt::AlignHCenter);
    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, model_.get(), &ProposalDetailModel::dismissStatusBar);
    connect(model_.get(), &ProposalDetailModel::changed, this, &ProposalDetailScreen::refresh);
    connect(model_.get(), &ProposalDetailModel::closeRequested, this, &ProposalDetailScreen::close);
    refresh();
}

ProposalDetailScreen::~ProposalDetailScreen() {
    disconnect(model_.get(), nullptr, this, nullptr);
    if (pdfSheet_) delete pdfSheet_.data();
    model_.reset();
}

void ProposalDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->start();
}

void ProposalDetailScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_->stop();
}

void ProposalDetailScreen::close() {
    emit closeRequested();
    if (NavigationStack* stack = NavigationStack::of(this); stack && stack->top() == this) {
        // Popping deletes this screen: let the model's signal return first.
        QTimer::singleShot(0, stack, [stack, self = QPointer<QWidget>(this)] {
            if (self && stack->top() == self) stack->pop();
        });
    }
}

void ProposalDetailScreen::refresh() {
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    if (shown_) {
        shown_->hide();
        shown_->deleteLater();
    }
    scroll_ = nullptr;
    const auto& proposal = model_->proposal();
    if (proposal) {
        setWindowTitle(QString::fromStdString(proposal->title));
        shown_ = buildContent();
    } else if (model_->loadState() == ProposalDetailModel::LoadState::loading) {
        shown_ = centred(progress(QStringLiteral("Offerte laden…"), Style::bodyMd, Colors::fgMuted));
    } else {
        auto* empty = new ui::EmptyState(
            QStringLiteral("Offerte laden duurt langer dan verwacht"), ui::BrevantoIcon::warning,
            model_->isOffline()
                ? QStringLiteral("Geen verbinding — controleer je netwerk en probeer het opnieuw.")
                : QStringLiteral("Dit kan gebeuren vlak na het aanmaken, terwijl de synchronisatie nog bezig is."),
            QStringLiteral("Opnieuw proberen"));
        connect(empty, &ui::EmptyState::actionTriggered, model_.get(), &ProposalDetailModel::retryLoad);
        shown_ = centred(empty, false);
    }
    body_->addWidget(shown_);
    shown_->show();
    if (scroll_) scroll_->verticalScrollBar()->setValue(scrolled);
    statusBar_->setState(model_->statusBar());
}

QWidget* ProposalDetailScreen::buildContent() {
    const ProposalRecord& proposal = *model_->proposal();
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    ui::applyBrevantoScreenBackground(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);

    // Header: badge over title.
    {
        auto* header = new QWidget;
        auto* stack = new QVBoxLayout(header);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        const auto badge = ProposalStatusStyle::style(proposal.status);
        stack->addWidget(new ui::StatusBadge(badge.label, badge.tone, header), 0, Qt::AlignLeft);
        auto* title = new TokenLabel(QString::fromStdString(proposal.title), Style::title, Colors::fg, header);
        title->setObjectName(QStringLiteral("proposalTitle"));
        title->setWordWrap(true);
        stack->addWidget(title);
        auto* group = new ui::SettingsGroup(false);
        group->addRow(settingsRow(header));
        column->addWidget(group);
    }

    // Datums.
    {
        auto* group = new ui::SettingsGroup(false);
        for (const auto& row : ProposalTexts::dateRows(proposal))
            group->addRow(settingsRow(new ui::LabeledRow(row.label, new ui::LabeledValueText(row.value))));
        column->addWidget(section(QStringLiteral("Datums"), group));
    }

    // Ontvangers.
    if (!model_->recipients().empty()) {
        auto* group = new ui::SettingsGroup(false);
        for (const auto& recipient : model_->recipients()) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("recipient.") + QString::fromStdString(recipient.id));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            texts->addWidget(new TokenLabel(ProposalTexts::recipientName(recipient), Style::bodyMd, Colors::fg, row));
            if (recipient.name && recipient.email)
                texts->addWidget(
                    new TokenLabel(QString::fromStdString(*recipient.email), Style::labelMd, Colors::fg, row));
            const auto status = ProposalTexts::recipientStatus(recipient, proposal.status);
            texts->addWidget(new TokenLabel(status.text, Style::caption, Colors::fg, row));
            line->addLayout(texts, 1);
            if (status.canReinvite) {
                const bool resending = model_->resendingRecipientId() == recipient.id;
                auto* reinvite = new ui::BrevantoButton(resending ? QString() : QStringLiteral("Opnieuw uitnodigen"),
                                                        ButtonTreatment::secondary, row);
                reinvite->setObjectName(QStringLiteral("reinvite.") + QString::fromStdString(recipient.id));
                reinvite->setAccessibleName(QStringLiteral("Opnieuw uitnodigen"));
                if (resending) {
                    auto* spinner = new ui::ActivitySpinner(14, reinvite);
                    reinvite->setMinimumWidth(64);
                    auto* spin = new QHBoxLayout(reinvite);
                    spin->addWidget(spinner, 0, Qt::AlignCenter);
                }
                reinvite->setEnabled(model_->reinviteEnabled());
                const std::string id = recipient.id;
                connect(reinvite, &QAbstractButton::clicked, model_.get(), [this, id] { model_->resendInvite(id); });
                line->addWidget(reinvite, 0, Qt::AlignTop);
            }
            group->addRow(settingsRow(row));
        }
        column->addWidget(section(QStringLiteral("Ontvangers"), group));
    }

    // Tijdlijn.
    {
        QWidget* timeline = nullptr;
        if (model_->isTimelineLoading()) {
            timeline = progress(QStringLiteral("Laden…"), Style::labelMd, Colors::fgMuted);
        } else if (const auto& error = model_->timelineError()) {
            timeline = new QWidget;
            auto* stack = new QVBoxLayout(timeline);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(4);
            auto* text = new TokenLabel(*error, Style::labelMd, Colors::fg, timeline);
            text->setWordWrap(true);
            stack->addWidget(text);
            auto* retry = new ui::BrevantoButton(QStringLiteral("Opnieuw proberen"), ButtonTreatment::ghost, timeline);
            retry->setObjectName(QStringLiteral("timelineRetry"));
            connect(retry, &QAbstractButton::clicked, model_.get(), &ProposalDetailModel::loadTimeline);
            stack->addWidget(retry, 0, Qt::AlignLeft);
        } else if (model_->timeline().empty()) {
            timeline = new TokenLabel(QStringLiteral("Geen tijdlijn beschikbaar."), Style::labelMd, Colors::fgSubtle);
        } else {
            auto* group = new ui::SettingsGroup(false);
            const TimePoint now = SystemClock::shared().now();
            for (const auto& item : model_->timeline()) group->addRow(settingsRow(new ProposalTimelineRow(item, now)));
            timeline = group;
        }
        column->addWidget(section(QStringLiteral("Tijdlijn"), timeline));
    }

    column->addWidget(actionsSection());
    column->addStretch(1);
    scroll_->setWidget(content);
    return scroll_;
}

QWidget* ProposalDetailScreen::actionsSection() {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    const bool busy = model_->isWorking();
    if (model_->isDraft()) {
        auto* send = actionButton(QStringLiteral("Verstuur offerte"), ui::BrevantoIcon::send, ButtonTreatment::primary,
                                  busy);
        send->setEnabled(model_->canSend());
        connect(send, &QAbstractButton::clicked, this, &ProposalDetailScreen::openSendConfirmation);
        stack->addWidget(send, 0, Qt::AlignLeft);
        if (model_->recipients().empty()) {
            auto* hint = new TokenLabel(QStringLiteral("Voeg eerst een ontvanger toe via de web-app."), Style::caption,
                                        Colors::fgMuted, box);
            hint->setWordWrap(true);
            stack->addWidget(hint);
        }
    }
    if (model_->canRemind()) {
        auto* remind = actionButton(QStringLiteral("Herinnering sturen"), ui::BrevantoIcon::bell,
                                    ButtonTreatment::secondary, busy);
        remind->setEnabled(model_->remindEnabled());
        connect(remind, &QAbstractButton::clicked, this, &ProposalDetailScreen::openRemindConfirmation);
        stack->addWidget(remind, 0, Qt::AlignLeft);
    }
    auto* pdf = actionButton(QStringLiteral("Bekijk PDF"), ui::BrevantoIcon::facturen, ButtonTreatment::secondary,
                             false);
    connect(pdf, &QAbstractButton::clicked, this, &ProposalDetailScreen::openPdfSheet);
    stack->addWidget(pdf, 0, Qt::AlignLeft);
    if (model_->isOffline()) {
        auto* note = new TokenLabel(QStringLiteral("Acties op offertes vereisen een internetverbinding."),
                                    Style::caption, Colors::fgMuted, box);
        note->setContentsMargins(12, 0, 12, 0);
        note->setWordWrap(true);
        stack->addWidget(note);
    }
    return section(QStringLiteral("Acties"), box);
}

void ProposalDetailScreen::openSendConfirmation() {
    auto* box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Offerte versturen"),
                                    QStringLiteral("Offerte versturen"), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    ui::setPlainInformativeText(box, ProposalTexts::sendConfirmMessage(model_->recipients().size()));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Versturen"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    connect(confirm, &QAbstractButton::clicked, model_.get(), &ProposalDetailModel::send);
    confirmation_ = box;
    box->open();
}

void ProposalDetailScreen::openRemindConfirmation() {
    auto* box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Herinnering sturen"),
                                    QStringLiteral("Herinnering sturen"), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    ui::setPlainInformativeText(box, QStringLiteral("Er wordt een herinnering gestuurd naar alle ontvangers."));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Herinnering sturen"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    connect(confirm, &QAbstractButton::clicked, model_.get(), &ProposalDetailModel::remind);
    confirmation_ = box;
    box->open();
}

void ProposalDetailScreen::openPdfSheet() {
    if (pdfSheet_) {
        pdfSheet_->raise();
        return;
    }
    const auto& proposal = model_->proposal();
    auto* sheet = new ProposalPdfSheet(environment_, model_->proposalId(), proposal ? proposal->title : std::string(),
                                       *fileDialogs_, this);
    pdfSheet_ = sheet;
    sheet->open();
}

}  // namespace brevanto
