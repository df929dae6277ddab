// The notify list on a session fed with server lines: its stored form, the
// ISON lines of a long list, what each reply changes (once per change),
// address masks learned by USERHOST, the user's own ISON, the lines a
// script's handled mark asks for, and scripts that free entries or the
// session from inside the event.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "FedSessionSupport.h"
#include "core/Channels.h"
#include "core/NotifyList.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "support/TestFiles.h"

namespace {

using kvtest::FedSession;

class NotifyFed : public FedSession {
protected:
    explicit NotifyFed(const std::string& extra = "") : FedSession(extra) {}
    TNotifyList& List() { return *s_->NotifyList; }
    bool Online(const std::string& entry) { return List().FindNotify(entry)->Online; }
    // The Online argument of each OnNotify event, with its nick.
    std::vector<std::string> NotifyEvents() const
    {
        std::vector<std::string> r;
        for (const auto& e : script_.Events)
            if (e.Name == "OnNotify")
                r.push_back(std::get<std::string>(e.Args[1]) +
                            (std::get<bool>(e.Args[5]) ? " on" : " off"));
        return r;
    }
    std::vector<std::string> IsonSent() const
    {
        std::vector<std::string> r;
        for (const std::string& l : Sent())
            if (l.rfind("ISON ", 0) == 0)
                r.push_back(l);
        return r;
    }
};

class NotifyStored : public NotifyFed {
protected:
    NotifyStored()
        : NotifyFed("[NotifyList]\r\n"
                    "0=alice,True,a friend,on.wav,off.wav\r\n"
                    "1=bob!*@*.isp.example,no,,,\r\n"
                    "2=carol,False,old,ring.wav\r\n"
                    "3=dave,True\r\n"
                    "4=erin,False,work, school,in.wav,out.wav\r\n")
    {
    }
};

TEST_F(NotifyStored, LoadsEachStoredFormAndWritesItBack)
{
    struct Case {
        const char* entry;
        bool whois;
        const char* note;
        const char* on;
        const char* off;
    };
    // A value of fewer than four fields ("dave") is skipped; a note holding
    // "," keeps the two sounds after it.
    const Case cases[] = {
        {"alice", true, "a friend", "on.wav", "off.wav"},
        {"bob!*@*.isp.example", false, "", "", ""},
        {"carol", false, "old", "ring.wav", ""},
        {"erin", false, "work, school", "in.wav", "out.wav"},
    };
    ASSERT_EQ(List().Count(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TNotify* n = List()[int(i)];
        SCOPED_TRACE(cases[i].entry);
        EXPECT_EQ(n->Entry, cases[i].entry);
        EXPECT_EQ(n->WhoisOnline, cases[i].whois);
        EXPECT_EQ(n->Note, cases[i].note);
        EXPECT_EQ(n->OnlineSound, cases[i].on);
        EXPECT_EQ(n->OfflineSound, cases[i].off);
        EXPECT_FALSE(n->Online);
    }
    EXPECT_EQ(List()[1]->NickPart(), "bob");
    EXPECT_EQ(List()[1]->MaskPart(), "*@*.isp.example");

    // A changed profile loads again: the same entries, not twice.
    s_->ProfileChanged();
    EXPECT_EQ(List().Count(), 4);

    List().Save();
    rtl::TStringList values;
    rtl::TIniFile(List().FileName).ReadSectionValues("NotifyList", values);
    EXPECT_EQ(kvtest::Entries(values),
              (std::vector<std::string>{"0=alice,True,a friend,on.wav,off.wav",
                                        "1=bob!*@*.isp.example,False,,,",
                                        "2=carol,False,old,ring.wav,",
                                        "3=erin,False,work, school,in.wav,out.wav"}));
}

TEST_F(NotifyStored, AddAndDeleteReachTheFile)
{
    EXPECT_FALSE(List().AddNotify("ALICE", "again")); // listed without case
    EXPECT_FALSE(List().AddNotify("", ""));
    EXPECT_TRUE(List().AddNotify("frank", "new"));
    EXPECT_EQ(List().Count(), 5);
    rtl::TIniFile ini(List().FileName);
    EXPECT_EQ(ini.ReadString("NotifyList", "4", ""), "frank,False,new,,");

    List().DeleteNotify("CAROL");
    EXPECT_EQ(List().FindNotify("carol"), nullptr);
    rtl::TStringList keys;
    ini.ReadSection("NotifyList", keys);
    EXPECT_EQ(kvtest::Entries(keys), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(ini.ReadString("NotifyList", "3", ""), "frank,False,new,,");
    List().DeleteNotify("nobody"); // nothing
    EXPECT_EQ(List().Count(), 4);
}

TEST_F(NotifyFed, LongListIsAskedInLinesThatFitAndEachNickOnce)
{
    std::set<std::string> nicks;
    for (int i = 0; i < 300; ++i) {
        const std::string nick = "watch" + std::to_string(i) + std::string(size_t(i % 9), 'x');
        nicks.insert(nick);
        ASSERT_TRUE(List().AddNotify(nick, ""));
    }
    // Long nicks fill a line by its bytes before its 15 nicks.
    for (int i = 0; i < 3; ++i) {
        const std::string nick(200, char('a' + i));
        nicks.insert(nick);
        ASSERT_TRUE(List().AddNotify(nick, ""));
    }
    // Nicks an ISON line cannot carry as one word are left out.
    List().AddNotify("has blank", "");
    List().AddNotify(":colon", "");
    List().AddNotify("watch0!*@elsewhere", ""); // the same nick as watch0

    const std::vector<std::string> lines = List().IsonLines();
    ASSERT_GT(lines.size(), 1u);
    std::multiset<std::string> named;
    for (const std::string& l : lines) {
        EXPECT_LE(l.size() + 2, 512u) << l;
        EXPECT_EQ(l.rfind("ISON ", 0), 0u);
        EXPECT_EQ(l.back(), ' ');
        int words = 0;
        for (size_t from = 5, sp; (sp = l.find(' ', from)) != std::string::npos; from = sp + 1, ++words)
            named.insert(l.substr(from, sp - from));
        EXPECT_LE(words, TNotifyList::MaxIsonNicks) << l;
    }
    EXPECT_EQ(named, std::multiset<std::string>(nicks.begin(), nicks.end()));

    // Logged on, SendIson sends them all and waits for their answers.
    List().SendIson();
    EXPECT_EQ(IsonSent(), lines);
    EXPECT_EQ(List().PendingChecks(), int(lines.size()));
    List().SendIson(); // still unanswered: nothing new
    EXPECT_EQ(IsonSent().size(), lines.size());
}

TEST_F(NotifyFed, EachReplyJudgesOnlyTheLineItAnswers)
{
    std::vector<std::string> nicks;
    for (int i = 0; i < 120; ++i) {
        nicks.push_back("someone" + std::to_string(i));
        List().AddNotify(nicks.back(), "");
    }
    List().SendIson();
    const size_t lines = IsonSent().size();
    ASSERT_GE(lines, 2u);
    // The first line's first nick and the last line's last nick are on.
    Receive(":irc.example.org 303 me :" + nicks.front());
    for (size_t i = 1; i + 1 < lines; ++i)
        Receive(":irc.example.org 303 me :");
    Receive(":irc.example.org 303 me :" + nicks.back());
    EXPECT_TRUE(Online(nicks.front())) << "a later line's reply took it off line";
    EXPECT_TRUE(Online(nicks.back()));
    EXPECT_EQ(NotifyEvents(), (std::vector<std::string>{nicks.front() + " on", nicks.back() + " on"}));
    EXPECT_EQ(List().PendingChecks(), 0);
}

TEST_F(NotifyFed, RepliesChangeEachEntryOnceAndEventSoundsKeepTheirGap)
{
    uint64_t now = 100000;
    List().Clock = [&] { return now; };
    List().LastSoundTick = 0;
    List().AddNotify("alice", "");
    List().AddNotify("bob", "");
    List().AddNotify("carol", "");
    List().AddNotify("dave", "");

    struct Step {
        uint64_t at;
        const char* reply;
        std::vector<std::string> events;
        uint64_t soundTick; // LastSoundTick after the reply
    };
    const Step steps[] = {
        // Two on in one reply: one event sound.
        {100000, "alice bob", {"alice on", "bob on"}, 100000},
        // The same reply again changes nothing.
        {101000, "alice bob", {}, 100000},
        // Within 5 seconds of the last sound: no event sound.
        {104000, "alice bob carol", {"carol on"}, 100000},
        {106000, "bob carol dave", {"alice off", "dave on"}, 106000},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.reply);
        now = st.at;
        script_.Events.clear();
        Receive(std::string(":irc.example.org 303 me :") + st.reply);
        EXPECT_EQ(NotifyEvents(), st.events);
        EXPECT_EQ(List().LastSoundTick, st.soundTick);
    }
    EXPECT_EQ(output_.Count("* alice is online"), 1);
    EXPECT_EQ(output_.Count("* alice is now offline"), 1);
}

TEST_F(NotifyFed, WhoisOnlineAndTheLinesOfAHandledEvent)
{
    List().AddNotify("alice", "my friend");
    List().FindNotify("alice")->WhoisOnline = true;
    List().AddNotify("bob!*@*.example", "");
    s_->Users->AddUser("bob", "b@host.example", -1);

    // Handled by the script: no text, but the state and the WHOIS change.
    script_.Results["OnNotify"] = 1;
    Receive(":irc.example.org 303 me :alice bob");
    EXPECT_TRUE(Online("alice"));
    EXPECT_TRUE(List().FindNotify("bob!*@*.example")->MaskMatched);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"WHOIS alice"}));
    EXPECT_TRUE(Active().empty());

    // Not handled (or no OnNotify at all): the client's lines.
    script_.Results["OnNotify"] = 0;
    Receive(":irc.example.org 303 me :");
    EXPECT_EQ(Active(), (std::vector<std::string>{"* alice is now offline (my friend)",
                                                  "* bob (*@*.example) is now offline"}));
    SetScriptHost(nullptr);
    Receive(":irc.example.org 303 me :alice");
    SetScriptHost(&script_);
    EXPECT_EQ(Sent().back(), "WHOIS alice");
    EXPECT_EQ(Active().back(), "* alice is online (my friend)");
}

TEST_F(NotifyFed, MaskEntryLearnsTheAddressByUserhostFirst)
{
    List().AddNotify("bob!*@*.isp.example", "");
    Receive(":irc.example.org 303 me :bob");
    EXPECT_FALSE(Online("bob!*@*.isp.example"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"userhost bob"}));
    Receive(":irc.example.org 303 me :bob");
    EXPECT_EQ(Sent().size(), 1u) << "one USERHOST while the answer is awaited";

    // The reply it asked for is taken quietly (marks removed); another is shown.
    Receive(":irc.example.org 302 me :bob*=+~bob@dsl1.isp.example");
    Receive(":irc.example.org 302 me :zed=-z@else.where");
    EXPECT_EQ(Active(), (std::vector<std::string>{"* zed Userhost: -z@else.where"}));
    ASSERT_NE(s_->Users->FindUser("bob"), nullptr);
    EXPECT_EQ(s_->Users->FindUser("bob")->Host, "bob@dsl1.isp.example");

    Receive(":irc.example.org 303 me :bob");
    EXPECT_TRUE(Online("bob!*@*.isp.example"));
    s_->Users->AddUser("bob", "bob@other.net", -1);
    Receive(":irc.example.org 303 me :bob");
    EXPECT_FALSE(Online("bob!*@*.isp.example")) << "an address the mask refuses";
}

TEST_F(NotifyFed, TheUsersOwnIsonIsShownNotTaken)
{
    List().AddNotify("alice", "");
    struct Case {
        const char* reply;
        const char* line;
    } const cases[] = {
        {"", "* Ison: users not online"},
        {"alice", "* Ison: alice is now online"},
        {"alice bob ", "* Ison: alice bob are now online"},
    };
    for (const Case& c : cases) {
        List().UserIson();
        Forget();
        Receive(std::string(":irc.example.org 303 me :") + c.reply);
        EXPECT_EQ(Active(), (std::vector<std::string>{c.line}));
    }
    EXPECT_FALSE(Online("alice"));
    // The next check of the list takes its reply again.
    List().SendIson();
    Receive(":irc.example.org 303 me :alice");
    EXPECT_TRUE(Online("alice"));
}

TEST_F(NotifyFed, NotLoggedOnSendsNothingAndAnEmptyListNeither)
{
    List().SendIson();
    EXPECT_TRUE(IsonSent().empty());
    List().AddNotify("alice", "");
    s_->SetState(csDisconnected);
    List().SendIson();
    EXPECT_TRUE(IsonSent().empty());
    Receive(":irc.example.org 303 me :alice"); // still the list's own
    EXPECT_TRUE(Online("alice"));
}

TEST_F(NotifyFed, ScriptsThatFreeEntriesOrTheSessionInTheEvent)
{
    for (const char* n : {"alice", "bob", "carol"})
        List().AddNotify(n, "");
    script_.OnEvent = [&](const std::string& name) {
        if (name == "OnNotify" && List().FindNotify("bob"))
            List().DeleteNotify("bob");
    };
    Receive(":irc.example.org 303 me :alice bob carol");
    EXPECT_EQ(NotifyEvents(), (std::vector<std::string>{"alice on", "carol on"}));

    // The session freed by the event: the reply stops there.
    script_.Events.clear();
    script_.OnEvent = [&](const std::string& name) {
        if (name == "OnNotify" && s_) {
            delete s_;
            s_ = nullptr;
        }
    };
    TNotifyList* list = &List();
    list->HandleIsonReply(nullptr, "");
    EXPECT_EQ(s_, nullptr);
    EXPECT_EQ(NotifyEvents().size(), 1u);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

} // namespace
