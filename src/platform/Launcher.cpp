/*
 * Passes URLs and files to xdg-open and starts programs, through one replaceable launcher. OpenURL
 * and OpenFile both end in RunOpener, which returns once the opener has started; a later failure
 * arrives through the finished signal and goes to the failure handler, so the event loop must run
 * for it to be heard. The replacement and the handler are plain globals without a lock.
 */
#include "platform/Launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "rtl/Text.h"

namespace platform {

namespace {

// Not owned: whoever installs it must take it out before destroying it.
ILauncher* g_replacement = nullptr;
TOpenFailureHandler g_failure = nullptr;

void ReportFailure(const QString& argument, const std::string& reason)
{
    if (g_failure)
        g_failure(rtl::FromQString(argument), reason);
}

// What the opener's exit code means (its documented codes).
std::string OpenerExitReason(int code)
{
    switch (code) {
    case 2: return "it does not exist";
    case 3: return "no program to open it was found";
    case 4: return "the program that opens it failed";
    default: return "the desktop's opener (xdg-open) ended with code " + std::to_string(code);
    }
}

// The opener runs on its own; only its failure is heard of, once it ends.
bool RunOpener(const QString& argument)
{
    // A leading "-" would be read as an option. This refusal returns false without a report to the
    // failure handler.
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
        return false;
    // The application as parent cleans up an opener still there at exit.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener, [opener, argument](int code, QProcess::ExitStatus status) {
        // The object is still sending its own signal here, so it may not be deleted at once.
        opener->deleteLater();
        if (status == QProcess::NormalExit && code != 0)
            ReportFailure(argument, OpenerExitReason(code));
    });
    opener->start(QStringLiteral("xdg-open"), QStringList{argument});
    // Waits only for the start. Without a start, finished is not sent, so the object is deleted
    // and the failure reported here.
    if (!opener->waitForStarted()) {
        delete opener;
        ReportFailure(argument, "the desktop's opener (xdg-open) could not be started");
        return false;
    }
    return true;
}

} // namespace

ILauncher::~ILauncher() = default;

bool ILauncher::RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    if (program.empty())
        return false;
    QStringList list;
    for (const std::string& a : args)
        list << rtl::ToQString(a);
    return QProcess::startDetached(rtl::ToQString(program), list);
}

bool TDesktopLauncher::OpenURL(const std::string& url) { return RunOpener(rtl::ToQString(url)); }

bool TDesktopLauncher::OpenFile(const std::string& path)
{
    if (path.empty())
        return false;
    // Absolute, so the opener can never read the path as an option.
    return RunOpener(QFileInfo(rtl::ToQString(path)).absoluteFilePath());
}

ILauncher& Launcher()
{
    static TDesktopLauncher desktop;
    return g_replacement ? *g_replacement : desktop;
}

void SetOpenFailureHandler(TOpenFailureHandler Handler) { g_failure = Handler; }

ILauncher* SetLauncher(ILauncher* replacement)
{
    ILauncher* previous = g_replacement;
    g_replacement = replacement;
    return previous;
}

} // namespace platform
