// DCC offers received by a session from a real loopback peer: the fields
// of an offer, the names files are saved as, a table of hostile offers that
// must lose nothing and write nothing outside the download folder, symbolic
// links already in the folder, RESUME and ACCEPT that match no offer, the
// caps on what one peer may open, and request dialogs that answer later.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DccTestSupport.h"
#include "SessionTestSupport.h"
#include "core/DCC.h"
#include "core/ServerList.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "utils/Global.h"

namespace {

using kvtest::RecordingServer;

const std::string kLoopback = "2130706433"; // 127.0.0.1

// ---- pure helpers -----------------------------------------------------------------

TEST(DccFields, OffersDecodeAndRangeCheck)
{
    struct Case {
        std::string params;
        std::string type, argument, address;
        int port;
        int64_t size;
        bool turbo;
    };
    const Case cases[] = {
        {"SEND \"two words.txt\" 3232235777 5000 1024", "SEND", "two words.txt", "192.168.1.1", 5000, 1024, false},
        {"SEND f 3232235777 5000 1024 T", "SEND", "f", "192.168.1.1", 5000, 1024, true},
        {"TSEND f 3232235777 5000 1024", "TSEND", "f", "192.168.1.1", 5000, 1024, true},
        {"send f 167772161 1 5368709120", "SEND", "f", "10.0.0.1", 1, 5368709120LL, false},
        {"SEND f 0 5000 10", "SEND", "f", "", 5000, 10, false},
        {"SEND f 4294967296 5000 10", "SEND", "f", "", 5000, 10, false},
        {"SEND f 3232235777 0 10", "SEND", "f", "192.168.1.1", 0, 10, false},
        {"SEND f 3232235777 70000 10", "SEND", "f", "192.168.1.1", 0, 10, false},
        {"SEND f 3232235777 5000 -5", "SEND", "f", "192.168.1.1", 5000, -1, false},
        {"SEND f 3232235777 5000 99999999999999999999", "SEND", "f", "192.168.1.1", 5000, -1, false},
        {"SEND f 3232235777 5000", "SEND", "f", "192.168.1.1", 5000, -1, false},
        {"SEND f junk 5000 $10", "SEND", "f", "", 5000, -1, false},
        {"CHAT chat 2130706433 4000", "CHAT", "chat", "127.0.0.1", 4000, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const TDccOffer o = ParseDccOffer(c.params);
        EXPECT_EQ(o.Type, c.type);
        EXPECT_EQ(o.Argument, c.argument);
        EXPECT_EQ(o.Address, c.address);
        EXPECT_EQ(o.Port, c.port);
        EXPECT_EQ(o.Size, c.size);
        EXPECT_EQ(o.Turbo, c.turbo);
    }
    const TDccOffer r = ParseDccOffer("RESUME file.ext 5000 4096 T");
    EXPECT_EQ(r.Port, 5000);
    EXPECT_EQ(r.Position, 4096);
    EXPECT_EQ(ParseDccOffer("RESUME file.ext 5000 -1").Position, -1);
    EXPECT_TRUE(ParseDccOffer("ACCEPT file.ext 5000 0 T").Turbo);
    EXPECT_FALSE(ParseDccOffer("ACCEPT file.ext 5000 0").HasFlag);
    EXPECT_EQ(EncodeDccAddress("10.0.0.1"), "167772161");
    EXPECT_EQ(EncodeDccAddress("irc.example.org"), "");
}

TEST(DccFields, ReceivedNamesAreSafeAndNoDevices)
{
    const std::pair<std::string, std::string> cases[] = {
        {"con", "__con"},         {"COM1", "__COM1"},           {"lpt9", "__lpt9"},
        {"com1.txt", "com1.txt"}, {"../../etc/passwd", "....etcpasswd"},
        {"/etc/passwd", "etcpasswd"}, {"..\\..\\win.ini", "....win.ini"},
        {"a:b|c?.zip", "abc.zip"}, {"..", ""},                  {"  ", ""},
        {"x\ry\x01z", "xyz"},    {"/con", "__con"},
    };
    for (const auto& [offered, saved] : cases)
        EXPECT_EQ(SafeReceivedFileName(offered), saved) << offered;
}

TEST(DccFields, RandomPortsStayBelowTheEndPort)
{
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(RandomDccPort(1024, 1025), 1024);
        const int p = RandomDccPort(2000, 2010);
        EXPECT_GE(p, 2000);
        EXPECT_LT(p, 2010);
    }
    EXPECT_EQ(RandomDccPort(3000, 3000), 3000);
}

// ---- offers to a session ---------------------------------------------------------------

// A loopback peer that sends Bytes bytes to whoever connects, then closes.
class SendingPeer {
public:
    explicit SendingPeer(int bytes) : bytes_(bytes)
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                s->write(QByteArray(bytes_, 'x'));
                s->disconnectFromHost();
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    std::string Port() const { return std::to_string(server_.serverPort()); }
    int connections = 0;

private:
    QTcpServer server_;
    int bytes_;
};

class DccOffers : public ::testing::Test {
protected:
    explicit DccOffers(const std::string& extra = "")
        : profile_("[IRC]\r\nnick=me\r\nUseIdent=0\r\nserver=irc.example.org\r\nport=6667\r\n"
                   "[DCC]\r\nFileReq=2\r\nExists=1\r\nChatReq=2\r\n[Extras]\r\nIgnoreExts=exe\r\n" + extra)
    {
        root_ = dir_.path().toStdString();
        downloads_ = root_ + "/dl/";
        ::mkdir(downloads_.c_str(), 0700);
        ::mkdir((root_ + "/outside").c_str(), 0700);
        kvtest::WriteBytes(root_ + "/outside/target.txt", "keep me");
        savedDownloads_ = DownloadsFolder;
        DownloadsFolder = downloads_;
        s_ = new RecordingServer(&list_);
        s_->SetProfile(&profile_.Profile);
        s_->SetState(csLoggingOn);
        Receive(":irc.example.org 001 me :Welcome");
        output_.Lines.clear();
        s_->Sent.clear();
    }
    ~DccOffers() override { DownloadsFolder = savedDownloads_; }

    void Receive(const std::string& line) { s_->ReceiveText(line + "\r\n"); }
    void Offer(const std::string& nick, const std::string& text)
    {
        Receive(":" + nick + "!u@h PRIVMSG me :\x01" "DCC " + text + "\x01");
    }
    bool Saw(const std::string& part) const { return kvtest::AnyHolds(output_.Texts(), part); }
    // bob takes the offer of send.bin (100000 bytes) on Peer and reads it
    // all into Got.
    void ReceiveSend(QTcpSocket& peer, QByteArray& got)
    {
        s_->DccAddress = "127.0.0.1";
        const std::string file = root_ + "/outside/send.bin";
        kvtest::WriteBytes(file, std::string(100000, 'a'));
        ASSERT_TRUE(s_->OfferDccSend("bob", file));
        peer.connectToHost(QHostAddress::LocalHost, s_->Dcc->Items().at(0)->Port);
        ASSERT_TRUE(peer.waitForConnected(kvtest::kWaitCap));
        ASSERT_TRUE(kvtest::WaitFor([&] { got += peer.readAll(); return got.size() >= 100000; }));
    }
    bool WaitSaw(const std::string& part) { return kvtest::WaitFor([&] { return Saw(part); }); }
    std::vector<std::string> Listing(const std::string& folder) const
    {
        std::vector<std::string> r;
        for (const QString& n : QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden))
            r.push_back(n.toStdString());
        std::sort(r.begin(), r.end());
        return r;
    }

    QTemporaryDir dir_;
    std::string root_, downloads_, savedDownloads_;
    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::TempProfile profile_;
    TServerList list_;
    RecordingServer* s_ = nullptr;
};

// Every hostile offer is refused with a line or saved inside the download
// folder, bounded by its size, and a short transfer is never called done.
TEST_F(DccOffers, HostileOffersLoseNothingAndStayInTheFolder)
{
    SendingPeer peer(1000);
    const std::string p = peer.Port(), a = kLoopback;
    struct Case {
        std::string offer;
        std::string saved;  // the file made in the folder; empty: none
        std::string line;   // a line that must be shown
        int64_t size = -1;  // the saved file's size when checked
    };
    const Case cases[] = {
        {"SEND ../../evil " + a + " " + p + " 1000", "....evil", "DCC get of ....evil from bob completed", 1000},
        {"SEND /etc/passwd " + a + " " + p + " 1000", "etcpasswd", "DCC get of etcpasswd from bob completed", 1000},
        {"SEND \"..\\..\\win.ini\" " + a + " " + p + " 1000", "....win.ini", "completed", 1000},
        {"SEND .. " + a + " " + p + " 1000", "", "* Ignoring DCC send from bob: no usable file name"},
        {"SEND con " + a + " " + p + " 1000", "__con", "DCC get of __con from bob completed", 1000},
        {"SEND run.exe " + a + " " + p + " 1000", "", "* Ignoring illegal file send from bob (run.exe)"},
        {"SEND port0 " + a + " 0 1000", "", "no valid address or port"},
        {"SEND port70000 " + a + " 70000 1000", "", "no valid address or port"},
        {"SEND noaddr 0 " + p + " 1000", "", "no valid address or port"},
        {"SEND negative " + a + " " + p + " -5", "negative", "DCC get of negative from bob completed", 1000},
        {"SEND huge " + a + " " + p + " 99999999999999999999", "",
         "* Ignoring DCC send of huge from bob: its size is more than the file system can hold"},
        {"SEND nosize " + a + " " + p, "nosize", "DCC get of nosize from bob completed", 1000},
        {"SEND \"c\rr.txt\" " + a + " " + p + " 1000", "cr.txt", "DCC get of cr.txt from bob completed", 1000},
        {"SEND short " + a + " " + p + " 10", "short", "DCC get of short from bob completed", 10},
        {"SEND big " + a + " " + p + " 5368709120", "big", "DCC get of big from bob incomplete!", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offer);
        output_.Lines.clear();
        Offer("bob", c.offer);
        EXPECT_TRUE(WaitSaw(c.line));
        if (c.line.find("completed") != std::string::npos) {
            EXPECT_FALSE(Saw("incomplete"));
        }
        if (!c.saved.empty()) {
            const std::string path = downloads_ + c.saved;
            EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
            if (c.size >= 0) {
                EXPECT_EQ(ExistingFileSize(path), c.size);
            }
            EXPECT_EQ(kvtest::ModeOf(path) & 0111, 0);
        }
    }
    EXPECT_EQ(Listing(root_), (std::vector<std::string>{"dl", "outside"}));
    EXPECT_EQ(Listing(root_ + "/outside"), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(Listing(downloads_), (std::vector<std::string>{"....evil", "....win.ini", "__con", "big", "cr.txt",
                                                              "etcpasswd", "negative", "nosize", "short"}));
}

// A symbolic link already in the folder is never written through, neither
// as the file nor as the sender's subfolder; a nick with "/" stays inside.
TEST_F(DccOffers, SymbolicLinksInTheFolderAreNotFollowed)
{
    SendingPeer peer(100);
    ASSERT_EQ(::symlink((root_ + "/outside/target.txt").c_str(), (downloads_ + "link").c_str()), 0);
    Offer("bob", "SEND link " + kLoopback + " " + peer.Port() + " 100");
    EXPECT_TRUE(WaitSaw("symbolic link"));

    profile_.Profile.WriteBool("DCC", "PathNick", true);
    ASSERT_EQ(::symlink((root_ + "/outside").c_str(), (downloads_ + "mallory").c_str()), 0);
    Offer("mallory", "SEND target.txt " + kLoopback + " " + peer.Port() + " 100");
    EXPECT_TRUE(WaitSaw("refused"));

    output_.Lines.clear();
    Offer("../up", "SEND file " + kLoopback + " " + peer.Port() + " 100");
    EXPECT_TRUE(WaitSaw("DCC get of file from ../up completed"));
    EXPECT_EQ(ExistingFileSize(downloads_ + "..up/file"), 100);

    EXPECT_EQ(kvtest::ReadBytes(root_ + "/outside/target.txt"), "keep me");
    EXPECT_EQ(Listing(root_ + "/outside"), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(peer.connections, 1);
}

// RESUME and ACCEPT act only on the offer they name, within its size.
TEST_F(DccOffers, ResumeAndAcceptMatchOnlyTheirOffer)
{
    profile_.Profile.WriteString("General", "ServerIP", "2");
    s_->DccAddress = "127.0.0.1";
    const std::string file = root_ + "/outside/send.bin";
    kvtest::WriteBytes(file, std::string(4096, 'a'));
    ASSERT_TRUE(s_->OfferDccSend("bob", file));
    const std::vector<TDccSocket*> offers = s_->Dcc->Items();
    ASSERT_EQ(offers.size(), 1u);
    const std::string port = std::to_string(offers[0]->Port);
    s_->Sent.clear();
    Offer("bob", "RESUME file.ext 1 100 T");          // no such port
    Offer("eve", "RESUME file.ext " + port + " 100 T"); // another nick
    Offer("bob", "RESUME file.ext " + port + " 4097 T"); // past the end
    Offer("bob", "RESUME file.ext " + port + " -1 T");
    EXPECT_EQ(s_->Sent, "");
    Offer("bob", "RESUME file.ext " + port + " 4096 T");
    EXPECT_EQ(s_->SentLines(), std::vector<std::string>{"PRIVMSG bob :\x01" "DCC ACCEPT file.ext " + port + " 4096 T\x01"});
    EXPECT_EQ(offers[0]->ResumePosition, 4096);

    // An ACCEPT nobody asked for connects nothing.
    SendingPeer peer(10);
    Offer("bob", "ACCEPT file.ext " + peer.Port() + " 0 T");
    EXPECT_TRUE(kvtest::StaysFalseFor([&] { return peer.connections > 0; }, 200));
    EXPECT_EQ(peer.connections, 0);
}

// A receiver that acknowledges part of a file and goes: the send is
// incomplete, never done, though every byte was handed to the network.
TEST_F(DccOffers, SendClosedEarlyIsIncomplete)
{
    QTcpSocket peer;
    QByteArray got;
    ASSERT_NO_FATAL_FAILURE(ReceiveSend(peer, got));
    const char ack[4] = {0, 0, 0x27, 0x10}; // 10000 bytes
    peer.write(ack, 4);
    peer.flush();
    peer.disconnectFromHost();
    EXPECT_TRUE(WaitSaw("DCC send of send.bin to bob incomplete!"));
    EXPECT_FALSE(Saw("completed"));
}

// A receiver that acknowledges the whole file and waits for the sender to
// close (as irssi does): the sender closes and the send is done.
TEST_F(DccOffers, SendEndsAtTheAcknowledgementOfTheWholeFile)
{
    QTcpSocket peer;
    QByteArray got;
    ASSERT_NO_FATAL_FAILURE(ReceiveSend(peer, got));
    const char half[4] = {0, 0, char(0xC3), 0x50}; // 50000 bytes
    peer.write(half, 4);
    peer.flush();
    EXPECT_TRUE(kvtest::StaysFalseFor([&] { return Saw("DCC send of send.bin"); }, 200));
    EXPECT_FALSE(Saw("DCC send of send.bin"));
    const char all[4] = {0, 1, char(0x86), char(0xA0)}; // 100000 bytes
    peer.write(all, 4);
    peer.flush();
    EXPECT_TRUE(WaitSaw("DCC send of send.bin to bob completed"));
    EXPECT_TRUE(kvtest::WaitFor([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(got.size(), 100000);
}

// A host name as the own DCC address is resolved before any offer carries
// it; until then offers are refused rather than sent with a bad number.
TEST_F(DccOffers, OwnHostNameIsResolvedBeforeItIsOffered)
{
    s_->DccAddress = "localhost";
    EXPECT_FALSE(s_->OfferDccChat("bob"));
    EXPECT_TRUE(Saw("* DCC: the own address \"localhost\" is not a resolved IPv4 address"));
    EXPECT_EQ(s_->Sent, "");
    ResolveDccAddress(s_);
    ASSERT_TRUE(kvtest::WaitFor([&] { return s_->DccAddress == "127.0.0.1"; })) << s_->DccAddress;
    ASSERT_TRUE(s_->OfferDccChat("bob"));
    EXPECT_NE(s_->Sent.find("DCC CHAT chat 2130706433 "), std::string::npos) << s_->Sent;
}

// Listening ports are capped, and one nobody takes up closes by itself.
TEST_F(DccOffers, WaitingOffersAreCappedAndExpire)
{
    s_->DccAddress = "127.0.0.1";
    for (int i = 0; i < MaxDccListening; ++i)
        ASSERT_TRUE(s_->OfferDccChat("nick" + std::to_string(i)));
    EXPECT_FALSE(s_->OfferDccChat("onemore"));
    EXPECT_TRUE(Saw("* DCC: " + std::to_string(MaxDccListening) + " offers are waiting already"));
    EXPECT_EQ(s_->Dcc->ListeningCount(), MaxDccListening);
    delete s_;

    s_ = new RecordingServer(&list_);
    s_->SetProfile(&profile_.Profile);
    s_->DccAddress = "127.0.0.1";
    DccListOf(*s_).ListenTimeoutMs = 50;
    const std::string file = root_ + "/outside/target.txt";
    ASSERT_TRUE(s_->OfferDccSend("bob", file));
    EXPECT_EQ(s_->Dcc->ListeningCount(), 1);
    EXPECT_TRUE(WaitSaw("DCC send of target.txt to bob incomplete!"));
    EXPECT_EQ(s_->Dcc->ListeningCount(), 0);
    EXPECT_EQ(kvtest::ReadBytes(file), "keep me");
}

// One peer cannot hold more than its share of sockets and dialogs.
TEST_F(DccOffers, OnePeerIsCapped)
{
    QTcpServer silent; // accepts and never sends: the transfers stay open
    silent.listen(QHostAddress::LocalHost);
    const std::string p = std::to_string(silent.serverPort());
    for (int i = 0; i < MaxDccPerPeer + 2; ++i)
        Offer("bob", "SEND f" + std::to_string(i) + " " + kLoopback + " " + p + " 100");
    EXPECT_EQ(s_->Dcc->OpenCountOf("bob"), MaxDccPerPeer);
    EXPECT_TRUE(Saw("* DCC: bob has " + std::to_string(MaxDccPerPeer) + " connections open already"));
    Offer("carol", "SEND c " + kLoopback + " " + p + " 100");
    EXPECT_EQ(s_->Dcc->OpenCountOf("carol"), 1);
}

class DccRequests : public DccOffers {
protected:
    DccRequests() : DccOffers("") { profile_.Profile.WriteInteger("DCC", "FileReq", 0); }
    kvtest::RecordingDccWindows dcc_;
};

// The dialog answers later, from the event loop; the session meanwhile goes
// on with its lines, and the answer finds the session by its id.
TEST_F(DccRequests, DialogsAnswerLaterAndFindTheirSession)
{
    SendingPeer peer(50);
    dcc_.FileAnswer.Result = 1;
    dcc_.FileAnswer.Path = downloads_ + "renamed?.bin";
    Offer("bob", "SEND orig.bin " + kLoopback + " " + peer.Port() + " 50");
    ASSERT_EQ(dcc_.FileRequests.size(), 1u);
    EXPECT_EQ(dcc_.FileRequests[0].Path, downloads_ + "orig.bin");
    EXPECT_EQ(dcc_.FileRequests[0].ServerId, s_->Handle());
    Receive(":bob!u@h PRIVMSG me :still talking");
    EXPECT_TRUE(WaitSaw("DCC get of renamed.bin from bob completed"));
    EXPECT_EQ(ExistingFileSize(downloads_ + "renamed.bin"), 50);

    // Unanswered requests are capped per peer; a session gone before the
    // answer makes the answer do nothing.
    dcc_.Answer = false;
    for (int i = 0; i < MaxDccRequestsPerPeer + 1; ++i)
        Offer("eve", "SEND x" + std::to_string(i) + " " + kLoopback + " " + peer.Port() + " 50");
    EXPECT_EQ(int(dcc_.Waiting.size()), MaxDccRequestsPerPeer);
    EXPECT_TRUE(Saw("too many offers from eve"));
    delete s_;
    s_ = nullptr;
    TDccAnswer yes;
    yes.Result = 1;
    yes.Path = downloads_ + "late";
    for (auto& done : dcc_.Waiting)
        done(yes);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(downloads_ + "late")));
}

// An offer that is asked about or taken flashes the minimised application;
// one refused before that does not.
TEST_F(DccRequests, OffersFlashTheApplicationUnlessRefusedFirst)
{
    kvtest::RecordingEffects effects;
    dcc_.Answer = false;
    const std::string at = kLoopback + " 5000";
    struct Row {
        int chatReq, fileReq;
        std::string offer;
        int flashes;
    };
    const Row rows[] = {
        {0, 0, "CHAT chat " + at, 1},            // asked
        {0, 0, "SEND a.txt " + at + " 10", 1},    // asked
        {1, 0, "CHAT chat " + at, 0},            // all chats refused
        {0, 1, "SEND b.txt " + at + " 10", 0},    // all files refused
        {0, 0, "SEND c.exe " + at + " 10", 0},    // a refused extension
        {0, 0, "CHAT chat 0 5000", 0},           // no address
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.offer);
        profile_.Profile.WriteInteger("DCC", "ChatReq", r.chatReq);
        profile_.Profile.WriteInteger("DCC", "FileReq", r.fileReq);
        effects.Flashes = 0;
        Offer("peer" + std::to_string(&r - rows), r.offer);
        EXPECT_EQ(effects.Flashes, r.flashes);
    }
    EXPECT_EQ(dcc_.ChatRequests.size(), 1u);
    EXPECT_EQ(dcc_.FileRequests.size(), 1u);
    dcc_.Waiting.clear();
}

TEST_F(DccRequests, IgnoreUserAddsAnIgnoreEntry)
{
    SendingPeer peer(50);
    dcc_.ChatAnswer.Result = 5;
    profile_.Profile.WriteInteger("DCC", "ChatReq", 0);
    Offer("bob", "CHAT chat " + kLoopback + " " + peer.Port());
    ASSERT_TRUE(kvtest::WaitFor([&] { return Saw("* bob is now ignored"); }));
    output_.Lines.clear();
    Offer("bob", "CHAT chat " + kLoopback + " " + peer.Port());
    EXPECT_TRUE(kvtest::StaysFalseFor([&] { return peer.connections > 0; }, 200));
    EXPECT_EQ(dcc_.ChatRequests.size(), 1u);
    EXPECT_EQ(peer.connections, 0);
}

} // namespace
