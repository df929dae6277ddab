// The real kelvarn program in a process of its own, on the offscreen
// platform, with a data root of the test's. Suites that use it define
// KV_KELVARN_EXE.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/resource.h>

#include <string>

namespace kvtest {

// Writes Text to Root/Path (folders made).
inline void WriteDataFile(const QString& root, const QString& path, const std::string& text)
{
    const QString full = QDir(root).filePath(path);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QByteArray::fromStdString(text));
}

inline std::string ReadDataFile(const QString& root, const QString& path)
{
    QFile f(QDir(root).filePath(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// A data root whose first run is over (the wizard would wait for a user).
inline void MarkFirstRunDone(const QString& root)
{
    WriteDataFile(root, "Kelvarn.ini", "[startup]\r\nfirstrun=0\r\n");
}

class ClientProcess {
public:
    ClientProcess()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~ClientProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // The program starts with at most N open descriptors (a real limit of
    // the process, as ulimit -n sets it).
    void LimitDescriptors(rlim_t n)
    {
        process_.setChildProcessModifier([n] {
            const rlimit limit{n, n};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    qint64 Pid() const { return process_.processId(); }

    bool Start(const QStringList& args)
    {
        process_.start(QStringLiteral(KV_KELVARN_EXE), args);
        return process_.waitForStarted(60000);
    }
    // Waits for the end; -1 when it did not end in time or crashed.
    int WaitForExit(int timeoutMs = 60000)
    {
        if (!process_.waitForFinished(timeoutMs) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    // Asks the program to end (it closes its main window), then waits.
    int Close(int timeoutMs = 60000)
    {
        process_.terminate();
        return WaitForExit(timeoutMs);
    }
    bool Running() const { return process_.state() == QProcess::Running; }
    std::string Output() { return process_.readAll().toStdString(); }

private:
    QProcess process_;
};

} // namespace kvtest
