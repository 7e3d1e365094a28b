#pragma once
// For measuring a start from outside the process: with
// BREVANTO_FIRST_PAINT_MARK set, the first paint of a widget in a shown main
// window prints "first-paint" on a line of its own to standard output. A value
// other than "1" names the widget (object name) whose first paint counts, as
// "rootShell" for the signed-in window. Nothing is installed otherwise.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace brevanto::ui {

class FirstPaintMark final : public QObject {
public:
    static void installIfAsked() {
        const char* name = std::getenv("BREVANTO_FIRST_PAINT_MARK");
        if (name == nullptr || *name == '\0') return;
        qApp->installEventFilter(new FirstPaintMark(QString::fromUtf8(name), qApp));
    }

private:
    FirstPaintMark(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
        if (name_ == QLatin1String("1")) name_.clear();
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (qobject_cast<QMainWindow*>(widget->window()) == nullptr) return false;
        if (!name_.isEmpty()) {
            QObject* at = widget;
            while (at != nullptr && at->objectName() != name_) at = at->parent();
            if (at == nullptr) return false;
        }
        std::fputs("first-paint\n", stdout);
        std::fflush(stdout);
        qApp->removeEventFilter(this);
        deleteLater();
        return false;
    }

    QString name_;
};

}  // namespace brevanto::ui
