// The handlers against a real ngircd with a second raw client: each line
// the other client causes shows its exact text where it belongs, and the
// model follows modes, parts, nick changes and quits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SessionNetSupport.h"
#include "support/RawIrcClient.h"

namespace {

using kvtest::kNetTimeout;
using kvtest::RecordingServer;

class HandlersNet : public kvtest::NetSessionTest {};

TEST_F(HandlersNet, LinesOfAnotherClientShowWhereTheyBelong)
{
    RecordingServer* s = NewServer("altnick=kvalt\r\n");
    windows_.Active = s;
    s->JoinOnLogon.Add("#h");
    ASSERT_TRUE(LogOn(s));
    ASSERT_TRUE(kvtest::WaitFor([&] { const TChannel* c = s->Channels->FindChannel("#h"); return c && c->NamesDone; },
                                kNetTimeout));
    TChannel* c = s->Channels->FindChannel("#h");
    kvtest::RawIrcClient other("other");
    ASSERT_TRUE(other.Register(ngircd_));
    other.Send("JOIN #h");
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Users->FindMember("other") != nullptr; }, kNetTimeout));

    struct Case {
        std::string send; // by the other client
        std::string text; // shown by the session
    };
    const Case cases[] = {
        {"PRIVMSG #h :hello all", "<other> hello all"},
        {"PRIVMSG #h :\x01" "ACTION waves\x01", "* other waves"},
        {"NOTICE kvtester :psst", "-other- psst"},
        {"INVITE kvtester #else", "* other (~other@127.0.0.1) has invited you to #else"},
    };
    for (const Case& k : cases) {
        other.Send(k.send);
        EXPECT_TRUE(kvtest::WaitFor([&] { return output_.Count(k.text) == 1; }, kNetTimeout)) << k.send;
    }
    // The session is op (first in): voice and a key reach the model.
    s->SendLine("MODE #h +vk other sekrit");
    ASSERT_TRUE(kvtest::WaitFor([&] { const TChanUser* m = c->Users->FindMember("other"); return m && m->Flags.Has(cmVoice); },
                                kNetTimeout));
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Key == "sekrit"; }, kNetTimeout));
    EXPECT_EQ(windows_.Window(c)->NickList["other"], 3);
    other.Send("NICK other2");
    ASSERT_TRUE(kvtest::WaitFor([&] { const auto& l = windows_.Window(c)->Lines;
                                    return std::count(l.begin(), l.end(), "* other is now known as other2") == 1; }, kNetTimeout))
        << ::testing::PrintToString(output_.Texts());
    other.Send("QUIT :done");
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Users->FindMember("other2") == nullptr; }, kNetTimeout));
    EXPECT_EQ(s->Users->FindUser("other2"), nullptr);
}

TEST_F(HandlersNet, NickInUseTakesTheAlternative)
{
    kvtest::RawIrcClient holder("kvtester");
    ASSERT_TRUE(holder.Register(ngircd_));
    RecordingServer* s = NewServer("altnick=kvalt\r\n");
    ASSERT_TRUE(LogOn(s));
    EXPECT_EQ(s->Nick, "kvalt");
    EXPECT_EQ(output_.Count("* Nickname 'kvtester' is not available"), 1);
}

} // namespace
