#include "Screens/Quotes/ProposalListScreen.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Quotes/ProposalDetailScreen.hpp"
#include "Screens/Quotes/ProposalTexts.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIconView.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/ListRow.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::ButtonTreatment;

namespace {

struct EmptyTexts {
    QString title;
    QString message;
};

EmptyTexts emptyTexts(ProposalSegment segment) {
    switch (segment) {
        case ProposalSegment::alle:
            return {QStringLiteral("Geen offertes"), QStringLiteral("Offertes die je aanmaakt verschijnen hier.")};
        case ProposalSegment::concepten:
            return {QStringLiteral("Geen concepten"), QStringLiteral("Conceptoffertes zijn nog niet verstuurd.")};
        case ProposalSegment::verstuurd:
            return {QStringLiteral("Geen verzonden offertes"), QStringLiteral("Verstuurde offertes staan hier.")};
        case ProposalSegment::ondertekend:
            return {QStringLiteral("Geen ondertekende offertes"), QStringLiteral("Ondertekende offertes staan hier.")};
    }
    return {};
}

// The row: the link part (title, date, badge, chevron) and the "Meer acties"
// button; the context menu offers the same actions.
class ProposalRowWidget final : public QWidget {
public:
    ProposalRowWidget(std::function<QMenu*(QWidget*)> makeMenu, QWidget* parent = nullptr)
        : QWidget(parent), makeMenu_(std::move(makeMenu)) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = makeMenu_(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    std::function<QMenu*(QWidget*)> makeMenu_;
};

}  // namespace

ProposalListScreen::ProposalListScreen(AppEnvironment& environment, OpenDetail openDetail, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<ProposalListModel>(environment)),
      openDetail_(std::move(openDetail)) {
    setObjectName(QStringLiteral("proposalList"));
    setWindowTitle(title);
    setMinimumSize(420, 360);
    ui::applyBrevantoScreenBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Toolbar: title, the segments in the middle, refresh and "Nieuwe offerte".
    auto* toolbar = new QWidget(this);
    auto* line = new QHBoxLayout(toolbar);
    line->setContentsMargins(ui::BrevantoTokens::Spacing::md, ui::BrevantoTokens::Spacing::md,
                             ui::BrevantoTokens::Spacing::md, ui::BrevantoTokens::Spacing::sm);
    line->setSpacing(8);
    line->addWidget(new ui::TokenLabel(title, Style::title, Colors::fg, toolbar));
    line->addStretch(1);
    std::vector<ui::BrevantoSegment> segments;
    for (ProposalSegment s : ProposalSegments::allCases)
        segments.push_back({ProposalSegments::label(s), QVariant(static_cast<int>(s)), false});
    segments_ = new ui::BrevantoSegmentedControl(std::move(segments), QVariant(static_cast<int>(ProposalSegment::alle)),
                                                 ui::BrevantoSegmentedControlStyle::chrome, toolbar);
    segments_->setAccessibleName(QStringLiteral("Segment"));
    line->addWidget(segments_);
    line->addStretch(1);
    auto* refreshButton = new ui::BrevantoButton(QString(), ButtonTreatment::ghost, toolbar);
    refreshButton->setLeadingIcon(ui::BrevantoIcon::refresh);
    refreshButton->setAccessibleName(QStringLiteral("Vernieuwen"));
    refreshButton->setToolTip(QStringLiteral("Vernieuwen (F5)"));
    refreshButton->setObjectName(QStringLiteral("refresh"));
    line->addWidget(refreshButton);
    new_ = new ui::BrevantoButton(QStringLiteral("Nieuwe offerte"), ButtonTreatment::secondaryCompact, toolbar);
    new_->setLeadingIcon(ui::BrevantoIcon::plus);
    new_->setObjectName(QStringLiteral("newProposal"));
    new_->setAccessibleName(QStringLiteral("Nieuwe offerte"));
    line->addWidget(new_);
    outer->addWidget(toolbar);

    pages_ = new QStackedWidget(this);
    list_ = new ui::BrevantoListCard({}, false);
    emptyHolder_ = new QWidget;
    new QVBoxLayout(emptyHolder_);
    pages_->addWidget(list_);
    pages_->addWidget(emptyHolder_);
    outer->addWidget(pages_, 1);
    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setDismissible(true);
    outer->addWidget(statusBar_, 0, Qt::AlignHCenter);

    auto* refreshAction = new QAction(QStringLiteral("Vernieuwen"), this);
    refreshAction->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refreshAction);
    connect(refreshAction, &QAction::triggered, model_.get(), &ProposalListModel::refresh);
    connect(refreshButton, &QAbstractButton::clicked, model_.get(), &ProposalListModel::refresh);
    connect(segments_, &ui::BrevantoSegmentedControl::selectionChanged, this, [this](const QVariant& value) {
        model_->setSegment(static_cast<ProposalSegment>(value.toInt()));
    });
    connect(new_, &QAbstractButton::clicked, this, [this] {
        if (model_->templates().empty()) {
            model_->createBlank();
            return;
        }
        rebuildNewMenu();
        newMenu_->popup(new_->mapToGlobal(QPoint(0, new_->height())));
    });
    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, model_.get(), &ProposalListModel::dismissStatusBar);
    connect(model_.get(), &ProposalListModel::changed, this, &ProposalListScreen::refresh);
    connect(model_.get(), &ProposalListModel::deleteConfirmationRequested, this,
            &ProposalListScreen::openDeleteConfirmation);
    connect(model_.get(), &ProposalListModel::openProposal, this, [this](const QString& id) {
        if (openDetail_) openDetail_(this, id.toStdString(), QString());
    });
    refresh();
}

ProposalListScreen::~ProposalListScreen() {
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();
}

void ProposalListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->start();
}

void ProposalListScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Records and templates load afresh when the list comes back.
    model_->stop();
}

QStringList ProposalListScreen::shownTitles() const {
    if (pages_->currentWidget() != list_) return {};
    QStringList titles;
    for (const QString& t : shownTitles_) titles << t;
    return titles;
}

void ProposalListScreen::refresh() {
    new_->setEnabled(!model_->isBusy());
    statusBar_->setState(model_->statusBar());
    rebuildRows();
}

void ProposalListScreen::rebuildRows() {
    const auto records = model_->filteredRecords();
    if (records.empty()) {
        const EmptyTexts texts = emptyTexts(model_->segment());
        if (!empty_ || emptyTitle_ != texts.title) {
            delete empty_;
            empty_ = new ui::EmptyState(texts.title, ui::BrevantoIcon::offertes, texts.message, std::nullopt,
                                        emptyHolder_);
            emptyHolder_->layout()->addWidget(empty_);
            emptyTitle_ = texts.title;
        }
        shownIds_.clear();
        shownTitles_.clear();
        pages_->setCurrentWidget(emptyHolder_);
        return;
    }
    emptyTitle_.clear();
    std::vector<std::string> ids;
    std::vector<QString> titles;
    std::vector<ui::BrevantoListCard::Item> items;
    for (const auto& record : records) {
        ids.push_back(record.id);
        titles.push_back(QString::fromStdString(record.title));
        items.push_back({QString::fromStdString(record.id), makeRow(record)});
    }
    shownIds_ = std::move(ids);
    shownTitles_ = std::move(titles);
    list_->setItems(std::move(items));
    pages_->setCurrentWidget(list_);
}

QWidget* ProposalListScreen::makeRow(const ProposalRecord& record) {
    auto* row = new ProposalRowWidget([this, record](QWidget* parent) { return makeRowMenu(record, parent); });
    row->setObjectName(QStringLiteral("proposal.") + QString::fromStdString(record.id));
    // Never squeezed below its height: a long list scrolls instead.
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 12, 0);
    line->setSpacing(0);
    const auto badge = ProposalStatusStyle::style(record.status);
    ui::ListRowText text;
    text.title = QString::fromStdString(record.title);
    text.subtitle = ProposalTexts::rowDate(record);
    auto* content = new ui::ListRow(std::move(text), new ui::StatusBadge(badge.label, badge.tone));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* link = new ui::BrevantoListRow(12, false, true, content, row);
    link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    link->setAccessibleName(QString::fromStdString(record.title));
    connect(link, &ui::BrevantoListRow::clicked, this, [this, record] { openRow(record); });
    line->addWidget(link, 1);
    auto* more = new QToolButton(row);
    more->setObjectName(QStringLiteral("more.") + QString::fromStdString(record.id));
    more->setAutoRaise(true);
    more->setToolTip(QStringLiteral("Meer acties"));
    more->setAccessibleName(QStringLiteral("Meer acties"));
    more->setIcon(ui::BrevantoMenuLabel::menuImage(ui::BrevantoIcon::ellipsis));
    connect(more, &QToolButton::clicked, this, [this, more, record] {
        QMenu* menu = makeRowMenu(record, more);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    line->addWidget(more, 0, Qt::AlignVCenter);
    return row;
}

QMenu* ProposalListScreen::makeRowMenu(const ProposalRecord& record, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<ProposalListModel> model(model_.get());
    auto add = [&](const QString& label, ui::BrevantoIcon icon, std::function<void()> run) {
        QAction* action = ui::BrevantoMenuLabel::action(label, icon, menu);
        menu->addAction(action);
        connect(action, &QAction::triggered, menu, [model, run = std::move(run)] {
            if (model) run();
        });
        return action;
    };
    add(QStringLiteral("Dupliceren"), ui::BrevantoIcon::copy, [this, record] { model_->duplicate(record); });
    if (record.status != "gearchiveerd")
        add(QStringLiteral("Archiveren"), ui::BrevantoIcon::archive, [this, record] { model_->archive(record); });
    else
        add(QStringLiteral("Terughalen uit archief"), ui::BrevantoIcon::archive,
            [this, record] { model_->unarchive(record); });
    menu->addSeparator();
    add(QStringLiteral("Verwijderen"), ui::BrevantoIcon::trash, [this, record] { model_->requestDelete(record); });
    return menu;
}

void ProposalListScreen::rebuildNewMenu() {
    delete newMenu_;
    newMenu_ = new QMenu(this);
    QAction* blank = newMenu_->addAction(QStringLiteral("Lege offerte"));
    connect(blank, &QAction::triggered, model_.get(), &ProposalListModel::createBlank);
    newMenu_->addSection(QStringLiteral("Vanuit sjabloon"));
    for (const auto& summary : model_->templates()) {
        QAction* action = newMenu_->addAction(QString::fromStdString(summary.name));
        const std::string id = summary.id;
        connect(action, &QAction::triggered, model_.get(), [this, id] { model_->createFromTemplate(id); });
    }
}

void ProposalListScreen::openRow(const ProposalRecord& record) {
    if (openDetail_) openDetail_(this, record.id, QString::fromStdString(record.title));
}

void ProposalListScreen::openDeleteConfirmation() {
    const auto& pending = model_->pendingDelete();
    if (!pending) return;
    auto* box = ui::plainMessageBox(QMessageBox::Warning, QStringLiteral("Offerte verwijderen?"),
                                    QStringLiteral("Offerte verwijderen?"), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    ui::setPlainInformativeText(
        box, ProposalTexts::quotedTitle(pending->title,
                                        QStringLiteral("gaat naar de prullenbak. Terughalen kan op de website.")));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = box->addButton(QStringLiteral("Verwijderen"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    QPointer<ProposalListModel> model(model_.get());
    connect(box, &QMessageBox::buttonClicked, model_.get(), [model, remove](QAbstractButton* clicked) {
        if (!model) return;
        if (clicked == remove)
            model->confirmDelete();
        else
            model->cancelDelete();
    });
    connect(box, &QDialog::rejected, model_.get(), [model] {
        if (model) model->cancelDelete();
    });
    deleteConfirmation_ = box;
    box->open();
}

QWidget* makeProposalListScreen(ScreenContext& context, QWidget* parent) {
    AppEnvironment& environment = context.environment;
    Navigator& navigator = context.navigator;
    auto* screen = new ProposalListScreen(
        environment,
        [&environment, &navigator](QWidget* from, const std::string& id, const QString& title) {
            auto* detail = new ProposalDetailScreen(environment, id);
            navigator.push(from, detail, title.isEmpty() ? std::string("Offerte") : title.toStdString());
        },
        parent);
    return screen;
}

}  // namespace brevanto
