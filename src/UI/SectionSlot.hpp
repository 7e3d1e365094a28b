#pragma once
// A part of a screen that keeps its widgets while the record it shows
// changes: it builds its content again only when the shape passed to
// `setShape` differs from the one shown (rows added or removed, another
// state), and the caller then gives the kept widgets their new values. When
// it does build again, the focus stays with the control of the same
// accessible name.
#include <QAccessible>
#include <QString>
#include <QWidget>

#include <any>

#include "UI/BoxLayouts.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::ui {

class SectionSlot final : public QWidget {
public:
    explicit SectionSlot(QWidget* parent = nullptr) : QWidget(parent) { layout::Column{}.attachTo(this); }

    // Shows what `make()` builds for `shape` (and hides the slot when it
    // returns nullptr), unless the slot already shows that shape. Answers
    // whether it built. The old widgets are hidden at once and deleted
    // later, so a control whose own signal led here may still return.
    template <typename Shape, typename Make>
    bool setShape(const Shape& shape, Make make) {
        if (const auto* old = std::any_cast<Shape>(&shape_); old != nullptr && *old == shape) return false;
        shape_ = shape;
        QWidget* focused = window()->focusWidget();
        const QString focusName = focused != nullptr && isAncestorOf(focused) ? nameOf(focused) : QString();
        emptyLater(layout(), HideAtOnce::yes);
        QWidget* made = make();
        if (made != nullptr) layout()->addWidget(made);
        setVisible(made != nullptr);
        if (focusName.isEmpty() || made == nullptr) return true;
        const auto candidates = made->findChildren<QWidget*>();
        for (QWidget* candidate : candidates) {
            if (candidate->focusPolicy() != Qt::NoFocus && nameOf(candidate) == focusName) {
                candidate->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return true;
    }

    // The next setShape builds again, whatever it is given.
    void forget() { shape_.reset(); }

private:
    // The name assistive technology reads: the accessible name, else a button's text.
    static QString nameOf(QWidget* widget) {
        if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
    }

    std::any shape_;
};

}  // namespace brevanto::ui
