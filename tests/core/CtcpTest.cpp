// CTCP requests fed as received lines to a session: the automatic replies
// and the lines shown, requests to channels, requests a script takes,
// requests with a line break or NUL inside, and a flood of requests.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "core/CTCP.h"
#include "core/ServerList.h"
#include "rtl/Application.h"

namespace {

using kvtest::RecordingServer;

// Real name and address are set because the FINGER reply quotes them; the nick "me" is the target
// of the private requests below.
const std::string kBase = "[IRC]\r\nnick=me\r\nUseIdent=0\r\nserver=irc.example.org\r\nport=6667\r\n"
                          "realname=Real Name\r\nemail=me@example.org\r\n";

class Ctcp : public ::testing::Test {
protected:
    // Brings the session to the logged-on state without a socket: the state is set by hand, then
    // the 001 welcome is fed in as if received. What this shows or sends is cleared at the end, so
    // each test sees only its own lines.
    Ctcp() : profile_(kBase)
    {
        s_ = new RecordingServer(&list_);
        s_->SetProfile(&profile_.Profile);
        s_->SetState(csLoggingOn);
        windows_.Active = s_;
        Receive(":irc.example.org 001 me :Welcome");
        output_.Lines.clear();
        s_->Sent.clear();
    }
    void Receive(const std::string& line) { s_->ReceiveText(line + "\r\n"); }
    // CTCP replies travel as NOTICE and requests as PRIVMSG, so the prefix picks out the replies.
    std::vector<std::string> Replies() const
    {
        std::vector<std::string> r;
        for (const std::string& l : s_->SentLines())
            if (l.rfind("NOTICE ", 0) == 0)
                r.push_back(l);
        return r;
    }

    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::FakeScriptHost script_;
    kvtest::TempProfile profile_;
    TServerList list_;
    RecordingServer* s_ = nullptr;
};

TEST_F(Ctcp, StandardRequestsAreAnsweredAndShown)
{
    struct Case {
        std::string request; // the text inside the framing
        std::string shown;
        std::string reply;   // a regular expression of the whole NOTICE line; empty: none
    };
    // The kind is matched in any case and answered in upper case, with the argument returned:
    // "ping 42" gives "PING 42". USERINFO is shown but gets no reply. Literals such as "\x01"
    // "FINGER" are split because a hex escape takes in every hex digit that follows, and F or C
    // would become part of it.
    const Case cases[] = {
        {"PING 1234567890", "[bob PING]", "NOTICE bob :\x01PING 1234567890\x01"},
        {"ping 42", "[bob PING]", "NOTICE bob :\x01PING 42\x01"},
        {"VERSION", "[bob VERSION]", "NOTICE bob :\x01VERSION Kelvarn v[0-9]+\\.[0-9]+ Dravonek\x01"},
        {"CLIENTINFO", "[bob CLIENTINFO]",
         "NOTICE bob :\x01" "CLIENTINFO Kelvarn v[0-9]+\\.[0-9]+ \\(Build [0-9]+\\) Dravonek \\[.*\\] \\S+\x01"},
        {"FINGER", "[bob FINGER]", "NOTICE bob :\x01" "FINGER Real Name \\(me@example.org\\) online .*\x01"},
        {"TIME", "[bob TIME]",
         "NOTICE bob :\x01TIME [A-Z][a-z]+day, [A-Z][a-z]+ [0-9]+(st|nd|rd|th), [0-9]+:[0-9]{2} (am|pm) "
         "\\[[0-9]{2}:[0-9]{2}\\]\x01"},
        {"USERINFO", "[bob USERINFO]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        output_.Lines.clear();
        s_->Sent.clear();
        // Without this, replies to earlier rows would count towards the limit and a later row
        // could miss its answer.
        s_->CtcpReplies.reset();
        Receive(":bob!b@h PRIVMSG me :\x01" + c.request + "\x01");
        EXPECT_EQ(output_.TextsOf("EchoActive"), std::vector<std::string>{c.shown});
        const std::vector<std::string> replies = Replies();
        if (c.reply.empty()) {
            EXPECT_TRUE(replies.empty());
        } else {
            ASSERT_EQ(replies.size(), 1u);
            // regex_match has to cover the whole line, so extra text after the closing \x01 fails.
            EXPECT_TRUE(std::regex_match(replies[0], std::regex(c.reply))) << replies[0];
        }
    }
}

// A line break or NUL inside a request must not become a second line to
// the server: such requests get no reply at all.
TEST_F(Ctcp, RequestsWithLineBreaksOrNulAreNotAnswered)
{
    // The second text gives its length, 13, so that the NUL and the QUIT behind it are really part
    // of the string. In the third the line break is all there is after the blank.
    const std::string texts[] = {
        std::string("\x01PING 1\rQUIT :flooded\x01"),
        std::string("\x01PING 1\0QUIT\x01", 13),
        std::string("\x01PING \r\x01"),
    };
    for (const std::string& t : texts) {
        s_->Sent.clear();
        s_->ReceiveText(":bob!b@h PRIVMSG me :" + t + "\r\n");
        // Checks everything sent, not just Replies(), so a QUIT that got out as its own line would
        // be caught as well.
        EXPECT_TRUE(s_->Sent.empty()) << s_->Sent;
    }
}

// A flood of requests gets a few replies, not one each: the server never
// sees more than the limiter allows.
TEST_F(Ctcp, AFloodOfRequestsGetsAFewReplies)
{
    // Every request comes from a different nick, bob0 to bob39, so the limit has to hold for the
    // session as a whole and not per sender.
    for (int i = 0; i < 40; ++i)
        Receive(":bob" + std::to_string(i) + "!b@h PRIVMSG me :\x01VERSION\x01");
    EXPECT_EQ(int(Replies().size()), TCtcpReplyLimiter::Burst);
    // The limit holds back replies only: all 40 requests are still shown.
    EXPECT_EQ(int(output_.TextsOf("EchoActive").size()), 40);
}

TEST_F(Ctcp, LimiterLetsRepliesGoAgainAfterItsWindow)
{
    // Allow() takes the time as an argument, so the test needs no waiting. After a full burst at
    // 1000 the next reply is refused up to one millisecond before the window ends, and allowed
    // exactly at its end.
    TCtcpReplyLimiter l;
    for (int i = 0; i < TCtcpReplyLimiter::Burst; ++i)
        EXPECT_TRUE(l.Allow(1000));
    EXPECT_FALSE(l.Allow(1000 + TCtcpReplyLimiter::WindowMs - 1));
    EXPECT_TRUE(l.Allow(1000 + TCtcpReplyLimiter::WindowMs));
}

TEST_F(Ctcp, ChannelRequestsOnlyForJoinedChannels)
{
    // For a channel the session has not joined, the request is dropped altogether: no line shown
    // and no reply.
    Receive(":bob!b@h PRIVMSG #elsewhere :\x01VERSION\x01");
    EXPECT_TRUE(output_.Lines.empty());
    EXPECT_TRUE(s_->Sent.empty());

    // A JOIN from the session's own nick creates the channel, and 366 ends its list of names. bob
    // is not mentioned in either.
    Receive(":me!u@h JOIN :#c");
    Receive(":irc.example.org 366 me #c :End of NAMES list");
    TChannel* c = s_->Channels->FindChannel("#c");
    ASSERT_NE(c, nullptr);
    output_.Lines.clear();
    s_->Sent.clear();
    Receive(":bob!b@h PRIVMSG #c :\x01VERSION\x01");
    // bob sent no JOIN, so his request alone must have added him to the members.
    EXPECT_NE(c->Users->FindMember("bob"), nullptr);
    EXPECT_EQ(windows_.Window(c)->Lines, std::vector<std::string>{"[bob:#c VERSION]"});
    EXPECT_EQ(Replies().size(), 1u);
}

TEST_F(Ctcp, ScriptThatHandlesTheRequestSilencesIt)
{
    // A result of 1 from the script means handled: both the line shown and the automatic reply are
    // then left out.
    script_.Results["OnCTCPQuery"] = 1;
    Receive(":bob!b@h PRIVMSG me :\x01VERSION\x01");
    EXPECT_TRUE(output_.Lines.empty());
    EXPECT_TRUE(s_->Sent.empty());
    const kvtest::FakeScriptHost::Event& e = script_.Events.back();
    EXPECT_EQ(e.Name, "OnCTCPQuery");
    EXPECT_EQ(std::get<std::string>(e.Args[3]), "VERSION");
}

TEST_F(Ctcp, RequestWhileAnotherSessionIsActiveNamesTheServer)
{
    // With no active session the line has to say which server it came from, so the server's name
    // is put in front of the nick.
    windows_.Active = nullptr;
    Receive(":bob!b@h PRIVMSG me :\x01VERSION\x01");
    EXPECT_EQ(output_.TextsOf("EchoActive"), std::vector<std::string>{"[irc.example.org - bob VERSION]"});
}

TEST_F(Ctcp, OutgoingFramesKindInUpperCaseWithBlank)
{
    s_->SendCtcp("bob", "ping", "");
    s_->SendCtcpReply("bob", "version", "x y");
    // The blank after the kind stays even when the text is empty, which gives "PING " before the
    // closing \x01.
    EXPECT_EQ(s_->SentLines(), (std::vector<std::string>{"PRIVMSG bob :\x01PING \x01", "NOTICE bob :\x01VERSION x y\x01"}));
}

} // namespace
