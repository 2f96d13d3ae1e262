// The self-pipe behind the end signals: the handler writes a byte, the message loop reads it.
#include "shell/app/EndSignals.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tellary {
namespace {

int gPipe[2] = {-1, -1};
QPointer<QSocketNotifier> gNotifier;
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnEndSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a request to end; losing this one changes nothing.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void WatchEndSignals(QObject* context, std::function<void(int)> onSignal) {
    if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return; // the default action stays
    delete gNotifier;
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, context);
    gNotifier = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onSignal = std::move(onSignal)] {
        unsigned char bytes[64];
        int last = 0;
        for (ssize_t n; (n = ::read(gPipe[0], bytes, sizeof bytes)) > 0;)
            last = bytes[n - 1];
        // Several signals at once ask for one close.
        if (last != 0) onSignal(last);
    });
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndSignals)
        ::sigaction(sig, &sa, nullptr);
    // Nobody left to close: the signals take their default action again.
    QObject::connect(notifier, &QObject::destroyed, [] {
        if (gNotifier) return; // replaced by a later call
        for (int sig : kEndSignals)
            std::signal(sig, SIG_DFL);
    });
}

} // namespace tellary
