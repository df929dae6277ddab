// Line cutting, parsing, dispatch and the registration lines of the server
// connection, without a network: bytes are fed to ReceiveText and what the
// connection would write is recorded below WriteLine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "core/IRCSocket.h"
#include "core/userprofile.h"
#include "platform/WSocket.h"
#include "rtl/Application.h"
#include "support/TestEnvironment.h"
#include "rtl/Text.h"
#include "support/RecordingOutput.h"

namespace {

// A connection that records what it hands on and what it would send.
class RecordingConnection : public TIRCSocket {
public:
    // The strings are copies, so a record still holds its own line after the connection has parsed
    // later ones.
    struct Numeric {
        int Number;
        std::string Params, Nick, UserHost;
    };
    // Index is the position of the name in IRCCommandNames. Command is kept beside it so that a
    // test can check that both belong together.
    struct Cmd {
        int Index;
        std::string Params, Nick, UserHost, Command;
    };
    std::vector<Numeric> Numerics;
    std::vector<Cmd> Commands;
    // One entry per SessionClosed call with the error code it was given, so a second close would
    // show as a second entry.
    std::vector<uint16_t> Closed;
    // All writes joined in order, including the CR LF of each line. Tests compare the whole
    // string, so an extra, missing or reordered line fails.
    std::string Sent;
    // Called with the arguments as the connection passed them.
    std::function<void(const std::string& params)> OnCommand;

    // The base class is not called, so a numeric is recorded and has no further effect on the
    // connection.
    void NumericReceived(int n, const std::string& params, const std::string& nick,
                         const std::string& userHost) override
    {
        Numerics.push_back({n, params, nick, userHost});
    }
    // The command is recorded before OnCommand runs. A callback that throws or receives more text
    // therefore finds its own line already in Commands, and the lines of a nested call are
    // recorded after it.
    void CommandReceived(int index, const std::string& params, const std::string& nick,
                         const std::string& userHost, const std::string& command) override
    {
        Commands.push_back({index, params, nick, userHost, command});
        // Most tests leave OnCommand empty, and calling an empty std::function throws. The
        // callback gets the argument itself and not the copy in Commands, because a nested line
        // can grow that vector and move its elements.
        if (OnCommand)
            OnCommand(params);
    }
    // The error is noted first, then the base class does its own work for a close, since the tests
    // also look at the state and the messages that follow.
    void SessionClosed(rtl::TObject* sender, uint16_t error) override
    {
        Closed.push_back(error);
        TIRCSocket::SessionClosed(sender, error);
    }

    // Reduces the records to their Params in the order of handling, so that one comparison checks
    // content, order and number of the lines.
    std::vector<std::string> CommandParams() const
    {
        std::vector<std::string> r;
        for (const Cmd& c : Commands)
            r.push_back(c.Params);
        return r;
    }

protected:
    // Takes the place of the real write and does not call the base class. Bytes arrive here after
    // SendLine has cut the line and added its CR LF.
    void SendData(const std::string& bytes) override { Sent += bytes; }
};

// A profile over a file of the given INI text.
using ProfileFile = kvtest::TempProfile;

// The text ends inside the [IRC] section, so keys appended to it, such as "nick=" or "server=",
// still belong to [IRC] until another section line follows.
const std::string kNoIdent = "[IRC]\r\nUseIdent=0\r\n";

// Needed for characters of more than one byte, as the fill constructor of std::string repeats a
// single char only. A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// ---- parsing --------------------------------------------------------------

struct ParseCase {
    const char* Name;
    std::string Line;
    std::vector<std::string> Fields; // entries 0.. (the rest must be empty)
    // Nick is the part of the prefix before its first "!" and UserHost the part after it. Without
    // a "!" Nick is empty and UserHost is the whole prefix, as for a server name.
    std::string Nick, UserHost, Command, Params;
};

TEST(IRCSocketParse, FieldsOfLines)
{
    // Longer than the 512 bytes that parsing keeps, so each case built with it has to show where
    // the cut falls.
    const std::string text600(600, 'x');
    // "é" is two bytes: after "#cc :" (5 bytes) 507 bytes remain, an odd
    // count, so a byte cut at 512 would split the 254th character.
    const std::string e2 = "\xC3\xA9";
    // Entry 0 is the prefix, empty here, and entry 1 the command. Parameter p1 is thus entry 2,
    // and p24, the last one with a field of its own, is entry 25.
    std::vector<std::string> many = {"", "CMD"};
    std::string manyLine = "CMD";
    std::string manyParams;
    for (int i = 1; i <= 30; ++i) {
        manyLine += " p" + std::to_string(i);
        // Params begins after the blank that follows the command, so p1 has no blank before it:
        // "p1 p2 ... p30".
        manyParams += (i > 1 ? " p" : "p") + std::to_string(i);
        // p25 to p30 are left out of the expected fields but are still in manyParams.
        if (i <= 24)
            many.push_back("p" + std::to_string(i));
    }
    // The 512 bytes are counted from different places. With a prefix they start at the command:
    // "PRIVMSG #c :" takes 12, which leaves 500 x. Without one they start after the command: "#c
    // :" takes 4, which leaves 508. In the UTF-8 case 507 bytes remain, room for 253 characters of
    // two bytes, and the odd byte is dropped. A word with no blank after it is not taken as a
    // command, so "QUIT" alone gives an empty Command.
    const std::vector<ParseCase> cases = {
        {"PING with a trailing parameter", "PING :abc", {"", "PING", "abc"}, "", "", "PING", ":abc"},
        {"PRIVMSG with nick!user@host",
         ":nick!user@host PRIVMSG #c :two words",
         {"nick!user@host", "PRIVMSG", "#c", "two words"},
         "nick",
         "user@host",
         "PRIVMSG",
         "#c :two words"},
        {"numeric from a server name",
         ":irc.example.net 001 me :Welcome to IRC",
         {"irc.example.net", "001", "me", "Welcome to IRC"},
         "",
         "irc.example.net",
         "001",
         "me :Welcome to IRC"},
        {"consecutive blanks give empty fields",
         "MODE #c +o  nick",
         {"", "MODE", "#c", "+o", "", "nick"},
         "",
         "",
         "MODE",
         "#c +o  nick"},
        {"a trailing blank adds no field", "PING abc ", {"", "PING", "abc"}, "", "", "PING", "abc "},
        {"a colon inside a word is no trailing parameter",
         "KICK #c a:b :bye now",
         {"", "KICK", "#c", "a:b", "bye now"},
         "",
         "",
         "KICK",
         "#c a:b :bye now"},
        {"an empty trailing parameter", "TOPIC #c :", {"", "TOPIC", "#c", ""}, "", "", "TOPIC", "#c :"},
        {"the prefix splits at the first !",
         ":a!b!c@d JOIN #x",
         {"a!b!c@d", "JOIN", "#x"},
         "a",
         "b!c@d",
         "JOIN",
         "#x"},
        {"a command without a blank after it", "QUIT", {"", ""}, "", "", "", ""},
        {"a prefix alone", ":only.prefix", {"only.prefix", ""}, "", "only.prefix", "", ""},
        {"a prefix and a word", ":srv WORD", {"srv", ""}, "", "srv", "", ""},
        {"a line with a prefix keeps 512 bytes after the prefix",
         ":n!u@h PRIVMSG #c :" + text600,
         {"n!u@h", "PRIVMSG", "#c", std::string(512 - 12, 'x')},
         "n",
         "u@h",
         "PRIVMSG",
         "#c :" + std::string(512 - 12, 'x')},
        {"without a prefix 512 bytes after the command",
         "PRIVMSG #c :" + text600,
         {"", "PRIVMSG", "#c", std::string(512 - 4, 'x')},
         "",
         "",
         "PRIVMSG",
         "#c :" + std::string(512 - 4, 'x')},
        {"a UTF-8 text is cut before a character, not in it",
         "PRIVMSG #cc :" + Repeat(e2, 300),
         {"", "PRIVMSG", "#cc", Repeat(e2, 253)},
         "",
         "",
         "PRIVMSG",
         "#cc :" + Repeat(e2, 253)},
        {"a last word without a blank after it keeps 512 bytes",
         "PING " + text600,
         {"", "PING", std::string(512, 'x')},
         "",
         "",
         "PING",
         std::string(512, 'x')},
        {"the user@host of the prefix keeps 512 bytes",
         ":n!" + text600 + " NICK m",
         {"n!" + text600, "NICK", "m"},
         "n",
         std::string(512, 'x'),
         "NICK",
         "m"},
        {"parameters beyond 24 stay in Params only", manyLine, many, "", "", "CMD", manyParams},
    };
    // One connection serves all cases on purpose: with a new one for each case, values left over
    // from the line before could not show up.
    RecordingConnection c;
    // The long cases come first, so the short ones show that old fields are
    // cleared.
    for (int pass = 0; pass < 2; ++pass) {
        // The table runs from its end. In the second pass the line with 30 parameters, first in
        // this order, is also parsed after another line, the short PING that ended the first pass.
        for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
            const ParseCase& k = *it;
            SCOPED_TRACE(k.Name);
            c.ParseLine(k.Line);
            // The list keeps a fixed number of entries however short the line is. The loop below
            // indexes all of them, so a wrong count has to stop the test here.
            ASSERT_EQ(c.LineFields.Count(), LineFieldCount);
            for (int i = 0; i < LineFieldCount; ++i) {
                // Entries beyond the expected ones are compared with an empty string, which is how
                // a field left by a longer line is found.
                const std::string want = i < int(k.Fields.size()) ? k.Fields[i] : std::string();
                EXPECT_EQ(c.LineFields[i], want) << "entry " << i;
            }
            EXPECT_EQ(c.LineNick, k.Nick);
            EXPECT_EQ(c.UserHost, k.UserHost);
            EXPECT_EQ(c.Command, k.Command);
            EXPECT_EQ(c.Params, k.Params);
            // Checked for every case, since a cut inside a character would leave a broken sequence
            // at the end.
            EXPECT_TRUE(rtl::IsValidUtf8(c.Params));
        }
    }
}

// ---- dispatch -------------------------------------------------------------

TEST(IRCSocketDispatch, NumericsAndCommandNames)
{
    RecordingConnection c;
    // Nine lines arrive in one read. Four are numerics, where "001" and "1" both give 1 and "000"
    // counts as 0. Two are known commands. The lines with "-1", "FOO" and the lower case "privmsg"
    // reach neither handler.
    c.ReceiveText(":srv 001 me :Welcome\r\n"
                  ":srv 1 me :one\r\n"
                  ":srv 000 me :zero\r\n"
                  ":srv 433 * me :Nickname already in use\r\n"
                  ":srv -1 me :negative\r\n"
                  ":srv FOO me :unknown\r\n"
                  ":n!u@h privmsg #c :lower case is no command\r\n"
                  "PING :abc\r\n"
                  ":n!u@h PRIVMSG #c :hello there\r\n");
    // A wrong count ends the test here, before the entries are indexed.
    ASSERT_EQ(c.Numerics.size(), 4u);
    EXPECT_EQ(c.Numerics[0].Number, 1);
    EXPECT_EQ(c.Numerics[0].Params, "me :Welcome");
    EXPECT_EQ(c.Numerics[0].Nick, "");
    EXPECT_EQ(c.Numerics[0].UserHost, "srv");
    EXPECT_EQ(c.Numerics[1].Number, 1);
    EXPECT_EQ(c.Numerics[2].Number, 0);
    EXPECT_EQ(c.Numerics[2].Params, "me :zero");
    EXPECT_EQ(c.Numerics[3].Number, 433);

    ASSERT_EQ(c.Commands.size(), 2u);
    // Positions in IRCCommandNames: PING is 10 and PRIVMSG is 0.
    EXPECT_EQ(c.Commands[0].Index, 10);
    EXPECT_EQ(c.Commands[0].Params, ":abc");
    EXPECT_EQ(c.Commands[0].Nick, "");
    EXPECT_EQ(c.Commands[0].UserHost, "");
    EXPECT_EQ(c.Commands[0].Command, "PING");
    EXPECT_EQ(c.Commands[1].Index, 0);
    EXPECT_EQ(c.Commands[1].Nick, "n");
    EXPECT_EQ(c.Commands[1].UserHost, "u@h");
    EXPECT_EQ(c.Commands[1].Params, "#c :hello there");
    // The fields are those of the last line.
    EXPECT_EQ(c.LineFields[3], "hello there");
}

TEST(IRCSocketDispatch, EveryCommandNameHasItsIndex)
{
    RecordingConnection c;
    // The name needs a blank after it to be read as a command, hence the dummy parameter x. A bare
    // name would parse to an empty Command and would not be counted.
    for (int i = 0; i < IRCCommandCount; ++i)
        c.ReceiveText(std::string(IRCCommandNames[i]) + " x\r\n");
    ASSERT_EQ(int(c.Commands.size()), IRCCommandCount);
    for (int i = 0; i < IRCCommandCount; ++i) {
        EXPECT_EQ(c.Commands[i].Index, i);
        EXPECT_EQ(c.Commands[i].Command, IRCCommandNames[i]);
    }
    // The loops above compare the table with itself and would still pass if it were reordered.
    // These two fixed positions catch names that were inserted or moved before them.
    EXPECT_STREQ(IRCCommandNames[10], "PING");
    EXPECT_STREQ(IRCCommandNames[17], "WHISPER");
}

// ---- cutting ----------------------------------------------------------------

struct CutCase {
    const char* Name;
    // Each entry is passed to ReceiveText in a call of its own, so a line can be split at any
    // byte, even between CR and LF.
    std::vector<std::string> Reads;
    std::vector<std::string> Lines; // the Params of each PING handed on
    std::string Rest;               // left in Buffer
};

TEST(IRCSocketCutting, ReadsBecomeLines)
{
    // A line ends at LF, and one CR directly before it is dropped: "a\r\r\n" leaves "a\r". Other
    // CRs are part of the text. A CR at the end of a read stays in the buffer, as it is not yet
    // known whether an LF follows. Empty lines are not handed on.
    const std::vector<CutCase> cases = {
        {"CR LF", {"PING a\r\n"}, {"a"}, ""},
        {"a bare LF ends a line", {"PING a\n"}, {"a"}, ""},
        {"CR CR LF keeps one CR", {"PING a\r\r\n"}, {"a\r"}, ""},
        {"a lone CR stays in the line", {"PING a\rb\n"}, {"a\rb"}, ""},
        {"a line feed alone gives no line", {"\n", "\r\n", "\n\n"}, {}, ""},
        {"text without a line feed waits", {"PING a"}, {}, "PING a"},
        {"a line over three reads", {"PI", "NG a\r", "\n"}, {"a"}, ""},
        {"two lines in one read, a third begun",
         {"PING a\r\nPING b\nPING c"},
         {"a", "b"},
         "PING c"},
        {"a CR at the end of a read waits for its LF", {"PING a\r"}, {}, "PING a\r"},
    };
    for (const CutCase& k : cases) {
        SCOPED_TRACE(k.Name);
        // A new connection for each case, because unfinished text stays in the buffer and would
        // run into the next case.
        RecordingConnection c;
        for (const std::string& r : k.Reads)
            c.ReceiveText(r);
        EXPECT_EQ(c.CommandParams(), k.Lines);
        EXPECT_EQ(c.Buffer(), k.Rest);
    }
}

TEST(IRCSocketCutting, EndlessTextWithoutLineFeedIsHandedOnAsALine)
{
    RecordingConnection c;
    // "PING " is 5 bytes, so the buffer now holds exactly MaxPendingText bytes, which is still
    // allowed to wait.
    c.ReceiveText("PING " + std::string(MaxPendingText - 5, 'x'));
    EXPECT_TRUE(c.Commands.empty());
    // Two more bytes pass the limit. The whole buffer then goes through as one line, whose
    // parameters parsing cuts to 512 bytes, and nothing stays behind.
    c.ReceiveText("yy");
    ASSERT_EQ(c.Commands.size(), 1u);
    EXPECT_EQ(c.Commands[0].Params, std::string(512, 'x'));
    EXPECT_EQ(c.Buffer(), "");
    // The forced line leaves no trace: the next text starts a line of its own and is not taken as
    // the rest of the long one.
    c.ReceiveText("PING b\r\n");
    ASSERT_EQ(c.Commands.size(), 2u);
    EXPECT_EQ(c.Commands[1].Params, "b");
}

// A handler that receives more text (as a pumping handler may) sees its own
// arguments unchanged, and the lines keep their order.
TEST(IRCSocketCutting, ReentrantReceiveContinuesWithTheNextLine)
{
    RecordingConnection c;
    std::vector<std::string> seenAfter;
    c.OnCommand = [&](const std::string& params) {
        if (params == "a") {
            // "PING b" is still waiting when this nested call starts. The call handles b, then c,
            // and leaves "PING d" in the buffer, all before it returns to the handler of a.
            c.ReceiveText("PING c\r\nPING d");
            // Shows both sides at once: the argument is still "a", while the connection's Params
            // already holds "c" from the nested call.
            seenAfter.push_back(params + " " + c.Params);
        }
    };
    c.ReceiveText("PING a\r\nPING b\r\n");
    EXPECT_EQ(c.CommandParams(), (std::vector<std::string>{"a", "b", "c"}));
    // The fields are those of the newest line; the arguments are kept.
    EXPECT_EQ(seenAfter, std::vector<std::string>{"a c"});
    // The outer call finds b already handled and does not repeat it. Only the unfinished line is
    // left, and the bare LF below completes it.
    EXPECT_EQ(c.Buffer(), "PING d");
    c.ReceiveText("\n");
    EXPECT_EQ(c.CommandParams(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// A handler that pumps (a script running inside a line) gets the lines
// after its own handled inside it: each once, in order, and the passes
// nest no deeper than MaxReceiveDepth however many lines wait.
TEST(IRCSocketCutting, LinesAfterAPumpingHandlerAreHandledInsideIt)
{
    struct Case {
        const char* Name;
        int Lines;
        bool EveryLinePumps; // else only the first line's handler pumps
    };
    // Three times the depth limit makes sure that nesting one pass per waiting line would go past
    // the limit and be noticed.
    const Case cases[] = {
        {"one handler pumps", 4, false},
        {"every handler pumps", 3 * MaxReceiveDepth, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        RecordingConnection c;
        const std::string last = std::to_string(k.Lines - 1);
        int depth = 0, deepest = 0;
        bool lastSeenInsideFirst = false;
        // The lines are numbered from 0, and their parameter tells the handler which one it is in.
        // depth counts the handlers now running inside each other, and deepest keeps the highest
        // count.
        c.OnCommand = [&](const std::string& params) {
            if (params != "0" && !k.EveryLinePumps)
                return;
            ++depth;
            deepest = std::max(deepest, depth);
            if (params == "0")
                lastSeenInsideFirst = kvtest::WaitFor([&] { return c.CommandParams().back() == last; }, 60000);
            else
                rtl::Application.ProcessMessages();
            --depth;
        };
        std::string text;
        for (int i = 0; i < k.Lines; ++i)
            text += "PING " + std::to_string(i) + "\r\n";
        c.ReceiveText(text);
        // Checking the list of lines alone would not be enough, as it would look the same if the
        // rest were handled only after the first handler had returned.
        EXPECT_TRUE(lastSeenInsideFirst);
        std::vector<std::string> expected;
        for (int i = 0; i < k.Lines; ++i)
            expected.push_back(std::to_string(i));
        EXPECT_EQ(c.CommandParams(), expected);
        // An upper bound and not an exact depth: when only one handler pumps, the count stays at
        // 1.
        EXPECT_LE(deepest, MaxReceiveDepth);
        EXPECT_EQ(c.Buffer(), "");
    }
}

TEST(IRCSocketCutting, AHandlerErrorIsReportedAndTheNextLinesGoOn)
{
    RecordingConnection c;
    // The exception leaves CommandReceived after the line was recorded, so "bad" appears in the
    // list of commands as well as among the errors.
    c.OnCommand = [](const std::string& params) {
        if (params == "bad")
            throw rtl::Exception("boom");
    };
    std::vector<std::string> errors;
    rtl::Application.SetExceptionHandler(
        [&](std::exception_ptr e) { errors.push_back(rtl::ExceptionMessage(e)); });
    c.ReceiveText("PING bad\r\nPING good\r\nPING wait");
    // The handler captures the local errors by reference and Application outlives this test, so it
    // has to be taken out before the test ends.
    rtl::Application.SetExceptionHandler(nullptr);
    EXPECT_EQ(c.CommandParams(), (std::vector<std::string>{"bad", "good"}));
    EXPECT_EQ(errors, std::vector<std::string>{"boom"});
    // The error does not cost the unfinished text either: it stays in the buffer for the next
    // read.
    EXPECT_EQ(c.Buffer(), "PING wait");
}

// ---- sending ------------------------------------------------------------------

TEST(IRCSocketSend, ALineIsCutAtItsFirstLineBreak)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::string Sent;
    };
    // The text ends at the first CR, LF or NUL, and one CR LF is added, even to an empty text. The
    // NUL case states its length of 11, as a plain C string would stop at the NUL. At most 510
    // bytes of text are kept: after 509 x a character of two bytes would reach 511 and is dropped
    // whole, while after 508 it ends exactly at 510.
    const std::vector<Case> cases = {
        {"plain", "PRIVMSG #c :hi", "PRIVMSG #c :hi\r\n"},
        {"CR LF and a second command", "PRIVMSG #c :hi\r\nQUIT :bye", "PRIVMSG #c :hi\r\n"},
        {"a bare LF", "NICK a\nQUIT", "NICK a\r\n"},
        {"a bare CR", "NICK a\rQUIT", "NICK a\r\n"},
        {"a NUL", std::string("NICK a\0QUIT", 11), "NICK a\r\n"},
        {"empty", "", "\r\n"},
        // The protocol's 512 bytes with CR LF; no UTF-8 sequence is split.
        {"longer than a line", std::string(600, 'x'), std::string(510, 'x') + "\r\n"},
        {"a character across the cut", std::string(509, 'x') + "\xc3\xa9", std::string(509, 'x') + "\r\n"},
        {"a character before the cut", std::string(508, 'x') + "\xc3\xa9yz", std::string(508, 'x') + "\xc3\xa9\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        RecordingConnection c;
        // A new connection is disconnected and SendLine would drop the text, so a connected state
        // is set first.
        c.SetState(csLoggedOn);
        c.SendLine(k.Text);
        EXPECT_EQ(c.Sent, k.Sent);
    }
}

TEST(IRCSocketSend, NothingIsSentWhileDisconnected)
{
    // Catches what would be shown to the user. The empty list below means that a dropped line is
    // not reported either.
    kvtest::RecordingOutput out;
    RecordingConnection c;
    c.SendLine("PRIVMSG #c :lost");
    EXPECT_EQ(c.Sent, "");
    EXPECT_TRUE(out.Lines.empty());
    // The other three states all let a line through, including csConnecting.
    for (TConnectionState s : {csConnecting, csLoggingOn, csLoggedOn}) {
        c.SetState(s);
        c.SendLine("X");
    }
    EXPECT_EQ(c.Sent, "X\r\nX\r\nX\r\n");
}

// ---- registration -------------------------------------------------------------

struct RegistrationCase {
    const char* Name;
    std::string Ini;
    // Goes into the connection's Password. If it is empty, the password of the profile is used,
    // and if that is missing too, no PASS line is sent.
    std::string ConnectionPassword;
    std::string Sent;
};

TEST(IRCSocketRegistration, LinesSentOnConnect)
{
    // Ends with a CR LF inside [IRC], so a case can append "Password=" as one more key of the same
    // section.
    const std::string base = "[IRC]\r\nUseIdent=0\r\nnick=kvnick\r\nemail=kvuser\r\n"
                             "server=irc.example.net\r\nrealname=Kelvarn Tester\r\n";
    const std::string user = "USER kvuser 127.0.0.1 irc.example.net :Kelvarn Tester\r\n";
    // The order is PASS if there is a password, then ISIRCX, NICK and USER. The quotes in the INI
    // text keep blanks that belong to a value: a value of blanks only is replaced by Kelvarn,
    // while " Real" goes out with its blank. The password "pw\nQUIT" is cut to "pw", so QUIT never
    // becomes a line.
    const std::vector<RegistrationCase> cases = {
        {"no password", base, "", "ISIRCX\r\nNICK kvnick\r\n" + user},
        {"the profile's password", base + "Password=s3cret\r\n", "",
         "PASS s3cret\r\nISIRCX\r\nNICK kvnick\r\n" + user},
        {"the connection's password wins", base + "Password=s3cret\r\n", "other pw",
         "PASS other pw\r\nISIRCX\r\nNICK kvnick\r\n" + user},
        {"blank fields become Kelvarn",
         "[IRC]\r\nUseIdent=0\r\nnick=\r\nemail=\" \"\r\nserver=\r\nrealname=\"   \"\r\n", "",
         "ISIRCX\r\nNICK Kelvarn\r\nUSER Kelvarn 127.0.0.1 Kelvarn :Kelvarn\r\n"},
        {"a leading blank is kept",
         "[IRC]\r\nUseIdent=0\r\nnick=n\r\nemail=u\r\nserver=s\r\nrealname=\" Real\"\r\n", "",
         "ISIRCX\r\nNICK n\r\nUSER u 127.0.0.1 s : Real\r\n"},
        {"a line break in a field does not start a second line",
         "[IRC]\r\nUseIdent=0\r\nnick=n\r\nemail=u\r\nserver=s\r\nrealname=r\r\n", "pw\nQUIT", 
         "PASS pw\r\nISIRCX\r\nNICK n\r\nUSER u 127.0.0.1 s :r\r\n"},
    };
    for (const RegistrationCase& k : cases) {
        SCOPED_TRACE(k.Name);
        // Declared before the connection and so destroyed after it, because the connection is
        // given a pointer to this profile.
        ProfileFile p(k.Ini);
        RecordingConnection c;
        c.SetProfile(&p.Profile);
        c.Password = k.ConnectionPassword;
        // Set to true so that the check below proves a new connection resets it, and not just that
        // it was false from the start.
        c.IsIRCX = true;
        // Registration only happens when the connect was expected. In the disconnected state
        // SessionConnected sends nothing.
        c.SetState(csConnecting);
        // Called by hand in place of the socket's event, with error 0 for success.
        c.SessionConnected(&c.Socket(), 0);
        EXPECT_EQ(c.Sent, k.Sent);
        EXPECT_EQ(c.State(), csLoggingOn);
        EXPECT_FALSE(c.IsIRCX);
    }
}

TEST(IRCSocketRegistration, AFailedConnectReportsTheErrorAndSendsNothing)
{
    kvtest::RecordingOutput out;
    ProfileFile p(kNoIdent + "nick=kvnick\r\nserver=irc.example.net\r\n");
    RecordingConnection c;
    c.SetProfile(&p.Profile);
    c.SetState(csConnecting);
    // An error other than 0 takes the path of a close: the code arrives in SessionClosed, the
    // state falls back and no registration line is written.
    c.SessionConnected(&c.Socket(), platform::WSAECONNREFUSED);
    EXPECT_EQ(c.Sent, "");
    EXPECT_EQ(c.State(), csDisconnected);
    EXPECT_EQ(c.Closed, std::vector<uint16_t>{platform::WSAECONNREFUSED});
    EXPECT_EQ(out.StatusTexts, std::vector<std::string>{"Disconnected from irc.example.net"});
}

TEST(IRCSocketRegistration, ALateConnectAfterAnAbortDoesNotRegister)
{
    RecordingConnection c;
    // The new connection is still csDisconnected, the same state an abort leaves, so a connect
    // reported now has to be ignored.
    c.SessionConnected(&c.Socket(), 0);
    EXPECT_EQ(c.Sent, "");
    EXPECT_EQ(c.State(), csDisconnected);
}

// ---- state and profile ----------------------------------------------------------

TEST(IRCSocketState, ChangesAreShownOnce)
{
    kvtest::RecordingOutput out;
    ProfileFile p(kNoIdent + "server=irc.example.net\r\n");
    RecordingConnection c;
    c.SetProfile(&p.Profile);
    c.SetState(csConnecting);
    // Setting the same state again must add no pane. Together with csLoggedOn, which shows none
    // here, four calls give two panes.
    c.SetState(csConnecting);
    c.SetState(csLoggingOn);
    c.SetState(csLoggedOn);
    ASSERT_EQ(out.Panes.size(), 2u);
    EXPECT_EQ(out.Panes[0].Text, "Connecting...");
    EXPECT_EQ(out.Panes[0].Picture, TConnectionPicture::Unchanged);
    EXPECT_EQ(out.Panes[1].Text, "Logging on...");
    EXPECT_TRUE(out.Lines.empty());

    // Leaving a connected state gives three lines, one status text and one pane. The repeated call
    // adds nothing to any of them.
    c.SetState(csDisconnected);
    c.SetState(csDisconnected);
    ASSERT_EQ(out.Lines.size(), 3u);
    // The order counts, because each recorded line is compared with the name at the same position.
    const std::vector<std::string> routines = {"EchoStatusOnce", "EchoChannelsOnce", "EchoActiveOnce"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out.Lines[i].Routine, routines[i]);
        EXPECT_EQ(out.Lines[i].Text, "* Disconnected");
        EXPECT_EQ(out.Lines[i].Kind, ltServer);
    }
    EXPECT_EQ(out.StatusTexts, std::vector<std::string>{"Disconnected from irc.example.net"});
    ASSERT_EQ(out.Panes.size(), 3u);
    EXPECT_EQ(out.Panes[2].Picture, TConnectionPicture::Disconnected);
    EXPECT_FALSE(c.IsConnected());
}

TEST(IRCSocketProfile, TheProfileGivesHostAndNick)
{
    ProfileFile p(kNoIdent + "nick=first\r\nserver=irc.example.net\r\n");
    RecordingConnection c;
    c.SetProfile(&p.Profile);
    EXPECT_EQ(c.GetProfile(), &p.Profile);
    EXPECT_EQ(c.Host, "irc.example.net");
    EXPECT_EQ(c.Nick, "first");
    // The new nick has to reach three places: the connection, the profile object and the "nick"
    // key that is read back from the profile below.
    c.SetNick("second");
    EXPECT_EQ(c.Nick, "second");
    EXPECT_EQ(p.Profile.Nick(), "second");
    EXPECT_EQ(p.Profile.ReadString("IRC", "nick", ""), "second");
}

// The SOCKS settings the socket gets from the profile.
TEST(IRCSocketProfile, SocksSettingsOnConnect)
{
    using platform::TSocksAuthentication;
    struct Case {
        int Protocol;
        std::string Id;
        std::string Level;
        TSocksAuthentication Auth;
    };
    // The value 45 stands for level "4a". The user name switches authentication on for 4a and 5
    // only: level 4 stays without it although an id is set, and an empty id turns it off for the
    // others.
    const std::vector<Case> cases = {
        {4, "someone", "4", TSocksAuthentication::socksNoAuthentication},
        {45, "someone", "4a", TSocksAuthentication::socksAuthenticateUsercode},
        {5, "someone", "5", TSocksAuthentication::socksAuthenticateUsercode},
        {5, "", "5", TSocksAuthentication::socksNoAuthentication},
        {45, "", "4a", TSocksAuthentication::socksNoAuthentication},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Level + " user '" + k.Id + "'");
        ProfileFile p(kNoIdent + "server=127.0.0.1\r\n[FireWall]\r\nUseSocks=1\r\nSockHost=proxy.test\r\n"
                      "SockPort=1081\r\nSockProtocol=" + std::to_string(k.Protocol) +
                      "\r\nSockID=" + k.Id + "\r\nSockPass=pw\r\n");
        RecordingConnection c;
        c.SetProfile(&p.Profile);
        // The socket's settings are filled in by this call and can be read at once. No events are
        // processed in between, so the state is still csConnecting.
        c.Connect();
        EXPECT_EQ(c.State(), csConnecting);
        EXPECT_EQ(c.Socket().SocksServer, "proxy.test");
        EXPECT_EQ(c.Socket().SocksPort, "1081");
        EXPECT_EQ(c.Socket().SocksLevel, k.Level);
        EXPECT_EQ(c.Socket().SocksUsercode, k.Id);
        EXPECT_EQ(c.Socket().SocksPassword, "pw");
        EXPECT_EQ(c.Socket().SocksAuthentication, k.Auth);
        // Ends the attempt before the connection and its profile go out of scope.
        c.Disconnect(true);
        EXPECT_EQ(c.State(), csDisconnected);
    }
    // Without SOCKS the socket connects directly.
    ProfileFile p(kNoIdent + "server=127.0.0.1\r\n[FireWall]\r\nUseSocks=0\r\nSockHost=proxy.test\r\n");
    RecordingConnection c;
    c.SetProfile(&p.Profile);
    // A value from an earlier connection. It shows that Connect clears the server when SOCKS is
    // off, where an untouched field would keep it.
    c.Socket().SocksServer = "left.over";
    c.Connect();
    EXPECT_EQ(c.Socket().SocksServer, "");
    c.Disconnect(true);
}

} // namespace
