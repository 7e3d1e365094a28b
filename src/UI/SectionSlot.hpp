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
#include "UI/TabChain.hpp"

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
        if (content_ != nullptr) {
            layout()->addWidget(content_);
            content_->show();  // now, not on the layout's later turn
        }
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

    // The new controls stand where the slot stands in the Tab chain.
    void keepTabPlace() { chainAfter(this, tabControlsOf(content_)); }

    std::any shape_;
    QWidget* content_ = nullptr;
};

}  // namespace brevanto::ui
