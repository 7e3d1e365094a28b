#pragma once
// The program's application object. Every event goes through notify(); an
// exception that escapes a handler ends there instead of ending the client:
// it is written to the log, the person sees an error with "Probeer het
// opnieuw", and the event loop runs on. What is stored is untouched, since
// a handler that throws has committed nothing past the point it threw.
#include <QApplication>
#include <QEvent>
#include <QString>
#include <exception>
#include <functional>

namespace brevanto::ui {

class GuardedApplication final : public QApplication {
public:
    static inline const QString escapedErrorTitle = QStringLiteral("Er ging iets mis");
    static inline const QString escapedErrorText =
        QStringLiteral("Deze handeling is niet gelukt. Probeer het opnieuw.");

    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // What notify() does around the delivery of one event: runs `deliver`
    // and gives its answer; when it throws, logs the exception with the
    // receiver's class and the event type, shows the error (one at a time,
    // once the current event is done) and answers false.
    static bool deliverGuarded(const std::function<bool()>& deliver, const QObject* receiver, QEvent::Type type);
};

}  // namespace brevanto::ui
