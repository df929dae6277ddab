// The channel and user model of a session, without a network: members point
// at user records, nick changes, quits, mode levels, channel deletion, and
// the logon that clears the users while the channels stay for the rejoin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionTestSupport.h"

namespace {

using kvtest::FakeWindow;

class ChannelModel : public ::testing::Test {
protected:
    ChannelModel() : profile_("[IRC]\r\nnick=me\r\nUseIdent=0\r\n")
    {
        server_ = new kvtest::RecordingServer(&list_);
        server_->SetProfile(&profile_.Profile);
        server_->SetState(csLoggedOn);
    }

    TChannel* Join(const std::string& name, const std::vector<std::string>& nicks)
    {
        TChannel* c = server_->Channels->AddChannel(name);
        for (const std::string& n : nicks)
            c->Users->AddMember(n, n + "@host." + n);
        return c;
    }
    FakeWindow* Window(TChannel* c) { return windows_.Window(c); }

    kvtest::WindowOutput output_;
    kvtest::RecordingWindows windows_;
    kvtest::TempProfile profile_;
    TServerList list_;
    kvtest::RecordingServer* server_;
};

TEST_F(ChannelModel, AddUserRecordsAndRefreshes)
{
    TUserList& users = *server_->Users;
    users.DefaultLevel = 7;
    EXPECT_EQ(users.AddUser("", "x@y", 3), nullptr);
    EXPECT_EQ(users.AddUser("   ", "x@y", 3), nullptr);

    TUser* bob = users.AddUser(" bob ", " ~bob@host ", -1);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->Nick, "bob");
    EXPECT_EQ(bob->Host, "bob@host");
    EXPECT_EQ(bob->Level, 7); // the default level for -1
    EXPECT_FALSE(bob->IrcOp);

    // The same nick in other case is the same user: an empty host clears
    // the stored one, -1 keeps the level, another level replaces it.
    EXPECT_EQ(users.AddUser("BOB", "", -1), bob);
    EXPECT_EQ(bob->Host, "");
    EXPECT_EQ(bob->Level, 7);
    EXPECT_EQ(users.AddUser("Bob", "b@h", 20), bob);
    EXPECT_EQ(bob->Host, "b@h");
    EXPECT_EQ(bob->Level, 20);
    EXPECT_EQ(users.FindUser("bOb"), bob);
    EXPECT_EQ(users.FindUser("bo"), nullptr);

    users.DeleteUser("BOB");
    EXPECT_EQ(users.FindUser("bob"), nullptr);
    users.DeleteUser("nobody"); // nothing
}

TEST_F(ChannelModel, NickChangeRenamesEveryMembership)
{
    kvtest::FakeScriptHost script;
    TChannel* a = Join("#a", {"bob", "carol"});
    TChannel* b = Join("#b", {"bob"});
    TChannel* c = Join("#c", {"carol"});
    for (TChannel* ch : {a, b})
        ch->Users->AddToNickList("bob");

    server_->Channels->ChangeNick("bob", "~robert@new.host", "robert");

    for (TChannel* ch : {a, b}) {
        SCOPED_TRACE(ch->Name);
        ASSERT_NE(ch->Users->FindMember("ROBERT"), nullptr);
        EXPECT_EQ(ch->Users->FindMember("bob"), nullptr);
        EXPECT_EQ(ch->Users->FindMember("robert")->User, server_->Users->FindUser("robert"));
        EXPECT_EQ(Window(ch)->Lines, std::vector<std::string>{"* bob is now known as robert"});
        EXPECT_EQ(Window(ch)->NickList.count("robert"), 1u);
        EXPECT_EQ(Window(ch)->NickList.count("bob"), 0u);
    }
    EXPECT_TRUE(Window(c)->Lines.empty());
    EXPECT_EQ(server_->Users->FindUser("robert")->Host, "robert@new.host");
    EXPECT_EQ(server_->Users->FindUser("bob"), nullptr);
    // One event per channel window, with the old nick in the user object.
    ASSERT_EQ(script.Events.size(), 2u);
    EXPECT_EQ(script.Events[0].Name, "OnNickChange");
    EXPECT_EQ(script.Events[0].UserNick, "bob");
    EXPECT_EQ(std::get<int32_t>(script.Events[0].Args[0]), server_->Handle());
    EXPECT_EQ(std::get<std::string>(script.Events[0].Args[2]), "robert");

    // The own nick fires OnNickChanged; a handled event shows no line but
    // still renames the nick-list entry.
    script.Events.clear();
    script.Results["OnNickChanged"] = 1;
    a->Users->AddMember("me", "");
    a->Users->AddToNickList("me");
    server_->Channels->ChangeNick("me", "me@host", "me2");
    ASSERT_EQ(script.EventNames(), std::vector<std::string>{"OnNickChanged"});
    EXPECT_EQ(Window(a)->Lines.size(), 1u);
    EXPECT_EQ(Window(a)->NickList.count("me2"), 1u);
}

// Look-ups by nick go through an index: it has to follow a change of case,
// a rename onto a nick in use (a server may send one), deletes and re-adds.
TEST_F(ChannelModel, LookupsFollowRenamesDeletesAndCollisions)
{
    TChannel* a = Join("#a", {"bob", "carol", "dave"});
    TUserList& users = *server_->Users;
    TUser* bob = users.FindUser("bob");

    server_->Channels->ChangeNick("bob", "bob@h", "BOB");
    EXPECT_EQ(users.FindUser("bob"), bob);
    EXPECT_EQ(a->Users->FindMember("Bob")->User, bob);

    // carol takes bob's nick: the first user of the nick is found, and each
    // member still leaves with its own user.
    server_->Channels->ChangeNick("carol", "carol@h", "bob");
    EXPECT_EQ(users.FindUser("bob"), bob);
    EXPECT_EQ(users.FindUser("carol"), nullptr);
    users.DeleteUser("bob"); // the last of that nick
    EXPECT_EQ(users.FindUser("bob"), bob);
    EXPECT_EQ(a->Users->Count(), 2);
    EXPECT_EQ(a->Users->FindMember("bob")->User, bob);
    a->Users->RemoveMember("bob");
    EXPECT_EQ(a->Users->FindMember("bob"), nullptr);
    EXPECT_EQ(a->Users->FindMember("dave")->User->Nick, "dave");

    // Gone and back: a new record, found again.
    users.DeleteUser("bob");
    EXPECT_EQ(users.FindUser("bob"), nullptr);
    TChanUser* again = a->Users->AddMember("bob", "bob@h");
    EXPECT_EQ(a->Users->FindMember("BOB"), again);
    EXPECT_EQ(users.FindUser("bob"), again->User);
}

// Deleting users in any order keeps the rest in the order they came, each
// found by its nick and leaving no member behind, across many deletes.
TEST_F(ChannelModel, DeletesKeepTheOrderOfTheUsersLeft)
{
    TUserList& users = *server_->Users;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        const std::string nick = "u" + std::to_string(i);
        users.AddUser(nick, "h", -1);
        expected.push_back(nick);
    }
    TChannel* a = Join("#a", {"u0", "u1", "u150", "u299"});
    const auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(users.Count(), int(expected.size()));
        for (int i = 0; i < users.Count(); ++i)
            ASSERT_EQ(users.Items(i)->Nick, expected[size_t(i)]) << i;
        for (const std::string& n : expected)
            ASSERT_NE(users.FindUser(n), nullptr) << n;
    };
    const auto drop = [&](const std::string& nick) {
        users.DeleteUser(nick);
        std::erase(expected, nick);
        EXPECT_EQ(users.FindUser(nick), nullptr) << nick;
    };
    check("added");
    drop("u150");
    drop("u299");
    drop("u0");
    EXPECT_EQ(a->Users->Count(), 1) << "members leave with their users";
    check("a few gone");
    for (int i = 1; i < 300; i += 2) // half of them, from the front
        if (i != 299)
            drop("u" + std::to_string(i));
    check("half gone");
    EXPECT_EQ(a->Users->Count(), 0);
    users.AddUser("late", "h", -1);
    expected.push_back("late");
    for (int i = 298; i > 100; i -= 2) // from the back
        drop("u" + std::to_string(i));
    check("most gone, one added");
    users.DeleteUser("nobody");
    check("an unknown nick");
}

TEST_F(ChannelModel, SetMemberModeLevelIsTheHighestModeLeft)
{
    struct Case {
        const char* Name;
        std::vector<std::pair<bool, int>> Steps; // SetIt, Mode (0 owner, 1 op, 2 voice, 3 subop)
        int Level;
    };
    const std::vector<Case> cases = {
        {"voice", {{true, 2}}, 3},
        {"subop", {{true, 3}}, 2},
        {"op and voice", {{true, 2}, {true, 1}}, 1},
        {"subop removed from an op", {{true, 1}, {true, 3}, {false, 3}}, 1},
        {"op removed from an owner", {{true, 0}, {true, 1}, {false, 1}}, 0},
        {"op removed from an op with voice", {{true, 1}, {true, 2}, {false, 1}}, 3},
        {"everything removed", {{true, 1}, {false, 1}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TChannel* ch = Join(std::string("#") + c.Name, {"bob"});
        for (const auto& [setIt, mode] : c.Steps)
            server_->Channels->SetMemberMode(ch->Name, "BOB", setIt, mode);
        EXPECT_EQ(Window(ch)->NickList.at("bob"), c.Level);
        EXPECT_EQ(NickLevelOf(ch->Users->FindMember("bob")->Flags), c.Level);
    }
    // Unknown channels and members change nothing.
    TChannel* x = Join("#x", {"bob"});
    server_->Channels->SetMemberMode("#none", "bob", true, 1);
    server_->Channels->SetMemberMode("#x", "nobody", true, 1);
    server_->Channels->SetMemberMode("#x", "bob", true, 9);
    EXPECT_TRUE(x->Users->FindMember("bob")->Flags.Empty());
    EXPECT_TRUE(Window(x)->NickList.empty());
}

TEST_F(ChannelModel, QuitShowsAndRemovesEverywhere)
{
    TChannel* a = Join("#a", {"bob", "carol"});
    TChannel* b = Join("#b", {"bob"});
    TChannel* quiet = Join("#quiet", {"bob"});
    TChannel* c = Join("#c", {"carol"});
    profile_.Profile.WriteBool("#quiet", "DeNoise", true);
    for (TChannel* ch : {a, b, quiet})
        ch->Users->AddToNickList("bob");

    server_->Channels->QuitUser("bob", "\x01 gone home \x07", false);

    for (TChannel* ch : {a, b}) {
        SCOPED_TRACE(ch->Name);
        EXPECT_EQ(Window(ch)->Lines, std::vector<std::string>{"* bob has quit IRC (gone home)"});
        EXPECT_EQ(Window(ch)->CaptionUpdates, 1);
    }
    EXPECT_TRUE(Window(quiet)->Lines.empty());
    EXPECT_TRUE(Window(c)->Lines.empty());
    for (TChannel* ch : {a, b, quiet}) {
        EXPECT_EQ(ch->Users->FindMember("bob"), nullptr);
        EXPECT_EQ(Window(ch)->NickList.count("bob"), 0u);
    }
    EXPECT_EQ(server_->Users->FindUser("bob"), nullptr);
    EXPECT_NE(a->Users->FindMember("carol"), nullptr);

    // Without a reason the parentheses vanish; a handled quit shows nothing.
    server_->Channels->QuitUser("carol", "", false);
    EXPECT_EQ(Window(c)->Lines, std::vector<std::string>{"* carol has quit IRC "});
    Join("#d", {"dave"});
    server_->Channels->QuitUser("dave", "bye", true);
    EXPECT_TRUE(Window(server_->Channels->FindChannel("#d"))->Lines.empty());
    EXPECT_EQ(server_->Users->FindUser("dave"), nullptr);
}

TEST_F(ChannelModel, DeleteChannelFreesItsOwnUsersOnly)
{
    server_->Users->AddUser("me", "", 255);
    TChannel* a = Join("#a", {"me", "bob", "carol"});
    Join("#b", {"carol"});
    FakeWindow* window = Window(a);

    server_->Channels->DeleteChannel("#nothere");
    EXPECT_TRUE(server_->Sent.empty());

    server_->Channels->FindChannel("#A")->PartOnDelete = true;
    server_->Channels->DeleteChannel("#A");
    EXPECT_EQ(server_->SentLines(), std::vector<std::string>{"PART #a"});
    EXPECT_EQ(server_->Channels->FindChannel("#a"), nullptr);
    EXPECT_EQ(windows_.LiveWindows.count(window), 0u);
    EXPECT_EQ(server_->Users->FindUser("bob"), nullptr);   // on no other channel
    EXPECT_NE(server_->Users->FindUser("carol"), nullptr); // still on #b
    EXPECT_NE(server_->Users->FindUser("me"), nullptr);    // never the own user
}

TEST_F(ChannelModel, DeletedUserLeavesEveryChannel)
{
    TChannel* a = Join("#a", {"bob", "carol"});
    TChannel* b = Join("#b", {"bob"});
    a->Users->AddToNickList("bob");
    server_->Users->DeleteUser("bob");
    EXPECT_EQ(a->Users->Count(), 1);
    EXPECT_EQ(b->Users->Count(), 0);
    EXPECT_EQ(Window(a)->NickList.count("bob"), 0u);
    EXPECT_EQ(a->Users->FindMember("carol")->User->Nick, "carol");
}

// The logon clears the user list while the channel records stay for the
// rejoin: no member may be left pointing at a freed user (AddressSanitizer
// reports a read of one), and the NAMES that follow the rejoin fill the
// members again.
TEST_F(ChannelModel, LogonAfterReconnectThenNames)
{
    TChannel* a = Join("#a", {"bob", "carol"});
    a->Users->FindMember("bob")->Flags.Include(cmOp);
    a->Users->NamesInProgress = false;
    server_->Disconnect(true);
    server_->SetState(csLoggingOn);
    server_->ReceiveText(":irc.test 001 me :Welcome back\r\n");

    ASSERT_EQ(server_->Channels->FindChannel("#a"), a);
    EXPECT_EQ(a->Users->Count(), 0);
    EXPECT_TRUE(a->Users->NamesInProgress);
    EXPECT_EQ(a->Users->FindMember("bob"), nullptr);
    ASSERT_EQ(server_->Users->Count(), 1);
    EXPECT_EQ(server_->Users->Items(0)->Nick, "me");
    EXPECT_EQ(server_->Users->Items(0)->Level, 255);

    // NAMES after the rejoin: new members over new user records.
    for (const char* n : {"me", "bob", "dave"})
        a->Users->AddMember(n, "");
    ASSERT_EQ(a->Users->Count(), 3);
    for (int i = 0; i < a->Users->Count(); ++i) {
        TChanUser* m = a->Users->Items(i);
        EXPECT_EQ(m->User, server_->Users->FindUser(m->Nick));
        EXPECT_TRUE(m->Flags.Empty());
    }
    EXPECT_EQ(server_->Users->FindUser("me")->Level, 255);
    EXPECT_EQ(server_->Users->FindUser("bob")->Level, 1); // DefULevel
    // A nick change after the rejoin still reaches the member.
    server_->Channels->ChangeNick("bob", "b@h", "bobby");
    EXPECT_NE(a->Users->FindMember("bobby"), nullptr);
}

TEST_F(ChannelModel, NoticeOpsNeedsStatus)
{
    TChannel* a = Join("#a", {"me", "bob"});
    a->Users->NoticeOps("hello");
    EXPECT_TRUE(server_->Sent.empty());
    EXPECT_EQ(output_.TextsOf("EchoActive"),
              std::vector<std::string>{"* You don't have op or subop status"});

    for (int mode : {cmOp, cmSubop, cmOwner}) {
        SCOPED_TRACE(mode);
        server_->Sent.clear();
        a->Users->FindMember("me")->Flags = {};
        server_->Channels->SetMemberMode("#a", "me", true, mode);
        EXPECT_TRUE(a->Users->HasOpStatus());
        a->Users->NoticeOps("hello");
        EXPECT_EQ(server_->SentLines(), std::vector<std::string>{"NOTICE @#a :hello"});
    }
    server_->Channels->SetMemberMode("#a", "me", false, cmOwner);
    server_->Channels->SetMemberMode("#a", "me", true, cmVoice);
    EXPECT_FALSE(a->Users->HasOpStatus());
}

TEST_F(ChannelModel, ActionAndSayToAllChannels)
{
    TChannel* a = Join("#a", {"me"});
    TChannel* b = Join("#b", {"me"});
    server_->Channels->ActionToAll("waves");
    server_->Channels->SayToAll("hi all");
    EXPECT_EQ(server_->SentLines(),
              (std::vector<std::string>{"PRIVMSG #a :\x01" "ACTION waves\x01",
                                        "PRIVMSG #b :\x01" "ACTION waves\x01", "PRIVMSG #a :hi all",
                                        "PRIVMSG #b :hi all"}));
    for (TChannel* ch : {a, b})
        EXPECT_EQ(Window(ch)->Lines, std::vector<std::string>{"* me waves"});
    EXPECT_EQ(output_.TextsOf("EchoTarget"), (std::vector<std::string>{"<me> hi all", "<me> hi all"}));
}

TEST_F(ChannelModel, DisplayNickPrefixFollowsTheProfile)
{
    TChannel* a = Join("#a", {"bob"});
    server_->Channels->SetMemberMode("#a", "bob", true, cmVoice);
    std::string text;
    server_->FormatNick("bob", text, false, "#a");
    EXPECT_EQ(text, "bob");
    profile_.Profile.WriteBool("Extras", "UsePrefix", true);
    server_->FormatNick("bob", text, false, "#a");
    EXPECT_EQ(text, "+bob");
    server_->Channels->SetMemberMode("#a", "bob", true, cmSubop);
    server_->FormatNick("bob", text, false, "#a");
    EXPECT_EQ(text, "%bob");
    server_->FormatNick("bob", text, false, "#other");
    EXPECT_EQ(text, "bob");
    (void)a;
}

} // namespace
