// The client, window and utility commands on a session fed by hand: their
// usage lines and guards, what they ask of the window side (and the line
// when it does not offer it), the options page a word names, the timer
// commands with set clocks, the ignore and notify lists, programs started
// with their arguments apart, the dll command against a shared object the
// build makes, DDE, sounds, and the DCC commands through their hook.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "FedSessionSupport.h"
#include "core/DNSLookup.h"
#include "core/DccOffers.h"
#include "core/DdeSounds.h"
#include "core/IRCCommands.h"
#include "core/NotifyList.h"
#include "core/PendingModes.h"
#include "core/ignores.h"
#include "core/kelvTimers.h"
#include "platform/Colors.h"
#include "platform/DynamicLibrary.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "utils/Global.h"
#include "utils/IRCText.h"

namespace {

using kvtest::NotConnected;
using kvtest::RecordingServer;
using kvtest::ShownLine;

// A line of the active window (the fixture's Active() gives their texts).
ShownLine InActive(TLineType kind, std::string text) { return kvtest::Active(kind, std::move(text)); }

// The window side with the client commands' entry points, recorded; each
// is offered only while Offered is set.
class ClientWindows : public kvtest::RecordingWindows {
public:
    bool Offered = true;
    bool CloseMainWindow() override { return Record("CloseMainWindow"); }
    bool ShowOptions(int page) override { return Record("ShowOptions " + std::to_string(page)); }
    bool ClearLastChat() override { return Record("ClearLastChat"); }
    bool ClearAllConsoles() override { return Record("ClearAllConsoles"); }
    // The enumerator's number indexes the name table, so the names must stand in the order of
    // TWindowCommand. A reordered enum would record the wrong name, and a fifth enumerator would
    // read past the end of the table.
    bool ShowWindowAs(TServer*, TWindowCommand c, const std::string& name) override
    {
        static const char* const kNames[] = {"Close", "Maximize", "Minimize", "Restore"};
        return Record(std::string(kNames[int(c)]) + " " + name);
    }
    bool ArrangeWindows(bool tile) override { return Record(tile ? "Tile" : "Cascade"); }
    bool SetNickListColours(TServer*, const std::string& window, int32_t fore, int line, int32_t back) override
    {
        return Record("Colours " + window + " " + std::to_string(fore) + " " + std::to_string(line) + " " +
                      std::to_string(back));
    }

private:
    // The returned flag is how a command learns whether the window side took the request. False
    // makes it print its "not there yet" line. A refused call is left out of Calls, so a test can
    // tell a refusal from a call that was carried out.
    bool Record(const std::string& call)
    {
        if (Offered)
            Calls.push_back(call);
        return Offered;
    }
};

// The DCC side, recorded.
class RecordingDcc : public IDccOffers {
public:
    // Installs itself as the DCC side and keeps the one it replaced, which the destructor puts
    // back. Declaring the object in a test therefore marks the point from which DCC exists for the
    // commands, until its scope ends.
    RecordingDcc() : previous_(SetDccOffers(this)) {}
    ~RecordingDcc() override { SetDccOffers(previous_); }
    void ShowDccSendDialog(TServer*, const std::string& nick, const std::string& file) override
    {
        // The brackets make an empty nick or file visible: a bare "/send" is recorded as "Dialog
        // [] []".
        Calls.push_back("Dialog [" + nick + "] [" + file + "]");
    }
    void OfferDccChat(TServer*, const std::string& nick) override { Calls.push_back("Chat " + nick); }
    void OfferDccSend(TServer*, const std::string& nick, const std::string& file) override
    {
        Calls.push_back("Send " + nick + " " + file);
    }
    std::vector<std::string> Calls;

private:
    IDccOffers* previous_;
};

// A session with #kv as its last active window, a window side that offers the client commands, and
// timers that run on the fixture's own clocks. Tests type a line with Run and compare what was
// sent, shown or recorded.
class ClientCommands : public kvtest::FedSession {
protected:
    ClientCommands()
    {
        // Both window recorders, the base fixture's and the one declared here, are given the same
        // last chat, so a command that falls back on the last active window finds #kv through
        // either.
        windows_.LastChat = {TChatKind::Channel, "#kv", s_};
        client_.LastChat = windows_.LastChat;
        client_.Active = s_;
        TTimers* t = s_->Timers.get();
        // The lambdas read the members at each call, so a test moves time by assigning now_. No
        // timer has to be told about the change.
        t->TickCount = [this] { return now_; };
        t->Now = [this] { return date_; };
    }
    // A typed /dns with a host name starts a lookup that can still be running when the test body
    // ends. This body runs before the members and the base fixture are destroyed, so waiting here
    // keeps a late answer from arriving in a session that is already gone.
    ~ClientCommands() override { kvtest::WaitFor([] { return TDNSLookup::Running() == 0; }); }

    kvtest::Typed Run(const std::string& line) { return kvtest::RunTyped(s_, output_, line); }
    // Sets the clock to each time in turn and ticks once there. Instants between the given times
    // are not ticked, so a test must name the moments it cares about, such as 4999 and 5000 on
    // both sides of a five second limit.
    void TickAt(std::initializer_list<int64_t> times)
    {
        for (int64_t t : times) {
            now_ = t;
            s_->Timers->TimerTick();
        }
    }

    ClientWindows client_;
    // Milliseconds: a timer with an interval of 5 is due at 5000. It starts at 0, so timers typed
    // before the first TickAt count from there.
    int64_t now_ = 0;
    // What the timers get as the current date and time. No test here moves it, so a timer set for
    // a time of day sees the same moment at each call.
    rtl::TDateTime date_ = 0;
};

TEST_F(ClientCommands, BareOrShortCommandsPrintTheirUsageLine)
{
    // The rows cover too few words as well as a wrong word. "/dcc offer bob" has enough words, but
    // "offer" is neither Chat nor Send. "/cline 4 2 #kv" has as many words as the accepted "/cline
    // 4 #kv 1"; it is refused because the second number is taken as the background, which leaves
    // no line number. The British spellings answer with the usage line of the other spelling.
    const std::pair<const char*, const char*> rows[] = {
        {"/load", "* /load ScriptFile"},
        {"/run", "* /run Filename|Program|URL"},
        {"/dll", "* /dll Filename.dll Procname [Data]"},
        {"/dll libkvsample", "* /dll Filename.dll Procname [Data]"},
        {"/dde", "* /dde [-re] Service Topic Item [Data]"},
        {"/splay", "* /splay Filename(.wav|.mid)"},
        {"/timer", "* /timer Number|Name Repetitions Interval(secs)|Time Command"},
        {"/timer ping", "* /timer Number|Name Repetitions Interval(secs)|Time Command"},
        {"/timer ping on", "* /timer Number|Name Repetitions Interval(secs)|Time Command"},
        {"/dns", "* /dns Hostname|IPAddress"},
        {"/cline", "* /cline Color [BGColor] Window LineNumber"},
        {"/cline 4", "* /cline Color [BGColor] Window LineNumber"},
        {"/cline 4 #kv", "* /cline Color [BGColor] Window LineNumber"},
        {"/cline 4 2 #kv", "* /cline Color [BGColor] Window LineNumber"},
        {"/close", "* /close -mc|Window"},
        {"/maximise", "* /maximize Window"},
        {"/maximize", "* /maximize Window"},
        {"/minimise", "* /minimize Window"},
        {"/minimize", "* /minimize Window"},
        {"/restore", "* /restore Window"},
        {"/dcc", "* /dcc Chat|Send"},
        {"/dcc offer bob", "* /dcc Chat|Send"},
        // A mask type that makes no mask, before any WHOIS is asked.
        {"/ban carol #kv 99", "* /ban Nickname|Address [Channel] [Level 1-19]"},
    };
    for (const auto& [typed, usage] : rows) {
        SCOPED_TRACE(typed);
        const kvtest::Typed got = Run(typed);
        EXPECT_TRUE(got.Sent.empty());
        // Comparing the whole list also proves that the usage line is printed once and that
        // nothing else is shown with it.
        EXPECT_EQ(got.Shown, std::vector<ShownLine>{InActive(ltInfo, usage)});
    }
    // Checked after the loop, so a single row that added a timer or reached the window side before
    // its guard would be noticed here.
    EXPECT_EQ(s_->Timers->Count(), 0);
    EXPECT_TRUE(client_.Calls.empty());
}

TEST_F(ClientCommands, GuardedCommandsRefuseWhileDisconnectedAndTheOthersWork)
{
    // A second server that has not been connected, beside the fixture's s_, which counts as
    // connected. Typing the same commands here shows which of them ask for a connection first.
    auto* offline = new RecordingServer(&list_);
    // The ignore list and its switch are kept in the profile, so the "/ignore" row needs one to
    // answer from.
    offline->SetProfile(&profile_.Profile);
    // The last check compares the complete list of calls, so it has to start empty.
    client_.Calls.clear();
    // With a DCC side in place, the refusals below can come only from the connection guard and not
    // from the "DCC is not available" answer. The empty Calls afterwards shows that the guard
    // comes first.
    RecordingDcc dcc;
    // "/dns bob" is in this list because a bare nick has to be asked of the server with WHOIS. A
    // host name, as in the second list, is looked up without the server and so works offline.
    for (const char* typed : {"/cline 4 #kv 1", "/dcc chat bob", "/chat bob", "/send bob", "/send", "/dns bob"}) {
        SCOPED_TRACE(typed);
        const kvtest::Typed got = kvtest::RunTyped(offline, output_, typed);
        EXPECT_TRUE(got.Sent.empty());
        EXPECT_EQ(got.Shown, std::vector<ShownLine>{NotConnected()});
    }
    EXPECT_TRUE(dcc.Calls.empty());
    struct Row {
        std::string typed;
        std::vector<ShownLine> shown;
    };
    // The order matters for the first two rows: "/timers" must come before the row that adds a
    // timer, or it would list that timer instead of saying there are none.
    const Row rows[] = {
        {"/timers", {InActive(ltServer, "* No Active Timers")}},
        {"/timer 1 1 5 /say hi", {InActive(ltServer, "* Timer 1 Activated")}},
        {"/ignore", {InActive(ltInfo, "* Ignore List Disabled")}},
        {"/dns irc.example.invalid", {InActive(ltOther, "* Looking up irc.example.invalid")}},
        {"/tile", {}},
        {"/clear", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const kvtest::Typed got = kvtest::RunTyped(offline, output_, r.typed);
        EXPECT_TRUE(got.Sent.empty());
        EXPECT_EQ(got.Shown, r.shown);
    }
    EXPECT_EQ(client_.Calls, (std::vector<std::string>{"Tile", "ClearLastChat"}));
}

TEST_F(ClientCommands, WindowCommandsReachTheWindowSideOrSayTheyAreNotThereYet)
{
    struct Row {
        std::string typed;
        std::string call;    // when offered
        std::string missing; // the line when not offered
    };
    // The line number is typed counting from 1 and passed counting from 0, so 3 arrives as 2 and a
    // word such as "x" arrives as 0. Colours 4 and 12 are looked up in the palette, while 255 is
    // passed on as the colour value itself. A word or a negative number gives the window's text
    // colour, and a background left out gives the window colour. A bare "/options" passes -1,
    // meaning no particular page.
    const Row rows[] = {
        {"/exit", "CloseMainWindow", "* Closing the main window is not there yet"},
        {"/options", "ShowOptions -1", "* The options dialog is not there yet"},
        {"/config colours", "ShowOptions 16", "* The options dialog is not there yet"},
        {"/configure user", "ShowOptions 0", "* The options dialog is not there yet"},
        {"/clear", "ClearLastChat", "* Clearing a window is not there yet"},
        {"/clearall", "ClearAllConsoles", "* Clearing the windows is not there yet"},
        {"/close -mc", "Close -mc", "* Closing windows is not there yet"},
        {"/close #kv", "Close #kv", "* Closing windows is not there yet"},
        {"/maximise #kv", "Maximize #kv", "* Window arranging is not there yet"},
        {"/minimize =bob", "Minimize =bob", "* Window arranging is not there yet"},
        {"/restore irc.example.org", "Restore irc.example.org", "* Window arranging is not there yet"},
        {"/tile", "Tile", "* Window arranging is not there yet"},
        {"/cascade", "Cascade", "* Window arranging is not there yet"},
        // Palette colour 4 on the window colour, the first line.
        {"/cline 4 #kv 1", "Colours #kv " + std::to_string(IRCPalette[4]) + " 0 " + std::to_string(platform::clWindow),
         "* Nick-list colouring is not there yet"},
        {"/cline 4 12 #kv 3", "Colours #kv " + std::to_string(IRCPalette[4]) + " 2 " + std::to_string(IRCPalette[12]),
         "* Nick-list colouring is not there yet"},
        // A colour value itself, and a word as the foreground and line.
        {"/cline 255 #kv x", "Colours #kv 255 0 " + std::to_string(platform::clWindow),
         "* Nick-list colouring is not there yet"},
        {"/cline red #kv 2", "Colours #kv " + std::to_string(platform::clWindowText) + " 1 " +
                                 std::to_string(platform::clWindow),
         "* Nick-list colouring is not there yet"},
        {"/cline -5 #kv 2", "Colours #kv " + std::to_string(platform::clWindowText) + " 1 " +
                                std::to_string(platform::clWindow),
         "* Nick-list colouring is not there yet"},
    };
    // The same table runs twice. With the window side offering, a command must make exactly one
    // call and show nothing; without it, the command must show its line and leave no call. Either
    // way nothing goes to the server.
    for (const bool offered : {true, false}) {
        client_.Offered = offered;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.typed + (offered ? " offered" : " missing"));
            // The comparison below is against the complete list, so calls left from the row before
            // would make it fail.
            client_.Calls.clear();
            const kvtest::Typed got = Run(r.typed);
            EXPECT_TRUE(got.Sent.empty());
            if (offered) {
                EXPECT_TRUE(got.Shown.empty());
                EXPECT_EQ(client_.Calls, std::vector<std::string>{r.call});
            } else {
                EXPECT_EQ(got.Shown, std::vector<ShownLine>{InActive(ltInfo, r.missing)});
                EXPECT_TRUE(client_.Calls.empty());
            }
        }
    }
}

TEST(OptionsPage, WordsAndNumbersNameTheirPage)
{
    // Numbers are typed counting from 1 and returned counting from 0, so "1" gives 0 and "17"
    // gives 16. No upper limit is applied: "99" gives 98. Zero, negative numbers, unknown words
    // and a number too large for 64 bits give -1. Words match in either case and in both spellings
    // of colours. "user" gives -1 here, although "/configure user" asks the window side for page
    // 0.
    const std::pair<const char*, int> rows[] = {
        {"1", 0},       {"0", -1},    {"-3", -1},     {"17", 16},       {"23", 22},
        {"99", 98},     {"colours", 16}, {"COLORS", 16}, {"chat", 21},   {"nick", 14},
        {"user", -1},   {"anick", -1}, {"dcc", 19},    {"socks", 3},     {"tray", 7},
        {"zzz", -1},    {"files", 20}, {"99999999999999999999", -1},
    };
    for (const auto& [args, page] : rows) {
        SCOPED_TRACE(args);
        EXPECT_EQ(OptionsPageIndex(args), page);
    }
}

TEST_F(ClientCommands, TimersAreAddedListedAndStoppedByTheirCommands)
{
    // 12:30 as a time of day.
    const double halfPastTwelve = rtl::EncodeTime(12, 30, 0, 0);
    struct Row {
        std::string typed;
        std::vector<std::string> shown;
    };
    // The rows are one story and depend on their order. A word with a colon is taken as a time of
    // day, and its delay then shows as 0s. The count reads "1 Time" but "0 Times" or "3 Times",
    // and spaces inside the command are kept. "PING OFF" finds the timer "ping" without regard to
    // case and answers with the stored name. An unknown word after "/timers" shows nothing and
    // stops nothing, as the last listing proves.
    const Row rows[] = {
        {"/timers", {"* No Active Timers"}},
        {"/timer 1 3 5 /say three  times", {"* Timer 1 Activated"}},
        {"/timer ping 0 30 /raw PING me", {"* Timer ping Activated"}},
        {"/timer lunch 1 12:30 /say lunch", {"* Timer lunch Activated"}},
        {"/timers", {"* Active Timers:", "* Timer 1 3 Times 5s Delay: /say three  times",
                     "* Timer ping 0 Times 30s Delay: /raw PING me",
                     "* Timer lunch " + rtl::TimeToStr(halfPastTwelve) + " 1 Time 0s Delay: /say lunch"}},
        {"/timer 1 off", {"* Timer 1 Halted"}},
        {"/timer 7 off", {"* Timer 7 Does Not Exist"}},
        {"/timer PING OFF", {"* Timer ping Halted"}},
        {"/timers something", {}},
        {"/timers", {"* Active Timers:", "* Timer lunch " + rtl::TimeToStr(halfPastTwelve) +
                                             " 1 Time 0s Delay: /say lunch"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const kvtest::Typed got = Run(r.typed);
        std::vector<std::string> texts;
        for (const ShownLine& l : got.Shown) {
            texts.push_back(l.Text);
            // The kind is the same for all these answers, so it is checked here line by line and
            // the rows need to hold just the texts.
            EXPECT_EQ(l.Kind, ltServer);
        }
        EXPECT_EQ(texts, r.shown);
    }
    // An assertion that ends the test, because the next line reads the first item. The timer left
    // is "lunch", which no row stopped.
    ASSERT_EQ(s_->Timers->Count(), 1);
    EXPECT_EQ(s_->Timers->Items(0).TimeOfDay, halfPastTwelve);

    // Three timers, all removed at once.
    Run("/timer a 0 1 /say a");
    Run("/timer b 0 1 /say b");
    ASSERT_EQ(s_->Timers->Count(), 3);
    EXPECT_EQ(Run("/timers OFF").Shown, std::vector<ShownLine>{InActive(ltServer, "* All Timers Halted")});
    EXPECT_EQ(s_->Timers->Count(), 0);
}

TEST_F(ClientCommands, ATypedTimerFiresByTheInjectedClockAndMayStopAllTimersFromItsOwnCommand)
{
    // Timer 1 is due at 5000 and 10000, and "last" once at 6000. The second one stops both before
    // timer 1 can run again.
    Run("/timer 1 2 5 /raw PRIVMSG bob :tick");
    Run("/timer last 1 6 /timers off");
    // Drops what typing the two timers left behind, so the counts below hold only what the timers
    // themselves do.
    Forget();
    // At 4999 timer 1 is one millisecond short, at 5000 it fires, and at 5999 neither timer is
    // due. One line is therefore sent over the three ticks.
    TickAt({4999, 5000, 5999});
    EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG bob :tick"});
    // The command empties the timer list from inside the tick that is running it. TimerTick must
    // therefore not go on using the entry it just fired, or its place in the list, once the
    // command has returned.
    TickAt({6000});
    EXPECT_EQ(s_->Timers->Count(), 0) << "its own command removed every timer";
    EXPECT_EQ(output_.Count("* All Timers Halted"), 1);
    EXPECT_EQ(output_.Count("* Timer last Halted"), 0) << "its timer was gone already";
    // 10000 is when timer 1 would have run a second time. The count of sent lines stays at one
    // because the timer is gone.
    TickAt({10000, 20000});
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(ClientCommands, TimerWordsThatDoNotConvertRaiseAndAddNothing)
{
    // The bad word is in turn the repetitions, the repetitions again, the interval and the time of
    // day. In "/timer x off 5 /say x" the word "off" is followed by more words, so it is read as a
    // count and not as the order to stop.
    for (const char* typed : {"/timer 1 many 5 /say x", "/timer x off 5 /say x", "/timer 1 1 noon /say x",
                              "/timer 1 1 25:99 /say x"}) {
        SCOPED_TRACE(typed);
        // The exception leaves the command and reaches the caller. The zero count after it shows
        // that the words are converted before a timer is added, so a failed line leaves no
        // half-made entry.
        EXPECT_THROW(Run(typed), rtl::EConvertError);
        EXPECT_EQ(s_->Timers->Count(), 0);
    }
}

TEST_F(ClientCommands, IgnoreSwitchesListsAddsAndRemoves)
{
    // The kinds are a set of bits, with each kind's value as its bit number. Taking out the
    // exception's bit gives the set that a nick without letters receives.
    const TIgnoreKinds everyKind = AllIgnoreKinds & ~TIgnoreKinds(1u << ikException);
    struct Row {
        std::string typed;
        std::vector<ShownLine> shown;
    };
    const Row rows[] = {
        {"/ignore -l", {InActive(ltInfo2, "* Ignore list is empty")}},
        {"/ignore on", {InActive(ltInfo2, "* Ignore list enabled")}},
        {"/ignore", {InActive(ltInfo, "* Ignore List Enabled")}},
        {"/ignore OFF", {InActive(ltInfo2, "* Ignore list disabled")}},
        {"/ignore", {InActive(ltInfo, "* Ignore List Disabled")}},
        // A nick alone: every kind but the exception, and the list on.
        {"/ignore spammer", {InActive(ltInfo2, "* Added spammer to ignore list")}},
        {"/ignore -pn *!*@bad.example", {InActive(ltInfo2, "* Added *!*@bad.example to ignore list")}},
        // An address with a type: its mask.
        {"/ignore -c bob!bob@host.example 2", {InActive(ltInfo2, "* Added *!*@host.example to ignore list")}},
        // The type counts only when it is a number.
        {"/ignore -p carol x", {InActive(ltInfo2, "* Added carol to ignore list")}},
        {"/ignore -r *!*@bad.example", {InActive(ltInfo2, "* Removed *!*@bad.example from ignore list")}},
        {"/ignore -l",
         {InActive(ltInfo2, "* Ignore list:"), InActive(ltInfo, "spammer (" + IgnoreLettersFromKinds(everyKind) + ")"),
          InActive(ltInfo, "*!*@host.example (c)"), InActive(ltInfo, "carol (p)")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const kvtest::Typed got = Run(r.typed);
        EXPECT_TRUE(got.Sent.empty());
        EXPECT_EQ(got.Shown, r.shown);
    }
    // The last switch typed was OFF, so the list can be on here only because adding an entry
    // turned it on.
    EXPECT_TRUE(profile_.Profile.IgnoreListEnabled());
    const TIgnoreList& list = profile_.Profile.Ignores();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->Kinds, everyKind);
    // A nick with a type and no known address waits for its WHOIS.
    EXPECT_EQ(Run("/ignore -p dave 2").Sent, std::vector<std::string>{"WHOIS dave"});
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(s_->PendingModes->Count(), 1);
}

TEST_F(ClientCommands, NotifyAddsOnceChecksAtOnceAndSavesTheList)
{
    TNotifyList& list = *s_->NotifyList;
    struct Row {
        std::string typed;
        std::vector<std::string> sent;
        std::vector<ShownLine> shown;
    };
    // A new entry is followed at once by an ISON that names the whole list so far, not just the
    // new nick. "BOB" is already there as "bob", so it sends and shows nothing. The spaces between
    // nick and note are dropped while those inside the note are kept, and a number after the nick
    // is simply part of the note.
    const Row rows[] = {
        {"/notify bob  an old   friend", {"ISON bob "}, {InActive(ltInfo2, "* Added bob to notify list (an old   friend)")}},
        {"/notify BOB", {}, {}},
        {"/notify carol", {"ISON bob carol "}, {InActive(ltInfo2, "* Added carol to notify list")}},
        {"/notify dave 7 more", {"ISON bob carol dave "}, {InActive(ltInfo2, "* Added dave to notify list (7 more)")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // 303 is the server's reply to ISON, and an empty one says that none of the nicks is
        // online.
        Receive(":irc.example.org 303 me :"); // earlier checks are answered
        const kvtest::Typed got = Run(r.typed);
        EXPECT_EQ(got.Sent, r.sent);
        EXPECT_EQ(got.Shown, r.shown);
    }
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->Note, "an old   friend");
    // Reads the profile's file through a separate object, which proves the list was written when
    // the entry was added. The keys count from 0, so "2" is the third entry, dave.
    rtl::TIniFile file(profile_.Profile.GetFileName());
    EXPECT_EQ(file.ReadString("NotifyList", "2", ""), NotifyValue(*list[2]));
    // The check sent for dave is still open and has to be answered before a bare "/notify" is
    // typed, which asks again about the whole list.
    Receive(":irc.example.org 303 me :");
    EXPECT_EQ(Run("/notify").Sent, std::vector<std::string>{"ISON bob carol dave "});
}

TEST_F(ClientCommands, NotifyStopsAddingAtItsCap)
{
    TNotifyList& list = *s_->NotifyList;
    // Fills the list directly and not through the command, which would send an ISON for each nick.
    // The assertion also ends the loop if an add is refused: the count would no longer grow and
    // the loop would not finish.
    for (int i = 0; list.Count() < TNotifyList::MaxEntries; ++i)
        ASSERT_TRUE(list.AddNotify("n" + std::to_string(i), ""));
    Forget();
    EXPECT_EQ(Run("/notify onemore").Shown,
              std::vector<ShownLine>{InActive(ltInfo2, "* The notify list is full (1000 entries)")});
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(list.Count(), TNotifyList::MaxEntries);
    // n5 was added by the loop above. The search for an existing entry comes before the test for a
    // full list, so even a full list does not answer with its "full" line.
    EXPECT_TRUE(Run("/notify n5").Shown.empty()) << "an existing entry still changes nothing";
}

TEST_F(ClientCommands, HelpOpensTheHelpFileThroughTheDesktop)
{
    kvtest::RecordingLauncher launcher;
    // Declared after the launcher, so it is destroyed first and the launcher outlives its
    // installation.
    kvtest::LauncherInstall install(launcher);
    QTemporaryDir dir;
    // HelpFile is a global that other tests also see. The checks below do not leave the test when
    // they fail, so the last line puts the old value back.
    const std::string saved = HelpFile;
    HelpFile = dir.path().toStdString() + "/kelvarn.hlp";
    EXPECT_EQ(Run("/help").Shown, std::vector<ShownLine>{InActive(ltInfo, "* Help file not found: " + HelpFile)});
    kvtest::WriteBytes(HelpFile, "help");
    EXPECT_TRUE(Run("/help").Shown.empty());
    EXPECT_TRUE(Run("/help timers").Shown.empty());
    // The word after "/help" does not change what is opened: both lines hand the desktop the same
    // file. The first "/help", typed before the file was written, opened nothing.
    EXPECT_EQ(launcher.Files, (std::vector<std::string>{HelpFile, HelpFile}));
    HelpFile = saved;
}

TEST_F(ClientCommands, RunStartsProgramsWithTheirArgumentsApartAndNeverAShell)
{
    kvtest::RecordingLauncher launcher;
    kvtest::LauncherInstall install(launcher);
    QTemporaryDir dir;
    const std::string text = dir.path().toStdString() + "/notes.txt";
    kvtest::WriteBytes(text, "hello");

    struct Row {
        std::string typed;
        std::string program;
        std::vector<std::string> args;
    };
    // Words are split at spaces, and double quotes hold a word with spaces together and are then
    // dropped. A quoted program path therefore reaches the launcher as one word.
    const Row rows[] = {
        {"/run xterm -e top", "xterm", {"-e", "top"}},
        // What a shell would read is only more arguments.
        {"/run echo hi; rm -rf ~ `id` $(id) | cat > /tmp/x", "echo",
         {"hi;", "rm", "-rf", "~", "`id`", "$(id)", "|", "cat", ">", "/tmp/x"}},
        {"/run \"/opt/my tools/tool\" \"one arg\" two", "/opt/my tools/tool", {"one arg", "two"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // Both lists are emptied so that the first entry of Args below belongs to this row.
        launcher.Programs.clear();
        launcher.Args.clear();
        EXPECT_TRUE(Run(r.typed).Shown.empty());
        // Ends the test when nothing was started, because front() on an empty Args would be
        // undefined.
        ASSERT_EQ(launcher.Programs, std::vector<std::string>{r.program});
        EXPECT_EQ(launcher.Args.front(), r.args);
    }
    launcher.Programs.clear();
    Run("/run www.example.org");
    Run("/run " + text);
    EXPECT_EQ(launcher.URLs, std::vector<std::string>{"http://www.example.org"});
    EXPECT_EQ(launcher.Files.size(), 1u);
    EXPECT_TRUE(launcher.Programs.empty());
}

TEST_F(ClientCommands, RunSaysWhenAProgramDoesNotStart)
{
    // The desktop launcher: a program that does not exist never starts.
    EXPECT_EQ(Run("/run /nonexistent/kv-no-such-program --flag").Shown,
              std::vector<ShownLine>{InActive(ltError, "* Could not run /nonexistent/kv-no-such-program")});
}

class DllCommand : public ClientCommands {
protected:
    // The two folder globals are saved by the initialisers, before the body changes them. The
    // destructor puts them back, so later tests see the folders they had.
    DllCommand() : plugins_(PluginsFolder), scripts_(ScriptsFolder)
    {
        PluginsFolder = std::string(KV_SAMPLE_LIBRARY_DIR) + "/";
        ScriptsFolder.clear();
    }
    ~DllCommand() override
    {
        PluginsFolder = plugins_;
        ScriptsFolder = scripts_;
    }
    // What the sample library's command export was last handed.
    static std::string LastCall()
    {
        std::string reason;
        const auto module = platform::LoadModule("libkvsample.so", OwnLibraryFolders(), reason);
        if (!module)
            return "no module: " + reason;
        auto last = reinterpret_cast<const char* (*)()>(module->Symbol("KvLastCommand"));
        // The C string is copied into the returned std::string before module is released, so the
        // result does not point into the library.
        return last ? last() : "no KvLastCommand";
    }

    std::string plugins_, scripts_;
};

TEST_F(DllCommand, TheExportIsCalledWithTheCommandsInterface)
{
    const std::string data(1000, 'd');
    struct Row {
        std::string typed;
        std::string call;
    };
    // The names show the accepted forms: without an ending, with .dll and no "lib" in front, with
    // .so, and as a full path. The number after the second pair of brackets is the length of the
    // data, so "hello   there" gives 13. Data of 1000 characters arrives cut to 900.
    const Row rows[] = {
        {"/dll libkvsample KvCommand hello   there", "0 0 [hello   there] [] 13 00"},
        {"/dll kvsample.dll KvCommand", "0 0 [] [] 0 00"},
        {"/dll libkvsample.so KvCommand " + data, "0 0 [" + data.substr(0, 900) + "] [] 900 00"},
        {"/dll " + std::string(KV_SAMPLE_LIBRARY_DIR) + "/libkvsample.so KvCommand by path", "0 0 [by path] [] 7 00"},
    };
    for (const Row& r : rows) {
        // Shortened because one typed line carries a thousand characters of data.
        SCOPED_TRACE(r.typed.substr(0, 60));
        EXPECT_TRUE(Run(r.typed).Shown.empty());
        EXPECT_EQ(LastCall(), r.call);
    }
}

TEST_F(DllCommand, EachFailingStepHasItsLine)
{
    // A library outside the library folders is refused even though it exists.
    QTemporaryDir elsewhere;
    const std::string copy = elsewhere.path().toStdString() + "/libkvcopy.so";
    // Without the copy, its rows would get the "does not exist" line and would say nothing about
    // the folder rule.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(std::string(KV_SAMPLE_LIBRARY_DIR) + "/libkvsample.so"),
                            QString::fromStdString(copy)));
    // Thirty steps are more than the folder is deep. Going up from the root stays at the root, so
    // the path still ends at the copy.
    std::string up; // from the plug-ins folder up to the root
    for (int i = 0; i < 30; ++i)
        up += "../";
    // The rows follow the steps in order: finding the file, loading it, finding the function and
    // calling it. Each step's line names what failed there, the library for the first two and the
    // function for the last two. A name without an ending gets .so before it is reported. An
    // exception thrown by the function is caught and becomes a line.
    const std::pair<std::string, std::string> rows[] = {
        {"/dll nosuch Proc", "* File does not exist: nosuch.so"},
        {"/dll Plugins/nosuch.so Proc", "* File does not exist: Plugins/nosuch.so"},
        {"/dll /usr/lib/kv-nothing-here.so Proc", "* File does not exist: /usr/lib/kv-nothing-here.so"},
        {"/dll " + copy + " KvCommand", "* Could not load DLL: " + copy},
        {"/dll " + up + copy + " KvCommand", "* Could not load DLL: " + up + copy},
        {"/dll kernel32.dll GetTickCount", "* Could not load DLL: kernel32.dll"},
        {"/dll libkvsample NoSuchExport", "* Function not found in dll: NoSuchExport"},
        {"/dll libkvsample KvThrows x", "* Error in function call: KvThrows"},
    };
    for (const auto& [typed, line] : rows) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(Run(typed).Shown, std::vector<ShownLine>{InActive(ltServer, line)});
    }
}

TEST_F(ClientCommands, DdeClearsTheLastAnswerAndShowsNothing)
{
    for (const char* typed : {"/dde -r browser WWW_Activate item", "/dde -e prog topic [macro]",
                              "/dde service topic item some data"}) {
        SCOPED_TRACE(typed);
        // Set again for each row, so that the empty value afterwards is the work of this command
        // and not left over from the one before.
        DdeResult = "an old answer";
        const kvtest::Typed got = Run(typed);
        EXPECT_TRUE(got.Shown.empty());
        EXPECT_TRUE(got.Sent.empty());
        EXPECT_EQ(DdeResult, "");
    }
}

TEST_F(ClientCommands, SplaySaysWhyASoundDoesNotPlay)
{
    // Whether a sound device exists depends on the machine: only the
    // refusals that come before the device are checked.
    const std::pair<const char*, const char*> rows[] = {
        {"/splay /nonexistent/ring.wav", "* Cannot play /nonexistent/ring.wav: no such file"},
        {"/splay tune.mid", "* Cannot play tune.mid: not a wave file"},
    };
    for (const auto& [typed, line] : rows) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(Run(typed).Shown, std::vector<ShownLine>{InActive(ltInfo, line)});
    }
}

TEST_F(ClientCommands, DccCommandsGoThroughTheDccSide)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/song.ogg";
    kvtest::WriteBytes(file, "data");
    std::string address;
    // Taken from the session, because the address in the notice depends on the machine the test
    // runs on.
    s_->GetDccAddress(address);
    const std::string notice = "NOTICE bob :DCC Chat (" + address + ")";

    // Without a DCC side nothing is offered and nothing announced.
    for (const char* typed : {"/dcc chat bob", "/chat bob", "/send", "/dcc send bob"}) {
        SCOPED_TRACE(typed);
        const kvtest::Typed got = Run(typed);
        EXPECT_TRUE(got.Sent.empty());
        EXPECT_EQ(got.Shown, std::vector<ShownLine>{InActive(ltError, "* DCC is not available")});
    }
    RecordingDcc dcc;
    struct Row {
        std::string typed;
        std::vector<std::string> sent;
        std::vector<ShownLine> shown;
        // Empty when the command must not reach the DCC side.
        std::string call;
    };
    // One word after "/send" is taken as a file if such a file exists and otherwise as a nick;
    // either way the dialog opens with that part filled in. With both given, the file is offered
    // directly, but only if it exists. A chat without a nick does nothing at all, and the words
    // after "/dcc" match in either case.
    const Row rows[] = {
        {"/dcc CHAT bob", {notice}, {}, "Chat bob"},
        {"/chat bob", {notice}, {}, "Chat bob"},
        {"/dcc chat", {}, {}, ""},
        {"/chat", {}, {}, ""},
        {"/send", {}, {}, "Dialog [] []"},
        {"/send " + file, {}, {}, "Dialog [] [" + file + "]"},
        {"/send bob", {}, {}, "Dialog [bob] []"},
        {"/send bob " + file, {}, {}, "Send bob " + file},
        {"/dcc send bob " + file, {}, {}, "Send bob " + file},
        {"/dcc Send bob", {}, {}, "Dialog [bob] []"},
        {"/dcc send bob /nonexistent/file.txt", {}, {InActive(ltError, "* No such file: /nonexistent/file.txt")}, ""},
        {"/send bob /nonexistent/file.txt", {}, {InActive(ltError, "* No such file: /nonexistent/file.txt")}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        dcc.Calls.clear();
        const kvtest::Typed got = Run(r.typed);
        EXPECT_EQ(got.Sent, r.sent);
        EXPECT_EQ(got.Shown, r.shown);
        EXPECT_EQ(dcc.Calls, r.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.call});
    }
}

// A script host that records the scripts it is asked to load.
class LoadingHost : public IScriptHost {
public:
    LoadingHost() : previous_(SetScriptHost(this)) {}
    ~LoadingHost() override { SetScriptHost(previous_); }
    uint8_t FireScriptEvent(std::string_view, TScriptArgs) override { return 0; }
    bool HasScriptProcedure(std::string_view) override { return false; }
    // The two flags are recorded as words after the file name, so one comparison covers the name
    // and both flags.
    bool LoadScript(const std::string& file, bool announce, bool confirm) override
    {
        Loads.push_back(file + (announce ? " announce" : "") + (confirm ? " confirm" : ""));
        return true;
    }
    std::vector<std::string> Loads;

private:
    IScriptHost* previous_;
};

TEST_F(ClientCommands, LoadFingerAndNickLookUpsReachTheirServices)
{
    LoadingHost host;
    // Everything after "/load " is the file name, including its space; no quotes are needed.
    EXPECT_TRUE(Run("/load my script.ops").Shown.empty());
    EXPECT_EQ(host.Loads, std::vector<std::string>{"my script.ops announce confirm"});
    // A nick with an unknown address waits for its WHOIS.
    EXPECT_EQ(Run("/finger bob").Sent, std::vector<std::string>{"WHOIS bob"});
    // The request is kept beside the WHOIS so that the reply can complete it. The "/dns" for carol
    // adds a second one, and bob's stays open because no reply is fed here.
    EXPECT_EQ(s_->PendingModes->Count(), 1);
    EXPECT_EQ(Run("/dns carol").Sent, std::vector<std::string>{"WHOIS carol"});
    EXPECT_EQ(s_->PendingModes->Count(), 2);
}

} // namespace
