// The dollar identifiers: the word-by-word expander of the sessions, the
// event and context substitutions (one pass), the network of a host from a
// servers file, and the text filters that use them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "core/FilterRules.h"
#include "core/Filters.h"
#include "core/Identifiers.h"
#include "core/ServerNetwork.h"
#include "core/mscript.h"
#include "rtl/SysUtils.h"

namespace {

const std::string kServers = std::string(KV_FIXTURES_DIR) + "/servers.dat";

// The script context of the active window, as a test sets it.
class Context : public IIdentifierContext {
public:
    // Installs itself as the context and keeps the one before it, which the destructor puts back.
    // Contexts must therefore be destroyed in the reverse order of their creation.
    Context() : previous_(SetIdentifierContext(this)) {}
    ~Context() override { SetIdentifierContext(previous_); }
    // Active and Script are separate pointers, so a test can take one away and leave the other.
    // Null means that there is no such session.
    TServer* Active = nullptr;
    TServer* Script = nullptr;
    std::string Chan;
    std::string User;
    TServer* ActiveServer() override { return Active; }
    TServer* ScriptServer() override { return Script; }
    std::string ScriptChan() override { return Chan; }
    std::string ScriptUser() override { return User; }

private:
    IIdentifierContext* previous_;
};

class Identifiers : public ::testing::Test {
protected:
    // Builds one session with a profile and makes it both the active and the script session. The
    // profile names the servers file, which $network needs to find its answer.
    Identifiers()
        : profile_("[IRC]\r\nnick=me\r\nserver=irc.efnet.example\r\n[EXTRAS]\r\nServerList=" + kServers +
                   "\r\n")
    {
        s_ = new TServer(&list_);
        s_->SetProfile(&profile_.Profile);
        context_.Active = s_;
        context_.Script = s_;
        context_.Chan = "#kelvarn";
        context_.User = "bob";
    }
    // Goes through the word-by-word expander of the session. The substitutions for events and
    // context are separate functions that the tests call directly.
    std::string Expand(const std::string& text)
    {
        std::string r;
        s_->Identifiers->Expand(text, r);
        return r;
    }

    // Members are destroyed from the last to the first: the context is taken out while the session
    // list still exists, and the profile outlives the list whose session was given a pointer to
    // it.
    kvtest::RecordingWindows windows_;
    kvtest::TempProfile profile_;
    TServerList list_;
    TServer* s_ = nullptr;
    Context context_;
};

TEST(SplitWords, GroupsOfArgumentsAndEmptyWords)
{
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    // Blanks inside parentheses hold a word together only if it starts with "$", so "x(a b)" is
    // split. A group that is never closed runs to the end of the text. Two blanks give an empty
    // word between them, and an empty text gives one empty word.
    const std::vector<Case> cases = {
        {"a b", {"a", "b"}},
        {"a  b", {"a", "", "b"}},
        {"$date(dd mm yyyy) x", {"$date(dd mm yyyy)", "x"}},
        {"$f(a b", {"$f(a b"}},
        {"x(a b) c", {"x(a", "b)", "c"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        rtl::TStringList list;
        SplitWords(c.text, ' ', list);
        std::vector<std::string> got;
        for (int i = 0; i < list.Count(); ++i)
            got.push_back(list[i]);
        EXPECT_EQ(got, c.words) << c.text;
    }
}

TEST_F(Identifiers, ExpandTable)
{
    // Both $server and $network without an argument take their value from this host.
    s_->Host = "irc.efnet.example";
    s_->Identifiers->SetVariable("logfile", "#chan");
    const std::string year = rtl::FormatDateTime("yyyy", rtl::Now());
    struct Case {
        std::string text;
        std::string result;
    };
    // "$+" removes the blanks around it and joins its neighbours, also when nothing stands before
    // it. $del adds a backslash unless the text so far already ends in a separator, so "/home/x/"
    // gets none. An unknown identifier stays as written, with its arguments. A host that is not
    // listed gives "Unknown" here, while GetServerNetwork itself returns an empty string.
    const std::vector<Case> cases = {
        {"$logfile $+ .log", "#chan.log"},
        {"plain  words ", "plain  words "},
        {"$+ a", "a"},
        {"a $+ b", "ab"},
        {"/home/x $+ $del $+ f.log", "/home/x\\f.log"}, // a path reads "\\" as "/"
        {"/home/x/ $+ $del $+ f.log", "/home/x/f.log"},
        {"C:\\logs $+ $del $+ f.log", "C:\\logs\\f.log"},
        {"C:\\logs\\ $+ $del $+ f.log", "C:\\logs\\f.log"},
        {"logs $+ $del $+ f.log", "logs\\f.log"},
        {"$date(yyyy)", year},
        {"$nothere(a b)", "$nothere(a b)"},
        {"$server $me", "irc.efnet.example me"},
        {"$nick on $chan", "bob on #kelvarn"},
        {"$network", "EFnet"},
        {"$network(us.undernet.example)", "Undernet"},
        {"$network(unlisted.example)", "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text), c.result) << c.text;

    const std::string date = Expand("$date");
    const std::string adate = Expand("$adate");
    EXPECT_EQ(date, rtl::FormatDateTime("dd-mm-yyyy", rtl::Now()));
    EXPECT_EQ(adate, rtl::FormatDateTime("mm-dd-yyyy", rtl::Now()));
    EXPECT_EQ(Expand("$date(yyyy mm)"), rtl::FormatDateTime("yyyy mm", rtl::Now()));
}

TEST_F(Identifiers, ValuesAreNeverExpandedAgain)
{
    // A nick, topic or channel name holding identifiers stays as it came.
    context_.User = "$chan";
    // Holds identifiers and a "$+", so a second pass over the result would change it visibly.
    s_->Identifiers->SetVariable("topic", "$me $+ x $date");
    EXPECT_EQ(Expand("$nick $topic"), "$chan $me $+ x $date");
    // A variable with a built-in identifier's name becomes plain.
    s_->Identifiers->SetVariable("Server", "mine");
    // Variable names ignore case. Setting "Server" changes the existing entry, which keeps its
    // name "server" as the next check shows, and the host is no longer used.
    EXPECT_EQ(Expand("$server"), "mine");
    EXPECT_EQ(s_->Identifiers->Identifiers->FindIdentifier("SERVER")->Name, "server");

    // EventIdentifiers is shared by all tests, so it is reset before single fields are set.
    // Otherwise values from an earlier test could remain.
    EventIdentifiers = TIdentifiers{};
    EventIdentifiers.nick = "$chan";
    EventIdentifiers.reason = "see $chan and $me";
    EventIdentifiers.chan = "#c";
    std::string r;
    // The value of $nick is "$chan", and a real $chan follows in the same text. Replacing one
    // identifier after the other over the whole text would turn both into "#c".
    ExpandEventIdentifiers("$nick left $chan: $reason", r);
    EXPECT_EQ(r, "$chan left #c: see $chan and $me");
    context_.User = "$me";
    ExpandContextIdentifiers("/msg $nick hi $me", r);
    EXPECT_EQ(r, "/msg $me hi me");
}

TEST_F(Identifiers, EventTexts)
{
    s_->Host = "irc.x";
    // The values are given by position, so this line depends on the order of the members in
    // TIdentifiers. The empty ones let the cases show what becomes of an identifier without a
    // value.
    EventIdentifiers = TIdentifiers{"bob", "b@h", "hello", "", "", "", "#c"};
    struct Case {
        std::string text;
        std::string result;
    };
    // Names ignore case and end where the known name ends, so "$nickname" becomes "bob" followed
    // by "name". With no reason given, $lrb and $rrb are empty too, which avoids a pair of empty
    // brackets. An unknown name and a lone "$" stay as they are.
    const std::vector<Case> cases = {
        {"* $Nick ($address) has joined $chan", "* bob (b@h) has joined #c"},
        {"$nickname", "bobname"},
        {"* $nick quits $lrb$reason$rrb", "* bob quits "},
        {"$me on $server: $text", "me on irc.x: hello"},
        {"$unknown $", "$unknown $"},
    };
    for (const Case& c : cases) {
        std::string r;
        ExpandEventIdentifiers(c.text, r);
        EXPECT_EQ(r, c.result) << c.text;
    }
    // No active session: the session's values are empty.
    context_.Active = nullptr;
    std::string r;
    ExpandEventIdentifiers("[$server][$me]", r);
    EXPECT_EQ(r, "[][]");
}

TEST(ServerNetwork, LookupTable)
{
    struct Case {
        std::string host;
        std::string network;
    };
    // The host is searched as a piece of text, so "efnet.example" is found inside a longer entry.
    // A section name is not a host, and an empty host finds nothing.
    const std::vector<Case> cases = {
        {"irc.efnet.example", "EFnet"},
        {"IRC.EFNET.EXAMPLE", "EFnet"},       // the host is searched in lower case
        {"shared.example.org", ""},           // listed only with capitals
        {"both.example.net", "Undernet"},     // the last match decides; comments skipped
        {"efnet.example", "EFnet"},           // inside a longer host
        {"stray.only.example", "AllGroups"},
        {"notasection", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetServerNetwork(kServers, c.host), c.network) << c.host;
    // A file that does not exist gives the same empty result as an unknown host and raises no
    // error.
    EXPECT_EQ(GetServerNetwork(kServers + ".missing", "irc.efnet.example"), "");
    // A host before the first section line has no network.
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/s.dat";
    kvtest::WriteBytes(file, "early.example\r\n[Net]\r\nother.example\r\n");
    EXPECT_EQ(GetServerNetwork(file, "early.example"), "");
    EXPECT_EQ(GetServerNetwork(file, "other.example"), "Net");
}

// ---- filters ---------------------------------------------------------------------

class FilterRules : public Identifiers {
protected:
    // Adds an enabled rule at the end of the list, where Get finds it by position. The returned
    // pointer lets a test set further fields, and it is no longer to be used after list.Clear().
    TFilter* Rule(const std::string& words, int action, bool stop = false)
    {
        auto* f = new TFilter(&list);
        f->Name = words;
        f->Enabled = true;
        f->Words = words;
        f->Action = uint8_t(action);
        f->StopProcessing = stop;
        return f;
    }
    bool Apply(std::string& text, int kind = FilterChannelWindow, const std::string& name = "#a")
    {
        // The results are reset before each call, so a test sees only what this call has set. An
        // action of -1 means that no rule has set one.
        colour = 0;
        action = -1;
        lineType = ltNormal;
        return ApplyFilters(list, kind, name, colour, action, lineType, text);
    }
    TFilterList list;
    platform::TColor colour = 0;
    int action = -1;
    TLineType lineType = ltNormal;
    kvtest::RecordingOutput output_;
};

TEST_F(FilterRules, ActionsAndOrder)
{
    // The mask "*" would match any text, so a result of false can only come from the rule being
    // disabled.
    TFilter* disabled = Rule("*", faHideLine);
    disabled->Enabled = false;
    std::string text = "nothing here";
    EXPECT_FALSE(Apply(text));

    // The last argument makes this rule stop the processing, so the hiding rule added below is
    // never reached.
    Rule("hello", faDecorateText, true)->Prefix = "[";
    // The disabled rule is still at position 0, so this is the decorating rule created in the line
    // above.
    list.Get(1)->Suffix = "]";
    Rule("hello", faHideLine);
    text = "Hello and hello";
    EXPECT_TRUE(Apply(text));
    // The search ignores case, and the word is written back as the rule spells it: "Hello" becomes
    // "[hello]".
    EXPECT_EQ(text, "[hello] and [hello]");
    EXPECT_EQ(action, faDecorateText) << "the second rule never ran";

    list.Clear();
    Rule("foo", faHideText);
    text = "Foo and foo";
    EXPECT_TRUE(Apply(text));
    // The number of stars may be 3 to 5 and is not tied to the length of the word. It is measured
    // on the first word and must be the same for the second.
    const size_t stars = text.find(' ');
    EXPECT_TRUE(stars >= 3 && stars <= 5) << text;
    EXPECT_EQ(text, std::string(stars, '*') + " and " + std::string(stars, '*'));

    list.Clear();
    // The comma separates two masks. "#" matches the digit in "w0rd" and "?" the letter in "bad".
    Rule("b?d,w#rd", faLineColour)->Colour = 255;
    text = "a w0rd";
    EXPECT_TRUE(Apply(text));
    EXPECT_EQ(colour, 255);
    EXPECT_EQ(lineType, ltHighlight);
    text = "a bad day";
    // The colour rule does not stop the processing, so both rules apply to "a bad day" and the
    // action of the later one is what remains.
    TFilter* echo = Rule("day", faEchoActive);
    echo->Flash = true;
    echo->FlashText = "day!";
    EXPECT_TRUE(Apply(text));
    EXPECT_EQ(action, faEchoActive) << "later rules overwrite";
    EXPECT_EQ(output_.StatusTexts, std::vector<std::string>{"day!"});
}

TEST_F(FilterRules, ScopesAndIdentifiers)
{
    // The word is expanded before it is compared: $me is the session's nick "me", which also
    // matches "ME". The rule counts as applied although its action is faNothing.
    TFilter* f = Rule("$me", faNothing);
    std::string text = "hi ME there";
    EXPECT_TRUE(Apply(text));
    EXPECT_EQ(action, faNothing);
    text = "hi bob";
    EXPECT_FALSE(Apply(text));

    struct Case {
        int scope;
        std::string masks;
        int kind;
        std::string name;
        bool applies;
    };
    // The window name is compared without regard to case, so "#A" matches "#a". In the list "#a,
    // #b" the window "#b" does not count as named, so the two scopes give opposite answers for it.
    const std::vector<Case> cases = {
        {fsQueryWindows, "", FilterQueryWindow, "bob", true},
        {fsQueryWindows, "", FilterChannelWindow, "#a", false},
        {fsChannelWindows, "", FilterChannelWindow, "#a", true},
        {fsDccChatWindows, "", FilterDccChatWindow, "bob", true},
        {fsDccChatWindows, "", FilterQueryWindow, "bob", false},
        {fsNamedWindows, "#a, #b", FilterChannelWindow, "#A", true},
        {fsNamedWindows, "#a, #b", FilterChannelWindow, "#b", false},
        {fsUnnamedWindows, "#a, #b", FilterChannelWindow, "#b", true},
        {fsUnnamedWindows, "#a, #b", FilterChannelWindow, "#a", false},
    };
    for (const Case& c : cases) {
        f->Scope = uint8_t(c.scope);
        f->WindowMasks = c.masks;
        // This text matches the rule each time, so the result depends only on scope, masks and
        // window. It is set again for each case because Apply may change it.
        text = "me";
        EXPECT_EQ(Apply(text, c.kind, c.name), c.applies) << c.scope << " " << c.name;
    }
}

} // namespace
