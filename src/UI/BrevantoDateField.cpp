/*
 * Shows a labelled date as a button that opens a calendar, with an optional button to clear it. A
 * day picked in the calendar and a press on the clear button both go through write(), which stores
 * the value, refreshes the texts and signals the change; setDate() stores and refreshes silently.
 * The calendar is built anew for each opening from the field's current state, and grid_ points to
 * it until the presentation reports that it has closed.
 */
#include "UI/BrevantoDateField.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "UI/AdaptivePresentation.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoCalendarGrid.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto::ui {

// An unset or unknown format falls through to Dutch, as an empty optional equals none of the
// strings. The field hands its locale to the calendar alone; its own value text follows
// orgFormat_.
QLocale dateFieldLocale(const std::optional<QString>& orgDateFormat) {
    if (orgDateFormat == QStringLiteral("en-us")) return QLocale(QStringLiteral("en_US"));
    if (orgDateFormat == QStringLiteral("en-gb")) return QLocale(QStringLiteral("en_GB"));
    if (orgDateFormat == QStringLiteral("iso")) return QLocale(QStringLiteral("en_CA"));
    return QLocale(QStringLiteral("nl_NL"));
}

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

BrevantoDateField::BrevantoDateField(const QString& label, std::optional<TimePoint> date,
                                     const QString& placeholder, bool allowsClearing,
                                     const std::optional<QString>& orgFormat, const QLocale& locale,
                                     const Clock& clock, QWidget* parent)
    : QWidget(parent), date_(date), label_(label), placeholder_(placeholder), allowsClearing_(allowsClearing),
      requiresValue_(false), orgFormat_(orgFormat), locale_(locale), clock_(clock),
      value_(new TokenLabel(QString(), Style::bodyMd, Colors::fgMuted)), valueButton_(new PlainButton(4)),
      clearButton_(new PlainButton(0)) {
    // The row is the field's own layout, so the widgets created without a parent become its
    // children when added.
    auto* row = new QHBoxLayout(this);
    row->setSpacing(BrevantoTokens::Spacing::md);
    row->addWidget(new TokenLabel(label, Style::fieldLabel, Colors::fg));
    row->addStretch(1);

    clearButton_->add(new TokenLabel(QStringLiteral("Wissen"), Style::bodySm, Colors::fgMuted));
    row->addWidget(clearButton_);
    connect(clearButton_, &QAbstractButton::clicked, this, [this] { write(std::nullopt); });

    value_->setWordWrap(false);
    valueButton_->add(value_);
    valueButton_->add(new TokenIconView(BrevantoIcon::chevronsUpDown, 13, Colors::fgSubtle));
    row->addWidget(valueButton_);
    applySettingsRowShape(this);

    presentation_ = new BrevantoAdaptivePresentation(
        valueButton_, ArrowEdge::leading, BrevantoPresentationDetents::mediumAndLarge, [this]() -> QWidget* {
            // A new grid at every opening, on the value's month or today's.
            auto* padded = new QWidget;
            padded->setAccessibleName(label_);
            auto* layout = new QVBoxLayout(padded);
            layout->setContentsMargins(BrevantoTokens::Spacing::all(BrevantoTokens::Spacing::md));
            // Without a date the calendar marks today as selected, but date_ stays empty until a
            // day is picked.
            grid_ = new BrevantoCalendarGrid(date_.value_or(clock_.now()), locale_, clock_);
            if (grid_->accessibleName().isEmpty()) grid_->setAccessibleName(label_);
            // setEarliestDay() reaches just an open calendar, so a new one has to be given the
            // stored limit here.
            grid_->setEarliestDay(earliest_);
            layout->addWidget(grid_);
            // The grid emits selectedChanged before picked, so the day is written before the
            // calendar closes.
            connect(grid_, &BrevantoCalendarGrid::selectedChanged, this, [this](TimePoint day) { write(day); });
            connect(grid_, &BrevantoCalendarGrid::picked, this, [this] { setPickerShown(false); });
            grid_->setFocus();  // the keyboard starts on the shown day
            return padded;
        });
    connect(presentation_, &BrevantoAdaptivePresentation::presentedChanged, this, [this](bool shown) {
        // Lets setEarliestDay() and grid() see that no calendar is open, instead of using the last
        // one.
        if (!shown) grid_ = nullptr;
    });
    connect(valueButton_, &QAbstractButton::clicked, this, [this] { setPickerShown(true); });
    refresh();
}

// Limits what can be picked from now on; a date already held is kept even if it is earlier.
void BrevantoDateField::setEarliestDay(std::optional<TimePoint> earliest) {
    earliest_ = earliest;
    if (grid_) grid_->setEarliestDay(earliest);
}

BrevantoDateField::BrevantoDateField(const QString& label, TimePoint date, const QString& placeholder,
                                     const std::optional<QString>& orgFormat, const QLocale& locale,
                                     const Clock& clock, QWidget* parent)
    : BrevantoDateField(label, std::optional<TimePoint>(date), placeholder, false, orgFormat, locale, clock,
                        parent) {
    // A delegating constructor cannot initialise members itself, so this is set afterwards. No
    // second refresh() is needed, as that does not read the flag; clearing was already turned off
    // by the `false` passed above.
    requiresValue_ = true;
}

// Sends no signal, so an owner can pass in a value without getting it back as a change. An empty
// date is ignored where a value is required.
void BrevantoDateField::setDate(std::optional<TimePoint> date) {
    if (requiresValue_ && !date) return;
    date_ = date;
    refresh();
}

void BrevantoDateField::setSpokenLabel(const QString& label) {
    spokenLabel_ = label;
    refresh();
}

void BrevantoDateField::setOrgFormat(const std::optional<QString>& orgFormat) {
    orgFormat_ = orgFormat;
    refresh();
}

// The path for the user's changes. The field is refreshed before the signal, so listeners find it
// already up to date.
void BrevantoDateField::write(std::optional<TimePoint> date) {
    if (requiresValue_ && !date) return;
    date_ = date;
    refresh();
    emit dateChanged(date);
}

QString BrevantoDateField::valueText() const {
    if (!date_) return placeholder_;
    // The string_view passed below points into this string, which must therefore live until the
    // call returns. Without a format, nullopt is passed rather than an empty code.
    const std::string code = orgFormat_.value_or(QString()).toStdString();
    return BrevantoFormat::date(*date_, orgFormat_ ? std::optional<std::string_view>(code) : std::nullopt);
}

bool BrevantoDateField::isPickerShown() const { return presentation_->isPresented(); }
void BrevantoDateField::setPickerShown(bool shown) { presentation_->setPresented(shown); }
BrevantoCalendarGrid* BrevantoDateField::grid() const { return grid_; }

// Everything that depends on the date, the labels or the format is set here, so each setter that
// changes one of them ends with this call.
void BrevantoDateField::refresh() {
    value_->setText(valueText());
    value_->setColor(date_ ? Colors::fg : Colors::fgMuted);
    // What the buttons act on, for a screen reader: the field's label with its value.
    const QString& spoken = label_.isEmpty() ? spokenLabel_ : label_;
    // The two-argument arg() fills both places in one pass, so a "%2" inside a label is not
    // replaced by the value. The spoken label counts just when the visible one is empty.
    valueButton_->setAccessibleName(spoken.isEmpty() ? valueText() : QStringLiteral("%1: %2").arg(spoken, valueText()));
    clearButton_->setAccessibleName(spoken.isEmpty() ? QStringLiteral("Wissen") : QStringLiteral("%1 wissen").arg(spoken));
    // Hidden while there is nothing to clear, and for good where clearing is not allowed.
    clearButton_->setVisible(allowsClearing_ && date_.has_value());
}

}  // namespace brevanto::ui
