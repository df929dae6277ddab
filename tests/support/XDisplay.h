// A virtual X display of its own (Xvfb) for a program that must be driven
// as a user drives it, and xdotool to move its pointer and type on it.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

#include "support/TestEnvironment.h"

namespace kvtest {

class XDisplay {
public:
    ~XDisplay()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000)) {
                server_.kill();
                server_.waitForFinished(10000);
            }
        }
    }

    // Starts the server on a free display number; false with Error() when
    // it does not come up.
    bool Start()
    {
        // Xvfb writes the display's number to that descriptor once it serves.
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted(30000)) {
            error_ = "Xvfb did not start: " + server_.errorString().toStdString();
            return false;
        }
        QByteArray number;
        WaitFor([&] {
            number += server_.readAllStandardOutput();
            return number.contains('\n') || server_.state() == QProcess::NotRunning;
        }, 60000);
        if (!number.contains('\n')) {
            error_ = "Xvfb gave no display: " + server_.readAllStandardError().toStdString();
            return false;
        }
        name_ = ":" + number.trimmed().toStdString();
        return true;
    }

    const std::string& Name() const { return name_; }
    const std::string& Error() const { return error_; }

    // Runs xdotool with Args on the display; its output (empty on failure).
    std::string Xdo(const QStringList& args) const
    {
        QProcess xdo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(name_));
        xdo.setProcessEnvironment(env);
        xdo.start(QStringLiteral("xdotool"), args);
        if (!xdo.waitForFinished(60000) || xdo.exitCode() != 0)
            return {};
        return xdo.readAllStandardOutput().toStdString();
    }

    // The ids of the windows of process Pid that are shown.
    std::vector<std::string> ShownWindows(qint64 pid) const
    {
        std::vector<std::string> ids;
        const QString out = QString::fromStdString(Xdo({"search", "--onlyvisible", "--pid", QString::number(pid), ""}));
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
            ids.push_back(line.trimmed().toStdString());
        return ids;
    }

    // The width and height of window Id (0 and 0 when it has none).
    std::pair<int, int> Size(const std::string& id) const
    {
        int width = 0, height = 0;
        const QString out = QString::fromStdString(Xdo({"getwindowgeometry", "--shell", QString::fromStdString(id)}));
        for (const QString& line : out.split('\n')) {
            if (line.startsWith("WIDTH="))
                width = line.mid(6).toInt();
            else if (line.startsWith("HEIGHT="))
                height = line.mid(7).toInt();
        }
        return {width, height};
    }

    // The shown windows of process Pid titled Name.
    std::vector<std::string> ShownWindowsNamed(qint64 pid, const std::string& name) const
    {
        std::vector<std::string> named;
        for (const std::string& id : ShownWindows(pid))
            if (QString::fromStdString(Xdo({"getwindowname", QString::fromStdString(id)})).trimmed().toStdString() == name)
                named.push_back(id);
        return named;
    }

private:
    QProcess server_;
    std::string name_;
    std::string error_;
};

} // namespace kvtest
