#include "platform/DefaultBrowser.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "rtl/Text.h"

namespace platform {

namespace {

// xdg-settings is a shell script; on a busy desktop it answers late, not
// wrongly, and the page's question never blocks it.
constexpr int kAnswerMs = 30000;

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

// What xdg-settings printed, as a browser.
TDesktopBrowser BrowserOf(const QByteArray& Answer)
{
    TDesktopBrowser browser;
    const QString id = QString::fromUtf8(Answer.left(1024)).trimmed();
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

void Start(QProcess& p)
{
    p.start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
}

} // namespace

TDesktopBrowser DesktopDefaultBrowser()
{
    QProcess p;
    Start(p);
    if (!p.waitForStarted(kAnswerMs))
        return {};
    if (!p.waitForFinished(kAnswerMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return BrowserOf(p.readAllStandardOutput());
}

void QueryDesktopDefaultBrowser(QObject* Owner, std::function<void(const TDesktopBrowser&)> Done)
{
    // Not the owner's child: a page closed before the answer leaves the
    // question to end by itself (or with the application).
    auto* p = new QProcess(QCoreApplication::instance());
    auto answered = std::make_shared<bool>(false);
    QPointer<QObject> owner(Owner);
    auto finish = [p, owner, answered, Done](const TDesktopBrowser& browser) {
        if (*answered)
            return;
        *answered = true;
        p->disconnect(); // nothing more from it, not even while it is destroyed
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(1000);
        }
        p->deleteLater();
        if (owner)
            Done(browser);
    };
    QObject::connect(p, &QProcess::finished, p, [p, finish] { finish(BrowserOf(p->readAllStandardOutput())); });
    QObject::connect(p, &QProcess::errorOccurred, p, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish({});
    });
    QTimer::singleShot(kAnswerMs, p, [finish] { finish({}); });
    Start(*p);
}

} // namespace platform
