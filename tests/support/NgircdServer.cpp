/*
 * Runs ngircd on a loopback port, with its configuration filled in from a template and options_ in
 * a temporary folder. Start keeps the port it first found, so a restarted server has the same
 * address, and rewrites the configuration before each launch. Starting a running server changes
 * nothing.
 */
#include "support/NgircdServer.h"

#include <QHostAddress>
#include <QTcpServer>

namespace kvtest {

quint16 FreeLoopbackPort()
{
    // Port 0 lets the system choose a free one. The probe closes on return so that a server can
    // bind the number, which is not reserved in between.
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
    const QString ident = options_.Ident ? "yes" : "no";
    // ngircd asks a client's ident server only when its DNS option is on.
    return WriteFromTemplate("ngircd.conf.in", ConfigPath(),
                             {{"@PORT@", QString::number(port_)},
                              {"@DIR@", dir_.path()},
                              {"@IDENT@", ident},
                              {"@DNS@", ident},
                              {"@MAXPENALTY@", options_.Penalties ? "-1" : "0"},
                              {"@PINGTIMEOUT@", QString::number(options_.PingTimeout)},
                              {"@PONGTIMEOUT@", QString::number(options_.PongTimeout)},
                              {"@PASSWORD@", options_.Password}},
                             &error_);
}

bool NgircdServer::Start()
{
    error_.clear();
    if (IsRunning())
        return true;
    const QString program = peer_.FindProgram(&error_);
    if (program.isEmpty())
        return false;
    if (!dir_.isValid()) {
        error_ = "no temporary folder for ngircd";
        return false;
    }
    if (port_ == 0)
        port_ = FreeLoopbackPort();
    // Port 0 skips WriteConfig and leaves error_ empty, as cleared above, so the port message is
    // set. Text left by a failed WriteConfig is kept.
    if (port_ == 0 || !WriteConfig())
        return error_.isEmpty() ? (error_ = "no free loopback port", false) : false;

    // The -n option keeps ngircd in the foreground, so the process started here is the server
    // itself.
    return peer_.Start(program, {"-n", "-f", ConfigPath()}, port_, &error_);
}

void NgircdServer::Stop() { peer_.Stop(); }

bool NgircdServer::IsRunning() const { return peer_.IsRunning(); }

} // namespace kvtest
