// Typed lines from a channel window against a real ngircd, as a second raw
// client on the channel receives them: plain lines, every piece of a long
// line (ASCII and UTF-8), a two-line paste, "/" alone, Ctrl+Enter, a typed
// unknown command and a line replaced by the script's "OnInput".
#include <gtest/gtest.h>

#include <QClipboard>
#include <QTcpSocket>
#include <QTest>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "core/SessionTestSupport.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"
#include "ui/IRCEdit.h"

namespace {

constexpr int kNetTimeout = 60000;

// The second client, written raw; keeps the lines it received.
class Watcher {
public:
    bool Register(const kvtest::NgircdServer& server)
    {
        socket_.connectToHost(server.Host(), server.Port());
        if (!socket_.waitForConnected(kvtest::kWaitCap))
            return false;
        Send("NICK watcher");
        Send("USER watcher 0 * :watcher");
        return WaitFor(" 001 watcher ");
    }
    void Send(const std::string& line) { socket_.write(QByteArray::fromStdString(line + "\r\n")); }
    bool WaitFor(const std::string& needle, int timeoutMs = kNetTimeout)
    {
        return kvtest::WaitFor([&] { Read(); return seen_.find(needle) != std::string::npos; }, timeoutMs);
    }
    // The texts of the PRIVMSGs to Target received so far, in order.
    std::vector<std::string> Messages(const std::string& target)
    {
        Read();
        std::vector<std::string> r;
        const std::string marker = " PRIVMSG " + target + " :";
        size_t from = 0;
        for (size_t lf; (lf = seen_.find("\r\n", from)) != std::string::npos; from = lf + 2) {
            const std::string line = seen_.substr(from, lf - from);
            EXPECT_LE(line.size() + 2, 512u) << line;
            const size_t at = line.find(marker);
            if (line.rfind(":kvtester!", 0) == 0 && at != std::string::npos)
                r.push_back(line.substr(at + marker.size()));
        }
        return r;
    }

private:
    void Read() { seen_ += socket_.readAll().toStdString(); }
    QTcpSocket socket_;
    std::string seen_;
};

class ChatWindowNet : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
        profile_ = std::make_unique<kvtest::TempProfile>(
            "[IRC]\r\nnick=kvtester\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" +
            std::to_string(ngircd_.Port()) + "\r\nemail=kvuser\r\nrealname=Kelvarn Test\r\n");
        s = new kvtest::RecordingServer(List.get());
        s->SetProfile(&profile_->Profile);
        s->Port = ngircd_.Port();
        s->Connect();
        ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
        ASSERT_TRUE(watcher_.Register(ngircd_));
        watcher_.Send("JOIN #kv");
        ASSERT_TRUE(watcher_.WaitFor(" JOIN :#kv"));
        s->Join("#kv", "");
        ASSERT_TRUE(watcher_.WaitFor(":kvtester!"));
        // The channel record and its window, made through the window interface.
        window = s->Channels->AddChannel("#kv")->Window;
        ASSERT_NE(window, nullptr);
        form = window->Form;
        Link.SetActiveChild(form);
    }

    // The sessions go before the profile they read.
    void TearDown() override { List.reset(); }

    void Type(const std::string& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        form->EdtCommand->SetText(text);
        QTest::keyClick(form->EdtCommand, Qt::Key_Return, mods);
    }
    // Waits until the watcher has N messages on Target.
    std::vector<std::string> Received(size_t n, const std::string& target = "#kv")
    {
        kvtest::WaitFor([&] { return watcher_.Messages(target).size() >= n; }, kNetTimeout);
        return watcher_.Messages(target);
    }

    kvtest::NgircdServer ngircd_;
    std::unique_ptr<kvtest::TempProfile> profile_;
    Watcher watcher_;
    kvtest::RecordingServer* s = nullptr;
    TWindow* window = nullptr;
    TFtmIRC* form = nullptr;
};

// The original text of pieces: each but the last without the "-" that the
// cut added (the texts sent here hold no "-" of their own).
std::string Joined(const std::vector<std::string>& pieces)
{
    std::string r;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string p = pieces[i];
        if (i + 1 < pieces.size() && !p.empty() && p.back() == '-')
            p.pop_back();
        r += p;
    }
    return r;
}

bool ValidUtf8(const std::string& s)
{
    const QByteArray bytes = QByteArray::fromStdString(s);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

TEST_F(ChatWindowNet, TypedLinesArriveByteForByte)
{
    Type("hello there \x02" "bold\x02");
    EXPECT_EQ(Received(1), std::vector<std::string>{"hello there \x02" "bold\x02"});
    EXPECT_EQ(wintest::Newest(form), "<kvtester> hello there \x02" "bold\x02");
    EXPECT_EQ(form->History[0], "hello there \x02" "bold\x02");

    const size_t sentBefore = s->Sent.size();
    Type("/");
    Type("/not a command", Qt::ControlModifier);
    EXPECT_EQ(Received(2).back(), "/not a command") << "Ctrl+Enter sends a \"/\" line as text";
    EXPECT_EQ(s->Sent.substr(sentBefore).find("PRIVMSG #kv :/\r\n"), std::string::npos)
        << "\"/\" alone sends nothing";

    Type("/PRIVMSG watcher typed raw");
    EXPECT_EQ(Received(1, "watcher"), std::vector<std::string>{"typed raw"}) << "an unknown command goes raw";

    Type("//ShowMessage('x')");
    EXPECT_EQ(Link.ShortScripts, std::vector<std::string>{"ShowMessage('x')"});

    kvtest::FakeScriptHost script;
    script.OnEvent = [](const std::string& name) {
        if (name == "OnInput")
            ScriptText = "replaced by the script";
    };
    Type("original");
    EXPECT_EQ(Received(3).back(), "replaced by the script");
}

TEST_F(ChatWindowNet, CommandsActOnTheWindowTheyAreTypedIn)
{
    Type("/me waves");
    EXPECT_EQ(Received(1), std::vector<std::string>{"\x01" "ACTION waves\x01"});
    EXPECT_EQ(wintest::Newest(form), "* kvtester waves");
    EXPECT_EQ(form->History[0], "/me waves");

    // A line with a secret is sent whole, shown masked and kept out of the history.
    Type("/msg watcher pass s3cret");
    EXPECT_EQ(Received(1, "watcher"), std::vector<std::string>{"pass s3cret"});
    EXPECT_EQ(wintest::Newest(form), "-> *watcher* pass ******");
    Type("/j #kvkeyed sekrit");
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->Channels->FindChannel("#kvkeyed") != nullptr; }, kNetTimeout));
    EXPECT_EQ(form->History[0], "/me waves");
    for (int i = 0; i < form->History.Count(); ++i) {
        EXPECT_EQ(form->History[i].find("s3cret"), std::string::npos);
        EXPECT_EQ(form->History[i].find("sekrit"), std::string::npos);
    }

    // The channel of the window: the watcher came first and holds the op.
    Link.SetActiveChild(form); // the new channel's window came up meanwhile
    Type("/onotice ops only");
    EXPECT_EQ(wintest::Newest(form), "* You don't have op or subop status");
}

TEST_F(ChatWindowNet, LongLinesArriveInWholePieces)
{
    std::string ascii;
    for (int i = 0; ascii.size() < 1500; ++i)
        ascii += char('a' + i % 26);
    std::string utf8;
    const char* chars[] = {"\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "z"};
    for (int i = 0; utf8.size() < 1500; ++i)
        utf8 += chars[i % 4];

    size_t expected = 0;
    for (const std::string& text : {ascii, utf8}) {
        SCOPED_TRACE(text == ascii ? "ASCII" : "UTF-8");
        const std::vector<std::string> pieces = SplitLongLine(text, MessagePieceLimit(*s, "#kv"));
        ASSERT_GE(pieces.size(), 4u);
        Type(text);
        expected += pieces.size();
        std::vector<std::string> got = Received(expected);
        got.erase(got.begin(), got.end() - std::ptrdiff_t(pieces.size()));
        EXPECT_EQ(got, pieces);
        EXPECT_EQ(Joined(got), text);
        for (const std::string& p : got)
            EXPECT_TRUE(ValidUtf8(p)) << p;
    }
}

TEST_F(ChatWindowNet, TwoLinePasteSendsTypedTextFirst)
{
    form->EdtCommand->SetText("typed");
    QApplication::clipboard()->setText("first line\r\nsecond line\r\n");
    form->EdtCommand->Paste();
    EXPECT_EQ(Received(3), (std::vector<std::string>{"typed", "first line", "second line"}));
    EXPECT_EQ(form->EdtCommand->Text(), "");
}

TEST_F(ChatWindowNet, WindowClosedDuringThePiecesStopsTheRest)
{
    const std::string text(1500, 'q');
    form->EdtCommand->SetText(text);
    const QPointer<TFtmIRC> alive(form);
    QTimer::singleShot(200, [this] { delete s; }); // the session ends during the first wait
    QTest::keyClick(form->EdtCommand, Qt::Key_Return);
    wintest::Settle();
    EXPECT_LE(watcher_.Messages("#kv").size(), 1u);
    EXPECT_EQ(List->Count(), 0);
    EXPECT_TRUE(alive.isNull()) << "the channel window went with its session";
}

} // namespace
