#pragma once
// The two looks of the client.

namespace brevanto::ui {

enum class Appearance { light, dark };

// What the user picked: follow the desktop, or one look for good.
enum class AppearanceChoice { system, light, dark };

}  // namespace brevanto::ui
