/*
 * Carries termination signals from the handler, where little is allowed, to the event loop, where
 * ordinary code may run. The pipe has file scope because a signal handler receives no object. The
 * constructor makes the pipe and notifier before installing the handlers, and the destructor
 * undoes this in reverse.
 */
#include "App/TerminationSignals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "Support/Log.hpp"

namespace brevanto {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    // write() may change errno, which the interrupted code might be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the loop in readSignal()
    // ends once the pipe is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log::error(LogCategory::app, "no signal pipe: SIGTERM ends the client without closing down");
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (signalPipe[0] < 0) return;
    // Default handling returns before the pipe closes, so a later signal does not reach onSignal()
    // with a closed descriptor.
    for (const int number : kSignals) std::signal(number, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    bool any = false;
    // Several waiting signals lead to one quit, with the last byte kept as received_.
    while (::read(signalPipe[0], &byte, 1) == 1) {
        received_ = byte;
        any = true;
    }
    if (!any) return;
    emit terminationRequested(received_);
    QCoreApplication::quit();
}

}  // namespace brevanto
