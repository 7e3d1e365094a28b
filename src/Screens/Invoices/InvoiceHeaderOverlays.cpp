/*
 * Lays two editing surfaces over the header blocks of a draft invoice: one for number, dates and
 * reference, one for the customer. Neither writes to storage: a change goes out through the
 * callback given at construction, and stored values come back in through refill() or
 * followReference(). Each overlay keeps its own copy of the record it shows and redraws from it in
 * showInvoice() or showCustomer().
 */
#include "Screens/Invoices/InvoiceHeaderOverlays.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "Domain/InvoiceDueDate.hpp"
#include "Screens/Invoices/InvoiceEditorTexts.hpp"
#include "Support/Calendar.hpp"
#include "UI/AdaptivePresentation.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

// The surface over the block, outlined as the block being edited.
void paintSurface(QWidget* widget) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Colors::bgSurface.color());
    painter.setPen(QPen(Colors::accent.color(), 2));
    // The 2-wide pen is centred on the path and reaches 1 to each side, so the rectangle is drawn
    // 1 inside the widget to keep the outline from being cut off.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), 2, 2);
}

}  // namespace

// MARK: - Document details

std::optional<TimePoint> MetaBlockEditOverlay::readDay(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // The first ten characters are the day; a time part behind it is dropped. A shorter text is
    // taken whole and left to parseDay() to judge.
    const auto day = parseDay(std::string_view(*text).substr(0, 10));
    if (!day) return std::nullopt;
    // The day begins at midnight in Amsterdam, which is 23:00 UTC of the day before in winter and
    // 22:00 UTC in summer. Reading it as UTC midnight would give another moment.
    return startOfAmsterdamDay(*day);
}

// An absent or unreadable issue date shows the current moment. That is only what the field
// displays; the record is not changed.
TimePoint MetaBlockEditOverlay::displayedIssueDate(const DraftInvoiceRecord& invoice, TimePoint now) {
    return readDay(invoice.issueDate).value_or(now);
}

// A readable stored due date wins. Otherwise it is counted from the issue date as displayed, so
// without a stored due date it moves along when the issue date changes, and without either date it
// counts from now.
TimePoint MetaBlockEditOverlay::displayedDueDate(const DraftInvoiceRecord& invoice,
                                                 const std::optional<OrgSettingsRecord>& org, TimePoint now) {
    if (const auto stored = readDay(invoice.dueDate)) return *stored;
    // Calendar days, not 24-hour steps: a term across the end of summer time keeps its day.
    return InvoiceDueDate::dueDate(displayedIssueDate(invoice, now), invoice.paymentTermsOverride,
                                   org ? org->paymentTermsDays : std::nullopt);
}

QString MetaBlockEditOverlay::numberText(const DraftInvoiceRecord& invoice) {
    if (invoice.invoiceNumber && !invoice.invoiceNumber->empty()) return QString::fromStdString(*invoice.invoiceNumber);
    return QStringLiteral("Nummer volgt bij verzenden");
}

// Builds the fields from the given record, then lets showInvoice() fill in the number, whose label
// starts empty. The callbacks may be empty; each is tested before it is called.
MetaBlockEditOverlay::MetaBlockEditOverlay(DraftInvoiceRecord invoice, std::optional<OrgSettingsRecord> org,
                                           const QString& reference, OnDate onIssueDate, OnDate onDueDate,
                                           OnReference onReference, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      invoice_(std::move(invoice)),
      org_(std::move(org)),
      onIssueDate_(std::move(onIssueDate)),
      onDueDate_(std::move(onDueDate)),
      onReference_(std::move(onReference)),
      clock_(clock),
      reference_(reference) {
    setObjectName(QStringLiteral("metaBlockOverlay"));
    setAutoFillBackground(false);
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Stretch;
    number_ = new ui::TokenLabel(QString(), Style::bodySm, Colors::fg, this);
    // Keeps a number that looks like markup from being rendered as rich text.
    number_->setTextFormat(Qt::PlainText);

    const auto format = orgDateNotation(org_);
    const QLocale locale = ui::dateFieldLocale(format);
    const TimePoint now = clock_.now();
    issueDate_ = new ui::BrevantoDateField(QStringLiteral("Factuurdatum"), displayedIssueDate(invoice_, now),
                                           QStringLiteral("Kies datum"), format, locale, clock_, this);
    issueDate_->setObjectName(QStringLiteral("issueDateField"));
    issueDate_->setAccessibleName(QStringLiteral("Factuurdatum"));
    dueDate_ = new ui::BrevantoDateField(QStringLiteral("Vervaldatum"), displayedDueDate(invoice_, org_, now),
                                         QStringLiteral("Kies datum"), format, locale, clock_, this);
    dueDate_->setObjectName(QStringLiteral("dueDateField"));
    dueDate_->setAccessibleName(QStringLiteral("Vervaldatum"));
    connect(issueDate_, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> date) {
        // A cleared field reports no date and is not passed on, so the callback only receives real
        // days.
        if (date && onIssueDate_) onIssueDate_(*date);
    });
    connect(dueDate_, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> date) {
        if (date && onDueDate_) onDueDate_(*date);
    });

    referenceField_ = new ui::BrevantoTextField(std::nullopt, reference_, QStringLiteral("Referentie / PO"),
                                                std::nullopt, std::nullopt, this);
    referenceField_->setObjectName(QStringLiteral("referenceField"));
    referenceField_->input()->setAccessibleName(QStringLiteral("Referentie / PO"));
    connect(referenceField_, &ui::BrevantoTextField::textChanged, this, [this](const QString& text) {
        // Stored before the callback runs, so when the same text comes back through
        // followReference() it equals reference_ and the field is left alone.
        reference_ = text;  // as typed, not trimmed
        // An emptied field is handed on as absent, not as an empty text; a single space still
        // counts as a reference.
        if (onReference_) onReference_(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    });
    Column{Margins(Spacing::sm), Gap(Spacing::xs), number_, issueDate_, dueDate_, referenceField_, Stretch}.attachTo(this);
    // Both date fields were built with this notation, so showInvoice() need not set it again the
    // first time.
    shownFormat_ = format;
    showInvoice();
}

// Takes a reference that changed elsewhere. A text equal to the last one typed or set stops here,
// which keeps an echo of the user's own typing from refilling the field under the cursor.
void MetaBlockEditOverlay::followReference(const QString& reference) {
    if (reference == reference_) return;
    reference_ = reference;
    referenceField_->setText(reference);
}

// Takes newer records and redraws number and dates. The reference is not part of it; that goes
// through followReference().
void MetaBlockEditOverlay::refill(DraftInvoiceRecord invoice, std::optional<OrgSettingsRecord> org) {
    invoice_ = std::move(invoice);
    org_ = std::move(org);
    showInvoice();
}

void MetaBlockEditOverlay::showInvoice() {
    number_->setText(numberText(invoice_));
    const bool hasNumber = invoice_.invoiceNumber && !invoice_.invoiceNumber->empty();
    number_->setColor(hasNumber ? Colors::fg : Colors::fgSubtle);
    // Read anew at each showing, so a draft without a stored issue date follows the clock on the
    // next refill.
    const TimePoint now = clock_.now();
    const auto format = orgDateNotation(org_);
    // The notation goes to the fields only when the organisation's differs from the one they have,
    // and before the dates are set, so these appear in the new notation.
    if (format != shownFormat_) {
        issueDate_->setOrgFormat(format);
        dueDate_->setOrgFormat(format);
        shownFormat_ = format;
    }
    issueDate_->setDate(displayedIssueDate(invoice_, now));
    dueDate_->setDate(displayedDueDate(invoice_, org_, now));
}

void MetaBlockEditOverlay::paintEvent(QPaintEvent*) { paintSurface(this); }

// MARK: - Customer

CustomerBlockEditOverlay::CustomerBlockEditOverlay(std::optional<CustomerRecord> customer,
                                                   CustomerPickerPopover::Source customers, OnPick onPick,
                                                   QWidget* parent)
    : QWidget(parent), customer_(std::move(customer)), customers_(std::move(customers)), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("customerBlockOverlay"));
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Stretch;
    button_ = new ui::PlainButton(0, this);
    button_->setObjectName(QStringLiteral("customerBlockButton"));
    button_->setAccessibleName(QStringLiteral("Klant kiezen"));
    button_->row()->setContentsMargins(Spacing::sm, Spacing::sm, Spacing::sm, Spacing::sm);
    label_ = new ui::TokenLabel(QString(), Style::bodyMd, Colors::fg);
    // The company name is shown literally, even when it contains something like a tag.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    button_->add(label_, 1);
    Column{Gap(Spacing::sm), button_, Stretch}.attachTo(this);

    // The function builds the popover's content at opening, so it uses customer_ as it stands
    // then; a refill() while the picker is open shows in the next one.
    presentation_ = new ui::BrevantoAdaptivePresentation(
        button_, ui::ArrowEdge::leading, ui::BrevantoPresentationDetents::mediumAndLarge, [this]() -> QWidget* {
            // A new picker, with an empty search, at every opening.
            auto* padded = new QWidget;
            // The pick can come when the overlay is already gone; the guard then turns null, where
            // a captured this would dangle.
            QPointer<CustomerBlockEditOverlay> guard(this);
            picker_ = new CustomerPickerPopover(
                customers_,
                [guard](const CustomerRecord& picked) {
                    if (!guard) return;
                    const CustomerRecord chosen = picked;  // the picker goes with the popover
                    // The popover closes before the pick is handed on.
                    guard->setPickerShown(false);
                    // Tested again because closing the popover can run code that destroys the
                    // overlay.
                    if (guard && guard->onPick_) {
                        // Called through a copy: the callback may destroy the overlay, and with it
                        // onPick_, while it is still running.
                        auto onPick = guard->onPick_;
                        onPick(chosen);
                    }
                },
                customer_ ? std::optional<std::string>(customer_->id) : std::nullopt);
            ui::layout::Column{ui::layout::Margins(Spacing::sm), ui::layout::Gap(Spacing::sm), picker_.data()}.attachTo(padded);
            return padded;
        });
    connect(button_, &QAbstractButton::clicked, this, [this] { setPickerShown(true); });
    showCustomer();
}

// Closes an open picker while the overlay's members still exist; the child widgets are destroyed
// only later, in the base class.
CustomerBlockEditOverlay::~CustomerBlockEditOverlay() { presentation_->setPresented(false); }

QString CustomerBlockEditOverlay::labelText() const {
    return customer_ ? QString::fromStdString(customer_->companyName)
                     : QStringLiteral("Klik om een klant te selecteren");
}

// The way a new customer reaches the label. A pick itself does not change customer_, so the old
// name stays until the owner calls this.
void CustomerBlockEditOverlay::refill(std::optional<CustomerRecord> customer) {
    customer_ = std::move(customer);
    showCustomer();
}

void CustomerBlockEditOverlay::showCustomer() {
    label_->setText(labelText());
    // The hint to choose a customer is drawn in the subtler colour, so that it does not pass for a
    // name.
    label_->setColor(customer_ ? Colors::fg : Colors::fgSubtle);
}

bool CustomerBlockEditOverlay::isPickerShown() const { return presentation_->isPresented(); }

// Used by the button's click as well as by callers; whether the picker is open is asked of the
// presentation, with no second flag to keep in step.
void CustomerBlockEditOverlay::setPickerShown(bool shown) { presentation_->setPresented(shown); }

void CustomerBlockEditOverlay::paintEvent(QPaintEvent*) { paintSurface(this); }

}  // namespace brevanto
