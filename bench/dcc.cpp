// Loopback DCC transfer of a 200 MB file, turbo and acknowledged, beside a
// plain socket copy of the same file in the same process and event loop.
// Prints each rate and its share of the plain copy (goal: at least 80%).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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

namespace {

constexpr int64_t kSize = 200LL * 1024 * 1024;

// Counts the closed transfers.
class Sink : public TIRCSocket {
public:
    int Closed = 0;
    bool AllDone = true;
    void DccClosed(TDccSocket* Dcc, uint16_t) override
    {
        ++Closed;
        AllDone = AllDone && Dcc->Completed();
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    // "plain", "turbo" or "acked" as arguments run only those (to profile
    // one of them); "-v" prints every run.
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
    // The best of three runs of each, interleaved, against a busy machine.
    double plain = 1e9, turbo = 1e9, acked = 1e9;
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
    return okPlain && okTurbo && okAcked ? 0 : 1;
}
