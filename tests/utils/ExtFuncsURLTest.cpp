#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <climits>
#include <string>
#include <vector>

#include "platform/Launcher.h"
#include "support/RecordingLauncher.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "support/TestEnvironment.h"
#include "utils/ExtFuncs.h"

namespace {

using Strings = std::vector<std::string>;

class ExtFuncsOpen : public ::testing::Test {
protected:
    void SetUp() override { previous = platform::SetLauncher(&launcher); }
    void TearDown() override { platform::SetLauncher(previous); }

    kvtest::RecordingLauncher launcher;
    platform::ILauncher* previous = nullptr;
};

std::string MakeFile(const std::string& name)
{
    const std::string path = rtl::FromQString(kvtest::TestHome()) + "/" + name;
    QFile f(rtl::ToQString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// ---- WildcardSearch -------------------------------------------------------------------

TEST(ExtFuncsURL, WildcardSearch)
{
    struct Case {
        std::string S, Pattern;
        int Start, Result, StartAfter;
    };
    const std::vector<Case> cases = {
        {"abc", "*", 1, 0, 0}, // matches only the empty text
        {"xxabc", "a?c", 1, 3, 3},
        {"xabc", "abc?", 1, 0, 0},
        {"ab", "abc", 1, 0, 0},
        {"abc123", "c##", 1, 3, 3},
        {"abc1x3", "c##", 1, 0, 0},
        {"x1", "#", 1, 1, 2},
        {"xABc", "abc", 1, 0, 0},
        {"xABc", "abc", -1, 3, 2}, // a negative Start folds case
        {"abcabc", "abc", 2, 3, 4},
        {"abcabc", "abc", -4, 3, 4},
        {"abc", "abc", 4, 0, 0},
        {"abc", "abc", 0, 0, 0},
        {"abc", "a", INT_MIN, 0, 0},
        {"", "a", 1, 0, 0},
        {"abc", "", 1, 0, 0},
        {"xaYYbZb", "a*b", 1, 4, 2}, // "*" takes as little as it can
        {"abc", "a*", 1, 1, 1},
        {"zzab", "*ab", 1, 4, 1}, // a leading "*" keeps the search start
        {"a@b.c", "*@*.*", 1, 4, 1},
        {"nick@host", "*@*.*", 1, 0, 0},
        {"mail x@y.org now", "@", 1, 1, 7}, // "@" is an ordinary character
        {"see http://x.org/", "http://*.org", 1, 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S + " / " + c.Pattern + " from " + std::to_string(c.Start));
        int start = c.Start;
        EXPECT_EQ(WildcardSearch(c.S, c.Pattern, start), c.Result);
        EXPECT_EQ(start, c.StartAfter);
    }
}

TEST(ExtFuncsURL, LooksLikeURL)
{
    struct Case {
        std::string S;
        bool Result;
    };
    const std::vector<Case> cases = {
        {"WWW.EXAMPLE.COM", true},
        {"Example.COM", true},
        {"mailto:bob", false},
        {"mailto:bob@example.org", true},
        {"irc://irc.example.net", true},
        {"HTTPS://x", true},
        {"gopher://x", true},
        {"telnet:host", true},
        {"news.example", true},
        {"x.co.uk", true},
        {"army.mil", true},
        {"hello", false},
        {"plain.text", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S);
        EXPECT_EQ(LooksLikeURL(c.S), c.Result);
    }
}

// ---- OpenURL ------------------------------------------------------------------------------

TEST_F(ExtFuncsOpen, OpensWebAndMailAddresses)
{
    struct Case {
        std::string Text, Opened;
    };
    const std::vector<Case> cases = {
        {"joe@example.com", "mailto:joe@example.com"},
        {"example.org", "http://example.org"},
        {"(www.x.com)", "http://www.x.com"},
        {"'www.x.com'", "http://www.x.com"},
        {"www.example.de", "http://www.example.de"},
        {"news.example.co.uk", "http://news.example.co.uk"},
        {"ftp.example.de", "ftp://ftp.example.de"},
        {"  http://example.net/a b  ", "http://example.net/a%20b"},
        {"https://example.com/p?q=1", "https://example.com/p?q=1"},
        {"HTTP://Example.COM/Path", "http://example.com/Path"},
        {"user:secret@example.com", "http://user:secret@example.com"},
        {"mailto:joe@example.com", "mailto:joe@example.com"},
        {"irc://irc.example.com:6667/#chan", "irc://irc.example.com:6667/#chan"},
        {"news:comp.lang.c", "news:comp.lang.c"},
        {"telnet://bbs.example.org:23", "telnet://bbs.example.org:23"},
        // Program names and parameters are parts of a web address, never run.
        {"www.example.com/setup.exe --silent", "http://www.example.com/setup.exe%20--silent"},
        {"evil.exe.com", "http://evil.exe.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        launcher.URLs.clear();
        EXPECT_TRUE(OpenURL(c.Text));
        EXPECT_EQ(launcher.URLs, Strings{c.Opened});
        EXPECT_TRUE(launcher.Files.empty());
    }
}

TEST_F(ExtFuncsOpen, OpensNothingElse)
{
    const std::string script = MakeFile("run.sh");
    const std::string page = MakeFile("page.com");
    const std::vector<std::string> texts = {
        "notepad.exe",
        "notepad.exe /c del x",
        "C:\\Windows\\notepad.exe x.com",
        "run.exe http://x.com",
        "file:///etc/passwd",
        "FILE:/etc/passwd",
        "javascript:alert(1)",
        "javascript:alert('x.com')",
        "gopher://gopher.example.com",
        "res://shell32.dll/1",
        "data:text/html,x.com",
        "localhost:8080",
        script,
        page,
        "/usr/bin/xterm",
        "x.www.y",
        "http://",
        "http://exa\x01mple.com",
        "www.x.com\nrm -rf ~",
        "",
        "   ",
        "()",
        "''",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(OpenURL(text));
    }
    EXPECT_TRUE(launcher.URLs.empty()) << launcher.URLs.front();
    EXPECT_TRUE(launcher.Files.empty());
}

TEST_F(ExtFuncsOpen, LocalFilesOnlyByTheirOwnRoutine)
{
    const std::string notes = MakeFile("notes.txt");
    EXPECT_TRUE(OpenLocalFile(notes));
    EXPECT_TRUE(OpenLocalFile(rtl::FromQString(kvtest::TestHome())));
    EXPECT_EQ(launcher.Files, (Strings{notes, rtl::FromQString(kvtest::TestHome())}));

    // Relative paths are handed over made absolute.
    launcher.Files.clear();
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(kvtest::TestHome()));
    EXPECT_TRUE(OpenLocalFile("notes.txt"));
    QDir::setCurrent(cwd);
    EXPECT_EQ(launcher.Files, Strings{notes});

    launcher.Files.clear();
    EXPECT_FALSE(OpenLocalFile(notes + ".missing"));
    EXPECT_FALSE(OpenLocalFile(""));
    EXPECT_TRUE(launcher.Files.empty());
    EXPECT_TRUE(launcher.URLs.empty());
}

TEST(ExtFuncsURL, DesktopLauncherNeverPassesAnOption)
{
    // These are refused before any program is started.
    platform::TDesktopLauncher desktop;
    EXPECT_FALSE(desktop.OpenURL(""));
    EXPECT_FALSE(desktop.OpenURL("--help"));
    EXPECT_FALSE(desktop.OpenFile(""));
}

TEST(ExtFuncsURL, SetLauncherReturnsTheOneBefore)
{
    kvtest::RecordingLauncher first, second;
    EXPECT_EQ(platform::SetLauncher(&first), nullptr);
    EXPECT_EQ(&platform::Launcher(), &first);
    EXPECT_EQ(platform::SetLauncher(&second), &first);
    EXPECT_EQ(platform::SetLauncher(nullptr), &second);
    EXPECT_NE(dynamic_cast<platform::TDesktopLauncher*>(&platform::Launcher()), nullptr);
}

// ---- GetURLHost and MatchWildcard -----------------------------------------------------------

TEST(ExtFuncsURL, GetURLHost)
{
    struct Case {
        std::string URL, Host;
    };
    const std::vector<Case> cases = {
        {"irc://irc.example.net:6667", "irc.example.net:6667"},
        {"irc://irc.example.net/#chan", "irc.example.net"},
        {"irc://irc.example.net:6667/chan/x", "irc.example.net:6667"},
        {"http://a//b", "a"},
        {"irc.example.net/#chan", "irc.example.net"},
        {"irc.example.net", "irc.example.net"},
        {"irc://", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.URL);
        EXPECT_EQ(GetURLHost(c.URL), c.Host);
    }
}

TEST(ExtFuncsURL, MatchWildcard)
{
    struct Case {
        std::string Pattern, Text;
        bool Result;
    };
    const std::vector<Case> cases = {
        {"*!*@host.example.net", "nick!user@host.example.net", true},
        {"*!*@host.example.net", "nick!user@other.example.net", false},
        {"a?", "a", false},
        {"a?", "ab", true},
        {"*", "", true},
        {"*", "anything at all", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbYcd", false},
        {"*a", "bab a", true},
        {"A*", "abc", false}, // case counts
        {"n?ck!*", "nick!u@h", true},
        {"**", "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern + " / " + c.Text);
        EXPECT_EQ(MatchWildcard(c.Pattern, c.Text), c.Result);
    }
}
