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

// Pumps the event loop until Done() holds or TimeoutMs passes; returns Done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace kvtest
