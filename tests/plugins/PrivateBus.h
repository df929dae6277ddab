// A D-Bus daemon of the test's own (a private session bus on a temporary
// config, in a temporary folder), and stand-in media players on it.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

namespace plugintest {

inline const char* const DbusDaemon = "/usr/bin/dbus-daemon";

class PrivateBus {
public:
    // False with a readable Error() when the daemon does not start.
    bool Start()
    {
        if (!QFile::exists(DbusDaemon)) {
            error_ = QStringLiteral("%1 is missing (package dbus-daemon, listed in scripts/debian-packages.txt)")
                         .arg(DbusDaemon);
            return false;
        }
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:dir=" + dir_.path().toStdString() +
                    "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                    "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n").c_str());
        file.close();
        daemon_.start(DbusDaemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                   QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(kvtest::kWaitCap) ||
            !kvtest::WaitFor([&] { return daemon_.canReadLine(); })) {
            error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.readAllStandardError();
            return false;
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !address_.isEmpty();
    }
    ~PrivateBus()
    {
        for (auto& player : players_) {
            player->kill();
            player->waitForFinished(5000);
        }
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QString Address() const { return address_; }
    QString Error() const { return error_; }

    // Starts a stand-in player NAME with STATUS and "Artist|Title|Album"
    // tracks; false when it did not take its name.
    bool AddPlayer(const QString& name, const QString& status, const QStringList& tracks)
    {
        auto player = std::make_unique<QProcess>();
        player->start(KV_FAKE_MPRIS, QStringList{address_, name, status} + tracks);
        if (!kvtest::WaitFor([&] { return player->canReadLine(); }) || player->readLine() != "ready\n") {
            error_ = QStringLiteral("the stand-in player did not start: ") + player->readAllStandardError();
            return false;
        }
        players_.push_back(std::move(player));
        return true;
    }
    // The calls player Index got so far, one "called <Method>" a line.
    std::string Calls(size_t index)
    {
        calls_.resize(players_.size());
        calls_[index] += players_[index]->readAllStandardOutput().toStdString();
        return calls_[index];
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
    std::vector<std::unique_ptr<QProcess>> players_;
    std::vector<std::string> calls_;
};

// Makes Bus the session bus of this process while it lives.
class SessionBusAddress {
public:
    explicit SessionBusAddress(const PrivateBus& bus)
    {
        const char* old = std::getenv(kName);
        had_ = old != nullptr;
        saved_ = old ? old : "";
        ::setenv(kName, bus.Address().toUtf8().constData(), 1);
    }
    ~SessionBusAddress()
    {
        if (had_)
            ::setenv(kName, saved_.c_str(), 1);
        else
            ::unsetenv(kName);
    }
    SessionBusAddress(const SessionBusAddress&) = delete;
    SessionBusAddress& operator=(const SessionBusAddress&) = delete;

private:
    static constexpr const char* kName = "DBUS_SESSION_BUS_ADDRESS";
    bool had_ = false;
    std::string saved_;
};

} // namespace plugintest
