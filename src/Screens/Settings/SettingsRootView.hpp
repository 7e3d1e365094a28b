#pragma once
// The settings window's content: a sidebar of six groups with one row per
// pane, and the detail column, a navigation stack whose root is the selected
// pane's screen. Every change of the selection builds a fresh stack, so a page
// pushed on the old pane (Dropbox) never stays above the new one. The pane on
// top of the stack supplies the items of the right-aligned toolbar.
//
// The window holds what must outlive a pane: the autosave controllers of the
// notation and customer-portal panes (a save due after the pane closed still
// runs) and the worker threads of their requests.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/AutosaveController.hpp"
#include "App/BackgroundWork.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsPane.hpp"

class QHBoxLayout;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace brevanto {


class ScreenRegistry;
struct ScreenContext;

namespace ui {
class SectionHeader;
}

// A pane with items for the window's toolbar (a save indicator, a create
// button). The toolbar owns the items; the pane keeps QPointers to update them.
class SettingsToolbarProvider {
public:
    virtual ~SettingsToolbarProvider() = default;
    virtual QList<QWidget*> makeToolbarItems(QWidget* parent) = 0;
};

// One sidebar row: the pane's icon and title on a rounded accent tint when
// selected; the whole rectangle is the button.
class SettingsSidebarRow final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSidebarRow(SettingsPane pane, bool selected, QWidget* parent = nullptr);
    SettingsPane pane() const { return pane_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Up and Down move the focus along the rows; Space and Return select.
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsPane pane_;
    bool selected_;
};

class SettingsRootView final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNotationDebounce{500};
    static constexpr std::chrono::milliseconds kPortalDebounce{700};
    static constexpr std::chrono::milliseconds kOrgDetailsDebounce{700};
    static constexpr std::chrono::milliseconds kEmailDebounce{700};

    // A screen of another area for a pane, or null when that area has none
    // (then asking for the pane throws UnregisteredRoute).
    using ExternalPane = std::function<QWidget*(SettingsPane pane, QWidget* parent)>;

    SettingsRootView(SettingsEnvironment environment, ExternalPane external, std::optional<SettingsPane> initial,
                     QWidget* parent = nullptr);
    ~SettingsRootView() override;

    // The class of the screen each pane routes to.
    static QString screenClass(SettingsPane pane);
    // The root view that holds `widget`, or none.
    static SettingsRootView* of(QWidget* widget);

    std::optional<SettingsPane> selected() const { return selected_; }
    // What pressing a sidebar row does: a new selection resets the detail stack.
    void select(std::optional<SettingsPane> pane);
    // Pushes a pane's screen onto the detail stack (the integrations pane's Dropbox page).
    void push(SettingsPane pane);
    // Builds the screen of a pane as the router does; throws UnregisteredRoute
    // for a pane that neither this area nor `external` builds.
    QWidget* makeScreen(SettingsPane pane, QWidget* parent);

    NavigationStack* detailStack() const { return stack_; }
    QWidget* detailRoot() const { return root_; }
    QWidget* detailTop() const;
    const std::vector<SettingsSidebarRow*>& sidebarRows() const { return rows_; }
    const std::vector<ui::SectionHeader*>& sectionHeaders() const { return headers_; }
    QWidget* sidebar() const { return sidebar_; }
    QSplitter* splitter() const { return splitter_; }
    QToolBar* toolbar() const { return toolbar_; }
    // The widgets the toolbar shows now.
    QList<QWidget*> toolbarItems() const;

    SettingsEnvironment& environment() { return environment_; }
    // Sends every save still waiting for its debounce (the window closes).
    void flushAutosaves();

protected:
    // The window closing sends what waits, before anything is torn down.
    void hideEvent(QHideEvent* event) override;

public:
    AutosaveController& notationAutosave() { return *notationAutosave_; }
    AutosaveController& portalAutosave() { return *portalAutosave_; }
    AutosaveController& orgAutosave() { return *orgAutosave_; }
    AutosaveController& profileAutosave() { return *profileAutosave_; }
    AutosaveController& designAutosave() { return *designAutosave_; }
    AutosaveController& emailAutosave() { return *emailAutosave_; }

signals:
    void selectedChanged();

private:
    void rebuildDetail();
    void refreshToolbar();

    SettingsEnvironment environment_;
    ExternalPane external_;
    std::optional<SettingsPane> selected_;
    std::unique_ptr<AutosaveController> notationAutosave_;
    std::unique_ptr<AutosaveController> portalAutosave_;
    std::unique_ptr<AutosaveController> orgAutosave_;
    std::unique_ptr<AutosaveController> profileAutosave_;
    std::unique_ptr<AutosaveController> designAutosave_;
    std::unique_ptr<AutosaveController> emailAutosave_;
    QSplitter* splitter_;
    QWidget* sidebar_;
    std::vector<SettingsSidebarRow*> rows_;
    std::vector<ui::SectionHeader*> headers_;
    QToolBar* toolbar_;
    QWidget* toolbarItems_;
    QHBoxLayout* toolbarRow_;
    QStackedWidget* detail_;
    QPointer<NavigationStack> stack_;
    QPointer<QWidget> root_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

// The settings window's content for the shell ("instellingen"), on the pane
// with that raw value (`organisatie` when it names none).
QWidget* makeSettingsRoot(ScreenContext& context, const std::map<std::string, std::function<QWidget*(ScreenContext&, QWidget*)>>& panes,
                          const std::string& pane, QWidget* parent,
                          std::function<QWidget*(ScreenContext&, QWidget*)> templatesList = {});
// Installs the settings window and the account menu's organisation switcher
// in the registry; call it after every area registered its settings panes (it
// takes the panes registered so far).
void registerSettingsWindow(ScreenRegistry& registry);

}  // namespace brevanto
