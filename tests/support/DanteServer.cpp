#include "support/DanteServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include "support/NgircdServer.h"

namespace kvtest {

DanteServer::DanteServer() = default;

DanteServer::~DanteServer() { Stop(); }

QString DanteServer::ConfigPath() const { return dir_.path() + "/danted.conf"; }

QString DanteServer::Log() const
{
    QFile log(dir_.path() + "/danted.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

bool DanteServer::WriteConfig()
{
    QFile in(QStringLiteral(KV_FIXTURES_DIR) + "/danted.conf.in");
    if (!in.open(QIODevice::ReadOnly)) {
        error_ = "cannot read " + in.fileName();
        return false;
    }
    // As root dante drops to nobody; otherwise it can only stay who it is.
    QString privileged = "root", unprivileged = "nobody";
    if (::geteuid() != 0) {
        const passwd* pw = ::getpwuid(::geteuid());
        if (!pw) {
            error_ = "no user name for the dante configuration";
            return false;
        }
        privileged = unprivileged = QString::fromLocal8Bit(pw->pw_name);
    }
    QString text = QString::fromUtf8(in.readAll());
    text.replace("@PORT@", QString::number(port_));
    text.replace("@DIR@", dir_.path());
    text.replace("@PRIVILEGED@", privileged);
    text.replace("@UNPRIVILEGED@", unprivileged);
    QFile out(ConfigPath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = "cannot write " + out.fileName();
        return false;
    }
    out.write(text.toUtf8());
    return true;
}

bool DanteServer::WaitForPort(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process_->state() == QProcess::NotRunning)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

bool DanteServer::Start()
{
    error_.clear();
    if (IsRunning())
        return true;
    const QString program = QStandardPaths::findExecutable(
        "danted", {"/usr/sbin", "/usr/local/sbin", "/usr/bin", "/usr/local/bin"});
    if (program.isEmpty()) {
        error_ = "danted is not installed (./test.sh installs the test peers)";
        return false;
    }
    if (!dir_.isValid()) {
        error_ = "no temporary folder for danted";
        return false;
    }
    if (port_ == 0)
        port_ = FreeLoopbackPort();
    if (port_ == 0) {
        error_ = "no free loopback port";
        return false;
    }
    if (!WriteConfig())
        return false;

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Foreground, one server process, pid file in the temporary folder.
    process_->start(program, {"-f", ConfigPath(), "-p", dir_.path() + "/danted.pid", "-N", "1"});
    if (!process_->waitForStarted(5000)) {
        error_ = "danted did not start: " + process_->errorString();
        process_.reset();
        return false;
    }
    if (!WaitForPort(10000)) {
        process_->waitForFinished(100);
        error_ = "danted did not answer on port " + QString::number(port_) + ": " +
                 QString::fromLocal8Bit(process_->readAll()) + Log();
        Stop();
        return false;
    }
    return true;
}

void DanteServer::Stop()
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

bool DanteServer::IsRunning() const
{
    return process_ && process_->state() == QProcess::Running;
}

} // namespace kvtest
