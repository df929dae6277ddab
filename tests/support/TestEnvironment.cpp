/*
 * Gives the test process a private home folder and lets tests wait while Qt events are handled.
 * WaitFor is the one loop: StaysFalseFor inverts its result and Pump gives it a condition that
 * never holds. g_home owns the folder, so a second IsolateEnvironment call deletes the first one.
 */
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace kvtest {

namespace {
std::unique_ptr<QTemporaryDir> g_home;
}

QString IsolateEnvironment()
{
    g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kelvarn-test-XXXXXX");
    const QString home = g_home->path();
    const auto set = [&](const char* name, const QString& sub) {
        const QString path = sub.isEmpty() ? home : home + "/" + sub;
        QDir().mkpath(path);
        ::setenv(name, path.toLocal8Bit().constData(), 1);
    };
    set("HOME", "");
    set("XDG_CONFIG_HOME", ".config");
    set("XDG_DATA_HOME", ".local/share");
    set("XDG_CACHE_HOME", ".cache");
    set("XDG_RUNTIME_DIR", "runtime");
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("KELVARN_REGISTRY", (home + "/registry.ini").toLocal8Bit().constData(), 1);
    return home;
}

QString TestHome() { return g_home ? g_home->path() : QString(); }

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last check, as the condition may have come true since the loop tested it.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves objects given to deleteLater alive, so their deletion is forced
        // here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

bool StaysFalseFor(const std::function<bool()>& happened, int ms) { return !WaitFor(happened, ms); }

void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

} // namespace kvtest
