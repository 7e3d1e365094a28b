/*
 * Shows one quote's page from the state kept by ProposalDetailModel and hands clicks back to that
 * model. A show event starts the model and a hide event stops it; each changed signal runs
 * refresh, which picks between the loading, failed and content views and sets the status bar. For
 * the content, showContent updates the header in place and gives each section slot two things: a
 * list of strings describing what the section shows, and a function that builds it. Both read the
 * same model state, so something added to one belongs in the other too. Sending and reminding pass
 * through a confirmation box first.
 */
#include "Screens/Quotes/ProposalDetailScreen.hpp"

#include "UI/RecordLoadStateView.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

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
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::ButtonTreatment;
using ui::TokenLabel;

namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {

// The holder is made without a parent; callers pass it straight to a group's addRow.
QWidget* settingsRow(QWidget* content) {
    auto* holder = new QWidget;
    ui::layout::Column{content}.attachTo(holder);
    ui::applySettingsRowShape(holder);
    return holder;
}

// A spinner beside a text: "Bezig…", "Laden…", "Offerte laden…".
QWidget* progress(const QString& text, Style style, const ui::ColorToken& color) {
    using ui::layout::Aligned, ui::layout::Gap, ui::layout::Row;
    // The spinner and the label are created as children of the box, so whoever takes the box takes
    // all three.
    auto* box = new QWidget;
    Row{Gap(Spacing::sm), Aligned(new ui::ActivitySpinner(14, box), Qt::AlignVCenter),
        Aligned(new TokenLabel(text, style, color, box), Qt::AlignVCenter)}
        .attachTo(box);
    return box;
}

// While busy, the visible text becomes "Bezig…" but the accessible name and object name keep the
// title, so the button can still be found and read out by what it does. Enabling it is left to the
// caller, and so is giving it a parent.
ui::BrevantoButton* actionButton(const QString& title, ui::BrevantoIcon icon, ButtonTreatment treatment,
                                 bool busy) {
    auto* button = new ui::BrevantoButton(busy ? QStringLiteral("Bezig…") : title, treatment);
    button->setLeadingIcon(icon);
    button->setAccessibleName(title);
    button->setObjectName(title);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One fixed string per state, so a boolean can stand in a section's list of strings.
QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

// The model is built from the member environment_, not from the parameter, which has been moved
// from by then. That relies on environment_ being declared before model_ in the class, because
// members are initialised in declaration order. Without a FileDialogs argument the system one is
// used; the pointer is borrowed in both cases and has to outlive the screen.
ProposalDetailScreen::ProposalDetailScreen(QuotesEnvironment environment, std::string proposalId, TimerFactory timers,
                                           ui::FileDialogs* fileDialogs, QWidget* parent)
    : QWidget(parent),
      environment_(std::move(environment)),
      model_(std::make_unique<ProposalDetailModel>(environment_, std::move(proposalId), std::move(timers))),
      fileDialogs_(fileDialogs ? fileDialogs : &ui::FileDialogs::system()) {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins,
        ui::layout::Stretch, ui::layout::Stretched;
    setObjectName(QStringLiteral("proposalDetail"));
    setMinimumSize(420, 360);
    ui::applyBrevantoScreenBackground(this);

    state_ = new ui::RecordLoadStateView({QStringLiteral("Offerte laden duurt langer dan verwacht"), std::nullopt,
                                          QStringLiteral("Offerte laden duurt langer dan verwacht"),
                                          QStringLiteral("Opnieuw proberen"), QStringLiteral("Offerte laden…")});
    connect(state_, &ui::RecordLoadStateView::retryRequested, model_.get(), &ProposalDetailModel::retryLoad);

    // The quote's page: its parts keep their widgets while the quote is shown.
    scroll_ = ui::makeScreenScrollArea();
    // Made without a parent: the scroll area takes ownership of it in setWidget below.
    auto* content = new QWidget;
    ui::applyBrevantoScreenBackground(content);
    auto* header = new QWidget;
    badge_ = new ui::StatusBadge(QString(), ui::SemanticTone::muted, header);
    title_ = new TokenLabel(QString(), Style::title, Colors::fg, header);
    title_->setObjectName(QStringLiteral("proposalTitle"));
    // A title of one long word breaks inside it: it never makes the page wider than its window.
    title_->setBreaksAnywhere(true);
    Column{Gap(Spacing::sm), Aligned(badge_, Qt::AlignLeft), title_}.attachTo(header);
    auto* headerGroup = new ui::SettingsGroup(false);
    headerGroup->addRow(settingsRow(header));
    // The four slots start empty and get their sections from showContent, once there is a quote.
    dates_ = new ui::SectionSlot;
    recipients_ = new ui::SectionSlot;
    timeline_ = new ui::SectionSlot;
    actions_ = new ui::SectionSlot;
    Column{Margins(Spacing::md), Gap(Spacing::lg), headerGroup, dates_, recipients_, timeline_, actions_, Stretch}
        .attachTo(content);
    scroll_->setWidget(content);
    state_->showContent(scroll_);  // the view keeps the page from now on
    // The page was handed to the view first, so it has its owner before the loading view takes its
    // place.
    state_->showLoading();

    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setDismissible(true);
    Column{Stretched(state_), Aligned(statusBar_, Qt::AlignHCenter)}.attachTo(this);

    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, model_.get(), &ProposalDetailModel::dismissStatusBar);
    connect(model_.get(), &ProposalDetailModel::changed, this, &ProposalDetailScreen::refresh);
    connect(model_.get(), &ProposalDetailModel::closeRequested, this, &ProposalDetailScreen::close);
    // Nothing has been signalled yet, so the first state is drawn by hand. This comes last because
    // refresh uses the widgets made above. With no quote and the load state still at its initial
    // value, it ends in the loading view.
    refresh();
}

// The order matters. Disconnecting first keeps a late signal from the model from reaching a screen
// that is being taken down. The PDF sheet is a child widget, which QWidget's destructor would
// otherwise delete after the members here are gone, so it goes now, while the environment and
// model still exist. The QPointer is null if the sheet was closed and deleted earlier.
ProposalDetailScreen::~ProposalDetailScreen() {
    disconnect(model_.get(), nullptr, this, nullptr);
    if (pdfSheet_) delete pdfSheet_.data();
    model_.reset();
}

// Runs again when the user comes back from another page on the stack, so each return begins a new
// visit in the model.
void ProposalDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->start();
}

// Being covered by another page is enough to end the visit; the screen itself, and what it last
// drew, stays.
void ProposalDetailScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_->stop();
}

// Runs on the model's closeRequested. The screen's own signal goes out first, for an owner that
// shows it without a stack; the pop follows when the screen is the top page of one.
void ProposalDetailScreen::close() {
    emit closeRequested();
    if (NavigationStack* stack = NavigationStack::of(this); stack && stack->top() == this) {
        // Popping deletes this screen: let the model's signal return first.
        QTimer::singleShot(0, stack, [stack, self = QPointer<QWidget>(this)] {
            // Checked again because the event loop ran in between: the screen may be gone, or
            // another page may have been pushed, and popping would then remove the wrong one. The
            // stack is the timer's context, so the call is dropped if the stack is destroyed
            // first.
            if (self && stack->top() == self) stack->pop();
        });
    }
}

// A quote that is present wins over the load state: if it arrives after the wait has timed out,
// the page still appears. Without a quote, loading shows the spinner, and timedOut shows a failure
// whose explanation depends on being offline at this moment.
void ProposalDetailScreen::refresh() {
    const auto& proposal = model_->proposal();
    const bool loading = !proposal && model_->loadState() == ProposalDetailModel::LoadState::loading;
    if (proposal) {
        setWindowTitle(QString::fromStdString(proposal->title));
        showContent();
        state_->showContent(scroll_);
    } else if (loading) {
        state_->showLoading();
    } else {
        state_->showFailed(model_->isOffline()
                               ? QStringLiteral("Geen verbinding — controleer je netwerk en probeer het opnieuw.")
                               : QStringLiteral("Dit kan gebeuren vlak na het aanmaken, terwijl de synchronisatie nog "
                                                "bezig is."));
    }
    // Set in all three cases, so a message about an action is also visible when the quote is not.
    statusBar_->setState(model_->statusBar());
}

// Needs a quote: the optional is dereferenced unchecked, and refresh calls this just when it holds
// one.
void ProposalDetailScreen::showContent() {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretched;
    const ProposalRecord& proposal = *model_->proposal();

    // Header: badge over title.
    const auto badge = ProposalStatusStyle::style(proposal.status);
    // The header has no slot; its badge and title are long-lived widgets that simply get new
    // values.
    badge_->setLabel(badge.label);
    badge_->setTone(badge.tone);
    title_->setText(QString::fromStdString(proposal.title));

    // Datums.
    const auto dateRows = ProposalTexts::dateRows(proposal);
    // Label and value alternate, so two date rows give four strings.
    QStringList dates;
    for (const auto& row : dateRows) dates << row.label << row.value;
    // The builder borrows the local dateRows by reference, so it may run during this call but must
    // not be kept for later.
    dates_->setShape(dates, [&dateRows] {
        auto* group = new ui::SettingsGroup(false);
        for (const auto& row : dateRows)
            group->addRow(settingsRow(new ui::LabeledRow(row.label, new ui::LabeledValueText(row.value))));
        return ui::makeBrevantoSection(QStringLiteral("Datums"), group);
    });

    // Ontvangers.
    QStringList recipients;
    // Six strings per recipient plus one closing flag for the whole list: two recipients give 2 ×
    // 6 + 1 = 13. An email without a name is entered as an empty string, which keeps the six
    // positions fixed and matches the row below, where the email line needs both.
    for (const auto& recipient : model_->recipients()) {
        const auto status = ProposalTexts::recipientStatus(recipient, proposal.status);
        recipients << QString::fromStdString(recipient.id) << ProposalTexts::recipientName(recipient)
                   << QString::fromStdString(recipient.name && recipient.email ? *recipient.email : std::string())
                   << status.text << flag(status.canReinvite) << flag(model_->resendingRecipientId() == recipient.id);
    }
    // One flag for all rows, because the model enables or disables the invite buttons together.
    recipients << flag(model_->reinviteEnabled());
    // Borrows the quote by reference, so like the dates builder it is meant to run within this
    // call.
    recipients_->setShape(recipients, [this, &proposal]() -> QWidget* {
        // Without recipients there is no widget at all, so no empty "Ontvangers" section is built;
        // the actions section tells the user of a draft what to do.
        if (model_->recipients().empty()) return nullptr;
        auto* group = new ui::SettingsGroup(false);
        for (const auto& recipient : model_->recipients()) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("recipient.") + QString::fromStdString(recipient.id));
            // A name or address longer than the row is cut short, whole in its tooltip and accessible name.
            std::vector<ui::layout::BoxItem> texts{
                Gap(Spacing::xs),
                new ui::OneLineLabel(ProposalTexts::recipientName(recipient), Style::bodyMd, Colors::fg, row)};
            if (recipient.name && recipient.email)
                texts.emplace_back(
                    new ui::OneLineLabel(QString::fromStdString(*recipient.email), Style::labelMd, Colors::fg, row));
            const auto status = ProposalTexts::recipientStatus(recipient, proposal.status);
            texts.emplace_back(new TokenLabel(status.text, Style::caption, Colors::fg, row));
            std::vector<ui::layout::BoxItem> line{Gap(Spacing::sm), Stretched(Column(std::move(texts)).create())};
            if (status.canReinvite) {
                // With no resend under way the optional is empty and compares unequal to any id,
                // so this is false in all rows.
                const bool resending = model_->resendingRecipientId() == recipient.id;
                // The row being resent gives up its text for a spinner laid inside the button; the
                // accessible name set below still says what the button does.
                auto* reinvite = new ui::BrevantoButton(resending ? QString() : QStringLiteral("Opnieuw uitnodigen"),
                                                        ButtonTreatment::secondary, row);
                reinvite->setObjectName(QStringLiteral("reinvite.") + QString::fromStdString(recipient.id));
                reinvite->setAccessibleName(QStringLiteral("Opnieuw uitnodigen"));
                if (resending) {
                    // A button without text would shrink to almost nothing; the minimum width
                    // leaves room for the spinner.
                    reinvite->setMinimumWidth(64);
                    Row{Margins(Spacing::nestedInset), Aligned(new ui::ActivitySpinner(14, reinvite), Qt::AlignCenter)}
                        .attachTo(reinvite);
                }
                reinvite->setEnabled(model_->reinviteEnabled());
                // The recipient is a reference into the model's list, which a later delivery can
                // replace, so the click handler keeps its own copy of the id.
                const std::string id = recipient.id;
                connect(reinvite, &QAbstractButton::clicked, model_.get(), [this, id] { model_->resendInvite(id); });
                line.emplace_back(Aligned(reinvite, Qt::AlignTop));
            }
            Row(std::move(line)).attachTo(row);
            group->addRow(settingsRow(row));
        }
        return ui::makeBrevantoSection(QStringLiteral("Ontvangers"), group);
    });

    // Tijdlijn.
    const TimePoint now = environment_.clock->now();
    QStringList timeline;
    // Loading is tested before the error and the error before the items; the builder below follows
    // the same order, so the strings describe the branch that is drawn.
    if (model_->isTimelineLoading()) {
        timeline << QStringLiteral("loading");
    } else if (const auto& error = model_->timelineError()) {
        timeline << QStringLiteral("error") << *error;
    } else {
        // The time text depends on now as well as on the item, so an unchanged item can yield a
        // different string at a later refresh. An empty timeline yields an empty list, which is
        // told apart from loading and error by their marker words.
        for (const auto& item : model_->timeline())
            timeline << QString::fromStdString(item.id) << QString::fromStdString(item.category)
                     << QString::fromStdString(item.description)
                     << QString::fromStdString(item.actorName.value_or(std::string()))
                     << ProposalTexts::timelineTime(item.ts, now);
    }
    // Takes now by value; the timeline state itself is read from the model when the builder runs.
    timeline_->setShape(timeline, [this, now] {
        QWidget* shown = nullptr;
        if (model_->isTimelineLoading()) {
            shown = progress(QStringLiteral("Laden…"), Style::labelMd, Colors::fgMuted);
        } else if (const auto& error = model_->timelineError()) {
            shown = new QWidget;
            auto* text = new TokenLabel(*error, Style::labelMd, Colors::fg, shown);
            text->setWordWrap(true);
            auto* retry = new ui::BrevantoButton(QStringLiteral("Opnieuw proberen"), ButtonTreatment::ghost, shown);
            retry->setObjectName(QStringLiteral("timelineRetry"));
            // Fetches just the timeline again; the quote and its recipients are left alone.
            connect(retry, &QAbstractButton::clicked, model_.get(), &ProposalDetailModel::loadTimeline);
            Column{Gap(Spacing::xs), text, Aligned(retry, Qt::AlignLeft)}.attachTo(shown);
        } else if (model_->timeline().empty()) {
            // Reached when the fetch is neither running nor failed and there are no items.
            shown = new TokenLabel(QStringLiteral("Geen tijdlijn beschikbaar."), Style::labelMd, Colors::fgSubtle);
        } else {
            auto* group = new ui::SettingsGroup(false);
            for (const auto& item : model_->timeline()) group->addRow(settingsRow(new ProposalTimelineRow(item, now)));
            shown = group;
        }
        return ui::makeBrevantoSection(QStringLiteral("Tijdlijn"), shown);
    });

    // One flag for each condition actionsSection reads. An online, idle draft with one recipient
    // starts with 1, 0, 1, 0 and ends with 0 for offline; when sending starts, the second flag
    // becomes 1 and the third 0.
    const QStringList actions{flag(model_->isDraft()),        flag(model_->isWorking()),
                              flag(model_->canSend()),        flag(model_->recipients().empty()),
                              flag(model_->canRemind()),      flag(model_->remindEnabled()),
                              flag(model_->isOffline())};
    actions_->setShape(actions, [this] { return actionsSection(); });
}

// Builds the buttons that fit the quote's status. Whether a button exists depends on that status
// (isDraft, canRemind); whether it can be clicked is a separate question (canSend, remindEnabled),
// so a draft without recipients shows a disabled send button with a hint below it.
QWidget* ProposalDetailScreen::actionsSection() {
    using ui::layout::Aligned, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap;
    auto* box = new QWidget;
    std::vector<BoxItem> items{Gap(Spacing::sm)};
    // Shared by send and remind: while an action runs, both labels read "Bezig…", whichever of
    // them was clicked.
    const bool busy = model_->isWorking();
    if (model_->isDraft()) {
        auto* send = actionButton(QStringLiteral("Verstuur offerte"), ui::BrevantoIcon::send, ButtonTreatment::primary,
                                  busy);
        send->setEnabled(model_->canSend());
        // Opens the confirmation; the request itself starts from the button in that box.
        connect(send, &QAbstractButton::clicked, this, &ProposalDetailScreen::openSendConfirmation);
        items.emplace_back(Aligned(send, Qt::AlignLeft));
        if (model_->recipients().empty()) {
            auto* hint = new TokenLabel(QStringLiteral("Voeg eerst een ontvanger toe via de web-app."), Style::caption,
                                        Colors::fgMuted, box);
            hint->setWordWrap(true);
            items.emplace_back(hint);
        }
    }
    if (model_->canRemind()) {
        auto* remind = actionButton(QStringLiteral("Herinnering sturen"), ui::BrevantoIcon::bell,
                                    ButtonTreatment::secondary, busy);
        remind->setEnabled(model_->remindEnabled());
        connect(remind, &QAbstractButton::clicked, this, &ProposalDetailScreen::openRemindConfirmation);
        items.emplace_back(Aligned(remind, Qt::AlignLeft));
    }
    // Offered for all statuses and passed as not busy, since it opens a sheet and does not run one
    // of the model's actions.
    auto* pdf = actionButton(QStringLiteral("Bekijk PDF"), ui::BrevantoIcon::facturen, ButtonTreatment::secondary,
                             false);
    connect(pdf, &QAbstractButton::clicked, this, &ProposalDetailScreen::openPdfSheet);
    items.emplace_back(Aligned(pdf, Qt::AlignLeft));
    if (model_->isOffline()) {
        auto* note = new TokenLabel(QStringLiteral("Acties op offertes vereisen een internetverbinding."),
                                    Style::caption, Colors::fgMuted, box);
        note->setContentsMargins(Spacing::md, Spacing::none, Spacing::md, Spacing::none);
        note->setWordWrap(true);
        items.emplace_back(note);
    }
    Column(std::move(items)).attachTo(box);
    return ui::makeBrevantoSection(QStringLiteral("Acties"), box);
}

// Opens the question and returns at once; the answer comes later through the buttons. Confirming
// calls send on the model, while cancelling has no handler and merely closes the box. The number
// of recipients in the text is the one at the time of opening.
void ProposalDetailScreen::openSendConfirmation() {
    auto* box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Offerte versturen"),
                                    QStringLiteral("Offerte versturen"), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    ui::setPlainInformativeText(box, ProposalTexts::sendConfirmMessage(model_->recipients().size()));
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself when it closes, which also resets the confirmation_ pointer to null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Versturen"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    // Enter confirms the question.
    box->setDefaultButton(confirm);
    connect(confirm, &QAbstractButton::clicked, model_.get(), &ProposalDetailModel::send);
    confirmation_ = box;
    box->open();
}

// Works like openSendConfirmation, with remind as the call behind the confirming button; the text
// names no number because it addresses all recipients.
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
    // The model is the receiver, so this connection ends by itself if the model is destroyed
    // before the box.
    connect(confirm, &QAbstractButton::clicked, model_.get(), &ProposalDetailModel::remind);
    confirmation_ = box;
    box->open();
}

// Allows one sheet at a time: a second request brings the existing one forward. Once the sheet is
// deleted, the QPointer is null and a new one can be made.
void ProposalDetailScreen::openPdfSheet() {
    if (pdfSheet_) {
        pdfSheet_->raise();
        return;
    }
    // The sheet is identified by the model's quote id, so it can open before the quote itself has
    // arrived; the title is then empty.
    const auto& proposal = model_->proposal();
    auto* sheet = new ProposalPdfSheet(environment_, model_->proposalId(), proposal ? proposal->title : std::string(),
                                       *fileDialogs_, this);
    pdfSheet_ = sheet;
    sheet->open();
}

}  // namespace brevanto
