#include "platform/DefaultBrowser.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "rtl/Text.h"

namespace platform {

namespace {

// Name= and the program of Exec= of the [Desktop Entry] group of File.
void ReadEntry(const QString& File, TDesktopBrowser& Browser)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    bool inEntry = false;
    int lines = 0;
    while (!f.atEnd() && ++lines < 2000) {
        const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (line.startsWith(QLatin1String("Name=")) && Browser.Name.empty())
            Browser.Name = rtl::FromQString(line.mid(5).trimmed());
        else if (line.startsWith(QLatin1String("Exec=")) && Browser.Program.empty()) {
            const QStringList words = QProcess::splitCommand(line.mid(5));
            if (!words.isEmpty())
                Browser.Program = rtl::FromQString(QStandardPaths::findExecutable(words.first()));
        }
    }
}

} // namespace

TDesktopBrowser DesktopDefaultBrowser()
{
    TDesktopBrowser browser;
    QProcess p;
    p.start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    if (!p.waitForStarted(3000))
        return browser;
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return browser;
    }
    const QString id = QString::fromUtf8(p.readAllStandardOutput().left(1024)).trimmed();
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\n')))
        return browser;
    browser.Id = rtl::FromQString(id);
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (!file.isEmpty())
        ReadEntry(file, browser);
    if (browser.Name.empty())
        browser.Name = rtl::FromQString(id.chopped(8));
    return browser;
}

} // namespace platform
