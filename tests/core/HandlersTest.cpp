// The handlers of received lines, fed as received text to a session: the
// line each one shows and where, the model each one changes, the server's
// advertised mode syntax, and lines with missing or garbage fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FedSessionSupport.h"
#include "SessionTestSupport.h"
#include "core/ServerList.h"
#include "rtl/Application.h"

namespace {

using kvtest::RecordingServer;

// Plays the server by feeding text to the session s_, whose nick is me; replies are read from what
// it recorded as sent, without a network.
class Handlers : public kvtest::FedSession {
protected:
    explicit Handlers(const std::string& extra = "") : FedSession(extra) {}
    // Our own JOIN must come first, since it creates the channel that 353 fills. Names carry their
    // prefixes, as in "@me bob +carol". The result is null if no channel was made.
    TChannel* Join(const std::string& name, const std::string& names)
    {
        Receive(":me!u@h JOIN :" + name);
        Receive(":irc.example.org 353 me = " + name + " :" + names);
        Receive(":irc.example.org 366 me " + name + " :End of NAMES list");
        return s_->Channels->FindChannel(name);
    }
    std::vector<std::string> WindowLines(TChannel* c) { return windows_.Window(c)->Lines; }
    // Levels run from 0 for owner through 1, 2 and 3 for operator, half-op and voice to 4 for no
    // prefix; -1 means the nick is not in the channel.
    int Level(TChannel* c, const std::string& nick)
    {
        const TChanUser* m = c->Users->FindMember(nick);
        return m ? NickLevelOf(m->Flags) : -1;
    }
};

// Each line shows one exact text through one routine.
TEST_F(Handlers, EachLineShowsItsTextWhereItBelongs)
{
    TChannel* c = Join("#c", "@me bob +carol");
    ASSERT_NE(c, nullptr);
    // Routine is the output call the line must go through, which tells the channel's window, the
    // active window and the status window apart.
    struct Case {
        std::string line;
        std::string routine;
        std::string text;
    };
    // The rows run in order on one session and build on each other: carol is opped and then
    // kicked, dave joins before he parts, and 306 precedes 305, which gives the 0 seconds away.
    // Among the listing counts, 99999999999 is all digits but does not fit in 32 bits, and -3 is a
    // number but negative.
    const Case cases[] = {
        {":bob!b@h PRIVMSG #c :hello", "EchoWindow", "<bob> hello"},
        {":bob!b@h PRIVMSG #c :\x01" "ACTION waves\x01", "EchoWindow", "* bob waves"},
        {":bob!b@h NOTICE #c :psst", "EchoWindow", "-bob:#c- psst"},
        {":bob!b@h NOTICE me :hi you", "EchoActive", "-bob- hi you"},
        {":irc.example.org NOTICE me :server says", "EchoStatus", "-irc.example.org- server says"},
        {":bob!b@h INVITE me :#new", "EchoActive", "* bob (b@h) has invited you to #new"},
        {":bob!b@h TOPIC #c :new topic", "EchoWindow", "* bob changes topic to 'new topic'"},
        {":bob!b@h MODE #c +o carol", "EchoWindow", "* bob sets mode +o carol"},
        {":bob!b@h KICK #c carol :bye", "EchoWindow", "* carol has been kicked by bob (bye)"},
        {":dave!d@h JOIN :#c", "EchoWindow", "* dave (d@h) has joined #c"},
        {":dave!d@h PART #c", "EchoWindow", "* dave (d@h) has left #c "},
        {":irc.example.org 332 me #c :the topic", "EchoWindow", "* Topic is 'the topic'"},
        {":irc.example.org 306 me :away", "EchoActive", "* You are now away"},
        {":irc.example.org 305 me :back", "EchoActive", "* You are no longer marked away (gone: 0 secs)"},
        {":irc.example.org 375 me :- motd", "EchoStatus", "Message of the day for irc.example.org"},
        {":irc.example.org 372 me :- line one", "EchoStatus", "- line one"},
        {":irc.example.org 433 me taken :in use", "EchoActive", "* Nickname 'taken' already in use"},
        {":irc.example.org 401 me nobody :No such nick", "EchoActive", "* nobody is not on IRC"},
        {":irc.example.org 474 me #x :banned", "EchoActive", "* Cannot join #x (you're banned!)"},
        {":irc.example.org 341 me bob #c", "EchoActive", "* bob has been invited to #c"},
        {":bob!b@h KNOCK #c 473", "EchoTarget", "* bob (b@h) has knocked (channel is invite only)"},
        {":bob!b@h WHISPER #c me :quietly", "EchoTarget", "* bob Whispers: quietly"},
        {":irc.example.org 800 me 1 0 ANON 512 *", "EchoStatus", "* Now using IRCX mode"},
        // No channel list window: the listing is printed; a count that is
        // no number in range is named.
        {":irc.example.org 322 me #big 42 :a topic", "EchoActive", "#big [42] a topic"},
        {":irc.example.org 322 me #big lots :a topic", "EchoActive",
         "* Malformed channel list entry: #big lots :a topic"},
        {":irc.example.org 322 me #big 99999999999 :x", "EchoActive",
         "* Malformed channel list entry: #big 99999999999 :x"},
        {":irc.example.org 322 me #big -3 :x", "EchoActive", "* Malformed channel list entry: #big -3 :x"},
    };
    for (const Case& k : cases) {
        output_.Lines.clear();
        Receive(k.line);
        // back() on an empty vector is undefined, so this has to stop the test. Only the last line
        // is compared; a row may print others before it.
        ASSERT_FALSE(output_.Lines.empty()) << k.line;
        EXPECT_EQ(output_.Lines.back().Routine, k.routine) << k.line;
        EXPECT_EQ(output_.Lines.back().Text, k.text) << k.line;
    }
    // Checks what the rows leave behind: bob is still without a prefix, and the 332 came after his
    // TOPIC, so its text is the one that stays.
    EXPECT_EQ(Level(c, "bob"), 4);
    EXPECT_EQ(c->Users->FindMember("carol"), nullptr) << "kicked";
    EXPECT_EQ(c->Topic, "the topic");
}

// A private message that opens a query window flashes the minimised
// application; one into an open query window or a channel does not.
TEST_F(Handlers, ANewQueryWindowFlashesTheApplication)
{
    Join("#c", "@me bob");
    kvtest::RecordingEffects effects;
    // The numbers are running totals: bob's first message makes 1, his second and the channel
    // message add nothing, and carol's makes 2.
    const std::pair<const char*, int> rows[] = {
        {":bob!u@h PRIVMSG me :hi", 1},
        {":bob!u@h PRIVMSG me :again", 1},
        {":bob!u@h PRIVMSG #c :in the channel", 1},
        {":carol!u@h PRIVMSG me :hello", 2},
    };
    for (const auto& [line, flashes] : rows) {
        Receive(line);
        EXPECT_EQ(effects.Flashes, flashes) << line;
    }
    // One window for each sender, in the order of their first messages; bob's second message
    // reused his.
    EXPECT_EQ(windows_.Queries, (std::vector<std::string>{"bob", "carol"}));
}

TEST_F(Handlers, ModesPairEachLetterWithItsOwnParameter)
{
    // bob starts at level 4. In +eo the e takes the mask, which leaves bob for o and makes him 1;
    // if e took nothing, o would get the mask and bob would stay at 4.
    TChannel* c = Join("#c", "@me bob carol");
    // Without an advertised syntax e and I still take their masks.
    Receive(":me!u@h MODE #c +eo *!*@x bob");
    EXPECT_EQ(Level(c, "bob"), 1);
    Receive(":me!u@h MODE #c +kl-v sekrit 10 bob");
    EXPECT_EQ(c->Key, "sekrit");
    EXPECT_EQ(c->Limit, 10);
    // Modes holds letters only, here with l before k although k was set first; the values are in
    // Key and Limit.
    EXPECT_EQ(c->Modes, "+lk");
    // If -l took a parameter it would use up bob, and he would keep his operator level.
    Receive(":me!u@h MODE #c -lo bob");
    EXPECT_EQ(c->Limit, 0);
    EXPECT_EQ(Level(c, "bob"), 4) << "-l takes no parameter";

    // The server's own syntax: k always takes one, a prefix mode Y too.
    Receive(":irc.example.org 005 me CHANMODES=beI,k,l,imnst PREFIX=(Yqaohv)!~&@%+ :are supported");
    // k takes sekrit even when unset, Y takes the first carol and v the second. Y gives her no
    // level the test can see, so voice decides and she is at 3.
    Receive(":me!u@h MODE #c -k+Yv sekrit carol carol");
    EXPECT_EQ(c->Key, "");
    EXPECT_EQ(Level(c, "carol"), 3) << "voice, not paired with the key";
    Receive(":me!u@h MODE #c +qb-I carol *!*@ban *!*@inv");
    EXPECT_EQ(Level(c, "carol"), 0);
    // Names may carry several prefixes. Both ~ and & are taken off dan and the higher one counts;
    // eve must be found without the ! that belongs to Y.
    Receive(":irc.example.org 353 me = #c :~&dan !eve");
    EXPECT_EQ(Level(c, "dan"), 0);
    EXPECT_NE(c->Users->FindMember("eve"), nullptr);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Handlers, UserModesHonourEverySign)
{
    // The first line leaves iw. In the second, s is added and w removed, each by the sign before
    // it, so is remains.
    Receive(":me!u@h MODE me :+iw");
    Receive(":me!u@h MODE me :+s-w");
    EXPECT_EQ(s_->UserModes, "is");
    EXPECT_EQ(output_.TextsOf("EchoStatus").back(), "* me sets umode +s-w");
}

TEST_F(Handlers, NickInUseDuringRegistrationTriesTheAlternativeOnce)
{
    // Puts the session back into registration with the alternative unused, the state in which a
    // 433 is answered with another nick.
    s_->SetState(csLoggingOn);
    s_->AltNickTried = false;
    Receive(":irc.example.org 433 * me :in use");
    // The server cuts the alternative: its answer names another nick.
    Receive(":irc.example.org 433 * me :in use");
    // None of the three replies names me2, so comparing nicks could not stop the retries; a single
    // NICK in the sent lines shows that the attempt itself is remembered.
    Receive(":irc.example.org 433 * m :in use");
    EXPECT_EQ(s_->SentLines(), std::vector<std::string>{"NICK me2"});
}

TEST_F(Handlers, InviteAutoJoinTakesOneWellFormedChannel)
{
    // Only #ok may be joined. A comma would make JOIN name two channels, a control-G is not
    // allowed in a channel name, and a space would add a second parameter to the command.
    profile_.Profile.WriteBool("Perform", "AutoJoinOnInvite", true);
    Receive(":bob!b@h INVITE me :#ok");
    Receive(":bob!b@h INVITE me :#a,#b");
    Receive(":bob!b@h INVITE me :#x\x07");
    Receive(":bob!b@h INVITE me :#y 0");
    EXPECT_EQ(s_->SentLines(), std::vector<std::string>{"JOIN #ok"});
}

TEST_F(Handlers, NickAndQuitFollowTheUserAndItsQueryWindow)
{
    TChannel* c = Join("#c", "me bob");
    // Stands for an open query window with bob, so the rename has something to follow.
    windows_.Queries.push_back("bob");
    Receive(":bob!b@h NICK :robert");
    EXPECT_EQ(windows_.Queries, std::vector<std::string>{"robert"});
    EXPECT_NE(c->Users->FindMember("robert"), nullptr);
    Receive(":robert!b@h QUIT :gone");
    // The quit must remove the user from the channel and from the session's own list; the next
    // check covers the second.
    EXPECT_EQ(c->Users->FindMember("robert"), nullptr);
    EXPECT_EQ(s_->Users->FindUser("robert"), nullptr);
    Receive(":me!u@h NICK :newme");
    EXPECT_EQ(s_->Nick, "newme");
    EXPECT_EQ(output_.TextsOf("EchoStatus").back(), "* Your nick is now newme");
}

TEST_F(Handlers, OwnKickWithoutDelayRejoinsAtOnce)
{
    // A delay of 0 makes the rejoin happen while the KICK is handled, so the test can check it
    // without waiting.
    profile_.Profile.WriteInteger("Perform", "RejoinOnKickDelay", 0);
    TChannel* c = Join("#c", "me bob");
    // The key has to outlast the kick, since the JOIN needs it to get back in.
    c->Key = "k1";
    // Drops what was sent while joining, so the final comparison sees only the answer to the kick.
    s_->Sent.clear();
    Receive(":bob!b@h KICK #c me :bob");
    EXPECT_EQ(WindowLines(c).back(), "* Attempting to rejoin channel");
    EXPECT_EQ(output_.Count("* You have been kicked by bob"), 1) << "a reason equal to the kicker is left out";
    EXPECT_EQ(s_->SentLines(), std::vector<std::string>{"JOIN #c k1"});
}

// Missing or garbage fields: at most one "* " line, nothing else changes.
TEST_F(Handlers, MalformedRepliesChangeNothing)
{
    TChannel* c = Join("#c", "@me bob");
    // A copy, not a reference: the checks after the loop need the values from before the bad 005
    // lines.
    const TChannelModeSyntax before = s_->ModeSyntax;
    // Besides missing fields, some lines are complete but carry text where a number belongs: the
    // hop count in the 352, the times in the 367 and 333, and the port in the 010.
    const std::string lines[] = {
        ":irc.example.org 005 me CHANMODES=b,k :are supported",
        ":irc.example.org 005 me PREFIX=(ov)@ :are supported",
        ":irc.example.org 005 me PREFIX=ov :are supported",
        ":irc.example.org 324 me #c +k*!",
        ":irc.example.org 324 me",
        ":irc.example.org 352 me #c",
        ":irc.example.org 352 me #c u h s bob H :x y",
        ":irc.example.org 353 me = #c",
        ":irc.example.org 353 me",
        ":irc.example.org 367 me #c",
        ":irc.example.org 367 me #c *!*@x setter notatime",
        ":irc.example.org 333 me #c bob never",
        ":irc.example.org 010 me other.host notaport",
    };
    for (const std::string& l : lines) {
        output_.Lines.clear();
        errors_.clear();
        Receive(l);
        int starred = 0;
        // The comparison gives 0 or 1, so the sum counts the lines that start with "* "; the
        // errors caught are added to it below.
        for (const auto& x : output_.Lines)
            starred += x.Text.rfind("* ", 0) == 0;
        EXPECT_LE(starred + int(errors_.size()), 1) << l;
        // The session is not reset between lines, so these checks name the first line that did
        // damage.
        EXPECT_EQ(c->Users->Count(), 2) << l;
        EXPECT_EQ(Level(c, "bob"), 4) << l;
        EXPECT_EQ(c->Key, "") << l;
        EXPECT_EQ(c->Modes, "") << l;
    }
    EXPECT_EQ(s_->ModeSyntax.PrefixModes, before.PrefixModes);
    EXPECT_EQ(s_->ModeSyntax.ListModes, before.ListModes);
    EXPECT_EQ(s_->State(), csLoggedOn) << "no reconnect for a bad redirect";
}

TEST_F(Handlers, RedirectKeepsThePasswordForTheNamedServer)
{
    s_->Password = "secret";
    s_->Host = "irc.example.org";
    // Called directly with the host and port text of a 010. The new host differs from Host, so the
    // password is cleared and the profile's one is switched off as well, while the port is taken
    // over.
    list_.HandleRedirect(s_, "other.example.net 6668");
    EXPECT_TRUE(s_->Password.empty());
    EXPECT_FALSE(s_->UseProfilePassword);
    EXPECT_EQ(s_->Port, 6668);
}

// Many users joining, renaming, parting and quitting leave a consistent model.
TEST_F(Handlers, TheModelSurvivesAFloodOfChanges)
{
    TChannel* a = Join("#a", "me");
    TChannel* b = Join("#b", "me");
    // Each user joins both channels, is renamed and gets +ov under the new nick. Then one in three
    // quits, one in three parts #a only, and the rest stay in both.
    for (int i = 0; i < 300; ++i) {
        const std::string n = "u" + std::to_string(i);
        Receive(":" + n + "!x@h JOIN :#a");
        Receive(":" + n + "!x@h JOIN :#b");
        Receive(":" + n + "!x@h NICK :v" + std::to_string(i));
        Receive(":me!u@h MODE #a +ov v" + std::to_string(i) + " v" + std::to_string(i));
        if (i % 3 == 0)
            Receive(":v" + std::to_string(i) + "!x@h QUIT :bye");
        else if (i % 3 == 1)
            Receive(":v" + std::to_string(i) + "!x@h PART #a");
    }
    // Every second user quits, including some that are already gone, such as v0; a QUIT from an
    // unknown nick must do no harm.
    for (int i = 0; i < 300; i += 2)
        Receive(":v" + std::to_string(i) + "!x@h QUIT :bye");
    // No channel may keep a member that the session's user list has lost.
    for (TChannel* c : {a, b})
        for (int i = 0; i < c->Users->Count(); ++i)
            ASSERT_NE(s_->Users->FindUser(c->Users->Items(i)->CurrentNick()), nullptr);
    // Left in #b are the odd numbers not divisible by 3, two in every six: 100 of 300, and our own
    // nick makes 101. Parting #a does not change this.
    EXPECT_EQ(b->Users->Count(), 1 + 100);
    EXPECT_TRUE(errors_.empty());
}

} // namespace
