// SIGTERM, SIGINT and SIGHUP as a call on the event loop, so the program
// can close its main window the ordinary way (sessions send their QUIT).
#pragma once

#include <functional>

class QObject;

namespace platform {

// Handler runs on Context's thread once per signal received.
void OnTerminationSignal(QObject* Context, std::function<void()> Handler);

} // namespace platform
