#pragma once
// One part of a page that shows what it is given and keeps its widgets while
// that stays the same: a page refreshed by a sync keeps the focus, the
// selection and the scroll position in every part that did not change. A new
// value makes the part's widgets anew; no widget hides the part.
#include <QWidget>
#include <any>

#include "UI/BoxLayouts.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::ui {

class ValueSlot final : public QWidget {
public:
    explicit ValueSlot(QWidget* parent = nullptr) : QWidget(parent) {
        layout::Column{}.attachTo(this);
        hide();
    }

    // Shows what `make(this)` builds for `value` (nothing when it returns
    // nullptr), unless the slot already shows `value`. The focus stays with
    // the same control (by its accessible name, else its object name) among
    // the new widgets. Returns whether the widgets were made anew.
    template <typename Value, typename Make>
    bool setValue(const Value& value, Make make) {
        if (const auto* old = std::any_cast<Value>(&shown_); old != nullptr && *old == value) return false;
        shown_ = value;
        QWidget* focused = window()->focusWidget();
        if (focused != nullptr && !isAncestorOf(focused)) focused = nullptr;
        const QString focusName = focused != nullptr ? focused->accessibleName() : QString();
        const QString focusObject = focused != nullptr ? focused->objectName() : QString();
        clearLayout(layout());
        content_ = make(this);
        if (content_ != nullptr) layout()->addWidget(content_);
        setVisible(content_ != nullptr);
        if (content_ == nullptr || (focusName.isEmpty() && focusObject.isEmpty())) return true;
        for (QWidget* candidate : content_->findChildren<QWidget*>()) {
            const bool same = !focusName.isEmpty() ? candidate->accessibleName() == focusName
                                                   : candidate->objectName() == focusObject;
            if (same && candidate->focusPolicy() != Qt::NoFocus) {
                candidate->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return true;
    }

    // What the slot shows now (nullptr when hidden).
    QWidget* content() const { return content_; }

private:
    std::any shown_;
    QWidget* content_ = nullptr;
};

}  // namespace brevanto::ui
