#pragma once
// A form row that asks for a date: the label at the leading side, and at the
// trailing side the value in the organisation's date format (or a
// placeholder), which opens the month grid in a popover, and, where allowed,
// "Wissen" to empty it. There is no typing; days are Amsterdam days.
#include <optional>

#include <QLocale>
#include <QWidget>

#include "Support/Clock.hpp"

namespace brevanto::ui {

class BrevantoAdaptivePresentation;
class BrevantoCalendarGrid;
class PlainButton;
class TokenLabel;

// The locale of a date field for the organisation's date notation: "en-us"
// en_US, "en-gb" en_GB, "iso" en_CA, anything else (or none) nl_NL.
QLocale dateFieldLocale(const std::optional<QString>& orgDateFormat);

class BrevantoDateField : public QWidget {
    Q_OBJECT
public:
    // An optional date, which "Wissen" may empty when `allowsClearing`.
    BrevantoDateField(const QString& label, std::optional<TimePoint> date, const QString& placeholder,
                      bool allowsClearing, const std::optional<QString>& orgFormat, const QLocale& locale,
                      const Clock& clock = SystemClock::shared(), QWidget* parent = nullptr);
    // A date that is never empty: no "Wissen", and an empty write is ignored.
    BrevantoDateField(const QString& label, TimePoint date, const QString& placeholder,
                      const std::optional<QString>& orgFormat, const QLocale& locale,
                      const Clock& clock = SystemClock::shared(), QWidget* parent = nullptr);

    std::optional<TimePoint> date() const { return date_; }
    // The owner's write; no signal.
    void setDate(std::optional<TimePoint> date);
    void setOrgFormat(const std::optional<QString>& orgFormat);
    // The name a screen reader gives the field when its label stands beside it
    // in the row rather than in the field: the value button then reads
    // "<label>: <date>".
    void setSpokenLabel(const QString& label);
    // The month grid's locale from the next opening on.
    void setGridLocale(const QLocale& locale) { locale_ = locale; }
    const QLocale& gridLocale() const { return locale_; }
    // The first day the month grid lets be picked (none: any day).
    void setEarliestDay(std::optional<TimePoint> earliest);

    // The text on the value button.
    QString valueText() const;
    bool isPickerShown() const;
    void setPickerShown(bool shown);

    PlainButton* valueButton() const { return valueButton_; }
    PlainButton* clearButton() const { return clearButton_; }
    TokenLabel* valueLabel() const { return value_; }
    // The grid of the open popover, if any.
    BrevantoCalendarGrid* grid() const;

signals:
    // A day was picked or the value cleared.
    void dateChanged(std::optional<brevanto::TimePoint> date);

private:
    void write(std::optional<TimePoint> date);
    void refresh();

    std::optional<TimePoint> date_;
    QString label_;
    QString spokenLabel_;
    QString placeholder_;
    bool allowsClearing_;
    bool requiresValue_;
    std::optional<QString> orgFormat_;
    QLocale locale_;
    const Clock& clock_;
    TokenLabel* value_;
    PlainButton* valueButton_;
    PlainButton* clearButton_;
    BrevantoAdaptivePresentation* presentation_;
    BrevantoCalendarGrid* grid_ = nullptr;
    std::optional<TimePoint> earliest_;
};

}  // namespace brevanto::ui
