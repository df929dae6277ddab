// The main window of this process with a script from its profile, against a
// real ngircd and a raw second client: handled events hide their lines,
// typed lines take the script's roads, a handler that sleeps while the peer
// floods keeps its answer and loses no line, and errors print their lines.
// TestLog is the tests' recorder (support/ScriptStandIns.h).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "extension/RAI2All.h"
#include "extension/ScriptUnit.h"
#include "rtl/Application.h"
#include "script/RAI2Adapter.h"
#include "script/RAI2Convert.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/ScriptStandIns.h"
#include "ui/ScriptHostNetFixture.h"
#include "ui/ChatWindows.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"
#include "ui/KNickList.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/Output.h"

namespace {

using namespace scriptnet;

// The handler logs before it decides, so a hidden line is missing from the console and still
// stands in the log. The test needs both facts: the event ran, and its answer took effect.
TEST_F(ScriptHostNet, HandledEventsHideTheirLines)
{
    // OnRaw answers only numeric 372, so the other lines of the MOTD still print. The two status
    // checks below rest on that contrast: the heading shows, the body does not.
    Start("unit Main;\n"
          "procedure OnChanMsg(Server: Integer; User: TIRCUser; Channel, Text: string);\n"
          "begin\n  TestLog(User.Nick + '|' + User.Address + '|' + Channel + '|' + Text);\n"
          "  if Pos('hide', Text) > 0 then handled := True;\nend;\n"
          "procedure OnRaw(Server, Cmd: Integer; Nick, Address, Text: string);\n"
          "begin\n  if Cmd = 372 then handled := True;\nend;\n"
          "end.\n");
    const std::string status = ConsoleText(StatusWindowOf(server_));
    // The server's MOTD is the one 372 line "- "Kelvarn test server"".
    EXPECT_TRUE(Contains(status, "of the day")) << status;
    EXPECT_FALSE(Contains(status, "Kelvarn test server")) << status;

    // A hidden line leaves nothing on the console to wait for, so a second, visible line follows
    // it. Both come from the same client in order; once the second shows, the first has been
    // through the handler.
    watcher_.Send("PRIVMSG #kv :please hide this");
    ASSERT_TRUE(Say("show this", "show this"));
    const std::string text = ConsoleText(channel_);
    EXPECT_FALSE(Contains(text, "hide this")) << text;
    // Both lines are logged, the hidden one too, because TestLog runs before handled is set. The
    // size is asserted first so that indexing the log is valid.
    ASSERT_EQ(g_log.size(), 2u);
    // User.Address holds user@host without the nick, which is why the script logs User.Nick apart
    // from it.
    EXPECT_EQ(g_log[0], "watcher|~watcher@127.0.0.1|#kv|please hide this");
}

// Covers the roads a typed line can take: a statement after //, a procedure called by a slash
// command, a function key, and OnInput changing or stopping plain text.
TEST_F(ScriptHostNet, TypedLinesTakeTheScriptsRoads)
{
    // OnInput uses text and handled although neither is among its parameters. Setting text
    // replaces what is sent; setting handled stops the line.
    Start("unit Main;\n"
          "procedure MyProc(Rest: string); begin TestLog('[' + Rest + ']'); end;\n"
          "procedure F2(Shift: string); begin TestLog('f2 ' + Shift); end;\n"
          "procedure Bare; begin TestLog('bare'); end;\n"
          "procedure OnInput(Server: Integer; WinTitle: string; Shift: Variant);\n"
          "begin\n  if text = 'swap me' then text := 'swapped';\n"
          "  if text = 'drop me' then handled := True;\nend;\n"
          "end.\n");
    // The rest of the line runs as a script statement. The line breaks on both sides of the
    // expected 42 make sure it is a printed line of its own and not part of a longer text.
    Type("//Write(IntToStr(6*7))");
    EXPECT_TRUE(Contains(ConsoleText(channel_), "\n42\n")) << ConsoleText(channel_);
    // The two spaces between a and b must arrive unchanged, so the rest of the line has to be
    // handed over as typed and not split into words and joined again.
    Type("/myproc a  b");
    // The procedure is found whatever the case of the command, and one without a parameter runs
    // even when words follow; those words are dropped.
    Type("/BARE with words");
    // The modifiers held with the key reach the procedure as letters: Shift and Ctrl give "sc".
    QTest::keyClick(channel_->EdtCommand, Qt::Key_F2, Qt::ShiftModifier | Qt::ControlModifier);
    // There is no wait before this check: each procedure has run by the time its typing or key
    // click returns, and the log keeps that order.
    EXPECT_EQ(g_log, (std::vector<std::string>{"[a  b]", "bare", "f2 sc"}));

    Type("swap me");
    Type("drop me");
    ASSERT_TRUE(watcher_.WaitFor(":kvscript!~Kelvarn@127.0.0.1 PRIVMSG #kv :swapped", kNetTimeout));
    // The marker is typed after the dropped line. Once it has reached the watcher, anything sent
    // for "drop me" would have arrived before it, so the check that follows needs no timeout.
    Type("marker");
    ASSERT_TRUE(watcher_.WaitFor("PRIVMSG #kv :marker", kNetTimeout));
    EXPECT_FALSE(Contains(watcher_.Seen(), "drop me"));
}

// Covers re-entry: Sleep keeps the event loop running, so OnChanMsg and OnInput run again before
// the outer OnChanMsg has returned. The nested calls leave handled unset or set it to False, and
// the outer call must still read its own True afterwards.
TEST_F(ScriptHostNet, ASleepingHandlerKeepsItsAnswerWhileThePeerFloods)
{
    // Sleeping is a variable of the unit, so nested calls see what the outer call set. It is
    // cleared before the last entry is logged; flood lines handled later log nothing, and "kept"
    // or "lost" stays at the end of the log.
    Start("unit Main;\nvar Sleeping: Boolean;\n"
          "procedure OnChanMsg(Server: Integer; User: TIRCUser; Channel, Text: string);\n"
          "begin\n  if Sleeping then TestLog('nested');\n"
          "  if Text = 'sleep' then begin\n    handled := True;\n    Sleeping := True;\n"
          "    TestLog('sleeping');\n    Sleep(1000);\n    Sleeping := False;\n"
          "    if handled then TestLog('kept') else TestLog('lost');\n  end;\nend;\n"
          "procedure OnInput(Server: Integer; WinTitle: string; Shift: Variant);\n"
          "begin\n  if Sleeping then TestLog('nested ' + chan);\n  handled := False;\nend;\n"
          "end.\n");
    // The flood goes out from the sleeping handler's own message loop, and a
    // line is typed there. The session's further lines are handled inside the
    // sleeping handler (as many as the server passes on meanwhile, a few a
    // second), as is the typed line's OnInput; none changes its answer.
    QTimer asleep; // runs in the sleeping handler's loop
    // Five milliseconds are short against the 1000 of the sleep, so the flood starts well inside
    // it.
    asleep.setInterval(5);
    QObject::connect(&asleep, &QTimer::timeout, [&] {
        // Until the handler has logged "sleeping" the timer does nothing. Sending earlier would
        // put the flood before the sleep and test no nesting.
        if (std::find(g_log.begin(), g_log.end(), "sleeping") == g_log.end())
            return;
        // Stopped before the sends and the typing: if one of them lets the event loop run, the
        // timer must not fire again and start a second flood.
        asleep.stop();
        for (int i = 0; i < 50; ++i)
            watcher_.Send("PRIVMSG #kv :flood " + std::to_string(i) + " end");
        Type("typed while asleep");
    });
    asleep.start();
    watcher_.Send("PRIVMSG #kv :sleep");
    // Looking at the newest entry is enough, since neither handler logs for other lines once
    // Sleeping is False again.
    ASSERT_TRUE(kvtest::WaitFor([&] { return !g_log.empty() && (g_log.back() == "kept" || g_log.back() == "lost"); }, kNetTimeout));
    EXPECT_EQ(g_log.back(), "kept");
    EXPECT_EQ(g_log.front(), "sleeping");
    // The typed line's OnInput adds the channel name to its entry while the flood's OnChanMsg logs
    // the bare word, so the two kinds can be counted apart. One line was typed, so one such entry
    // is due.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "nested #kv"), 1);
    // The 3 are "sleeping", "nested #kv" and the closing "kept". If four flood lines are handled
    // during the sleep, the log has seven entries and 4 + 3 = 7. How many get through varies, so
    // the count is checked against the log's size and not a fixed number.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "nested") + 3, std::ssize(g_log))
        << "only nested events run between the sleep and its end";
    EXPECT_TRUE(watcher_.WaitFor("PRIVMSG #kv :typed while asleep", kNetTimeout));
    // The last flood line on the console shows that the backlog has been worked off. Only then is
    // one copy of the text taken and searched for all 50 lines.
    ASSERT_TRUE(kvtest::WaitFor([&] { return Contains(ConsoleText(channel_), "flood 49 end"); }, kNetTimeout));
    const std::string text = ConsoleText(channel_);
    // The word "end" closes each number: without it "flood 1" would also be found in "flood 10".
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(Contains(text, "flood " + std::to_string(i) + " end")) << i;
    // A search for "sleep" alone would hit "typed while asleep". The "> " in front limits the
    // check to a text that begins with the word.
    EXPECT_FALSE(Contains(text, "> sleep")) << "the sleeping handler's answer hid its line";
}

// Four outcomes in a row: a file that is not there, an error while a handler runs, an Abort that
// prints nothing, and a source that cannot be parsed.
TEST_F(ScriptHostNet, ErrorsPrintTheirLines)
{
    // The unknown name does not stop the script from loading. The error comes when the assignment
    // runs, so only the text "fail" brings it out.
    Start("unit Main;\n"
          "procedure OnChanMsg(Server: Integer; User: TIRCUser; Channel, Text: string);\n"
          "begin\n  if Text = 'fail' then Undeclared := 1;\n  if Text = 'stop' then Abort;\nend;\n"
          "end.\n");
    Type("/load gone.ops");
    EXPECT_TRUE(Contains(ConsoleText(channel_), "* Error: Script Missing (gone.ops)")) << ConsoleText(channel_);

    ASSERT_TRUE(Say("fail", "* Script "));
    const std::string text = ConsoleText(channel_);
    // Cuts the first error line out, so that the three checks below cannot be met by other console
    // text. If no line break followed, npos - at would be a huge count and substr would simply
    // take the rest.
    const size_t at = text.find("* Script ");
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_TRUE(Contains(line, "Undeclared")) << line;
    EXPECT_TRUE(Contains(line, "Main")) << line;
    EXPECT_TRUE(Contains(line, "4")) << line;

    // Abort ends the handler and the line's handling without a word.
    const size_t lines = channel_->Viewer->Lines.Count();
    watcher_.Send("PRIVMSG #kv :stop");
    ASSERT_TRUE(Say("after the stop", "after the stop"));
    // Only the line sent after the stop may be added. A shown "stop" or a printed error would make
    // it lines + 2.
    EXPECT_EQ(size_t(channel_->Viewer->Lines.Count()), lines + 1) << ConsoleText(channel_);

    // The parameter list breaks off after its opening bracket, so this error comes from loading
    // the script and no handler has to run.
    WriteScript("bad.ops", "unit Bad;\n\nprocedure X(;\nend.\n");
    Type("/load bad.ops");
    const std::string after = ConsoleText(channel_);
    EXPECT_TRUE(Contains(after, "* Script ")) << after;
    // The run-time error from above is still on the console, so rfind goes to the newest error
    // line, which must name the unit Bad.
    EXPECT_TRUE(Contains(after.substr(after.rfind("* Script ")), "Bad")) << after;
}

// Handlers that raise: their lines stay unshown and the error is printed,
// but the members, the nick list and the count follow the server.
TEST_F(ScriptHostNet, RaisingHandlersLeaveTheChannelModelTrue)
{
    // No handler has a condition: the first event of its kind raises, so one line from the right
    // peer is enough for each row below.
    Start("unit Main;\n"
          "procedure OnQuit(Server: Integer; User: TIRCUser; Reason: string);\n"
          "begin\n  raise Exception.Create('quit handler fails');\nend;\n"
          "procedure OnPart(Server: Integer; User: TIRCUser; Channel, Reason: string);\n"
          "begin\n  raise Exception.Create('part handler fails');\nend;\n"
          "procedure OnNickChange(Server: Integer; FromNick: TIRCUser; ToNick: string);\n"
          "begin\n  raise Exception.Create('nick handler fails');\nend;\n"
          "end.\n");
    // The vector owns the clients for the whole test; the rows below hold plain pointers into it.
    std::vector<std::unique_ptr<kvtest::RawIrcClient>> peers;
    for (const char* nick : {"quitter", "parter", "renamer"}) {
        peers.push_back(std::make_unique<kvtest::RawIrcClient>(nick));
        ASSERT_TRUE(peers.back()->Register(ngircd_));
        peers.back()->Send("JOIN #kv");
    }
    TKNickList* nicks = static_cast<TFrmChannel*>(channel_)->NickList;
    // Looks the channel up on each call, so no pointer into the model is kept while events are
    // processed.
    const auto members = [&] { return server_->Channels->FindChannel("#kv")->Users->Count(); };
    // The five are this process, the watcher and the three peers. Model and list must both be
    // complete before the first row, or a late JOIN would upset the counts that follow.
    ASSERT_TRUE(kvtest::WaitFor([&] { return members() == 5 && nicks->Count() == 5; }, kNetTimeout));

    struct Row {
        // Differs for each handler, so the printed text also tells which one raised.
        const char* error;
        kvtest::RawIrcClient* peer;
        const char* line;
        const char* gone;
        const char* now;   // the nick after the line, "" when it left
        const char* hidden; // the line the handler would have shown
    };
    const Row rows[] = {
        {"quit handler fails", peers[0].get(), "QUIT :bye", "quitter", "", "quitter has quit"},
        {"part handler fails", peers[1].get(), "PART #kv :later", "parter", "", "parter (~parter@127.0.0.1) has left"},
        {"nick handler fails", peers[2].get(), "NICK renamed", "renamer", "renamed", "is now known as renamed"},
    };
    // The count expected after each row carries over to the next: 5 becomes 4 with the quit, 3
    // with the part, and stays 3 with the rename.
    int expected = 5;
    for (const Row& r : rows) {
        r.peer->Send(r.line);
        EXPECT_TRUE(kvtest::WaitFor([&] { return Contains(ConsoleText(channel_), r.error); }, kNetTimeout))
            << r.error << "\n" << ConsoleText(channel_);
        if (!*r.now)
            --expected;
        // Polled and not checked once, so the test does not depend on whether the error is printed
        // before or after the model is updated. The old nick must be gone from both model and
        // list; for the rename, the new one must be in both.
        const bool follows = kvtest::WaitFor([&] {
            TChannel* c = server_->Channels->FindChannel("#kv");
            return members() == expected && nicks->Count() == expected && !c->Users->FindMember(r.gone) &&
                   nicks->IndexOfNick(r.gone) < 0 && (!*r.now || (c->Users->FindMember(r.now) && nicks->IndexOfNick(r.now) >= 0));
        }, kNetTimeout);
        EXPECT_TRUE(follows) << r.error << ": " << members() << " members, " << nicks->Count() << " in the list";
        // The user entry has to go as well, even for the one who only parted: that client is still
        // on the server but joined no other channel here.
        EXPECT_EQ(server_->Users->FindUser(r.gone), nullptr) << r.error;
        if (*r.now) {
            EXPECT_NE(server_->Users->FindUser(r.now), nullptr) << r.error;
        }
        // The window title shows the member count in brackets, for example "(4)" after the quit,
        // so it has to be refreshed despite the error.
        EXPECT_TRUE(Contains(channel_->windowTitle().toStdString(), "(" + std::to_string(expected) + ")"))
            << r.error << ": " << channel_->windowTitle().toStdString();
        EXPECT_FALSE(Contains(ConsoleText(channel_), r.hidden)) << r.error << "\n" << ConsoleText(channel_);
    }
}

// Mode handlers that raise: the error is printed and the "sets mode" line
// stays unshown, but every mode of the line holds in the channel, its key,
// limit and flags, the members and the nick list.
TEST_F(ScriptHostNet, RaisingModeHandlersLeaveEveryModeApplied)
{
    // OnChanModes raises only when "k " occurs, that is, when the key letter is the last one
    // before the parameters. "+ivk alpha failkey" and "-k failkey" match, "+oml alpha 7" does not;
    // the other handlers raise each time.
    Start("unit Main;\n"
          "procedure OnChanModes(Server: Integer; User: TIRCUser; Channel, Modes: string);\n"
          // the lines that set or remove the key
          "begin\n  if Pos('k ', Modes) > 0 then raise Exception.Create('modes handler fails');\nend;\n"
          "procedure OnOp(Server: Integer; User: TIRCUser; Channel, Nick: string);\n"
          "begin\n  raise Exception.Create('op handler fails');\nend;\n"
          "procedure OnDeop(Server: Integer; User: TIRCUser; Channel, Nick: string);\n"
          "begin\n  raise Exception.Create('deop handler fails');\nend;\n"
          "procedure OnBan(Server: Integer; User: TIRCUser; Channel, Mask: string);\n"
          "begin\n  raise Exception.Create('ban handler fails');\nend;\n"
          "end.\n");
    std::vector<std::unique_ptr<kvtest::RawIrcClient>> peers;
    for (const char* nick : {"alpha", "beta"}) {
        peers.push_back(std::make_unique<kvtest::RawIrcClient>(nick));
        ASSERT_TRUE(peers.back()->Register(ngircd_));
        peers.back()->Send("JOIN #kv");
    }
    TKNickList* nicks = static_cast<TFrmChannel*>(channel_)->NickList;
    const auto chan = [&] { return server_->Channels->FindChannel("#kv"); };
    // The four are this process, the watcher, alpha and beta.
    ASSERT_TRUE(kvtest::WaitFor([&] { return chan()->Users->Count() == 4 && nicks->Count() == 4; }, kNetTimeout));
    // The member's modes in the model and its level in the nick list.
    const auto member = [&](const char* nick, TChanUserFlag flag) {
        // A missing member gives false and not a crash, so the condition can be polled. The list's
        // level is compared with the one worked out from the member's flags, which catches the two
        // drifting apart.
        const TChanUser* m = chan()->Users->FindMember(nick);
        return m && m->Flags.Has(flag) && nicks->GetNickLevel(nick) == NickLevelOf(m->Flags);
    };
    const auto plain = [&](const char* nick) {
        const TChanUser* m = chan()->Users->FindMember(nick);
        return m && m->Flags.Empty() && nicks->GetNickLevel(nick) == NickLevelOf(m->Flags);
    };
    // Counts the mode lines on the console, so that each row can show that it added none.
    const auto setsMode = [&] {
        const std::string text = ConsoleText(channel_);
        size_t n = 0;
        for (size_t at = text.find(" sets mode "); at != std::string::npos; at = text.find(" sets mode ", at + 1))
            ++n;
        return n;
    };

    // The channel's flags hold every letter of On and none of Off.
    const auto flags = [&](const std::string& on, const std::string& off) {
        // An empty string passes its half of the test: flags("imlk", "") only asks for the four
        // letters.
        const std::string& modes = chan()->Modes;
        return std::all_of(on.begin(), on.end(), [&](char c) { return modes.find(c) != std::string::npos; }) &&
               std::none_of(off.begin(), off.end(), [&](char c) { return modes.find(c) != std::string::npos; });
    };

    struct Row {
        const char* mode;
        const char* error;
        // Reads the live model through the lambdas above, so it can be polled until the whole mode
        // line has been applied.
        std::function<bool()> holds;
    };
    // The rows build on each other and must keep their order: alpha's voice from the first is
    // still there in the second, and the key set first is removed last. Letters that need a
    // parameter take the next one in turn: in "+oml alpha 7", o takes alpha, m takes nothing and l
    // takes 7.
    const Row rows[] = {
        // The line's own handler raises: the letters are applied without their events.
        {"+ivk alpha failkey", "modes handler fails",
         [&] { return member("alpha", cmVoice) && chan()->Key == "failkey" && flags("ik", "ml"); }},
        // A member event raises: the letters after it still count.
        {"+oml alpha 7", "op handler fails",
         [&] { return member("alpha", cmOp) && member("alpha", cmVoice) && chan()->Limit == 7 && flags("imlk", ""); }},
        {"+bo *!*@banned.example beta", "ban handler fails", [&] { return member("beta", cmOp); }},
        {"-ovlm alpha alpha", "deop handler fails",
         [&] { return plain("alpha") && chan()->Limit == 0 && flags("ik", "lm"); }},
        {"-k failkey", "modes handler fails", [&] { return chan()->Key.empty() && flags("i", "k"); }},
    };
    for (const Row& r : rows) {
        const size_t shown = setsMode();
        // The first and the last row expect the same error text, so only what is printed after
        // this point may count.
        const std::string before = ConsoleText(channel_);
        watcher_.Send(std::string("MODE #kv ") + r.mode);
        // The size test comes first because substr throws when its start lies past the end of the
        // text.
        EXPECT_TRUE(kvtest::WaitFor([&] { return ConsoleText(channel_).size() > before.size() &&
                                                 Contains(ConsoleText(channel_).substr(before.size()), r.error); },
                                    kNetTimeout))
            << r.mode << "\n" << ConsoleText(channel_);
        EXPECT_TRUE(kvtest::WaitFor(r.holds, kNetTimeout))
            << r.mode << ": modes " << chan()->Modes << ", key " << chan()->Key << ", limit " << chan()->Limit;
        EXPECT_EQ(setsMode(), shown) << r.mode << "\n" << ConsoleText(channel_);
        // Only the start of the bracket is compared, so whatever the title shows after the modes
        // does not matter here.
        EXPECT_TRUE(Contains(channel_->windowTitle().toStdString(), "[" + chan()->Modes))
            << r.mode << ": " << channel_->windowTitle().toStdString();
    }
}

// The server closing the connection after a QUIT: OnDisconnect gets the
// session's handle and the error 0 as a Word.
TEST_F(ScriptHostNet, TheDisconnectEventGetsTheSessionAndAWordError)
{
    Start("unit Main;\n"
          "procedure OnDisconnect(Server: Integer; WSError: Variant);\n"
          "begin\n  TestLog(IntToStr(Server) + ' ' + IntToStr(VarType(WSError)) + ' ' + IntToStr(WSError));\nend;\n"
          "end.\n");
    Type("/quit for now");
    // The watcher seeing the QUIT shows that the server has taken it. The disconnect event comes
    // on its own time, so the log gets a wait of its own.
    ASSERT_TRUE(watcher_.WaitFor(" QUIT :", kNetTimeout));
    ASSERT_TRUE(kvtest::WaitFor([&] { return !g_log.empty(); }, kNetTimeout));
    // The entry is the handle, the type code 18 of a Word and the value 0. For a handle of 1 it
    // would read "1 18 0".
    EXPECT_EQ(g_log, std::vector<std::string>{std::to_string(server_->Handle()) + " 18 0"});
}

// Halt in a handler ends it and the line's handling: the line stays
// unshown and nothing is printed.
TEST_F(ScriptHostNet, HaltEndsTheHandlerSilently)
{
    // Halt stands before TestLog, so "halt here" in the log would mean that the handler had run on
    // past it.
    Start("unit Main;\n"
          "procedure OnChanMsg(Server: Integer; User: TIRCUser; Channel, Text: string);\n"
          "begin\n  if Text = 'halt here' then Halt;\n  TestLog(Text);\nend;\n"
          "end.\n");
    const size_t lines = channel_->Viewer->Lines.Count();
    watcher_.Send("PRIVMSG #kv :halt here");
    ASSERT_TRUE(Say("after the halt", "after the halt"));
    // One line more than before: the one sent after the halt. A shown text or an error line would
    // raise the count further.
    EXPECT_EQ(size_t(channel_->Viewer->Lines.Count()), lines + 1) << ConsoleText(channel_);
    EXPECT_FALSE(Contains(ConsoleText(channel_), "halt here")) << ConsoleText(channel_);
    EXPECT_FALSE(Contains(ConsoleText(StatusWindowOf(server_)), "aborted"));
    // The second text in the log also shows that Halt ended only that one call: the script still
    // gets the next event.
    EXPECT_EQ(g_log, std::vector<std::string>{"after the halt"});
}

TEST_F(ScriptHostNet, APageReachesTheScriptAndThePager)
{
    // Both pages are logged, but only "quiet" is answered with handled, which must keep the
    // pager's own line from being printed.
    Start("unit Main;\n"
          "procedure OnPage(Server: Integer; Target, Nick, Address, Reason: string);\n"
          "begin\n  TestLog(Target + '|' + Nick + '|' + Address + '|' + Reason);\n"
          "  if Reason = 'quiet' then handled := True;\nend;\n"
          "end.\n");
    // A byte 1 on each side marks the text as a CTCP request. The escape \x01 ends here only
    // because P is no hex digit; a word beginning with A to F would be read as part of the number.
    watcher_.Send("PRIVMSG kvscript :\x01PAGE quiet\x01");
    watcher_.Send("PRIVMSG kvscript :\x01PAGE come here\x01");
    ASSERT_TRUE(kvtest::WaitFor([&] { return g_log.size() == 2; }, kNetTimeout));
    EXPECT_EQ(g_log[0], "kvscript|watcher|~watcher@127.0.0.1|quiet");
    // The quiet page was sent first, so once the second page's line is there, the missing
    // "(quiet)" below is conclusive.
    ASSERT_TRUE(kvtest::WaitFor([&] { return Contains(ConsoleText(channel_), "* You have been paged by watcher (come here)"); },
                                kNetTimeout))
        << ConsoleText(channel_);
    EXPECT_FALSE(Contains(ConsoleText(channel_), "(quiet)"));
    EXPECT_FALSE(Contains(ConsoleText(channel_), "PAGE]")) << "a page is no CTCP query line";
}

} // namespace
