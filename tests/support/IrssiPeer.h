// irssi as a test peer: its text interface runs on a pseudo-terminal (whose
// screen output is read and dropped), a small script in its home folder
// runs the commands written to a file and writes what happens (logon, DCC
// connections, closes with their byte counts, chat lines) to another.
#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <sys/types.h>

class QSocketNotifier;

namespace kvtest {

class IrssiPeer {
public:
    IrssiPeer();
    ~IrssiPeer();
    IrssiPeer(const IrssiPeer&) = delete;
    IrssiPeer& operator=(const IrssiPeer&) = delete;

    // Starts irssi as Nick on the IRC server at 127.0.0.1:Port and waits
    // until it is logged on; false with Error set when it is missing or
    // does not get there.
    bool Start(quint16 Port, const std::string& Nick, std::string& Error);
    // Runs Line ("/dcc send alice /tmp/f") on its server.
    void Command(const std::string& Line);
    // The event lines so far ("closed GET alice 100 100 f.bin", ...).
    std::string Events() const;
    bool HasEvent(const std::string& Part) const { return Events().find(Part) != std::string::npos; }
    // Where received files go.
    std::string Downloads() const;
    std::string Folder() const;
    // The last of its screen output, for failure messages.
    std::string Screen() const { return screen_; }

private:
    void Drain();
    void Stop();

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string screen_;
};

} // namespace kvtest
