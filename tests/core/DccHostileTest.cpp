// A hostile peer's DCC offers, sent through a scripted server on loopback to
// a logged-on session: numbers past 64 bits, sizes no file system holds,
// auto-accepted offers that never connect, a RESUME flood; and the own
// address the offers carry.
#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DccTestSupport.h"
#include "ScriptedServer.h"
#include "SessionNetSupport.h"
#include "SessionTestSupport.h"
#include "core/DCC.h"
#include "core/ServerList.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "utils/Global.h"

namespace {

using kvtest::RecordingServer;
using kvtest::ScriptedServer;

const std::string kLoopback = "2130706433"; // 127.0.0.1

// The descriptors this process has open.
int OpenDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

class DccHostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(irc_.Start());
        ASSERT_TRUE(peer_.listen(QHostAddress::LocalHost));
        QObject::connect(&peer_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* c = peer_.nextPendingConnection()) {
                ++connections_;
                c->write(QByteArray(100, 'x'));
                c->disconnectFromHost();
                QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
            }
        });
        downloads_ = dir_.path().toStdString() + "/dl/";
        saved_ = DownloadsFolder;
        DownloadsFolder = downloads_;
    }
    void TearDown() override { DownloadsFolder = saved_; }

    RecordingServer* LoggedOn(const std::string& extra = "[DCC]\r\nFileReq=2\r\nExists=1\r\n")
    {
        // Each session keeps its profile while it lives.
        profiles_.push_back(std::make_unique<kvtest::TempProfile>(kvtest::ProfileText(irc_.Port(), extra)));
        auto* s = new RecordingServer(&list_);
        s->SetProfile(&profiles_.back()->Profile);
        s->Port = profiles_.back()->Profile.Port();
        s->Connect();
        EXPECT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kvtest::kNetTimeout));
        return s;
    }
    // The peer's offer, handled once the scripted server's PING came back.
    void Offer(const std::string& nick, const std::string& text)
    {
        ASSERT_TRUE(irc_.Script({":" + nick + "!u@h PRIVMSG kvtester :\x01" "DCC " + text + "\x01"}));
    }
    std::string PeerPort() const { return std::to_string(peer_.serverPort()); }
    bool Saw(const std::string& part) const { return kvtest::AnyHolds(output_.Texts(), part); }
    int Files() const
    {
        return int(QDir(QString::fromStdString(downloads_)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    }
    int Received(const std::string& part) const
    {
        int n = 0;
        for (const std::string& l : irc_.ReceivedLines())
            n += l.find(part) != std::string::npos;
        return n;
    }

    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    ScriptedServer irc_;
    QTcpServer peer_;
    int connections_ = 0;
    QTemporaryDir dir_;
    std::string downloads_, saved_;
    std::vector<std::unique_ptr<kvtest::TempProfile>> profiles_;
    TServerList list_;
};

// Sizes of 19 and more digits past 64 bits, or beyond the file system, make
// the offer invalid: one line, no file, no connection.
TEST_F(DccHostile, SizesOutOfRangeAreRefused)
{
    LoggedOn();
    const std::string sizes[] = {
        "9999999999999999999",   // 19 digits, past INT64_MAX
        "9223372036854775808",   // INT64_MAX + 1
        "18446744073709551617",  // past 64 bits unsigned
        "4611686018427387904",   // 2^62: no file system here holds it
        "99999999999999999999999999999999",
    };
    for (const std::string& size : sizes) {
        SCOPED_TRACE(size);
        output_.Lines.clear();
        Offer("bob", "SEND f.bin " + kLoopback + " " + PeerPort() + " " + size);
        EXPECT_TRUE(Saw("* Ignoring DCC send of f.bin from bob: its size is more than the file system can hold"));
        EXPECT_FALSE(Saw("DCC get of"));
    }
    // Port, address and resume position fields past 64 bits are no numbers.
    Offer("bob", "SEND p.bin " + kLoopback + " 99999999999999999999 10");
    EXPECT_TRUE(Saw("* Ignoring DCC send of p.bin from bob: no valid address or port"));
    Offer("bob", "SEND a.bin 99999999999999999999 " + PeerPort() + " 10");
    EXPECT_TRUE(Saw("* Ignoring DCC send of a.bin from bob: no valid address or port"));
    Offer("bob", "CHAT chat 9999999999999999999 " + PeerPort());
    EXPECT_TRUE(Saw("* Ignoring DCC chat from bob: no valid address or port"));
    Offer("bob", "ACCEPT file.ext " + PeerPort() + " 9999999999999999999 T");
    EXPECT_TRUE(kvtest::StaysFalseFor([&] { return connections_ > 0; }, 200));
    EXPECT_EQ(connections_, 0);
    EXPECT_EQ(Files(), 0);
    // The largest size the folder's file system holds is still taken.
    EXPECT_LT(FileSystemCapacity(downloads_), INT64_MAX);
    output_.Lines.clear();
    Offer("bob", "SEND ok.bin " + kLoopback + " " + PeerPort() + " 100");
    EXPECT_TRUE(kvtest::WaitFor([&] { return Saw("DCC get of ok.bin from bob completed"); }));
}

// Auto-accepted offers whose peer never answers: no file is made, and
// what each held (socket, record, descriptors) is freed, round after round.
TEST_F(DccHostile, FailedOffersLeaveNothingBehind)
{
    RecordingServer* s = LoggedOn();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string port = std::to_string(closed.serverPort());
    closed.close(); // connections to it are refused
    auto round = [&](int r) {
        for (int i = 0; i < MaxDccPerPeer; ++i)
            Offer("bob", "SEND r" + std::to_string(r) + "-" + std::to_string(i) + ".bin " + kLoopback + " " + port +
                             " 1000");
        ASSERT_TRUE(kvtest::WaitFor([&] { return DccListOf(*s).Items().empty(); }))
            << DccListOf(*s).Items().size();
    };
    round(0);
    const int descriptors = OpenDescriptors();
    for (int r = 1; r <= 10; ++r)
        round(r);
    EXPECT_EQ(Files(), 0);
    EXPECT_TRUE(Saw("DCC get of r10-0.bin from bob incomplete!"));
    EXPECT_FALSE(Saw("refused"));
    EXPECT_LE(OpenDescriptors(), descriptors);

    // With windows: each failed one closes its window, which frees it.
    kvtest::RecordingDccWindows dcc;
    round(11);
    ASSERT_EQ(dcc.Order.size(), size_t(MaxDccPerPeer));
    for (const auto& [d, e] : dcc.Entries)
        EXPECT_TRUE(e.Closed);
    EXPECT_TRUE(kvtest::WaitFor([&] {
        return std::all_of(dcc.Order.begin(), dcc.Order.end(), [](const QPointer<TDccSocket>& p) { return !p; });
    }));
    EXPECT_EQ(Files(), 0);

    // A transfer that got its bytes still leaves its file.
    Offer("bob", "SEND kept.bin " + kLoopback + " " + PeerPort() + " 100");
    EXPECT_TRUE(kvtest::WaitFor([&] { return Saw("DCC get of kept.bin from bob completed"); }));
    EXPECT_EQ(ExistingFileSize(downloads_ + "kept.bin"), 100);
}

// However often the peer asks to resume a transfer, it gets one ACCEPT.
TEST_F(DccHostile, OneAcceptPerTransfer)
{
    RecordingServer* s = LoggedOn();
    const std::string file = dir_.path().toStdString() + "/send.bin";
    kvtest::WriteBytes(file, std::string(4096, 'a'));
    ASSERT_TRUE(s->OfferDccSend("bob", file));
    const std::string port = std::to_string(s->Dcc->Items().at(0)->Port);
    std::vector<std::string> resumes;
    for (int i = 0; i < 1000; ++i)
        resumes.push_back(":bob!u@h PRIVMSG kvtester :\x01" "DCC RESUME file.ext " + port + " " +
                          std::to_string(i % 2 ? 100 : 200) + " T\x01");
    ASSERT_TRUE(irc_.Script(resumes));
    ASSERT_TRUE(irc_.Script({}));
    EXPECT_EQ(Received("DCC ACCEPT"), 1);
    EXPECT_EQ(Received("DCC ACCEPT file.ext " + port + " 200 T"), 1);
    EXPECT_EQ(s->Dcc->Items().at(0)->ResumePosition, 200);
}

// The own address is the local end of the session's connection (here the
// loopback the scripted server listens on), not a name look-up; a
// specified address keeps its meaning.
TEST_F(DccHostile, OffersCarryTheAddressOfTheServerConnection)
{
    RecordingServer* s = LoggedOn("[General]\r\nServerIP=1\r\n");
    EXPECT_EQ(s->DccAddress, "127.0.0.1");
    ASSERT_TRUE(s->OfferDccChat("bob"));
    ASSERT_TRUE(irc_.Script({}));
    EXPECT_EQ(Received("DCC CHAT chat " + kLoopback + " "), 1);

    RecordingServer* t = LoggedOn("[General]\r\nServerIP=2\r\nIPSpecify=10.1.2.3\r\n");
    EXPECT_EQ(t->DccAddress, "10.1.2.3");
    RecordingServer* u = LoggedOn("[General]\r\nServerIP=2\r\nIPSpecify=\r\n");
    EXPECT_EQ(u->DccAddress, "127.0.0.1");
}

} // namespace
