#pragma once
// The two choice rows of settings groups. SettingsToggleRow: a label with a
// switch at the trailing end; only the switch flips the value.
// SettingsSelectRow: a label with a compact pop-up menu of labelled options,
// beside or below the label; a pick reports the option's value, even when it
// equals the current one.
#include <QAbstractButton>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

#include "UI/BrevantoIcon.hpp"

class QMenu;

namespace brevanto::ui {

class TokenLabel;

// An on/off switch in the accent colour.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SettingsToggleRow : public QWidget {
    Q_OBJECT
public:
    SettingsToggleRow(const QString& label, bool isOn, std::optional<BrevantoIcon> icon, QWidget* parent = nullptr);
    bool isOn() const;
    // Sets the value from outside; emits nothing.
    void setOn(bool on);
    SettingsSwitch* toggle() const { return switch_; }
    TokenLabel* label() const { return label_; }

signals:
    // The user flipped the switch, by whatever means (not by setOn).
    void toggled(bool on);

private:
    TokenLabel* label_;
    SettingsSwitch* switch_;
    bool settingFromOwner_ = false;
};

class SettingsSelectRow : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString label;
    };

    SettingsSelectRow(const QString& label, QVariant selection, std::vector<Option> options, bool labelAbove,
                      QWidget* parent = nullptr);

    // The label of the first option whose value equals the selection, or empty.
    static QString shownText(const std::vector<Option>& options, const QVariant& selection);

    QVariant selection() const { return selection_; }
    // Sets the value from outside; emits nothing.
    void setSelection(const QVariant& selection);
    void setOptions(std::vector<Option> options);
    QString shownText() const { return shownText(options_, selection_); }
    QAbstractButton* menuButton() const;
    // The menu of the options, built afresh each time it opens.
    QMenu* buildMenu();
    // Picks an option as a click on its menu item does.
    void pick(int index);

signals:
    // The user picked an option (also when it is the current one).
    void selectionPicked(const QVariant& value);

private:
    class MenuButton;
    // Names the button by what it sets and its value ("Om: 09:00"): a screen
    // reader hears the choice, which the button shows only as painted text.
    void nameButton();
    QString label_;
    QVariant selection_;
    std::vector<Option> options_;
    MenuButton* button_;
};

}  // namespace brevanto::ui
