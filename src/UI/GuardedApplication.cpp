/*
 * Turns an exception thrown while an event is delivered into a log entry, an error box and a false
 * answer. notify() hands the delivery to deliverGuarded() as a callable, which catches whatever it
 * throws and queues the box on the application object; the alert function itself keeps to one box
 * at a time.
 */
#include "UI/GuardedApplication.hpp"

#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <string>

#include "Support/Log.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto::ui {

namespace {

// Rethrowing is the way to get at the type behind the pointer, which must not be null; the caller
// asks from inside its own catch block, so there is one.
std::string escapedExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an exception of no standard type";
    }
}

// The one error box of an escaped exception; another one while it is up adds nothing.
void showEscapedExceptionAlert() {
    // The pointer empties itself when the closed box is deleted, so the next exception after that
    // gets a new box.
    static QPointer<QMessageBox> shown;
    if (shown) return;
    QWidget* parent = QApplication::activeWindow();
    auto* box = ui::plainMessageBox(QMessageBox::Warning, GuardedApplication::escapedErrorTitle,
                                    GuardedApplication::escapedErrorText, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("escapedExceptionAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) box->setWindowModality(Qt::WindowModal);
    shown = box;
    // open() returns at once, without an event loop of its own inside the queued call.
    box->open();
}

}  // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // Read before delivery, so that the log line needs nothing from the event afterwards.
    const QEvent::Type type = event ? event->type() : QEvent::None;
    return deliverGuarded([&] { return QApplication::notify(receiver, event); }, receiver, type);
}

bool GuardedApplication::deliverGuarded(const std::function<bool()>& deliver, const QObject* receiver,
                                        QEvent::Type type) {
    try {
        return deliver();
    } catch (...) {
        const std::string what = escapedExceptionText(std::current_exception());
        const char* className = receiver ? receiver->metaObject()->className() : "no receiver";
        Log::error(LogCategory::app, "an exception escaped the handling of event " +
                                         std::to_string(static_cast<int>(type)) + " by " + className + ": " + what);
        // After this event: a box opened inside a half-done handler could be
        // reached by that handler's own next steps.
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &showEscapedExceptionAlert, Qt::QueuedConnection);
        return false;
    }
}

}  // namespace brevanto::ui
