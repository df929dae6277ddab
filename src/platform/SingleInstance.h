// One running copy per data root: the first copy listens on a local socket
// that only its user can reach; a later copy hands its command line over
// and is told to end.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace platform {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Key names the instance (the data root); copies with the same key meet.
    explicit TSingleInstance(const std::string& Key, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when another copy runs: Params were handed to it. Otherwise this
    // copy starts to listen and returns false.
    bool Check(const std::vector<std::string>& Params);
    bool Listening() const;
    const std::string& ServerName() const { return name_; }

    // A later copy handed over its command line (at most 64 KiB of it).
    std::function<void(const std::vector<std::string>& Params)> OnCommandLine;

    static constexpr int kMaxCommandLineBytes = 64 * 1024;
    static constexpr int kMaxPendingCopies = 8;

private:
    void Accept();

    std::string name_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace platform
