// Per-process isolation of the files a test may touch.
#pragma once

#include <QString>

#include <functional>

namespace kvtest {

// Points HOME, the XDG folders and KELVARN_REGISTRY at a fresh temporary
// folder that lives until the process ends. Returns that folder.
QString IsolateEnvironment();
// The folder made by IsolateEnvironment.
QString TestHome();

// The cap of a wait for something that must come. Such a wait ends when it
// comes, so only a hung or broken test reaches the cap: it is generous, for a
// loaded machine running a sanitizer build.
constexpr int kWaitCap = 60000;

// Pumps the event loop until Done() holds or TimeoutMs passes; returns Done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitCap);
// Pumps the event loop for Ms; true when Happened() never held. For what must
// not come: the span stays short, as a longer one only slows the test.
bool StaysFalseFor(const std::function<bool()>& happened, int ms);
// Pumps the event loop for Ms, for what must not come or to let a screen settle.
void Pump(int ms);

} // namespace kvtest
