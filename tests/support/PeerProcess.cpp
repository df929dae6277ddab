/*
 * Runs a server program as a child process and reports it ready once a TCP connection to its
 * loopback port succeeds. process_ is the shared state: it is null until Start creates it and
 * again after Stop, so Stop can be called at any time and a second Start first ends the earlier
 * process. WriteFromTemplate stands apart and fills in a fixture file.
 */
#include "support/PeerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <utility>

#include "support/TestEnvironment.h"

namespace kvtest {

PeerProcess::PeerProcess(QString name) : name_(std::move(name)) {}

PeerProcess::~PeerProcess() { Stop(); }

QString PeerProcess::FindProgram(QString* error) const
{
    // Given a list of folders, findExecutable looks only there and not in PATH.
    const QString program = QStandardPaths::findExecutable(
        name_, {"/usr/sbin", "/usr/local/sbin", "/usr/bin", "/usr/local/bin"});
    if (program.isEmpty())
        *error = name_ + " is not installed (./test.sh installs the test peers)";
    return program;
}

bool PeerProcess::WaitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process_->state() == QProcess::NotRunning)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        // A refused connection returns at once, so this pause keeps the loop from spinning until
        // the server listens.
        QThread::msleep(50);
    }
    return false;
}

bool PeerProcess::Start(const QString& program, const QStringList& args, quint16 port,
                        QString* error, const std::function<QString()>& log)
{
    Stop();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(program, args);
    if (!process_->waitForStarted(kWaitCap)) {
        *error = name_ + " did not start: " + process_->errorString();
        process_.reset();
        return false;
    }
    if (!WaitForPort(port, kWaitCap)) {
        // Gives late output up to 100 ms to reach QProcess's buffer, so that readAll puts it into
        // the error text; Stop would discard it.
        process_->waitForFinished(100);
        *error = name_ + " did not answer on port " + QString::number(port) + ": " +
                 QString::fromLocal8Bit(process_->readAll());
        if (log)
            *error += log();
        Stop();
        return false;
    }
    return true;
}

void PeerProcess::Stop()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    process_.reset();
}

bool PeerProcess::IsRunning() const
{
    return process_ && process_->state() == QProcess::Running;
}

bool WriteFromTemplate(const QString& templateName, const QString& path,
                       const std::vector<std::pair<QString, QString>>& values, QString* error)
{
    QFile in(QStringLiteral(KV_FIXTURES_DIR) + "/" + templateName);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + in.fileName();
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    // Pairs apply in order to the whole text, so a value is itself searched for later
    // placeholders: with A to B1 and then B to x, an A ends as x1.
    for (const auto& [placeholder, value] : values)
        text.replace(placeholder, value);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = "cannot write " + out.fileName();
        return false;
    }
    out.write(text.toUtf8());
    return true;
}

} // namespace kvtest
