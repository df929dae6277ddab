// The line dispatch against a real ngircd: the names list of a join posts
// UM_JOINED once, a PING during registration gets its PONG (or there is no
// logon), and a WHOIS of a second client prints its lines.
#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SessionNetSupport.h"
#include "core/PostedMessages.h"
#include "rtl/Application.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestEnvironment.h"

namespace {

using kvtest::RecordingServer;

using kvtest::kNetTimeout;

// Watches a live session through three views: the messages it posts, the lines it prints and the
// lines it sends. JoinedCounter takes over as the target of posted session messages for as long as
// it lives and keeps the channel name of each UM_JOINED. The tests log a RecordingServer on to the
// fixture's ngircd, often with a raw second client beside it, and wait for an effect to appear
// before they check the rest. Posted messages arrive through the event loop, so a count of them is
// final only once the loop has been run.
class JoinedCounter : public QObject {
public:
    JoinedCounter() : previous_(SetSessionMessageTarget(this)) {}
    ~JoinedCounter() override { SetSessionMessageTarget(previous_); }
    std::vector<std::string> Channels;
    bool event(QEvent* e) override
    {
        // The type is tested before the cast below, since other Qt events reach this object too
        // and are not a TMessageEvent.
        if (e->type() != rtl::TMessageEvent::EventType())
            return QObject::event(e);
        auto* m = static_cast<rtl::TMessageEvent*>(e);
        if (m->Msg == UM_JOINED)
            Channels.push_back(m->LParam);
        return true;
    }

private:
    QObject* previous_;
};

class DispatchNet : public kvtest::NetSessionTest {
protected:
    // Compares the start of a line only, for lines whose tail varies from run to run, such as an
    // idle time.
    bool Printed(const std::string& prefix) const
    {
        for (const std::string& t : output_.Texts())
            if (t.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(DispatchNet, AJoinPostsJoinedOnce)
{
    JoinedCounter joined;
    RecordingServer* s = NewServer();
    // The channel has to be listed before LogOn, as the join is part of the logon.
    s->JoinOnLogon.Add("#j");
    ASSERT_TRUE(LogOn(s));
    ASSERT_TRUE(kvtest::WaitFor([&] { return !joined.Channels.empty(); }, kNetTimeout));
    const TChannel* c = s->Channels->FindChannel("#j");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->NamesDone);

    // Another client joins: a member and a quiet WHO, no second message.
    kvtest::RawIrcClient other("other");
    ASSERT_TRUE(other.Register(ngircd_));
    other.Send("JOIN #j");
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Users->FindMember("other") != nullptr; }, kNetTimeout));
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            const auto lines = s->SentLines();
            return std::find(lines.begin(), lines.end(), "WHO other") != lines.end();
        },
        kNetTimeout));
    // Servers put a tilde before a user name that ident has not confirmed. Either form will do,
    // but the two counts together must be one.
    EXPECT_EQ(output_.Count("* other (~other@127.0.0.1) has joined #j") +
                  output_.Count("* other (other@127.0.0.1) has joined #j"),
              1);
    s->SendLine("NAMES #j"); // a second names list completes nothing new
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            // The list that came with the join accounts for the first such line, so two mean that
            // the requested one has ended as well.
            const std::vector<std::string> texts = output_.Texts();
            return std::count(texts.begin(), texts.end(), "#j End of NAMES list") >= 2;
        },
        kNetTimeout));
    // Delivers what is still queued, so that a second UM_JOINED would be counted before the
    // comparison.
    rtl::Application.ProcessMessages();
    EXPECT_EQ(joined.Channels, std::vector<std::string>{"#j"});
}

TEST_F(DispatchNet, APingDuringRegistrationGetsItsPong)
{
    // The server pings every new client before it lets it register: the
    // test's ngircd is started again on its port with that option added.
    const QString config = ngircd_.ConfigPath();
    ngircd_.Stop();
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains("[Options]\n"));
    // The option goes straight after the section's header, which puts it in [Options] whatever
    // follows. The assertion above makes sure there is a header to replace.
    text.replace("[Options]\n", "[Options]\n\tRequireAuthPing = yes\n");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QProcess pinging;
    pinging.start("ngircd", {"-n", "-f", config});
    ASSERT_TRUE(pinging.waitForStarted(kvtest::kWaitCap));
    // A started process may not be listening yet, so short connections are tried until one is
    // accepted.
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(ngircd_.Host(), ngircd_.Port());
            return probe.waitForConnected(200);
        },
        kNetTimeout));

    RecordingServer* s = NewServer();
    ASSERT_TRUE(LogOn(s)) << s->Sent;
    const std::vector<std::string> sent = s->SentLines();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                            [](const std::string& l) { return l.rfind("PONG :", 0) == 0; }))
        << s->Sent;
    delete s;
    pinging.terminate();
    pinging.waitForFinished(5000);
}

TEST_F(DispatchNet, WhoisOfASecondClientPrintsItsLines)
{
    kvtest::RawIrcClient other("other");
    ASSERT_TRUE(other.Register(ngircd_));
    RecordingServer* s = NewServer();
    ASSERT_TRUE(LogOn(s));
    s->SendLine("WHOIS other");
    // The idle line is the one waited for, and the checks after it do not wait: they count on the
    // server sending it after the user and server lines.
    ASSERT_TRUE(kvtest::WaitFor([&] { return Printed("other has been idle "); }, kNetTimeout))
        << ::testing::PrintToString(output_.Texts());
    EXPECT_TRUE(Printed("other is ")) << ::testing::PrintToString(output_.Texts());
    EXPECT_TRUE(Printed("other using irc.kelvarn.test "));
    ASSERT_NE(s->Users->FindUser("other"), nullptr);
    EXPECT_EQ(s->Users->FindUser("other")->RealName, "other");
}

} // namespace
