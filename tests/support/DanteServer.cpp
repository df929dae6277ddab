/*
 * Runs danted out of a temporary folder, where its configuration and pid file are written and Log
 * looks for danted.log. Start picks a port, fills the configuration template with it, then hands
 * the command line to peer_ with a callback that reads the log. Port and folder outlive Stop, so a
 * later Start uses the same address.
 */
#include "support/DanteServer.h"

#include <QFile>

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
    // As root dante drops to nobody; otherwise it can only stay who it is.
    QString privileged = "root", unprivileged = "nobody";
    if (::geteuid() != 0) {
        // getpwuid gives null for a user id without a passwd entry, as can happen in a container.
        // The name is copied at once because a later call may overwrite the record.
        const passwd* pw = ::getpwuid(::geteuid());
        if (!pw) {
            error_ = "no user name for the dante configuration";
            return false;
        }
        privileged = unprivileged = QString::fromLocal8Bit(pw->pw_name);
    }
    return WriteFromTemplate("danted.conf.in", ConfigPath(),
                             {{"@PORT@", QString::number(port_)},
                              {"@DIR@", dir_.path()},
                              {"@PRIVILEGED@", privileged},
                              {"@UNPRIVILEGED@", unprivileged}},
                             &error_);
}

bool DanteServer::Start()
{
    error_.clear();
    if (IsRunning())
        return true;
    const QString program = peer_.FindProgram(&error_);
    if (program.isEmpty())
        return false;
    if (!dir_.isValid()) {
        error_ = "no temporary folder for danted";
        return false;
    }
    // Zero means no port yet and is also what a failed search returns, so the next Start searches
    // again.
    if (port_ == 0)
        port_ = FreeLoopbackPort();
    if (port_ == 0) {
        error_ = "no free loopback port";
        return false;
    }
    if (!WriteConfig())
        return false;

    // Foreground, one server process, pid file in the temporary folder.
    return peer_.Start(program, {"-f", ConfigPath(), "-p", dir_.path() + "/danted.pid", "-N", "1"},
                       port_, &error_, [this] { return Log(); });
}

void DanteServer::Stop() { peer_.Stop(); }

bool DanteServer::IsRunning() const { return peer_.IsRunning(); }

} // namespace kvtest
