#pragma once
// What the program tells assistive technology beyond Qt's own widgets: a
// top-level window made of a plain widget (the invoice window, the settings
// window) has the role of a window named by its title; the application lists
// open menus and popovers among its windows; a scroll area a person
// can Tab to is named after the screen it scrolls; and the content look of the
// segmented control shows one button per segment, with its label and whether
// it is the chosen one, that a screen reader can press.
#include <QAccessibleInterface>
#include <QApplication>
#include <QObjectList>

namespace brevanto::ui {

// The application's node: its windows, as Qt lists them, and the menus and
// popovers open now, which Qt leaves out, so a screen reader walking the tree
// finds "Instellingen" or "Uitloggen" in an open menu. The lock builds its own
// node on this one.
class ApplicationAccessible : public QAccessibleInterface {
public:
    bool isValid() const override { return qApp != nullptr; }
    QObject* object() const override { return qApp; }
    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override;
    QAccessible::Role role() const override { return QAccessible::Application; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::State state() const override { return {}; }

    // The windows a screen reader finds: every shown top-level window and open menu.
    static QObjectList topLevels();
};

// A widget that acts as a button (a row that opens what it shows by a click,
// Space or Return) is a button to a screen reader, whose press action is the
// Return key. Before the widget is first asked for its interface.
void actAsButton(QWidget* widget);

// Installs the program's accessibility interfaces; once, after the QApplication exists.
void installAccessibility();

}  // namespace brevanto::ui
