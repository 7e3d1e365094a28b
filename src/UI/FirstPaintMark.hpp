#pragma once
// For measuring a start from outside the process: with
// BREVANTO_FIRST_PAINT_MARK set, the first paint of a widget in a shown main
// window prints "first-paint" on a line of its own to standard output. A value
// other than "1" names the widget (object name) whose first paint counts, as
// "rootShell" for the signed-in window. With BREVANTO_REPAINT_MARK=1 as well,
// every later repaint of a main window prints "repaint" on a line of its own:
// the paints of one pass of the event loop (one flush of the window) count
// once, so that from outside a start can be followed until it settles. With
// BREVANTO_REPAINT_MARK=widgets, each painted widget of those repaints is
// named on a line "painted <class> <object name>" as well.
// Nothing is installed otherwise.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        const char* repaints = std::getenv("BREVANTO_REPAINT_MARK");
        repaints_ = repaints != nullptr && (std::strcmp(repaints, "1") == 0 || std::strcmp(repaints, "widgets") == 0);
        widgets_ = repaints != nullptr && std::strcmp(repaints, "widgets") == 0;
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (qobject_cast<QMainWindow*>(widget->window()) == nullptr) return false;
        if (painted_) {
            // One line per flush: the paints of one pass come one after the
            // other, and the queued call runs once they are all done.
            if (!inFlush_) {
                inFlush_ = true;
                std::fputs("repaint\n", stdout);
                QMetaObject::invokeMethod(this, [this] { inFlush_ = false; }, Qt::QueuedConnection);
            }
            if (widgets_)
                std::fprintf(stdout, "painted %s %s\n", widget->metaObject()->className(),
                             widget->objectName().toUtf8().constData());
            std::fflush(stdout);
            return false;
        }
        if (!name_.isEmpty()) {
            QObject* at = widget;
            while (at != nullptr && at->objectName() != name_) at = at->parent();
            if (at == nullptr) return false;
        }
        std::fputs("first-paint\n", stdout);
        std::fflush(stdout);
        if (repaints_) {
            // The rest of this flush belongs to the first paint.
            painted_ = inFlush_ = true;
            QMetaObject::invokeMethod(this, [this] { inFlush_ = false; }, Qt::QueuedConnection);
            return false;
        }
        qApp->removeEventFilter(this);
        deleteLater();
        return false;
    }

    QString name_;
    bool repaints_ = false;
    bool widgets_ = false;
    bool painted_ = false;
    bool inFlush_ = false;
};

}  // namespace brevanto::ui
