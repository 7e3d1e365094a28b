#pragma once
// The data, privacy and activity-log panes of the settings window, built on
// the application's environment.
namespace brevanto {

class ScreenRegistry;

// Registers the panes "data", "avg", "audit" and "debug" (by their raw pane names).
void registerDataPrivacyPanes(ScreenRegistry& registry);

}  // namespace brevanto
