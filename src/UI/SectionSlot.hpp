#pragma once
// A part of a screen that keeps its widgets while the record it shows
// changes: it builds its content again only when the shape passed to
// `setShape` differs from the one shown (rows added or removed, another
// state), and the caller then gives the kept widgets their new values. When
// it does build again, the focus stays with the control of the same name,
// and the new controls take the slot's place in the Tab order.
#include <QAccessible>
#include <QList>
#include <QString>
#include <QWidget>

#include <any>
#include <type_traits>

#include "UI/BoxLayouts.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::ui {

class SectionSlot final : public QWidget {
public:
    // Hidden until it is first given something to show.
    explicit SectionSlot(QWidget* parent = nullptr) : QWidget(parent) {
        layout::Column{}.attachTo(this);
        hide();
    }

    // Shows what `make()` (or `make(this)`) builds for `shape`, and hides the
    // slot when it returns nullptr, unless the slot already shows that shape.
    // Answers whether it built. The old widgets are hidden at once and deleted
    // later, so a control whose own signal led here may still return.
    template <typename Shape, typename Make>
    bool setShape(const Shape& shape, Make make) {
        if (const auto* old = std::any_cast<Shape>(&shape_); old != nullptr && *old == shape) return false;
        shape_ = shape;
        QWidget* focused = window()->focusWidget();
        if (focused != nullptr && !isAncestorOf(focused)) focused = nullptr;
        const QString focusName = focused != nullptr ? nameOf(focused) : QString();
        const QString focusObject = focused != nullptr ? focused->objectName() : QString();
        emptyLater(layout(), HideAtOnce::yes);
        if constexpr (std::is_invocable_v<Make, QWidget*>) content_ = make(this);
        else content_ = make();
        if (content_ != nullptr) layout()->addWidget(content_);
        setVisible(content_ != nullptr);
        if (content_ == nullptr) return true;
        keepTabPlace();
        if (focusName.isEmpty() && focusObject.isEmpty()) return true;
        for (QWidget* candidate : content_->findChildren<QWidget*>()) {
            const bool same = !focusName.isEmpty() ? nameOf(candidate) == focusName
                                                   : candidate->objectName() == focusObject;
            if (same && candidate->focusPolicy() != Qt::NoFocus) {
                candidate->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return true;
    }

    // The next setShape builds again, whatever it is given.
    void forget() { shape_.reset(); }

    // What the slot shows now (nullptr when hidden).
    QWidget* content() const { return content_; }

private:
    // The name assistive technology reads: the accessible name, else a button's text.
    static QString nameOf(QWidget* widget) {
        if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
    }

    // Widgets made later join the window's Tab chain at its end: put the new
    // controls back after the control that comes before the slot on the page,
    // so Tab still walks the page in the order it shows. The place is read off
    // the widget tree (the order the page lays its parts out), not the Tab
    // chain, which sections built in another order may have moved.
    void keepTabPlace() {
        QList<QWidget*> controls;
        if ((content_->focusPolicy() & Qt::TabFocus) != 0) controls << content_;
        for (QWidget* widget : content_->findChildren<QWidget*>())
            if ((widget->focusPolicy() & Qt::TabFocus) != 0) controls << widget;
        if (controls.isEmpty()) return;
        QWidget* before = controlBefore(this);
        if (before != nullptr) QWidget::setTabOrder(before, controls.front());
        for (qsizetype index = 1; index < controls.size(); ++index)
            QWidget::setTabOrder(controls[index - 1], controls[index]);
        if (before != nullptr) return;
        // Nothing comes before the slot: what comes after it follows its controls.
        QList<QWidget*> after;
        controlsAfter(this, after);
        QWidget* previous = controls.back();
        for (QWidget* next : after) {
            QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }

    // Every Tab stop within `widget` (itself first), in tree order.
    static void controlsIn(QWidget* widget, QList<QWidget*>& into) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) into << widget;
        for (QObject* child : widget->children())
            if (auto* childWidget = qobject_cast<QWidget*>(child); childWidget != nullptr && !childWidget->isWindow())
                controlsIn(childWidget, into);
    }

    // The Tab stops that come after `widget` in tree order, within its window.
    static void controlsAfter(QWidget* widget, QList<QWidget*>& into) {
        for (QWidget* at = widget; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
            QWidget* parent = at->parentWidget();
            if (parent == nullptr) break;
            const QObjectList& siblings = parent->children();
            for (qsizetype index = siblings.indexOf(at) + 1; index < siblings.size(); ++index)
                if (auto* sibling = qobject_cast<QWidget*>(siblings[index]); sibling != nullptr && !sibling->isWindow())
                    controlsIn(sibling, into);
        }
    }

    // The last Tab stop within `widget` (itself included), in tree order.
    static QWidget* lastControlIn(QWidget* widget) {
        const QObjectList& children = widget->children();
        for (qsizetype index = children.size() - 1; index >= 0; --index) {
            auto* child = qobject_cast<QWidget*>(children[index]);
            if (child == nullptr || child->isWindow()) continue;
            if (QWidget* found = lastControlIn(child)) return found;
        }
        return (widget->focusPolicy() & Qt::TabFocus) != 0 ? widget : nullptr;
    }

    // The Tab stop that comes before `widget` in tree order, within its window.
    static QWidget* controlBefore(QWidget* widget) {
        for (QWidget* at = widget; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
            QWidget* parent = at->parentWidget();
            if (parent == nullptr) break;
            const QObjectList& siblings = parent->children();
            for (qsizetype index = siblings.indexOf(at) - 1; index >= 0; --index) {
                auto* sibling = qobject_cast<QWidget*>(siblings[index]);
                if (sibling == nullptr || sibling->isWindow()) continue;
                if (QWidget* found = lastControlIn(sibling)) return found;
            }
            if ((parent->focusPolicy() & Qt::TabFocus) != 0) return parent;
        }
        return nullptr;
    }

    std::any shape_;
    QWidget* content_ = nullptr;
};

}  // namespace brevanto::ui
