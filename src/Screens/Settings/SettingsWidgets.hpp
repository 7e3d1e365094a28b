#pragma once
// Small widgets the settings panes share: the autosave indicator of the
// toolbar, a one-line address painted middle-elided that copies its full
// text, the copy button with its 2-second confirmation, and a row that sets
// two items side by side when they fit and stacked otherwise; and the frame
// of the autosaving panes (their alerts and their scaffold).
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "App/AutosaveController.hpp"
#include "App/SingleShotTimer.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/PaneAlerts.hpp"

class QBoxLayout;

namespace brevanto {

namespace ui {
class ActivitySpinner;
class BrevantoButton;
class Clipboard;
class SettingsDetailScaffold;
class TokenIconView;
class TokenLabel;
}  // namespace ui

// A select row's value for a stored text.
inline QVariant settingsSelection(const std::string& value) { return QVariant(QString::fromStdString(value)); }

// The spinner while a save runs, the check mark "Opgeslagen" for 2 s after it.
class AutosaveIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit AutosaveIndicator(AutosaveController& controller, QWidget* parent = nullptr);
    AutosaveController::Indicator shown() const;

private:
    void refresh();
    QPointer<AutosaveController> controller_;
    ui::ActivitySpinner* spinner_;
    ui::TokenIconView* check_;
};

// An address in one line of monoXs, shortened in the middle, in the field
// chrome; selecting it (Ctrl+C or the context menu) copies the whole text.
class MiddleElidedAddress final : public QLabel {
    Q_OBJECT
public:
    explicit MiddleElidedAddress(const QString& text, QWidget* parent = nullptr);
    // The full address (the label's text); painting shortens it.
    void setText(const QString& text);
    // The text as painted in the current width.
    QString shownText() const;
    void setClipboard(ui::Clipboard* clipboard) { clipboard_ = clipboard; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ui::Clipboard* clipboard_ = nullptr;
};

// "Kopieer" (with an icon) that puts a text on the clipboard and reads
// "Gekopieerd" until 2 s after the first copy of a series.
class CopyButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConfirmation{2000};

    CopyButton(ui::Clipboard& clipboard, TimerFactory timers, QWidget* parent = nullptr);
    // What a press copies, asked at the moment of the press.
    void setSource(std::function<QString()> source) { source_ = std::move(source); }
    bool copied() const { return copied_; }
    QAbstractButton* button() const;
    void copy();

private:
    void refresh();
    ui::Clipboard& clipboard_;
    TimerFactory timers_;
    std::function<QString()> source_;
    std::vector<std::unique_ptr<SingleShotTimer>> timers_running_;
    bool copied_ = false;
    ui::BrevantoButton* button_;
};

// The danger alert of a pane: shown with the failure text as its title, or hidden.
class ErrorAlertSlot final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorAlertSlot(QWidget* parent = nullptr);
    void setTitle(const std::optional<QString>& title);
    std::optional<QString> title() const;

private:
    std::optional<QString> title_;
    QWidget* alert_ = nullptr;
};

// A section of a pane: its header over its parts, 8 points apart.
QWidget* settingsSection(const QString& title, std::initializer_list<QWidget*> parts);
// A caption under a group, in the muted colour, indented to the rows' text.
ui::TokenLabel* settingsHelpText(const QString& text);

// The frame the settings panes share: the settings scaffold round a
// column (its items `gap` apart) that starts with the pane's alerts, and the
// autosave indicator of the toolbar of a pane that saves as you type.
class SettingsPaneFrame final {
public:
    // `gap` is a spacing token.
    SettingsPaneFrame(const QString& title, const QString& offlineMessage, int gap);
    SettingsPaneFrame(const SettingsPaneFrame&) = delete;
    SettingsPaneFrame& operator=(const SettingsPaneFrame&) = delete;
    // Lays the alerts and `items` out in the content column and fills `pane`
    // with the scaffold round it.
    void install(QWidget* pane, std::vector<ui::layout::BoxItem> items);
    // The offline warning and the last failure; the content is dimmed while `disabled`.
    void display(bool offline, const std::optional<QString>& error, bool disabled = false) const;
    // The parent for a widget the pane makes before it lays the column out.
    QWidget* content() const { return content_; }
    ui::PaneAlerts* alerts() const { return alerts_; }
    ui::SettingsDetailScaffold* scaffold() const { return scaffold_; }
    // The toolbar of a pane that saves through `autosave`.
    static QList<QWidget*> toolbarItems(AutosaveController& autosave, QWidget* parent);

private:
    QString title_;
    int gap_;
    QWidget* content_;
    ui::PaneAlerts* alerts_;
    ui::SettingsDetailScaffold* scaffold_ = nullptr;
};

// Two items side by side (centred, spacing 8) when both fit, else stacked.
class AdaptivePairRow final : public QWidget {
    Q_OBJECT
public:
    AdaptivePairRow(QWidget* first, QWidget* second, QWidget* parent = nullptr);
    bool isStacked() const { return stacked_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool stacked);
    QWidget* first_;
    QWidget* second_;
    QBoxLayout* layout_;
    bool stacked_ = false;
};

}  // namespace brevanto
