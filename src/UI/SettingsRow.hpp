#pragma once
// Rows that show rather than edit, for settings groups: SettingsRow (icon,
// title, value, chevron), LabeledRow (a label and trailing content) and
// LabeledValueText (a selectable value aligned to the trailing edge).
#include <QString>
#include <QWidget>

#include <optional>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"

class QLabel;

namespace brevanto::ui {

class TokenLabel;
class OneLineLabel;

class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& title, std::optional<BrevantoIcon> icon, std::optional<QString> value, bool showsChevron,
                const ColorToken& tint, QWidget* parent = nullptr);

    QLabel* titleLabel() const;
    OneLineLabel* valueLabel() const { return value_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TokenLabel* title_;
    OneLineLabel* value_ = nullptr;
};

// A value text for LabeledRow: plain, selectable with mouse and keyboard,
// aligned to the trailing edge, wrapping.
class LabeledValueText : public QWidget {
    Q_OBJECT
public:
    explicit LabeledValueText(const QString& value, QWidget* parent = nullptr);
    QLabel* label() const;

private:
    TokenLabel* label_;
};

class LabeledRow : public QWidget {
    Q_OBJECT
public:
    // The row takes over `trailing`.
    LabeledRow(const QString& label, QWidget* trailing, QWidget* parent = nullptr);
    LabeledRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    QLabel* label() const;
    QWidget* trailing() const { return trailing_; }

private:
    TokenLabel* label_;
    QWidget* trailing_;
};

}  // namespace brevanto::ui
