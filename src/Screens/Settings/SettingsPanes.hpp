#pragma once
// The router's part for the panes this area builds itself.
class QWidget;

namespace brevanto {

class SettingsRootView;
enum class SettingsPane;

// The screen of one of this area's own panes, or null for a pane another area supplies.
QWidget* makeOwnSettingsPane(SettingsPane pane, SettingsRootView& window, QWidget* parent);

}  // namespace brevanto
