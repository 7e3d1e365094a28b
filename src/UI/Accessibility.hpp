#pragma once
// What the program tells assistive technology beyond Qt's own widgets: a
// top-level window made of a plain widget (the invoice window, the settings
// window) has the role of a window named by its title; the application lists
// open menus and popovers among its windows; a scroll area a person
// can Tab to is named after the screen it scrolls; and the content look of the
// segmented control shows one button per segment, with its label and whether
// it is the chosen one, that a screen reader can press.
namespace brevanto::ui {

// Installs the program's accessibility interfaces; once, after the QApplication exists.
void installAccessibility();

}  // namespace brevanto::ui
