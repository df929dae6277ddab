// The Finger window against the client's own finger server and small
// loopback peers: the reply shown line by line, cancelling, look-up
// failures, the address rule, and replies that end without a line feed or
// hold an endless line.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/FrmFingerSource.h"
#include "dialogs/KelvFinger.h"
#include "support/ClientProcess.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"
#include "ui/FingerServer.h"
#include "ui/gconsole.h"
#include "utils/IRCText.h"

namespace {

// Runs the Finger window and its client over real sockets on the loopback address. The peers live
// in the test's own process and listen on a port the system picks, which is handed to FingerCli1
// before StartFinger. The tests then wait until the form is no longer busy, or until the peer has
// seen the request, and compare the console's lines and the status bar. Message boxes are caught
// by a recorder, so a refused address does not block the run.
constexpr int kTimeout = 60000;

// Gives the console's content as plain text, one string per line. An empty line comes back as a
// single space, which is why the expected lists hold " ".
std::vector<std::string> Shown(const TFrmFinger& form)
{
    std::vector<std::string> lines;
    for (int i = 0; i < form.FingerWin->Lines.Count(); ++i)
        lines.push_back(form.FingerWin->Lines.GetLines(i).Text());
    return lines;
}

std::string Status(const TFrmFinger& form) { return form.StatusBar1->text().toStdString(); }

// A peer that reads the request, sends Reply and closes (or stays silent
// and open when Reply is null).
class OneShotPeer {
public:
    explicit OneShotPeer(std::optional<std::string> Reply) : reply_(std::move(Reply))
    {
        // Port 0 lets the system choose a free port; Port() reads the number it chose.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                // A request may arrive in several pieces, so it is collected and answered only
                // once its line feed is there.
                Request += s->readAll().toStdString();
                if (reply_ && Request.find('\n') != std::string::npos) {
                    s->write(QByteArray::fromStdString(*reply_));
                    // Closes after the pending bytes have been written, so even a reply of several
                    // buffers goes out whole.
                    s->disconnectFromHost();
                }
            });
        });
    }
    uint16_t Port() const { return server_.serverPort(); }
    std::string Request;

private:
    std::optional<std::string> reply_;
    // Declared last and so destroyed first: its sockets are its children and go with it, before
    // the members their handlers use.
    QTcpServer server_;
};

class FingerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = std::make_unique<TFrmFinger>();
        form_->show();
    }
    bool WaitIdle() { return kvtest::WaitFor([&] { return !form_->Busy(); }, kTimeout); }

    // Declared before the form, so it is still there while the form is destroyed.
    kvtest::RecordingMessageBox boxes_;
    std::unique_ptr<TFrmFinger> form_;
};

TEST_F(FingerWindow, ShowsTheServersReplyAndGivesTheControlsBack)
{
    QTemporaryDir dir;
    // The empty line between Plan and Mail is not part of the reply: the expected lines have Mail
    // directly after Plan.
    kvtest::WriteDataFile(dir.path(), "finger.txt", "[bob]\r\nPlan=writing a client\r\n\r\nMail=bob at example\r\n");
    TFingerServer server;
    ASSERT_TRUE(server.Activate(dir.filePath("finger.txt").toStdString(), 0)) << server.ErrorText();
    form_->FingerCli1->Port = server.Port();

    form_->StartFinger("bob@127.0.0.1");
    // Checked before any waiting: StartFinger itself marks the form busy and switches the
    // controls.
    EXPECT_TRUE(form_->Busy());
    EXPECT_FALSE(form_->BtnFinger->isEnabled());
    EXPECT_FALSE(form_->Address->isEnabled());
    EXPECT_TRUE(form_->BtnCancel->isEnabled());
    ASSERT_TRUE(WaitIdle()) << Status(*form_);

    // The reply's lines; the server's closing empty line and the window's
    // own show blank.
    const std::vector<std::string> expected{"Plan=writing a client", "Mail=bob at example", " ", " "};
    EXPECT_EQ(Shown(*form_), expected);
    EXPECT_EQ(Status(*form_), "Session Complete");
    EXPECT_EQ(form_->Host(), "127.0.0.1");
    EXPECT_EQ(form_->Address->currentText().toStdString(), "bob@127.0.0.1");
    EXPECT_TRUE(form_->BtnFinger->isEnabled());
    EXPECT_TRUE(form_->Address->isEnabled());
    EXPECT_FALSE(form_->BtnCancel->isEnabled());
}

TEST_F(FingerWindow, CancelEndsAQueryThePeerNeverAnswers)
{
    OneShotPeer silent(std::nullopt);
    form_->FingerCli1->Port = silent.Port();
    form_->StartFinger("alice@127.0.0.1");
    // Only the user part goes over the wire, ended by CR LF; the host is used for connecting.
    // Waiting for it makes sure that the cancel hits a query already sent.
    ASSERT_TRUE(kvtest::WaitFor([&] { return silent.Request == "alice\r\n"; }, kTimeout)) << silent.Request;
    EXPECT_EQ(Status(*form_), "Attempting to finger alice@127.0.0.1...");
    QTest::mouseClick(form_->BtnCancel, Qt::LeftButton);
    EXPECT_EQ(Status(*form_), "Session Aborted");
    EXPECT_FALSE(form_->Busy());
    // The closing socket could still report an end after the abort; the status is watched for 50
    // ms to show that none overwrites it.
    EXPECT_TRUE(kvtest::StaysFalseFor([&] { return Status(*form_) != "Session Aborted"; }, 50))
        << "a done report followed the abort: " << Status(*form_);
}

TEST_F(FingerWindow, AnUnknownHostShowsTheLookUpsErrorText)
{
    // The .invalid domain is reserved and never resolves, so the test does not depend on a real
    // name.
    form_->StartFinger("alice@no-such-host.invalid");
    EXPECT_EQ(Status(*form_), "Trying no-such-host.invalid...");
    ASSERT_TRUE(WaitIdle());
    std::string unknown;
    SocketErrorText(11001, unknown);
    std::string failure;
    SocketErrorText(11002, failure);
    // Either text is accepted, since a resolver that cannot reach a name server may report a
    // temporary failure and not an unknown host.
    EXPECT_TRUE(Status(*form_) == unknown || Status(*form_) == failure) << Status(*form_);
    EXPECT_TRUE(Shown(*form_).empty());
}

TEST_F(FingerWindow, RepliesWithoutAFinalLineFeedOrWithAnEndlessLine)
{
    struct Case {
        std::string Reply;
        std::vector<std::string> Lines;
    };
    // 5000 characters more than the window keeps of one line. They are dropped, and "next" in the
    // case below shows that the following line is read normally again.
    const std::string endless(TFrmFinger::MaxBuffer + 5000, 'x');
    const std::vector<Case> cases{
        {"first\r\nlast words", {"first", "last words", " "}},
        {"only\r", {"only", " "}},
        {endless + "\r\nnext\r\n", {endless.substr(0, TFrmFinger::MaxBuffer), "next", " "}},
        {"a\r\n\r\nb\r\n", {"a", " ", "b", " "}},
        {"a\r\n \t \r\n\r\n", {"a", " \t ", " ", " "}},
        // A reply that never sends a line feed is shown cut once, the rest dropped.
        {std::string(4 * TFrmFinger::MaxBuffer, 'y'), {std::string(TFrmFinger::MaxBuffer, 'y'), " "}},
    };
    // All cases use the same window, so the exact comparison also shows that a new query clears
    // the lines of the one before.
    for (const Case& c : cases) {
        OneShotPeer peer(c.Reply);
        form_->FingerCli1->Port = peer.Port();
        form_->StartFinger("carol@127.0.0.1");
        ASSERT_TRUE(WaitIdle());
        const std::vector<std::string> shown = Shown(*form_);
        // Compared inside EXPECT_TRUE so that a failure prints sizes and 40 bytes, not whole
        // buffers of one letter.
        EXPECT_TRUE(shown == c.Lines) << c.Reply.substr(0, 40) << ": " << shown.size() << " lines, the first "
                                      << (shown.empty() ? 0 : shown[0].size()) << " bytes";
        EXPECT_EQ(Status(*form_), "Session Complete");
    }
}

TEST_F(FingerWindow, AnAddressWithoutAtIsRefusedWithAMessage)
{
    form_->StartFinger("justanick");
    ASSERT_EQ(boxes_.Calls.size(), 1u);
    EXPECT_EQ(boxes_.Calls[0].Text, "In order to finger a user, you must specify his or her E. Mail address");
    EXPECT_EQ(boxes_.Calls[0].Caption, "");
    // The refused text is also removed from the box, and no query is started.
    EXPECT_TRUE(form_->Address->currentText().isEmpty());
    EXPECT_FALSE(form_->Busy());
}

TEST_F(FingerWindow, FingerIsEnabledForAnAddressOtherThanTheSample)
{
    const std::vector<std::pair<QString, bool>> cases{
        {"", false},
        {"bob", false},
        {TFrmFinger::SampleAddress, false},
        {QString(TFrmFinger::SampleAddress).toUpper(), false},
        {"bob@example.org", true},
    };
    for (const auto& [text, enabled] : cases) {
        form_->Address->setEditText(text);
        EXPECT_EQ(form_->BtnFinger->isEnabled(), enabled) << text.toStdString();
    }
}

TEST(KelvFinger, AQueryWithoutAUserOrHostRaises)
{
    TKelvFinger client;
    // "nobody" has no @ and "bob@" has nothing after it. Both must raise before the client turns
    // busy, which leaves the same object usable for the next query.
    for (const char* query : {"nobody", "bob@"}) {
        client.Query = query;
        EXPECT_THROW(client.StartQuery(), rtl::Exception) << query;
        EXPECT_FALSE(client.Busy());
    }
    client.Query = "nobody";
    try {
        client.StartQuery();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message, "TKelvFinger, Invalid Query: nobody");
    }
}

// A peer that accepts the query and never answers is given up on.
TEST_F(FingerWindow, ASilentPeerTimesOut)
{
    OneShotPeer silent(std::nullopt);
    form_->FingerCli1->Port = silent.Port();
    // Shortens the client's own limit to 0.3 seconds. The peer accepts the connection, so it is
    // the missing reply that runs out of time; the 60 seconds below are just a ceiling for the
    // test.
    form_->FingerCli1->TimeoutMs = 300;
    form_->StartFinger("alice@127.0.0.1");
    ASSERT_TRUE(kvtest::WaitFor([&] { return !form_->Busy(); }, 60000)) << Status(*form_);
    std::string timedOut;
    SocketErrorText(10060, timedOut);
    EXPECT_EQ(Status(*form_), timedOut);
    EXPECT_TRUE(form_->Address->isEnabled());
}

TEST_F(FingerWindow, EnterInTheAddressBoxFingers)
{
    OneShotPeer peer("Plan: none\r\n");
    form_->FingerCli1->Port = peer.Port();
    // Setting the text starts nothing by itself, so the request the peer receives can only come
    // from the Return key.
    form_->Address->setEditText("dave@127.0.0.1");
    // The key reaches the combo box, as it does from the keyboard.
    QTest::keyClick(form_->Address, Qt::Key_Return);
    ASSERT_TRUE(kvtest::WaitFor([&] { return peer.Request == "dave\r\n"; }, 60000)) << peer.Request;
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Shown(*form_), std::vector<std::string>({"Plan: none", " "}));
}

TEST_F(FingerWindow, Screenshot)
{
    OneShotPeer peer("Login: bob\r\nName: Bob Example\r\nPlan: writing a client\r\n");
    form_->FingerCli1->Port = peer.Port();
    form_->StartFinger("bob@127.0.0.1");
    ASSERT_TRUE(WaitIdle());
    // The picture goes to the working directory; its content is not compared with anything.
    form_->grab().save("finger-window.png");
}

} // namespace
