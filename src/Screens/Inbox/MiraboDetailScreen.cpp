/*
 * Builds the detail screen of one receipt: a toolbar, an inspector column with the data form and
 * sections, and a document pane that joins the splitter once the record has something to show.
 * Input goes to the model, and the model answers with `changed`, on which showRecord writes its
 * state back into the widgets. Sections sit in slots: showRecord gives each slot a shape, the
 * values that section displays, and a builder that reads the model afresh. Observation runs only
 * while the screen is shown, since showEvent starts it and hideEvent stops it. Leaving the screen
 * and opening an invoice go through hooks, which the factory functions at the end tie to
 * navigation.
 */
#include "Screens/Inbox/MiraboDetailScreen.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "Screens/Inbox/MiraboDocumentViewer.hpp"
#include "Screens/Inbox/MiraboPresentation.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/ListRow.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/Theme.hpp"
#include "UI/QtText.hpp"
#include "UI/BoxLayouts.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {


// Label for text that comes from a mail or the server. The fixed plain format makes markup in a
// subject or sender name appear as typed characters instead of being rendered. Breaking anywhere
// matters because the inspector does not scroll sideways, so a long address without spaces has to
// wrap.
ui::TokenLabel* plain(const QString& text, Style style, const ui::ColorToken& color) {
    auto* label = new ui::TokenLabel(text, style, color);
    label->setTextFormat(Qt::PlainText);
    label->setBreaksAnywhere(true);
    return label;
}

// A settings row's chrome: 12 left and right, 11 top and bottom, at least 44 high.
QWidget* padded(QWidget* row) {
    auto* box = new QWidget;
    ui::layout::Column{ui::layout::Margins(Spacing::listRowH, Spacing::listRowV), ui::layout::Gap(Spacing::sm), row}
        .attachTo(box);
    box->setMinimumHeight(ui::BrevantoTokens::Size::rowHeight);
    return box;
}

QWidget* labeledRow(const QString& label, QWidget* trailing) { return padded(new ui::LabeledRow(label, trailing)); }

QWidget* textRow(const QString& label, const QString& value) {
    auto* text = plain(value, Style::bodySm, Colors::fg);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return labeledRow(label, text);
}

// Icon with text for the toolbar. The label carries the object name "title" so that setActionTitle
// can find it again later; renaming it here alone would leave the visible text unchanged there.
ui::PlainButton* toolbarAction(ui::BrevantoIcon icon, const QString& title, QWidget* parent) {
    auto* button = new ui::PlainButton(Spacing::xs, parent);
    button->add(new ui::TokenIconView(icon, 15, Colors::fg));
    auto* label = new ui::TokenLabel(title, Style::labelMd, Colors::fg);
    label->setObjectName(QStringLiteral("title"));
    button->add(label);
    button->setAccessibleName(title);
    button->setToolTip(ui::plainToolTip(title));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Changes the visible text and the tooltip but leaves the accessible name as toolbarAction set it.
// The lookup in button() therefore still finds "Opnieuw uitlezen" while the label reads that the
// work is in progress.
void setActionTitle(QAbstractButton* button, const QString& title) {
    if (auto* label = button->findChild<ui::TokenLabel*>(QStringLiteral("title"))) label->setText(title);
    button->setToolTip(ui::plainToolTip(title));
}

// Stands in for the category buttons while an action runs, so no second choice can be clicked
// meanwhile.
QWidget* busyRow() {
    using ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch;
    auto* row = new QWidget;
    auto* spinner = new ui::ActivitySpinner(14, row);
    auto* label = new ui::TokenLabel(QStringLiteral("Bezig…"), Style::bodyMd, Colors::fgMuted, row);
    Row{Margins(Spacing::md, Spacing::none), Gap(Spacing::sm), spinner, label, Stretch}.attachTo(row);
    return row;
}

}  // namespace

// MARK: Action button

MiraboActionButton::MiraboActionButton(const QString& title, std::optional<ui::BrevantoIcon> icon, bool prominent,
                                       QWidget* parent)
    : QAbstractButton(parent), icon_(icon), prominent_(prominent) {
    // The text lives in the base class; sizeHint measures it and paintEvent draws it, so both must
    // use the same font, the one set on the widget below.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Expanding sideways lets buttons in one row take up the free width; the height stays at what
    // sizeHint returns.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(ui::BrevantoTokens::Typography::font(Style::bodyMd));
    // Colours are looked up at paint time and not stored, so a repaint is enough to follow a
    // change of appearance.
    connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

// Disabled is tested first, so a button that gets disabled while held down is drawn at 0.4 and not
// at 0.7.
double MiraboActionButton::opacity() const {
    if (!isEnabled()) return 0.4;
    return isDown() ? 0.7 : 1.0;
}

// Room for the text, an optional 16 pixel icon with a 4 pixel gap, and 16 pixels on either side. A
// text 80 wide with an icon gives 80 + 20 + 32 = 132. The height is the taller of font and icon
// plus 16, so never below 32. paintEvent repeats these icon numbers; change them together.
QSize MiraboActionButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int iconWidth = icon_ ? 16 + 4 : 0;
    return {metrics.horizontalAdvance(text()) + iconWidth + 32, std::max(metrics.height(), 16) + 16};
}

void MiraboActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    // The half pixel inset puts the one pixel outline on pixel centres inside the widget; drawn on
    // the edge itself, half of it would be cut off. A radius of half the height turns both ends
    // into semicircles.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(prominent_ ? Qt::NoPen : QPen(Colors::borderStrong.color(), 1));
    painter.setBrush((prominent_ ? Colors::accent : Colors::bgSurface).color());
    painter.drawRoundedRect(capsule, radius, radius);
    const QColor ink = (prominent_ ? Colors::accentInk : Colors::fg).color();
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    // Icon and text are centred as one block. At the hinted width of 132 with a text of 80, total
    // is 100 and x becomes 16: the icon starts at 16 and the text at 36. A wider button only adds
    // equal space on both sides.
    const int total = textWidth + (icon_ ? 20 : 0);
    int x = (width() - total) / 2;
    if (icon_) {
        painter.drawPixmap(x, (height() - 16) / 2, ui::brevantoIcon(*icon_, ink).pixmap(16, 16));
        x += 20;
    }
    painter.setPen(ink);
    painter.setFont(font());
    // The text box is two pixels wider than the measured advance, which leaves room for a last
    // glyph that reaches slightly past it.
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// MARK: Screen

MiraboDetailScreen::MiraboDetailScreen(MiraboDetailModel* model, Hooks hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks)) {
    // The screen takes ownership, so the model is deleted along with it and the caller must not
    // delete it or give it another parent.
    model_->setParent(this);
    ui::applyBrevantoWindowBackground(this);

    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch,
        ui::layout::Stretched;

    // Toolbar: title, the receipt actions, the save control, "Details".
    auto* toolbar = new QWidget(this);
    // One line, cut short with the whole name in its tooltip and accessible name.
    title_ = new ui::OneLineLabel({}, Style::title, Colors::fg, toolbar);
    // The title takes the spare width of the toolbar and is the part that gives way when the
    // window narrows, down to these 80 pixels.
    title_->setMinimumWidth(80);
    reextract_ = toolbarAction(ui::BrevantoIcon::refresh, QStringLiteral("Opnieuw uitlezen"), toolbar);
    archive_ = toolbarAction(ui::BrevantoIcon::archive, QStringLiteral("Archiveren"), toolbar);
    delete_ = toolbarAction(ui::BrevantoIcon::trash, QStringLiteral("Verwijderen"), toolbar);
    // The save button, the spinner and the check mark share one place in the toolbar.
    // refreshToolbar shows exactly one of them at a time.
    save_ = new ui::BrevantoButton(QStringLiteral("Opslaan"), ui::ButtonTreatment::primaryCompact, toolbar);
    save_->setAccessibleName(QStringLiteral("Opslaan"));
    saving_ = new ui::ActivitySpinner(16, toolbar);
    saved_ = new ui::TokenIconView(ui::BrevantoIcon::check, 15, Colors::fg, toolbar);
    saved_->setAccessibleName(QStringLiteral("Opgeslagen"));
    details_ = toolbarAction(ui::BrevantoIcon::panelRight, QStringLiteral("Details"), toolbar);
    details_->setToolTip(QStringLiteral("Toon/verberg de gegevens"));
    Row{
        Margins(Spacing::md, Spacing::smd, Spacing::md, Spacing::sm),
        Gap(Spacing::md),
        Stretched(title_),
        reextract_, archive_, delete_,
        save_, saving_, saved_,
        details_,
    }.attachTo(toolbar);

    // The inspector column.
    inspector_ = new QScrollArea(this);
    // The content follows the width of the column, and with the horizontal bar off there is no way
    // to reach anything wider, so rows must be able to shrink or wrap. The vertical bar is
    // permanently on, so the content width does not jump when a section grows past the visible
    // height.
    inspector_->setWidgetResizable(true);
    inspector_->setFrameShape(QFrame::NoFrame);
    inspector_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inspector_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* details = new QWidget;
    details->setAutoFillBackground(false);
    // The sections above, among and below the extracted fields keep their
    // widgets until what they show changes.
    topBox_ = new QWidget(details);
    statusSlot_ = new ui::SectionSlot(topBox_);
    offlineNotice_ = plain(MiraboDetailModel::kOfflineNotice, Style::caption, Colors::fgMuted);
    offlineNotice_->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    orderSlot_ = new ui::SectionSlot(topBox_);
    Column{Gap(Spacing::lg), statusSlot_, offlineNotice_, orderSlot_}.attachTo(topBox_);

    // The form rows are created once and are not in a slot, unlike the sections around them.
    // Rebuilding them on a record change would take the focus and the cursor away from someone
    // typing.
    auto* form = new ui::SettingsGroup(false);
    company_ = new ui::SettingsFieldRow(QStringLiteral("Afzender (bedrijfsnaam)"));
    email_ = new ui::SettingsFieldRow(QStringLiteral("E-mail afzender"), {.contentKind = ui::FieldContentKind::email});
    amount_ = new ui::SettingsFieldRow(QStringLiteral("Factuurbedrag"), {.placeholder = QStringLiteral("0,00")});
    // The field works with moments and the model with calendar days. Both directions convert in
    // Amsterdam time, here and in the dateChanged handler, so a chosen day comes back as the same
    // day whatever the time zone of the computer.
    date_ = new ui::BrevantoDateField(QStringLiteral("Factuurdatum"), startOfAmsterdamDay(model_->invoiceDay()),
                                      QStringLiteral("Kies datum"), std::nullopt, QLocale(QStringLiteral("nl_NL")));
    // The casts give the braced list one element type; the field rows and the date field are
    // different classes, and the loop could not deduce a common one.
    for (QWidget* row : {static_cast<QWidget*>(company_), static_cast<QWidget*>(email_),
                         static_cast<QWidget*>(amount_), static_cast<QWidget*>(date_)})
        form->addRow(row);
    auto* extracted = new QWidget(details);
    extrasBox_ = new QWidget;
    vatSlot_ = new ui::SectionSlot(extrasBox_);
    factsSlot_ = new ui::SectionSlot(extrasBox_);
    Column{Gap(Spacing::sm), vatSlot_, factsSlot_}.attachTo(extrasBox_);
    Column{Gap(Spacing::sm), new ui::SectionHeader(QStringLiteral("Geëxtraheerde gegevens")), form, extrasBox_}
        .attachTo(extracted);
    bottomBox_ = new QWidget(details);
    categorySlot_ = new ui::SectionSlot(bottomBox_);
    typeSlot_ = new ui::SectionSlot(bottomBox_);
    relatedSlot_ = new ui::SectionSlot(bottomBox_);
    documentSlot_ = new ui::SectionSlot(bottomBox_);
    Column{Gap(Spacing::lg), categorySlot_, typeSlot_, relatedSlot_, documentSlot_}.attachTo(bottomBox_);
    Column{Margins(Spacing::md), Gap(Spacing::lg), topBox_, extracted, bottomBox_, Stretch}.attachTo(details);
    inspector_->setWidget(details);
    // These limits apply beside a document. showRecord lifts the maximum when an existing pane is
    // hidden, so the inspector can then fill the window.
    inspector_->setMinimumWidth(300);
    inspector_->setMaximumWidth(420);

    // Only the inspector is added here; showRecord later inserts the document pane in front of it
    // at index 0. Since children cannot collapse, dragging the handle never squeezes either side
    // to nothing; hiding the inspector goes through toggleInspector.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(inspector_);
    Column{toolbar, Stretched(splitter_)}.attachTo(this);

    connect(company_, &ui::SettingsFieldRow::textEdited, model_, &MiraboDetailModel::setSenderCompany);
    connect(email_, &ui::SettingsFieldRow::textEdited, model_, &MiraboDetailModel::setSenderEmail);
    connect(amount_, &ui::SettingsFieldRow::textEdited, model_, &MiraboDetailModel::setAmountText);
    // A cleared field reports no moment, and the model then keeps the day it had.
    connect(date_, &ui::BrevantoDateField::dateChanged, model_, [this](std::optional<TimePoint> moment) {
        if (moment) model_->chooseInvoiceDay(amsterdamDay(*moment));
    });
    connect(reextract_, &QAbstractButton::clicked, model_, &MiraboDetailModel::reextract);
    connect(archive_, &QAbstractButton::clicked, model_, &MiraboDetailModel::archive);
    connect(delete_, &QAbstractButton::clicked, this, &MiraboDetailScreen::confirmDelete);
    connect(save_, &QAbstractButton::clicked, model_, &MiraboDetailModel::save);
    connect(details_, &QAbstractButton::clicked, this, &MiraboDetailScreen::toggleInspector);
    // The context limits the shortcut to moments when the focus is in this screen or one of its
    // children, so another screen in the same window does not react to it.
    auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), this);
    toggle->setContext(Qt::WidgetWithChildrenShortcut);
    connect(toggle, &QShortcut::activated, this, [this] {
        // Same condition as the visibility of the "Details" button. Without a document pane,
        // hiding the inspector would leave nothing but the toolbar.
        if (mirabo::showsDocumentPane(model_->shown())) toggleInspector();
    });

    connect(model_, &MiraboDetailModel::changed, this, &MiraboDetailScreen::showRecord);
    connect(model_, &MiraboDetailModel::actionFailed, this, &MiraboDetailScreen::showError);
    connect(model_, &MiraboDetailModel::linkPickerRequested, this, &MiraboDetailScreen::showLinkPicker);
    // The hooks are optional. Calling an empty std::function throws, hence the test before each
    // use.
    connect(model_, &MiraboDetailModel::openInvoiceRequested, this, [this](const QString& id) {
        if (hooks_.openInvoice) hooks_.openInvoice(this, id);
    });
    connect(model_, &MiraboDetailModel::closeRequested, this, [this] {
        if (hooks_.close) hooks_.close(this);
    });
    // Fills the widgets from the record the screen was opened with; the live queries start only at
    // the first show event, so no `changed` can be counted on before that.
    showRecord();
}

// Asks for the explicit hidden state and not for isVisible, which would also be false while the
// whole screen is not on display. toggleInspector relies on the same state, so both agree before
// the first show.
bool MiraboDetailScreen::isInspectorShown() const { return !inspector_->isHidden(); }

void MiraboDetailScreen::toggleInspector() { inspector_->setVisible(inspector_->isHidden()); }

QString MiraboDetailScreen::titleText() const { return title_->text(); }

// Finds a button by its accessible name, skipping those hidden themselves or through a parent
// inside this screen. Whether the screen itself is on display makes no difference. Returns null
// when nothing matches, and the first match when several buttons share a name.
QAbstractButton* MiraboDetailScreen::button(const QString& name) const {
    for (auto* button : findChildren<QAbstractButton*>())
        if (button->accessibleName() == name && !button->isHidden() && button->isVisibleTo(const_cast<MiraboDetailScreen*>(this)))
            return button;
    return nullptr;
}

// Runs at each show, including when Qt reports a minimised window as restored, so start() has to
// cope with repeated calls. hideEvent is its counterpart.
void MiraboDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->start();
}

void MiraboDetailScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_->stop();
}

// Derives the whole toolbar from the model on each pass and keeps no state of its own. It must
// therefore set every property that can change in both directions, true and false.
void MiraboDetailScreen::refreshToolbar() {
    const auto& shown = model_->shown();
    title_->setText(mirabo::senderTitle(shown, QStringLiteral("Inkomende factuur")));
    reextract_->setVisible(mirabo::hasDocument(shown));
    reextract_->setEnabled(!model_->isReextracting());
    setActionTitle(reextract_, model_->isReextracting() ? QStringLiteral("Bezig met opnieuw uitlezen…")
                                                        : QStringLiteral("Opnieuw uitlezen"));
    // Archiving is offered only for a record with exactly this stored status; with any other
    // status the button is gone, not just disabled.
    archive_->setVisible(shown.status == "gecategoriseerd");
    archive_->setEnabled(!model_->isOffline() && !model_->isWorking());
    delete_->setEnabled(!model_->isWorking());
    // Saving wins over saved: if both flags are set, only the spinner shows. With neither set the
    // button returns, enabled only when the form differs from the record.
    save_->setVisible(!model_->isSaving() && !model_->showsSaved());
    save_->setEnabled(model_->hasChanges());
    saving_->setVisible(model_->isSaving());
    saved_->setVisible(!model_->isSaving() && model_->showsSaved());
    details_->setVisible(mirabo::showsDocumentPane(shown));
}

MiraboDocumentSheet* MiraboDetailScreen::documentSheet() const { return documentSheet_.data(); }

// Brings all widgets in line with the model. It runs once from the constructor and again on each
// `changed`, so each step has to be repeatable: the pane is created only once, fields are written
// only when different, and the slots compare shapes.
void MiraboDetailScreen::showRecord() {
    const auto& shown = model_->shown();
    refreshToolbar();
    // The back row (breadcrumb) names the sender as the record now has it: a
    // corrected sender renames it.
    setWindowTitle(mirabo::senderTitle(shown, QStringLiteral("Inkomende factuur")));

    // The document beside the inspector, while the record has one to show.
    const bool pane = mirabo::showsDocumentPane(shown);
    // The pane is created the first time a document can be shown and kept from then on; if the
    // document goes away it is only hidden. The sizes are set inside this branch, so a splitter
    // position the user chose is not reset by later passes. The stretch factors send extra window
    // width to the document.
    if (pane && !documentPane_ && hooks_.makeLoader) {
        documentPane_ = new MiraboDocumentPane(hooks_.makeLoader(shown));
        splitter_->insertWidget(0, documentPane_);
        splitter_->setStretchFactor(0, 1);
        splitter_->setStretchFactor(1, 0);
        splitter_->setSizes({600, 340});
    }
    // The shown document follows the record: one that arrives by a sync shows
    // at once, in the pane and in an open document sheet.
    if (auto* documentPane = qobject_cast<MiraboDocumentPane*>(documentPane_)) documentPane->loader().setRecord(shown);
    if (documentSheet_) documentSheet_->pane()->loader().setRecord(shown);
    if (documentPane_) {
        documentPane_->setVisible(pane);
        // When the document disappears, the "Details" button and its shortcut stop working too. An
        // inspector the user had hidden would then be out of reach, so it is brought back here.
        if (!pane) inspector_->show();
        inspector_->setMaximumWidth(pane ? 420 : QWIDGETSIZE_MAX);
    }

    // The form keeps what the user typed; only the record's first value fills it.
    auto sync = [](ui::SettingsFieldRow* field, const QString& text) {
        // Setting a line edit's text moves its cursor to the end, even if the text is the same.
        // The comparison keeps the cursor in place when a keystroke comes back as a change from
        // the model.
        if (field->text() != text) field->setText(text);
    };
    sync(company_, model_->senderCompany());
    sync(email_, model_->senderEmail());
    sync(amount_, model_->amountText());
    date_->setDate(startOfAmsterdamDay(model_->invoiceDay()));
    // The date and its month grid in the organisation's notation.
    const auto& settings = model_->orgSettings();
    // Empty both when the settings have not arrived and when the organisation chose no format; the
    // date field and its grid then get no preference.
    const std::optional<QString> dateFormat =
        settings && settings->dateFormat ? std::optional(QString::fromStdString(*settings->dateFormat)) : std::nullopt;
    date_->setOrgFormat(dateFormat);
    date_->setGridLocale(ui::dateFieldLocale(dateFormat));

    // Encodes an optional for a shape so that different states never look alike. None becomes "-",
    // an empty text becomes "+", and a stored "-" becomes "+-".
    const auto present = [](const std::optional<std::string>& value) {
        return value ? QStringLiteral("+") + q(*value) : QStringLiteral("-");
    };
    const bool working = model_->isWorking();
    // The shape names the values that statusSection reads. When a section starts showing another
    // field, that field must be added to its shape, or a change in it stays unseen on screen.
    statusSlot_->setShape(QStringList{q(shown.status), present(shown.extractionSource), present(shown.extractionError)},
                          [this] { return statusSection(); });
    offlineNotice_->setVisible(model_->isOffline());
    const bool order = mirabo::isOrderConfirmation(shown);
    // An empty list stands for a record that is no order confirmation, for which the builder
    // returns no widget. The busy state is left out on purpose of the shape: the loop after it
    // switches the existing buttons, so starting an action does not rebuild the section.
    orderSlot_->setShape(order ? QStringList{QString::number(mirabo::hasDocument(shown)), present(shown.subject),
                                             present(shown.senderName), present(shown.senderEmail),
                                             present(shown.linkedIncomingInvoiceId), present(shown.dismissedAt),
                                             present(shown.remindAt)}
                               : QStringList{},
                         [this, order]() -> QWidget* { return order ? orderConfirmationSection() : nullptr; });
    for (auto* button : orderSlot_->findChildren<MiraboActionButton*>()) button->setEnabled(!working);

    QStringList vat;
    if (const auto rows = model_->vatRows()) {
        // The marker keeps an empty list of rows apart from no VAT group at all: the first gives
        // the shape "rows", the second an empty shape.
        vat << QStringLiteral("rows");
        for (const auto& row : *rows) vat << row.label << QString::number(row.cents);
    }
    vatSlot_->setShape(vat, [this]() -> QWidget* {
        const auto rows = model_->vatRows();
        if (!rows) return nullptr;
        auto* group = new ui::SettingsGroup(false);
        for (const auto& row : *rows)
            group->addRow(labeledRow(row.label, new ui::AmountText(row.cents)));
        return group;
    });
    factsSlot_->setShape(QStringList{present(shown.extractedInvoiceNumber), present(shown.category)},
                         [this]() -> QWidget* {
                             const auto& record = model_->shown();
                             if (!record.extractedInvoiceNumber && !record.category) return nullptr;
                             auto* group = new ui::SettingsGroup(false);
                             if (record.extractedInvoiceNumber)
                                 group->addRow(labeledRow(QStringLiteral("Factuurnummer"),
                                                          new ui::LabeledValueText(q(*record.extractedInvoiceNumber))));
                             if (record.category)
                                 group->addRow(labeledRow(QStringLiteral("Categorie"),
                                                          new ui::LabeledValueText(mirabo::categoryLabel(*record.category))));
                             return group;
                         });

    // The busy state belongs in this shape because the section swaps its buttons for a spinner
    // row. The connection state does not: buttons that are kept are switched by the loop that
    // follows.
    categorySlot_->setShape(QStringList{QString::number(working), present(shown.category)},
                            [this] { return ui::makeBrevantoSection(QStringLiteral("Categoriseer"), categorySection()); });
    for (auto* button : categorySlot_->findChildren<MiraboActionButton*>()) button->setEnabled(!model_->isOffline());
    // Uses the normalised type, so a sync that turns an absent type into "regular" changes nothing
    // here. Both busy flags are included because the segments and the create button take them at
    // construction and are not updated afterwards.
    typeSlot_->setShape(QStringList{q(mirabo::normalizedInvoiceType(shown.invoiceType)), present(shown.outgoingInvoiceId),
                                    QString::number(model_->isCreatingReverse()), QString::number(working)},
                        [this] { return ui::makeBrevantoSection(QStringLiteral("Factuurtype"), invoiceTypeSection()); });
    QStringList related;
    // Two entries per receipt, the date and the amount, which is what relatedSection displays. A
    // change to another field of a related receipt leaves the rows alone. An absent amount is "-",
    // which no number can produce.
    for (const auto& record : model_->related())
        related << present(record.extractedInvoiceDate)
                << (record.extractedAmount ? QString::number(*record.extractedAmount) : QStringLiteral("-"));
    relatedSlot_->setShape(related, [this]() -> QWidget* {
        return model_->related().empty() ? nullptr : relatedSection();
    });
    documentSlot_->setShape(mirabo::hasDocument(shown), [this]() -> QWidget* {
        if (!mirabo::hasDocument(model_->shown())) return nullptr;
        auto* group = new ui::SettingsGroup(false);
        auto* content = new QWidget;
        ui::layout::Row{ui::layout::Gap(Spacing::sm), new ui::TokenIconView(ui::BrevantoIcon::scan, 16, Colors::fg),
                        new ui::TokenLabel(QStringLiteral("Bekijk document"), Style::bodyMd, Colors::fg),
                        ui::layout::Stretch}
            .attachTo(content);
        auto* row = new ui::BrevantoListRow(Spacing::listRowH, false, true, content);
        row->setAccessibleName(QStringLiteral("Bekijk document"));
        // The record is read at the moment of the click, not captured when the row was built. The
        // row stays in place as long as there is a document, so a captured copy could be out of
        // date.
        connect(row, &ui::BrevantoListRow::clicked, this, [this] {
            if (!hooks_.makeLoader) return;
            auto* sheet = new MiraboDocumentSheet(hooks_.makeLoader(model_->shown()), this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            // Remembered so that showRecord can pass a newer record to the sheet while it is open.
            // The sheet deletes itself on closing.
            documentSheet_ = sheet;
            sheet->open();
        });
        group->addRow(row);
        return group;
    });
}

QWidget* MiraboDetailScreen::statusSection() {
    const auto& shown = model_->shown();
    auto* group = new ui::SettingsGroup(false);
    const auto badge = mirabo::statusBadge(shown.status);
    group->addRow(labeledRow(QStringLiteral("Status"), new ui::StatusBadge(badge.label, badge.tone)));
    if (shown.extractionSource)
        group->addRow(textRow(QStringLiteral("Verwerking"), mirabo::sourceLabel(*shown.extractionSource)));
    if (shown.extractionError) group->addRow(textRow(QStringLiteral("Foutmelding"), q(*shown.extractionError)));
    return ui::makeBrevantoSection(QStringLiteral("Status"), group);
}

// The order of the tests decides what is shown. A linked confirmation shows only that, even if it
// was dismissed before. One that is neither linked nor dismissed gets the warning with its three
// answers, whether or not remindAt is set. A dismissed one shows its reminder date if it has one,
// and otherwise no line at all.
QWidget* MiraboDetailScreen::orderConfirmationSection() {
    const auto& shown = model_->shown();
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins;
    auto* box = new QWidget;
    std::vector<BoxItem> items{Gap(Spacing::md)};
    // With no document to open, the mail's own subject and sender are the only thing by which the
    // user can recognise the order.
    if (!mirabo::hasDocument(shown)) {
        auto* group = new ui::SettingsGroup(false);
        auto* card = new QWidget;
        std::vector<BoxItem> lines{Margins(Spacing::md, Spacing::sm), Gap(Spacing::xs),
                                   plain(QStringLiteral("E-mailbericht"), Style::labelMd, Colors::fgMuted)};
        if (shown.subject) lines.emplace_back(plain(q(*shown.subject), Style::bodyMd, Colors::fg));
        if (shown.senderName) lines.emplace_back(plain(q(*shown.senderName), Style::bodySm, Colors::fg));
        if (shown.senderEmail) lines.emplace_back(plain(q(*shown.senderEmail), Style::bodySm, Colors::fg));
        lines.emplace_back(plain(QStringLiteral("Geen PDF-bijlage gevonden"), Style::caption, Colors::fgSubtle));
        Column{std::move(lines)}.attachTo(card);
        group->addRow(card);
        items.emplace_back(group);
    }
    if (shown.linkedIncomingInvoiceId) {
        items.emplace_back(ui::BrevantoAlert::line(ui::SemanticTone::ok, QStringLiteral("Gekoppeld aan een ontvangen factuur.")));
    } else if (!shown.dismissedAt) {
        auto* open = new QWidget;
        auto* missing = new ui::BrevantoAlert(
            ui::SemanticTone::warn, QStringLiteral("Ontbrekende factuur"),
            QStringLiteral("Er is een bestelling gevonden maar nog geen factuur ontvangen van deze leverancier."),
            std::nullopt, false);
        auto* dismiss = new MiraboActionButton(QStringLiteral("Niet relevant"), ui::BrevantoIcon::xCircle, false);
        auto* snooze = new MiraboActionButton(QStringLiteral("Herinner me"), ui::BrevantoIcon::clock, false);
        auto* received = new MiraboActionButton(QStringLiteral("Factuur ontvangen"), ui::BrevantoIcon::checkCircle, true);
        // Sets the state at building time; later changes come from the loop in showRecord, which
        // finds these buttons by their class.
        for (auto* button : {dismiss, snooze, received}) button->setEnabled(!model_->isWorking());
        Column{Gap(Spacing::sm), missing, dismiss, snooze, received}.attachTo(open);
        connect(dismiss, &QAbstractButton::clicked, model_, &MiraboDetailModel::dismissOrderConfirmation);
        connect(snooze, &QAbstractButton::clicked, this, &MiraboDetailScreen::askSnooze);
        connect(received, &QAbstractButton::clicked, model_, &MiraboDetailModel::loadLinkCandidates);
        items.emplace_back(open);
    } else if (shown.remindAt) {
        // A reminder moment that cannot be parsed leaves the line out instead of showing raw text.
        if (auto moment = ui::BrevantoFormat::parseWireDate(*shown.remindAt)) {
            items.emplace_back(ui::BrevantoAlert::line(
                ui::SemanticTone::info,
                QStringLiteral("Herinnering op ") + ui::BrevantoFormat::shortDate(*moment) + QLatin1Char('.')));
        }
    }
    Column{std::move(items)}.attachTo(box);
    return box;
}

QWidget* MiraboDetailScreen::categorySection() {
    if (model_->isWorking()) return busyRow();
    auto* row = new QWidget;
    std::vector<ui::layout::BoxItem> buttons{ui::layout::Gap(Spacing::sm)};
    const auto& category = model_->shown().category;
    // The value is what the record stores and categorize() receives; the label is only for
    // display. Changing a value would break both the request and the highlighting of the current
    // choice.
    struct Choice {
        const char* value;
        const char* label;
        ui::BrevantoIcon icon;
    };
    for (const Choice& choice : {Choice{"zakelijk", "Zakelijk", ui::BrevantoIcon::briefcase},
                                 Choice{"prive", "Privé", ui::BrevantoIcon::house},
                                 Choice{"gemengd", "Gemengd", ui::BrevantoIcon::shuffle}}) {
        // The button of the current category is drawn prominent. With no category, or one outside
        // this list, none of them is. The label is read as UTF-8 because of the accent in "Privé".
        auto* button = new MiraboActionButton(QString::fromUtf8(choice.label), choice.icon,
                                              category && *category == choice.value);
        button->setEnabled(!model_->isOffline());
        const std::string value = choice.value;
        connect(button, &QAbstractButton::clicked, model_, [this, value] { model_->categorize(value); });
        buttons.emplace_back(button);
    }
    ui::layout::Row{std::move(buttons)}.attachTo(row);
    return row;
}

QWidget* MiraboDetailScreen::invoiceTypeSection() {
    const auto& shown = model_->shown();
    auto* box = new QWidget;
    std::vector<ui::layout::BoxItem> items{ui::layout::Gap(Spacing::sm)};
    std::vector<ui::BrevantoSegment> segments{
        {QStringLiteral("Inkomend"), QStringLiteral("inkomend"), model_->isWorking()},
        {QStringLiteral("Creditfactuur"), QStringLiteral("creditfactuur"), model_->isWorking()},
        {QStringLiteral("Reverse billing"), QStringLiteral("reverse_billing"), model_->isWorking()}};
    // The segments know only the normalised values. A stored "credit" has to become
    // "creditfactuur" first, or no segment would match it.
    const std::string type = mirabo::normalizedInvoiceType(shown.invoiceType);
    auto* control = new ui::BrevantoSegmentedControl(std::move(segments), QVariant(q(type)),
                                                     ui::BrevantoSegmentedControlStyle::content);
    control->setAccessibleName(QStringLiteral("Factuurtype"));
    connect(control, &ui::BrevantoSegmentedControl::selectionChanged, model_,
            [this](const QVariant& value) { model_->setInvoiceType(value.toString().toStdString()); });
    items.emplace_back(control);
    // An existing outgoing invoice takes precedence, so the button to create one is offered only
    // while the record has none and its type is reverse billing.
    if (shown.outgoingInvoiceId) {
        auto* open = new MiraboActionButton(QStringLiteral("Bekijk uitgaande factuur"), ui::BrevantoIcon::link, false);
        const QString id = q(*shown.outgoingInvoiceId);
        connect(open, &QAbstractButton::clicked, this, [this, id] {
            if (hooks_.openInvoice) hooks_.openInvoice(this, id);
        });
        items.emplace_back(open);
    } else if (type == "reverse_billing") {
        auto* create = new MiraboActionButton(
            model_->isCreatingReverse() ? QStringLiteral("Bezig…") : QStringLiteral("Maak doorbelasting factuur"),
            model_->isCreatingReverse() ? std::nullopt : std::optional(ui::BrevantoIcon::plus), true);
        // The visible text turns into "Bezig…" during the call; the accessible name stays the
        // same, so button() and screen readers still identify it.
        create->setAccessibleName(QStringLiteral("Maak doorbelasting factuur"));
        create->setEnabled(!model_->isCreatingReverse());
        connect(create, &QAbstractButton::clicked, model_, &MiraboDetailModel::createReverseBilling);
        items.emplace_back(create);
    }
    ui::layout::Column{std::move(items)}.attachTo(box);
    return box;
}

QWidget* MiraboDetailScreen::relatedSection() {
    auto* group = new ui::SettingsGroup(false);
    for (const auto& record : model_->related()) {
        // A stored moment or a plain "yyyy-MM-dd" day, as extraction writes both.
        QString label = QStringLiteral("—");
        // Either reading is enough. A plain day such as "2024-03-05" counts through
        // storedInvoiceDay even if it is not accepted as a moment. A text that fits neither form
        // shows as a dash instead of being printed raw.
        if (record.extractedInvoiceDate &&
            (ui::BrevantoFormat::parseWireDate(*record.extractedInvoiceDate) ||
             mirabo::storedInvoiceDay(record.extractedInvoiceDate)))
            label = ui::BrevantoFormat::displayDate(*record.extractedInvoiceDate);
        // The cast is needed because the two branches create different classes, and a conditional
        // expression wants one common pointer type.
        QWidget* trailing = record.extractedAmount
                                ? static_cast<QWidget*>(new ui::AmountText(*record.extractedAmount))
                                : plain(QStringLiteral("—"), Style::bodySm, Colors::fgMuted);
        group->addRow(labeledRow(label, trailing));
    }
    return ui::makeBrevantoSection(QStringLiteral("Andere facturen van dit contact (") + QString::number(model_->related().size()) +
                       QLatin1Char(')'),
                   group);
}

void MiraboDetailScreen::showError() {
    // One alert at a time: while a box is open, further failure signals return here. The flag is
    // released when the box finishes, by whichever way it was closed.
    if (errorShown_ || !model_->actionError()) return;
    errorShown_ = true;
    auto* box = ui::plainMessageBox(QMessageBox::Warning, QStringLiteral("Fout"), *model_->actionError(),
                                    QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once and the answer arrives later, so the handler checks that the screen
    // still exists before touching its members. For the same reason the box lives on the heap and
    // deletes itself on closing.
    QPointer<MiraboDetailScreen> self(this);
    connect(box, &QDialog::finished, this, [self] {
        if (!self) return;
        self->errorShown_ = false;
        self->model_->clearActionError();
    });
    box->open();
}

// The question is answered asynchronously, so the callback holds a guarded pointer: if the model
// has gone in the meantime, confirming does nothing. After a delete that succeeds, the model emits
// closeRequested, which leaves the screen through the close hook.
void MiraboDetailScreen::confirmDelete() {
    QPointer<MiraboDetailModel> model(model_);
    ui::askDestructive(this,
                       {QStringLiteral("Bon verwijderen?"), QString(),
                        QStringLiteral("Deze bon wordt permanent verwijderd, inclusief de PDF. Dit kan niet ongedaan "
                                       "worden gemaakt."),
                        QStringLiteral("Verwijderen")},
                       [model] {
                           if (model) model->deleteReceipt();
                       });
}

void MiraboDetailScreen::askSnooze() {
    auto* box = ui::plainMessageBox(QMessageBox::NoIcon, QStringLiteral("Herinner me later"),
                                    QStringLiteral("Herinner me later"), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    QPointer<MiraboDetailModel> model(model_);
    // The second part of each pair is the preset handed to the model unchanged; the first is only
    // its label. The handler keeps its own std::string because the loop variables are gone by the
    // time of a click. "Annuleren" has no handler and just closes the box.
    for (const auto& [title, preset] : {std::pair{"Over 1 week", "1w"}, std::pair{"Over 2 weken", "2w"},
                                        std::pair{"Over 1 maand", "1m"}}) {
        auto* button = box->addButton(QString::fromUtf8(title), QMessageBox::AcceptRole);
        const std::string value = preset;
        connect(button, &QAbstractButton::clicked, this, [model, value] {
            if (model) model->snoozeOrderConfirmation(value);
        });
    }
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// Opens on the candidates the model has just loaded. The list is read once, so a sheet that is
// already open does not follow later changes.
void MiraboDetailScreen::showLinkPicker() {
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("linkPicker"));
    sheet->setWindowTitle(QStringLiteral("Koppel aan factuur"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(420, 360);
    sheet->resize(480, 480);
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::StretchBy,
        ui::layout::Stretched;
    std::vector<BoxItem> items{Margins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::md), Gap(Spacing::md),
                               new ui::TokenLabel(QStringLiteral("Koppel aan factuur"), Style::title, Colors::fg)};
    const auto& candidates = model_->linkCandidates();
    if (candidates.empty()) {
        items.emplace_back(plain(QStringLiteral("Geen facturen van deze afzender gevonden."), Style::bodySm, Colors::fgMuted));
    } else {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The card makes a row when it comes into view.
        const TimePoint now = model_->now();
        std::vector<ui::BrevantoListCard::Item> rows;
        for (const auto& candidate : candidates) {
            // Each row function captures its candidate by value. It may run long after this method
            // returned, when the model could already have replaced the list that `candidates`
            // refers to.
            rows.push_back({QString::fromStdString(candidate.id), [this, candidate, now]() -> QWidget* {
                                QWidget* trailing =
                                    candidate.extractedAmount
                                        ? new ui::AmountText(*candidate.extractedAmount)
                                        : nullptr;
                                auto* content = new ui::ListRow({mirabo::rowTitle(candidate),
                                                                 mirabo::rowSubtitle(candidate, now), std::nullopt, false},
                                                                trailing);
                                auto* row = new ui::BrevantoListRow(Spacing::listRowH, false, true, content);
                                row->setAccessibleName(mirabo::rowTitle(candidate));
                                const std::string id = candidate.id;
                                // A click only starts the link call and does not close the sheet;
                                // that happens on linkPickerFinished. A failed call ends the sheet
                                // as well, and its text appears in the alert.
                                connect(row, &ui::BrevantoListRow::clicked, model_,
                                        [this, id] { model_->linkOrderConfirmation(id); });
                                return row;
                            }});
        }
        scroll->setWidget(new ui::BrevantoListCard(std::move(rows), true));
        items.emplace_back(Stretched(scroll));
    }
    // With no candidates this stretch takes the free height and keeps "Annuleren" at the bottom.
    // With candidates the scroll area does that, so the stretch is 0.
    items.emplace_back(StretchBy(candidates.empty() ? 1 : 0));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    items.emplace_back(buttons);
    Column{std::move(items)}.attachTo(sheet);
    QPointer<QDialog> guard(sheet);
    // The sheet is the context of the connection, so it ends when the sheet is deleted and an
    // earlier sheet does not react to a later link call.
    connect(model_, &MiraboDetailModel::linkPickerFinished, sheet, [guard] {
        if (guard) guard->close();
    });
    sheet->open();
}

QWidget* makeIncomingInvoiceDetailScreen(const InboxEnvironment& environment, const IncomingInvoiceRecord& record,
                                         QWidget* parent) {
    auto* model = new MiraboDetailModel(environment, record);
    MiraboDetailScreen::Hooks hooks;
    // The hooks copy the single members they need. The environment arrives by reference and may be
    // gone by the time a hook runs, so capturing it as a whole by reference would not do.
    hooks.makeLoader = [client = environment.client](const IncomingInvoiceRecord& shown) {
        return new MiraboDocumentLoader(client, shown);
    };
    hooks.openInvoice = [navigator = environment.navigator](QWidget* from, const QString& id) {
        if (navigator) navigator->pushInvoiceEditor(from, InvoiceRoute{id.toStdString()});
    };
    // Looks up the navigation stack from the widget at the moment of closing; a screen that is not
    // inside a stack stays as it is.
    hooks.close = [](QWidget* from) {
        if (auto* stack = NavigationStack::of(from)) stack->pop();
    };
    auto* screen = new MiraboDetailScreen(model, std::move(hooks), parent);
    // The offline state is a function that showRecord asks on each pass and has no signal in the
    // model. Emitting `changed` when the sync status changes makes the offline notice and the
    // buttons that depend on it catch up without a change to the record.
    if (environment.onSyncStatusChanged) environment.onSyncStatusChanged(model, [model] { emit model->changed(); });
    return screen;
}

// Entry for callers that hold a screen context; it takes the environment from there and leaves the
// wiring to the function above.
QWidget* makeMiraboDetailScreen(ScreenContext& context, const IncomingInvoiceRecord& record, QWidget* parent) {
    return makeIncomingInvoiceDetailScreen(InboxEnvironment::fromContext(context), record, parent);
}

}  // namespace brevanto
