#include "platform/TerminationSignal.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
// Reads the pipe until a handler is set.
QSocketNotifier* g_early = nullptr;

extern "C" void SignalToPipe(int sig)
{
    const char c = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
}

// The pipe, and the three signals written to it; made once.
bool OpenPipe()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe(g_pipe) != 0)
        return false;
    for (int fd : g_pipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = SignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
    return true;
}

} // namespace

bool CatchTerminationSignals()
{
    if (g_pipe[0] >= 0)
        return true;
    if (!OpenPipe())
        return false;
    // Before a handler is set, a signal ends the program as it would have,
    // but only once control is back in an event loop: no write is halfway.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        g_early = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
        QObject::connect(g_early, &QSocketNotifier::activated, app, [] {
            char sig = 0;
            if (::read(g_pipe[0], &sig, 1) == 1)
                ::_exit(128 + sig);
        });
    }
    return true;
}

void OnTerminationSignal(QObject* Context, std::function<void()> Handler)
{
    if (!OpenPipe())
        return;
    delete g_early;
    g_early = nullptr;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, Context);
    QObject::connect(notifier, &QSocketNotifier::activated, Context, [handler = std::move(Handler)] {
        char buffer[16];
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        handler();
    });
}

} // namespace platform
