/*
 * Runs irssi on a pseudo-terminal and talks to it through two files in its temporary home: Command
 * appends to one, Events rereads the other. Start must write the configuration and script before
 * the fork, then waits for the logon event. Meanwhile the notifier has Drain empty the terminal,
 * which needs a running event loop. Stop, also called by the destructor, ends and reaps the child.
 */
#include "support/IrssiPeer.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/PeerProcess.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

namespace kvtest {

namespace {

constexpr int kStartTimeout = 60000;
constexpr size_t kScreenKept = 16 * 1024;

} // namespace

IrssiPeer::IrssiPeer() = default;

IrssiPeer::~IrssiPeer() { Stop(); }

std::string IrssiPeer::Folder() const { return dir_.path().toStdString(); }

std::string IrssiPeer::Downloads() const { return Folder() + "/dl/"; }

std::string IrssiPeer::Events() const { return ReadBytes(Folder() + "/home/events"); }

bool IrssiPeer::Start(quint16 Port, const std::string& Nick, std::string& Error)
{
    const QString program = QStandardPaths::findExecutable("irssi");
    if (program.isEmpty()) {
        Error = "irssi is not installed (./test.sh installs the test peers)";
        return false;
    }
    const QString home = dir_.path() + "/home";
    QDir().mkpath(home + "/scripts/autorun");
    QDir().mkpath(dir_.path() + "/dl");
    QString error;
    // QFile::copy does not overwrite, so Start can succeed only once per object. A failed copy
    // leaves error empty and gets the general message below.
    if (!WriteFromTemplate("irssi/config.in", home + "/config",
                           {{"@PORT@", QString::number(Port)},
                            {"@NICK@", QString::fromStdString(Nick)},
                            {"@DOWNLOADS@", dir_.path() + "/dl"}},
                           &error) ||
        !QFile::copy(QStringLiteral(KV_FIXTURES_DIR) + "/irssi/kvcontrol.pl", home + "/scripts/autorun/kvcontrol.pl")) {
        Error = error.isEmpty() ? "cannot write irssi's home folder" : error.toStdString();
        return false;
    }
    WriteBytes(home.toStdString() + "/commands", "");
    const std::string path = program.toStdString(), homeArg = "--home=" + home.toStdString();
    struct winsize size {};
    size.ws_row = 40;
    size.ws_col = 160;
    // The parent gets the child's pid and the master end; the child gets 0, with the terminal as
    // its standard streams.
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        Error = std::string("forkpty failed: ") + std::strerror(errno);
        return false;
    }
    // execl returns only on failure. _exit then ends the child without running the parent's exit
    // handlers or flushing its copied stdio buffers.
    if (pid_ == 0) {
        ::setenv("TERM", "xterm", 1);
        ::execl(path.c_str(), path.c_str(), homeArg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Unread output would fill the terminal's buffer and block irssi.
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
    // On a timeout the child is left running until the destructor's Stop.
    if (!WaitFor([&] { return HasEvent("logged-on"); }, kStartTimeout)) {
        Error = "irssi did not log on; events: " + Events() + "; screen: " + screen_;
        return false;
    }
    return true;
}

void IrssiPeer::Drain()
{
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    // The notifier would keep firing on a closed terminal, so it is switched off.
    if (n <= 0) {
        // It ended (or the terminal went): nothing more to read.
        notifier_->setEnabled(false);
        return;
    }
    // Only the newest 16384 bytes stay: 16000 held plus 1000 read makes 17000, so the first 616
    // go.
    screen_.append(buffer, size_t(n));
    if (screen_.size() > kScreenKept)
        screen_.erase(0, screen_.size() - kScreenKept);
}

void IrssiPeer::Command(const std::string& Line)
{
    QFile f(dir_.path() + "/home/commands");
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(QByteArray::fromStdString(Line + "\n"));
}

void IrssiPeer::Stop()
{
    // The notifier watches master_, so it goes before the descriptor is closed.
    notifier_.reset();
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // waitpid gives 0 while the child still runs, so this polls every 100 ms for about 5
        // seconds.
        for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            ::usleep(100 * 1000);
        // If the loop already reaped the child, this call gives -1 and SIGKILL is skipped.
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

} // namespace kvtest
