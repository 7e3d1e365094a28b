#pragma once
// For measuring a start from outside the process: with
// BREVANTO_FIRST_PAINT_MARK set, the first paint of a widget in a shown main
// window prints "first-paint" on a line of its own to standard output.
// Nothing is installed otherwise.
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
        if (std::getenv("BREVANTO_FIRST_PAINT_MARK") == nullptr) return;
        qApp->installEventFilter(new FirstPaintMark(qApp));
    }

private:
    explicit FirstPaintMark(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !object->isWidgetType()) return false;
        if (qobject_cast<QMainWindow*>(static_cast<QWidget*>(object)->window()) == nullptr) return false;
        std::fputs("first-paint\n", stdout);
        std::fflush(stdout);
        qApp->removeEventFilter(this);
        deleteLater();
        return false;
    }
};

}  // namespace brevanto::ui
