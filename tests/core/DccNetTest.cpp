// Two sessions on a real ngircd offering each other DCC chats and files:
// lines both ways, a 10 MB file moved byte for byte with and without
// acknowledgements, and a transfer resumed from the middle.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DccTestSupport.h"
#include "SessionTestSupport.h"
#include "core/DCC.h"
#include "core/ExtensionServices.h"
#include "core/ServerList.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"

namespace {

using kvtest::RecordingServer;

constexpr int kTimeout = 60000;

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Each 32-bit
// value fills four bytes, lowest first, and the inner bound cuts the last value short: for n = 6
// the second value supplies only two bytes.
std::string RandomBytes(size_t n)
{
    std::string r(n, '\0');
    QRandomGenerator g(20);
    for (size_t i = 0; i < n; i += 4) {
        const uint32_t v = g.generate();
        for (size_t k = 0; k < 4 && i + k < n; ++k)
            r[i + k] = char(v >> (8 * k));
    }
    return r;
}

// Records what the core tells the plug-in host. The host itself lives
// above the core; its own tests load real plug-ins.
class RecordingPluginHost : public IPluginHost {
public:
    // Holds copies of the notification's fields, so a test can read them after the call that
    // delivered the block has returned.
    struct SendDone {
        std::string Nick, Path;
        uint32_t FileSize, Speed;
    };
    // Installing the recorder hands back the host it replaces, and the destructor puts that one
    // back. Recorders that overlap must therefore be destroyed in reverse order.
    RecordingPluginHost() : previous_(SetPluginHost(this)) {}
    ~RecordingPluginHost() override { SetPluginHost(previous_); }
    IPluginCommand* FindCommand(const std::string&) override { return nullptr; }
    bool CallCommandHooks(TServer*, const std::string&, const std::string&, const std::string&,
                          const std::string&) override
    {
        return false;
    }
    bool CallNumericHooks(TServer*, int32_t, const std::string&, const std::string&, const std::string&) override
    {
        return false;
    }
    void CallTransferHooks(const std::string& FileName, const std::string& PeerName) override
    {
        Transfers.push_back(FileName + " " + PeerName);
    }
    int32_t CallConverse(int32_t Code, void* Data) override
    {
        Codes.push_back(Code);
        // What Data points to depends on Code, so it is cast only for the one code whose block
        // type is known here; other codes are just recorded.
        if (Code == CV_DCCSENDDONE) {
            const auto* b = static_cast<const TDccSendDoneBlock*>(Data);
            Sends.push_back({b->Nick, b->Path, b->FileSize, b->Speed});
        }
        return 0;
    }
    std::vector<std::string> Transfers;
    std::vector<int32_t> Codes;
    std::vector<SendDone> Sends;

private:
    IPluginHost* previous_;
};

class DccNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
        downloads_ = dir_.path().toStdString() + "/downloads/";
        saved_ = DownloadsFolder;
        // DownloadsFolder is global, so the old value is kept for TearDown. The folder itself is
        // not created here, and a test that needs files in it beforehand has to make it.
        DownloadsFolder = downloads_;
    }
    void TearDown() override { DownloadsFolder = saved_; }

    RecordingServer* Session(const std::string& nick, const std::string& extra = "")
    {
        // The extra text follows the [DCC] keys, so a bare key such as "Turbo=1" lands in that
        // section; other sections need their own header. The fixed loopback address is what the
        // offers carry, and the request settings let them be taken without a dialog.
        profiles_.push_back(std::make_unique<kvtest::TempProfile>(
            "[IRC]\r\nnick=" + nick + "\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" +
            std::to_string(ngircd_.Port()) + "\r\nemail=u\r\nrealname=R\r\n[General]\r\nServerIP=2\r\n"
            "IPSpecify=127.0.0.1\r\n[DCC]\r\nFileReq=2\r\nChatReq=2\r\nExists=0\r\nStartPort=20000\r\n"
            "EndPort=40000\r\n" + extra));
        auto* s = new RecordingServer(&list_);
        s->SetProfile(&profiles_.back()->Profile);
        s->Port = profiles_.back()->Profile.Port();
        s->Connect();
        // An ASSERT cannot be used in a function that returns a value, so a failed log-on is only
        // recorded and the session is returned all the same.
        EXPECT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kTimeout));
        return s;
    }
    bool Saw(const std::string& part) const { return kvtest::AnyHolds(output_.Texts(), part); }
    bool LinesHave(TDccSocket* d, const std::string& text) { return dcc_.LinesHave(d, text); }
    // Failure text for the waits: all output lines, then each transfer's statuses and last
    // reported byte count, to show how far it got.
    std::string Shown() const
    {
        std::string r;
        for (const std::string& line : output_.Texts())
            r += line + "\n";
        for (const auto& [d, entry] : dcc_.Entries) {
            r += "transfer:";
            for (const std::string& status : entry.Statuses)
                r += " " + status;
            r += " (" + std::to_string(entry.ProgressBytes) + " bytes at the last report)\n";
        }
        return r;
    }
    // Waits until the server holds none of Nicks (a freed session's quit
    // may reach it after the next session's nick).
    void WaitUntilGone(const std::string& nicks)
    {
        // A new nick for each check avoids a clash with an earlier checker whose quit the server
        // may not have handled yet.
        const std::string name = "checker" + std::to_string(++checks_);
        kvtest::RawIrcClient checker(name);
        ASSERT_TRUE(checker.Register(ngircd_));
        // ISON answers with those of Nicks that are on; with none, "303 name :".
        ASSERT_TRUE(kvtest::WaitFor(
            [&] {
                // Each reply describes only the moment it was sent, so the question is repeated
                // until an empty one comes. The line end right after the colon matters: a reply
                // that still lists "alice" does not match.
                checker.Send("ISON " + nicks);
                return checker.WaitFor(" 303 " + name + " :\r\n", 500);
            },
            kTimeout))
            << checker.Seen();
    }
    // Sends File from a to b and waits for b's completion line.
    void Transfer(RecordingServer* a, const std::string& file, const std::string& name)
    {
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well. The checks search all output so far, so a second transfer of the same
        // name needs the lines cleared first.
        ASSERT_TRUE(a->OfferDccSend("bobby", file));
        ASSERT_TRUE(kvtest::WaitFor([&] { return Saw("DCC get of " + name + " from alice completed"); }, kTimeout))
            << Shown();
        EXPECT_TRUE(kvtest::WaitFor([&] { return Saw("DCC send of " + name + " to bobby completed"); }, kTimeout))
            << Shown();
        EXPECT_FALSE(Saw("incomplete"));
    }

    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::RecordingDccWindows dcc_;
    kvtest::NgircdServer ngircd_;
    QTemporaryDir dir_;
    std::string downloads_, saved_;
    // Sessions keep a pointer to their Profile. Holding each one by unique_ptr keeps its address
    // fixed when the vector grows.
    std::vector<std::unique_ptr<kvtest::TempProfile>> profiles_;
    // Declared after the profiles, recorders and server, so it is destroyed before them.
    TServerList list_;
    int checks_ = 0;
};

TEST_F(DccNet, ChatLinesGoBothWays)
{
    RecordingServer* a = Session("alice");
    RecordingServer* b = Session("bobby");
    ASSERT_TRUE(a->OfferDccChat("bobby"));
    ASSERT_TRUE(kvtest::WaitFor([&] { return !dcc_.Of("alice").empty(); }, kTimeout));
    // Windows are found by the nick of the other side, so alice's own window is the one under
    // "bobby".
    TDccSocket* mine = dcc_.Of("bobby").at(0);  // alice's chat with bobby
    TDccSocket* theirs = dcc_.Of("alice").at(0); // bobby's chat with alice
    ASSERT_TRUE(kvtest::WaitFor([&] { return mine->IsConnected() && theirs->IsConnected(); }, kTimeout));
    EXPECT_TRUE(LinesHave(theirs, "Client: alice (127.0.0.1, Port " + std::to_string(mine->Port) + ")"));
    EXPECT_TRUE(LinesHave(mine, "DCC Chat connection established"));

    mine->SendChatLine("hello bobby\r\nnot a second line");
    // The literal is split because a hex escape takes in every hex digit after it, and the "AC" of
    // ACTION would be read as part of it.
    theirs->SendChatLine("\x01" "ACTION waves\x01");
    theirs->SendChatLine("hi alice");
    EXPECT_TRUE(kvtest::WaitFor([&] { return LinesHave(theirs, "<alice> hello bobby"); }, kTimeout));
    EXPECT_TRUE(kvtest::WaitFor([&] { return LinesHave(mine, "<bobby> hi alice"); }, kTimeout));
    // No wait is needed: the action was sent before "hi alice" on the same connection, and TCP
    // keeps the order.
    EXPECT_TRUE(LinesHave(mine, "* bobby waves"));
    EXPECT_FALSE(LinesHave(theirs, "<alice> not a second line"));

    b->Dcc->Release(theirs);
    EXPECT_TRUE(kvtest::WaitFor([&] { return LinesHave(mine, "* Connection Closed"); }, kTimeout));
}

TEST_F(DccNet, FinishedTransfersTellThePlugins)
{
    RecordingPluginHost plugins;
    const std::string file = dir_.path().toStdString() + "/told.bin";
    kvtest::WriteBytes(file, RandomBytes(300000));
    RecordingServer* a = Session("alice");
    Session("bobby");
    ASSERT_NO_FATAL_FAILURE(Transfer(a, file, "told.bin"));
    // The completion lines may be shown before the plug-in host has been told everything, so the
    // notifications get a wait of their own.
    ASSERT_TRUE(kvtest::WaitFor([&] { return plugins.Transfers.size() == 2 && !plugins.Sends.empty(); }, kTimeout));
    // The transfer hooks of both ends, then the send's own notification.
    std::sort(plugins.Transfers.begin(), plugins.Transfers.end());
    // The receiving end reports the saved path and alice, the sending end the source path and
    // bobby. Either may come first, so both lists are sorted before they are compared.
    std::vector<std::string> ends{downloads_ + "told.bin alice", file + " bobby"};
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(plugins.Transfers, ends);
    ASSERT_EQ(plugins.Sends.size(), 1u);
    EXPECT_EQ(plugins.Sends[0].Nick, "bobby");
    EXPECT_EQ(plugins.Sends[0].Path, file);
    EXPECT_EQ(plugins.Sends[0].FileSize, 300000u);
    EXPECT_EQ(plugins.Sends[0].Speed, 0u); // these windows measure no rate
    EXPECT_EQ(plugins.Codes, std::vector<int32_t>{CV_DCCSENDDONE});
}

// Acknowledged and turbo transfers of the same 10 MB file.
TEST_F(DccNet, TenMegabytesArriveByteForByte)
{
    const std::string data = RandomBytes(10 * 1024 * 1024 + 123);
    // The space in the name checks that a name of two words survives the offer and is saved whole.
    const std::string file = dir_.path().toStdString() + "/source file.bin";
    kvtest::WriteBytes(file, data);
    for (const bool turbo : {true, false}) {
        SCOPED_TRACE(turbo ? "turbo" : "acknowledged");
        // Without this the second round would find the first round's completion lines and stop
        // waiting at once.
        output_.Lines.clear();
        RecordingServer* a = Session("alice", turbo ? "Turbo=1\r\n" : "");
        RecordingServer* b = Session("bobby");
        ASSERT_NO_FATAL_FAILURE(Transfer(a, file, "source file.bin"));
        EXPECT_TRUE(kvtest::ReadBytes(downloads_ + "source file.bin") == data);
        // The recorder keeps the windows of earlier rounds, so the newest is taken from the back.
        TDccSocket* got = dcc_.Of("alice").back();
        // Only alice's profile sets Turbo, so the receiver must have learnt it from the offer.
        EXPECT_EQ(got->Turbo, turbo);
        EXPECT_GT(dcc_.Entries[got].Progress, 1);
        EXPECT_TRUE(dcc_.Entries[got].Ended);
        EXPECT_FALSE(dcc_.Entries[got].Failed);
        delete a;
        delete b;
        // The next round's sessions take the same nicks.
        ASSERT_NO_FATAL_FAILURE(WaitUntilGone("alice bobby"));
    }
}

TEST_F(DccNet, ResumeFromTheMiddle)
{
    const std::string data = RandomBytes(10 * 1024 * 1024);
    const std::string file = dir_.path().toStdString() + "/resume.bin";
    kvtest::WriteBytes(file, data);
    ASSERT_EQ(::mkdir(downloads_.c_str(), 0700), 0);
    // The partial file is a true prefix of the data, 5242887 bytes long, so the finished file
    // matches only if the rest is joined on at exactly that offset.
    kvtest::WriteBytes(downloads_ + "resume.bin", data.substr(0, 5 * 1024 * 1024 + 7));
    RecordingServer* a = Session("alice");
    RecordingServer* b = Session("bobby");
    ASSERT_NO_FATAL_FAILURE(Transfer(a, file, "resume.bin"));
    EXPECT_TRUE(kvtest::ReadBytes(downloads_ + "resume.bin") == data);
    // A download started again from zero would also give the right content; the RESUME and ACCEPT
    // in the sent text show that it really was resumed.
    EXPECT_NE(b->Sent.find("\x01" "DCC RESUME file.ext "), std::string::npos);
    EXPECT_NE(a->Sent.find("\x01" "DCC ACCEPT file.ext "), std::string::npos);
    TDccSocket* got = dcc_.Of("alice").back();
    EXPECT_EQ(dcc_.Entries[got].Statuses.at(0), "Requesting resume from " + FormatByteSize(5 * 1024 * 1024 + 7) + "...");
}

// A transfer of a few hundred blocks tells its windows how far it is in
// hundredths of the file (and every fifth of a second), not per block, and
// both windows end on the full count.
TEST_F(DccNet, ProgressGoesToTheWindowsInHundredthsNotPerBlock)
{
    constexpr int64_t size = 32 * 1024 * 1024;
    const std::string file = dir_.path().toStdString() + "/big.bin";
    kvtest::WriteBytes(file, RandomBytes(size_t(size)));
    RecordingServer* a = Session("alice");
    RecordingServer* b = Session("bobby");
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(Transfer(a, file, "big.bin"));
    // The time covers the whole transfer with its waits, and so allows for every timed report.
    // With a report each 200 ms, a run of 1000 ms may have 100 + 3 + 5 = 108, well below the 273
    // that one per block would give.
    const int64_t ms = clock.elapsed();
    ASSERT_EQ(kvtest::ReadBytes(downloads_ + "big.bin").size(), size_t(size));
    const auto& got = dcc_.Entries[dcc_.Of("alice").back()];
    const auto& sent = dcc_.Entries[dcc_.Of("bobby").back()];
    EXPECT_GT(got.Progress, 1);
    // The blocks read are at least size / DccReadLimit (273).
    EXPECT_LE(got.Progress, 100 + 3 + ms / DccProgressMs) << ms << " ms";
    // Reports are thinned out, so the last one must still carry the full size, or a window would
    // stay short of the end.
    EXPECT_EQ(got.ProgressBytes, size);
    EXPECT_EQ(sent.ProgressBytes, size);
    delete a;
    delete b;
}

} // namespace
