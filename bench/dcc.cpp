// Loopback DCC transfer of a 200 MB file, turbo and acknowledged, beside a
// plain socket copy of the same file in the same process and event loop;
// and the same file sent by WeeChat (weechat-headless) to a receive shown
// in its transfer window (offscreen), the window's progress painted as it
// comes. Prints each rate and its share of the plain copy (goal: at least
// 80%).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/DCC.h"
#include "core/IRCSocket.h"
#include "ui/FrmDCCFileSource.h"

namespace {

constexpr int64_t kSize = 200LL * 1024 * 1024;

// Counts the closed transfers.
class Sink : public TIRCSocket {
public:
    int Closed = 0;
    bool AllDone = true;
    TFrmDCCFile* Window = nullptr; // shows the receive's progress
    void DccClosed(TDccSocket* Dcc, uint16_t) override
    {
        ++Closed;
        AllDone = AllDone && Dcc->Completed();
    }
    void DccConnected(TDccSocket*) override
    {
        if (Window)
            Window->Started();
    }
    void DccGetProgress(TDccSocket*) override
    {
        if (Window)
            Window->UpdateProgress();
    }
};

void RunUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

double DccSeconds(const std::string& dir, bool turbo, bool& ok)
{
    Sink sink;
    std::string error;
    auto send = std::make_unique<TDccSocket>(&sink, dkSend, "peer");
    send->Stream = TDccFile::OpenForSend(dir + "/source.bin", error);
    send->FileSize = send->Stream->Size();
    if (!send->Listen(20000, 60000))
        return -1;
    auto get = std::make_unique<TDccSocket>(&sink, dkGet, "peer");
    get->Turbo = turbo;
    get->Expected = kSize;
    get->Address = "127.0.0.1";
    get->Port = send->Port;
    get->Stream = TDccFile::OpenInFolder(dir, "", "dcc.bin", false, error);
    QElapsedTimer t;
    t.start();
    get->Connect();
    RunUntil([&] { return sink.Closed == 2; });
    const double s = double(t.nsecsElapsed()) / 1e9;
    ok = sink.AllDone && QFile(QString::fromStdString(dir + "/dcc.bin")).size() == kSize;
    QFile::remove(QString::fromStdString(dir + "/dcc.bin"));
    return s;
}

// The same bytes over a plain socket pair: read from the file in large
// blocks, written to the socket as fast as it takes them, written to a file.
double PlainSeconds(const std::string& dir, bool& ok)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QFile in(QString::fromStdString(dir + "/source.bin"));
    QFile out(QString::fromStdString(dir + "/plain.bin"));
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTcpSocket client;
    QTcpSocket* peer = nullptr;
    int64_t received = 0;
    QElapsedTimer t;
    t.start();
    auto pump = [&] {
        while (peer && peer->bytesToWrite() < 512 * 1024 && !in.atEnd())
            peer->write(in.read(64 * 1024));
    };
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::bytesWritten, pump);
        pump();
    });
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        // What Qt read in one go moves out of its buffer without a copy.
        const QByteArray b = client.read(client.bytesAvailable());
        out.write(b);
        received += b.size();
    });
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    RunUntil([&] { return received >= kSize; });
    const double s = double(t.nsecsElapsed()) / 1e9;
    out.close();
    ok = out.size() == kSize;
    out.remove();
    return s;
}

// WeeChat on a minimal IRC server of this process: it logs on, and each
// "/dcc send" it is told to do arrives here as its offer.
class Weechat {
public:
    bool Start(const std::string& dir, std::string& error)
    {
        const QString program = QStandardPaths::findExecutable("weechat-headless");
        if (program.isEmpty()) {
            error = "weechat-headless is not installed (package weechat-headless)";
            return false;
        }
        irc_.listen(QHostAddress::LocalHost);
        QObject::connect(&irc_, &QTcpServer::newConnection, [this] {
            client_ = irc_.nextPendingConnection();
            QObject::connect(client_, &QTcpSocket::readyRead, [this] { Read(); });
        });
        dir_ = dir + "/weechat";
        QDir().mkpath(QString::fromStdString(dir_));
        const std::string commands =
            "/set xfer.network.own_ip 127.0.0.1;/set xfer.network.port_range 41000-49000;"
            "/set fifo.file.path " + dir_ + "/fifo;/set fifo.file.enabled on;"
            "/server add kv 127.0.0.1/" + std::to_string(irc_.serverPort()) + " -notls;"
            "/set irc.server.kv.nicks wee;/connect kv";
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, {"-d", QString::fromStdString(dir_ + "/home"), "-P", "irc,xfer,fifo", "--stdout",
                                 "-r", QString::fromStdString(commands)});
        if (!process_.waitForStarted(10000)) {
            error = "weechat-headless did not start";
            return false;
        }
        QElapsedTimer t;
        t.start();
        RunUntil([&] { return welcomed_ || t.elapsed() > 30000; });
        if (!welcomed_)
            error = "weechat-headless did not log on: " + process_.readAll().toStdString();
        return welcomed_;
    }
    ~Weechat()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    // Has WeeChat offer File and returns its offer (empty after 30 s).
    std::string Offer(const std::string& file)
    {
        offer_.clear();
        QElapsedTimer t;
        t.start();
        // WeeChat makes its fifo some time after it logs on; a write before
        // that would make a plain file in its place.
        const QString path = QString::fromStdString(dir_ + "/fifo");
        RunUntil([&] { return QFileInfo(path).exists() || t.elapsed() > 30000; });
        QFile fifo(path);
        if (fifo.open(QIODevice::WriteOnly | QIODevice::Append))
            fifo.write(QByteArray::fromStdString("irc.server.kv */dcc send alice " + file + "\n"));
        fifo.close();
        RunUntil([&] { return !offer_.empty() || t.elapsed() > 30000; });
        return offer_;
    }

private:
    void Read()
    {
        buffer_ += client_->readAll().toStdString();
        for (size_t lf; (lf = buffer_.find('\n')) != std::string::npos;) {
            std::string line = buffer_.substr(0, lf);
            buffer_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind("USER ", 0) == 0) {
                client_->write(":irc.bench 001 wee :Welcome\r\n:irc.bench 376 wee :End of MOTD\r\n");
                welcomed_ = true;
            } else if (line.rfind("PING ", 0) == 0) {
                client_->write(QByteArray::fromStdString("PONG " + line.substr(5) + "\r\n"));
            } else if (const size_t dcc = line.find("\x01" "DCC "); dcc != std::string::npos) {
                offer_ = line.substr(dcc + 5);
                if (!offer_.empty() && offer_.back() == '\x01')
                    offer_.pop_back();
            }
        }
    }

    QTcpServer irc_;
    QTcpSocket* client_ = nullptr;
    QProcess process_;
    std::string dir_, buffer_, offer_;
    bool welcomed_ = false;
};

// WeeChat sends the file; it is received as a session receives it, into
// its transfer window.
double WeechatSeconds(Weechat& wee, const std::string& dir, bool& ok)
{
    const TDccOffer o = ParseDccOffer(wee.Offer(dir + "/source.bin"));
    if (o.Type != "SEND" || o.Address.empty() || o.Port == 0) {
        ok = false;
        return 1e9;
    }
    Sink sink;
    std::string error;
    auto get = std::make_unique<TDccSocket>(&sink, dkGet, "wee");
    get->Turbo = o.Turbo;
    get->Expected = o.Size;
    get->Address = o.Address;
    get->Port = uint16_t(o.Port);
    get->FileName = "wee.bin";
    get->Stream = TDccFile::OpenInFolder(dir, "", "wee.bin", false, error);
    get->Path = dir + "/wee.bin";
    TFrmDCCFile window(nullptr, get.get(), nullptr);
    window.resize(window.sizeHint());
    window.show();
    sink.Window = &window;
    QElapsedTimer t;
    t.start();
    get->Connect();
    RunUntil([&] { return sink.Closed == 1; });
    const double s = double(t.nsecsElapsed()) / 1e9;
    ok = ok && sink.AllDone && QFile(QString::fromStdString(dir + "/wee.bin")).size() == kSize;
    QFile::remove(QString::fromStdString(dir + "/wee.bin"));
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    {
        QFile f(dir.path() + "/source.bin");
        f.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) ^ (i >> 7));
        for (int64_t i = 0; i < kSize / block.size(); ++i)
            f.write(block);
    }
    // "plain", "turbo", "acked" or "weechat" as arguments run only those
    // (to profile one of them); "-v" prints every run.
    bool verbose = false, some = false;
    for (int i = 1; i < argc; ++i)
        (std::strcmp(argv[i], "-v") == 0 ? verbose : some) = true;
    auto wanted = [&](const char* name) {
        if (!some)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0)
                return true;
        return false;
    };
    const double mb = double(kSize) / (1024.0 * 1024.0);
    bool okPlain = !wanted("plain"), okTurbo = !wanted("turbo"), okAcked = !wanted("acked");
    bool okWeechat = true;
    Weechat wee;
    if (wanted("weechat")) {
        std::string error;
        okWeechat = wee.Start(d, error);
        if (!okWeechat)
            std::fprintf(stderr, "weechat: %s\n", error.c_str());
    }
    // The best of three runs of each, interleaved, against a busy machine.
    double plain = 1e9, turbo = 1e9, acked = 1e9, weechat = 1e9;
    auto run = [&](const char* name, double& best, const std::function<double()>& once) {
        if (!wanted(name))
            return;
        const double s = once();
        if (verbose)
            std::fprintf(stderr, "  %-6s %8.1f MB/s\n", name, mb / s);
        best = std::min(best, s);
    };
    for (int i = 0; i < 3; ++i) {
        run("plain", plain, [&] { return PlainSeconds(d, okPlain); });
        run("turbo", turbo, [&] { return DccSeconds(d, true, okTurbo); });
        run("acked", acked, [&] { return DccSeconds(d, false, okAcked); });
        if (okWeechat)
            run("weechat", weechat, [&] { return WeechatSeconds(wee, d, okWeechat); });
    }
    auto line = [&](const char* name, const char* label, double best, bool ok) {
        if (!wanted(name))
            return;
        std::printf("%-19s %8.1f MB/s", label, mb / best);
        if (std::strcmp(name, "plain") != 0 && wanted("plain"))
            std::printf("  %5.1f%% of plain", 100.0 * plain / best);
        std::printf("%s\n", ok ? "" : "  (INCOMPLETE)");
    };
    line("plain", "plain socket copy", plain, okPlain);
    line("turbo", "dcc turbo", turbo, okTurbo);
    line("acked", "dcc acknowledged", acked, okAcked);
    line("weechat", "dcc from weechat", weechat, okWeechat);
    return okPlain && okTurbo && okAcked && okWeechat ? 0 : 1;
}
