// The URL catch of normal lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "ui/ConsoleTestSupport.h"

using consoletest::TPlainConsole;

namespace {

// Checks which texts count as URLs and what the console reports when a line contains one. The
// first test puts single strings to IsURLText; the others add lines to a console without a window,
// whose OnURLSeen handler records a Seen for each call. Whole vectors are compared, so a missing,
// repeated or misplaced report fails as well as a wrong one.
struct Seen {
    std::string URL;
    // The nick without its brackets, codes and leading sign, so "<@nick>" gives "nick". It is
    // empty when the line does not start with a nick.
    std::string From;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "{" << s.URL << " from " << s.From << "}";
}

} // namespace

TEST(ConsoleURL, PatternsOfURLText)
{
    struct Case {
        std::string Text;
        bool URL;
    };
    const std::vector<Case> cases = {
        {"see http://example.com", true},   {"HTTPS://EXAMPLE.ORG/x", true}, {"www.example.com", true},
        {"www.example", false},             {"www...example", false},    {"mailto:me@example.org", true},
        {"ftp.example.org", true},          {"news.example.org", true},      {"irc://irc.example.net", true},
        {"telnet:host.example", true},      {"gopher://a.b", true},          {"res://a.b", true},
        {"nothing to see here", false},     {"http://localhost", false},
        {"www...example.com", true},        {"FTP.Example.org", true},       {"Telnet:host.example", true},
        {"host.example:80 and a.b", false}, {"ne...ws.example.org", false},  {"x://a.b", false},
        {"IRC://Irc.Example.NET", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TConsoleCore::IsURLText(c.Text), c.URL) << c.Text;
}

TEST(ConsoleURL, NormalLinesFireOnceForEachURL)
{
    TPlainConsole con;
    std::vector<Seen> seen;
    con.OnURLSeen = [&](rtl::TObject*, const std::string& url, const std::string& from, rtl::TDateTime when) {
        EXPECT_GT(when, 0);
        seen.push_back({url, from});
    };
    // The line is split at spaces and URLList receives all five words, but only one is reported:
    // the address in parentheses does not begin like a URL.
    const std::string line = "<@nick> look www.example.com/page.html (http://skip.example.com) ok";
    con.Lines.AddLine(line, ltNormal, false);
    EXPECT_EQ(seen, (std::vector<Seen>{{"www.example.com/page.html", "nick"}}));
    EXPECT_EQ(kvtest::Entries(con.URLList),
              (std::vector<std::string>{"<@nick>", "look", "www.example.com/page.html", "(http://skip.example.com)",
                                        "ok"}));
    // Nothing remembers earlier URLs, so the same line reports again.
    con.Lines.AddLine(line, ltNormal, false);
    EXPECT_EQ(seen.size(), 2u);

    // Codes are stripped from the URL and the nick; no nick, no sender.
    seen.clear();
    // Both URLs of the line are reported, in order and with the same sender. The colour codes, the
    // + sign and the double space after the nick must not get into either value.
    con.Lines.AddLine("<\0034+other\003>  \002http://a.example.org/\002 and ftp.b.example.net", ltNormal, false);
    con.Lines.AddLine("plain http://c.example.org", ltNormal, false);
    EXPECT_EQ(seen, (std::vector<Seen>{{"http://a.example.org/", "other"},
                                       {"ftp.b.example.net", "other"},
                                       {"http://c.example.org", ""}}));

    // Only normal lines are caught.
    seen.clear();
    con.Lines.AddLine("<nick> www.example.com", ltOwn, false);
    con.Lines.AddLine("* www.example.com", ltInfo, false);
    EXPECT_TRUE(seen.empty());
}

TEST(ConsoleURL, AHandlerThatPrintsIsSafe)
{
    // A handler that adds lines to the same console (with a tiny MaxLines)
    // re-enters AddLine while the URL is being caught.
    TPlainConsole con;
    // With room for one line, the handler's line and the line being added compete for the same
    // place.
    con.SetMaxLines(1);
    int calls = 0;
    con.OnURLSeen = [&](rtl::TObject*, const std::string& url, const std::string&, rtl::TDateTime) {
        ++calls;
        // The line type ends the recursion: this text contains the URL again, but an info line is
        // not searched. A normal line here would call the handler once more.
        con.Lines.AddLine("* caught " + url, ltInfo, false);
    };
    TLines* msg = con.Lines.AddLine("go to www.example.com now", ltNormal, false);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(msg, nullptr);
    // Reads through the returned pointer, so the outer message must have survived the line added
    // during its own AddLine call.
    EXPECT_EQ(msg->Text(), "go to www.example.com now");
    EXPECT_EQ(con.Lines.Count(), 1);
}
