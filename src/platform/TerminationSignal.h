// SIGTERM, SIGINT and SIGHUP as a call on the event loop, so the program
// can close its main window the ordinary way (sessions send their QUIT).
#pragma once

#include <functional>

class QObject;

namespace platform {

// From now on the three signals no longer end the program in the middle of
// a step: until a handler is set, one ends it (as the signal would) once
// control is back in the event loop, so a start that writes files never
// leaves one half written. False when they cannot be caught.
bool CatchTerminationSignals();
// Handler runs on Context's thread once per signal received.
void OnTerminationSignal(QObject* Context, std::function<void()> Handler);

} // namespace platform
