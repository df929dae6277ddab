// A test peer program (a server) run as a child process on a loopback port.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kvtest {

class PeerProcess {
public:
    // name is the program's file name, e.g. "ngircd"; it also names the
    // peer in error texts.
    explicit PeerProcess(QString name);
    ~PeerProcess();

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The installed program's path; empty with *error set when it is missing.
    QString FindProgram(QString* error) const;

    // Starts program with args and returns once the loopback port answers.
    // When the program does not start, dies, or does not answer in time it
    // is stopped and false returned, with its output (and, when it did not
    // answer, what log() returns) in *error.
    bool Start(const QString& program, const QStringList& args, quint16 port, QString* error,
               const std::function<QString()>& log = {});
    // Terminates the process, killing it when it does not end in time.
    void Stop();
    bool IsRunning() const;

private:
    bool WaitForPort(quint16 port, int timeoutMs);

    QString name_;
    std::unique_ptr<QProcess> process_;
};

// Writes the fixture templateName to path with every placeholder replaced
// by its value. On failure returns false with *error set.
bool WriteFromTemplate(const QString& templateName, const QString& path,
                       const std::vector<std::pair<QString, QString>>& values, QString* error);

} // namespace kvtest
