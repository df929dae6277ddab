#include "support/NgircdServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace kvtest {

quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

NgircdServer::NgircdServer() : NgircdServer(Options{}) {}

NgircdServer::NgircdServer(Options options) : options_(options) {}

NgircdServer::~NgircdServer() { Stop(); }

QString NgircdServer::ConfigPath() const { return dir_.path() + "/ngircd.conf"; }

bool NgircdServer::WriteConfig()
{
    QFile in(QStringLiteral(KV_FIXTURES_DIR) + "/ngircd.conf.in");
    if (!in.open(QIODevice::ReadOnly)) {
        error_ = "cannot read " + in.fileName();
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    text.replace("@PORT@", QString::number(port_));
    text.replace("@DIR@", dir_.path());
    text.replace("@IDENT@", options_.Ident ? "yes" : "no");
    // ngircd asks a client's ident server only when its DNS option is on.
    text.replace("@DNS@", options_.Ident ? "yes" : "no");
    QFile out(ConfigPath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = "cannot write " + out.fileName();
        return false;
    }
    out.write(text.toUtf8());
    return true;
}

bool NgircdServer::WaitForPort(int timeoutMs)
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

bool NgircdServer::Start()
{
    error_.clear();
    if (IsRunning())
        return true;
    const QString program = QStandardPaths::findExecutable(
        "ngircd", {"/usr/sbin", "/usr/local/sbin", "/usr/bin", "/usr/local/bin"});
    if (program.isEmpty()) {
        error_ = "ngircd is not installed (./test.sh installs the test peers)";
        return false;
    }
    if (!dir_.isValid()) {
        error_ = "no temporary folder for ngircd";
        return false;
    }
    if (port_ == 0)
        port_ = FreeLoopbackPort();
    if (port_ == 0 || !WriteConfig())
        return error_.isEmpty() ? (error_ = "no free loopback port", false) : false;

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(program, {"-n", "-f", ConfigPath()});
    if (!process_->waitForStarted(5000)) {
        error_ = "ngircd did not start: " + process_->errorString();
        process_.reset();
        return false;
    }
    if (!WaitForPort(10000)) {
        process_->waitForFinished(100);
        error_ = "ngircd did not answer on port " + QString::number(port_) + ": " +
                 QString::fromLocal8Bit(process_->readAll());
        Stop();
        return false;
    }
    return true;
}

void NgircdServer::Stop()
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

bool NgircdServer::IsRunning() const
{
    return process_ && process_->state() == QProcess::Running;
}

} // namespace kvtest
