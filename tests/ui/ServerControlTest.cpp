// Opening server windows: irc:// addresses taken apart, port texts, the
// profile file a new connection uses, and a bad port that opens nothing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "WindowTestSupport.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RecordingOutput.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"

namespace {

// Covers the way from typed text to an open session: address and port parsing first, then the
// choice of profile file, then the windows themselves. The parsing tests need no fixture. The
// others run on a temporary data folder with two profiles, "work" and "current", the second loaded
// as the current one. Nicks tell the profiles apart, and comparing pointers shows whether a
// session shares the current profile or has its own.
TEST(ServerControl, IrcAddressesGiveHostPortPasswordAndOneChannel)
{
    struct Case {
        const char* Url;
        const char* Host;
        int32_t Port;
        const char* Password;
        const char* Channel;
    };
    // A port that is no number or too large, such as abc or 99999, falls back to 6667. The
    // password ends at the first @, so a@b@host gives "a" and "b@host". The channel comes from the
    // last path part, with %23 decoded, cut at the first comma or blank, and given a # if it has
    // no prefix: "chan" becomes "#chan", while a lone "#" gives none. The cut at the blank also
    // keeps the line break and QUIT out of the channel name.
    for (const Case& c : {
             Case{"irc://secret@irc.example.org:7000/#chan", "irc.example.org", 7000, "secret", "#chan"},
             Case{"IRC://irc.example.org", "irc.example.org", 6667, "", ""},
             Case{"irc://irc.example.org/", "irc.example.org", 6667, "", ""},
             Case{"irc://irc.example.org:abc/chan", "irc.example.org", 6667, "", "#chan"},
             Case{"irc://irc.example.org:99999/%23chan,1", "irc.example.org", 6667, "", "#chan"},
             Case{"irc://irc.example.org:6668/#a,#b,0", "irc.example.org", 6668, "", "#a"},
             Case{"irc://irc.example.org/#a b\r\nQUIT", "irc.example.org", 6667, "", "#a"},
             Case{"irc://irc.example.org/&local", "irc.example.org", 6667, "", "&local"},
             Case{"irc://irc.example.org/#", "irc.example.org", 6667, "", ""},
             Case{"irc://a@b@host:1/x/y/#last", "b@host", 1, "a", "#last"},
         }) {
        SCOPED_TRACE(c.Url);
        const TIrcAddress a = ParseIrcAddress(c.Url);
        EXPECT_EQ(a.Host, c.Host);
        EXPECT_EQ(a.Port, c.Port);
        EXPECT_EQ(a.Password, c.Password);
        EXPECT_EQ(a.Channel, c.Channel);
    }
}

TEST(ServerControl, PortTexts)
{
    // Both ends of 0 to 65535 are accepted, blanks around the number are ignored, and $ starts a
    // hexadecimal number: $1A0B is 6667. Exponents and trailing letters are refused.
    for (const auto& [text, ok] : std::vector<std::pair<const char*, bool>>{
             {"6667", true}, {"0", true}, {"65535", true}, {" 7000 ", true}, {"$1A0B", true},
             {"-1", false}, {"65536", false}, {"", false}, {"66x", false}, {"1e3", false}}) {
        int32_t port = -5;
        EXPECT_EQ(ParsePort(text, port), ok) << text;
    }
}

class ServerControlWindows : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        // The folders are set up first, since the profile is loaded through ProfilesFolder below.
        InitDataFolders({"-r", root_.path().toStdString()});
        kvtest::WriteDataFile(root_.path(), "Profiles/work.dat", "[IRC]\r\nnick=worker\r\n");
        kvtest::WriteDataFile(root_.path(), "Profiles/Current.dat", "[IRC]\r\nnick=current\r\n");
        auto profile = std::make_unique<TUserProfile>();
        profile->LoadFromFile(ProfilesFolder + "Current.dat");
        SetCurrentProfile(std::move(profile));
    }
    void TearDown() override
    {
        // The sessions go before the current profile, which some of them use.
        List.reset();
        FreeCurrentProfile();
    }

    QTemporaryDir root_;
};

TEST_F(ServerControlWindows, ProfileFileOfANewConnection)
{
    // The extension is optional, case does not matter, and a full path works like a bare name. The
    // result has the spelling of the file on disk, so WORK.DAT gives work.dat.
    EXPECT_EQ(SessionProfileFile("work"), ProfilesFolder + "work.dat");
    EXPECT_EQ(SessionProfileFile("WORK.DAT"), ProfilesFolder + "work.dat");
    EXPECT_EQ(SessionProfileFile(ProfilesFolder + "work"), ProfilesFolder + "work.dat");
    // The current profile's file, in any case, a missing file and no name
    // all mean the current profile.
    EXPECT_EQ(SessionProfileFile("current.DAT"), "");
    EXPECT_EQ(SessionProfileFile("missing"), "");
    EXPECT_EQ(SessionProfileFile(""), "");
}

TEST_F(ServerControlWindows, ConnectionsOpenOnTheirProfileAndABadPortOpensNothing)
{
    // Must exist before the calls below for their messages to be recorded.
    kvtest::RecordingOutput output;
    EXPECT_EQ(NewServerWindowAt("irc.example.org", "66x", "pw", false), nullptr);
    EXPECT_EQ(ConnectServer("irc.example.org", "-1", "work", ""), nullptr);
    // Both calls are refused before a session is added, even the one that names an existing
    // profile.
    EXPECT_EQ(List->Count(), 0);
    EXPECT_EQ(output.Texts(), (std::vector<std::string>{"* Invalid port: 66x", "* Invalid port: -1"}));

    TServer* s = NewServerWindowAt("irc.example.org", "7000", "pw", false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Host, "irc.example.org");
    EXPECT_EQ(s->Port, 7000);
    EXPECT_EQ(s->Password, "pw");
    EXPECT_EQ(s->GetProfile(), CurrentProfile());
    EXPECT_EQ(CurrentProfile()->Password(), ""); // the profile keeps its own
    ASSERT_NE(StatusWindowOf(s), nullptr);
    EXPECT_TRUE(StatusWindowOf(s)->isVisible());

    // A port nobody listens on: the connect fails later, the session stays.
    TServer* w = ConnectServer("127.0.0.1", std::to_string(kvtest::FreeLoopbackPort()), "work", "");
    ASSERT_NE(w, nullptr);
    // "work" is not the current profile's file, so this session gets a profile object of its own.
    ASSERT_NE(w->GetProfile(), CurrentProfile());
    EXPECT_EQ(w->GetProfile()->Nick(), "worker");
    // Naming the current profile's file shares the loaded object instead of reading a second copy.
    EXPECT_EQ(ConnectServer("127.0.0.1", "1", "current", "")->GetProfile(), CurrentProfile());
}

TEST_F(ServerControlWindows, ProfilesLiveWhileASessionOrCurrentProfileHoldsThem)
{
    TServer* onCurrent = NewServerWindowAt("irc.example.org", "7000", "", false);
    TServer* own = ConnectServer("127.0.0.1", std::to_string(kvtest::FreeLoopbackPort()), "work", "");
    ASSERT_NE(onCurrent, nullptr);
    ASSERT_NE(own, nullptr);
    // A new current profile: the session keeps the one it started with.
    auto replacement = std::make_shared<TUserProfile>();
    replacement->LoadDefaults();
    SetCurrentProfile(replacement);
    // Still "current" although the replacement is in place, so the session itself keeps the old
    // profile alive.
    EXPECT_EQ(onCurrent->GetProfile()->Nick(), "current");
    // The session's own profile made current outlives the session.
    SetCurrentProfile(own->GetProfile()->Shared());
    ASSERT_NE(CurrentProfile(), nullptr);
    List.reset();
    wintest::Settle();
    EXPECT_EQ(CurrentProfile()->Nick(), "worker");
}

} // namespace
