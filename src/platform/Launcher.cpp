#include "platform/Launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "rtl/Text.h"

namespace platform {

namespace {

ILauncher* g_replacement = nullptr;

bool RunOpener(const QString& argument)
{
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{argument});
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

ILauncher* SetLauncher(ILauncher* replacement)
{
    ILauncher* previous = g_replacement;
    g_replacement = replacement;
    return previous;
}

} // namespace platform
