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
        const QByteArray b = client.readAll();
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
    bool okPlain = false, okTurbo = false, okAcked = false;
    // The best of three runs of each, interleaved, against a busy machine.
    double plain = 1e9, turbo = 1e9, acked = 1e9;
    for (int run = 0; run < 3; ++run) {
        plain = std::min(plain, PlainSeconds(d, okPlain));
        turbo = std::min(turbo, DccSeconds(d, true, okTurbo));
        acked = std::min(acked, DccSeconds(d, false, okAcked));
    }
    const double mb = double(kSize) / (1024.0 * 1024.0);
    std::printf("plain socket copy   %8.1f MB/s%s\n", mb / plain, okPlain ? "" : "  (INCOMPLETE)");
    std::printf("dcc turbo           %8.1f MB/s  %5.1f%% of plain%s\n", mb / turbo, 100.0 * plain / turbo,
                okTurbo ? "" : "  (INCOMPLETE)");
    std::printf("dcc acknowledged    %8.1f MB/s  %5.1f%% of plain%s\n", mb / acked, 100.0 * plain / acked,
                okAcked ? "" : "  (INCOMPLETE)");
    return okPlain && okTurbo && okAcked ? 0 : 1;
}
