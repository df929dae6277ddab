/*
 * Runs TUserProfile against real profile files in a temporary folder and checks both its fields
 * and the bytes left on disk. Two tables drive the broad checks: one pairs each typed field with
 * its default, the other pairs a setter with the section, key and text it must store. The
 * remaining tests write a small file by hand, load it, then look at the loaded lists, the error
 * list, the file name and the open ini. A setter reaches the disk only after LoadFromFile, or
 * SetFileName followed by OpenIniFile, so that order recurs throughout. The executable folder is
 * state shared by all profiles, and the fixture sets and resets it around each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "core/Filters.h"
#include "core/ProfileKeys.h"
#include "core/URLList.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "platform/Colors.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "utils/SystemFonts.h"
#include "utils/Version.h"

using rtl::IntToStr;

namespace {

using kvtest::ReadBytes;
using kvtest::WriteBytes;

// The value of Section / Key as it stands in the file on disk (sections and
// keys without case); "<missing>" when it is not there.
std::string ValueOnDisk(const std::string& path, const std::string& section, const std::string& key)
{
    // Parses the raw bytes here instead of going through rtl::TIniFile, so the answer shows what
    // is in the file and not what a reader object may still hold.
    std::istringstream in(ReadBytes(path));
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line in place; without this a header would
        // not equal "[IRC]" and a value would carry an invisible last character.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The flag is worked out again at each header, so a section written twice is searched in
        // both places. The first matching key in file order wins.
        if (!line.empty() && line[0] == '[') {
            inSection = rtl::SameText(line, "[" + section + "]");
            continue;
        }
        // Splits at the first '=', so a value may itself contain one: "a=b=c" gives key "a" and
        // value "b=c". Blanks are not trimmed, which lets the tests see exactly what was stored.
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && rtl::SameText(line.substr(0, eq), key))
            return line.substr(eq + 1);
    }
    // A marker instead of an empty string, because "key=" with nothing after it is a different
    // state from no key at all, and tests tell the two apart.
    return "<missing>";
}

// Gives the same text the profile stores for a boolean, so one string comparison serves the field
// and the file.
std::string B(bool b) { return b ? "1" : "0"; }

// gtest builds a new fixture object for each test, so each test starts with an empty folder and no
// file can leak from one test into the next.
class UserProfileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an
        // unusable folder.
        ASSERT_TRUE(dir_.isValid());
        // A program folder of its own, so no real servers.dat is found.
        exeDir_ = Path("bin");
        ASSERT_TRUE(rtl::ForceDirectories(exeDir_));
        // Must happen before a profile is loaded, because loading looks for the server list in
        // this folder. The setting is static and so applies to every profile in the process.
        TUserProfile::SetExecutableFolder(exeDir_);
    }
    // gtest calls TearDown even after a failed ASSERT in the body, so the static folder does not
    // go on naming a directory that is deleted along with the fixture.
    void TearDown() override { TUserProfile::SetExecutableFolder(""); }

    // Only joins the names with a slash and creates nothing, so it also serves for files that must
    // not exist yet.
    std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

    // Owns the folder: Qt removes it with everything in it when the fixture is destroyed, which
    // comes after TearDown.
    QTemporaryDir dir_;
    // Kept without a trailing slash; tests append "/Profiles" or "/servers.dat" to it.
    std::string exeDir_;
};

// The expected font depends on the machine: Verdana where it is installed, otherwise the system's
// fixed font. Size 8 and style 0 are the same in both cases.
std::string DefaultFont() { return VerdanaInstalled ? "Verdana,8,0" : SystemFixedFontName() + ",8,0"; }

// Each typed field as text, with the default it must have.
struct FieldCase {
    const char* Field;
    // Turns the field into text, so strings, numbers, booleans and colours can share one table and
    // one comparison loop.
    std::function<std::string(const TUserProfile&)> Get;
    // An owning string, since some defaults are built at run time by IntToStr or DefaultFont and a
    // bare pointer into them would dangle.
    std::string Default;
};

// Builds the table on each call, so the platform colour and the font check are read while the test
// runs and not during static initialisation.
std::vector<FieldCase> TypedFieldDefaults()
{
    using P = const TUserProfile&;
    // Colour defaults are compared as decimal text: 0x8000 is expected as "32768" and 0x800000 as
    // "8388608". The four font rows share DefaultFont, so they follow whichever font the machine
    // has.
    return {
        {"Password", [](P p) { return p.Password(); }, ""},
        {"Nick", [](P p) { return p.Nick(); }, "NewNick"},
        {"AltNick", [](P p) { return p.AltNick(); }, "AltNick"},
        {"Server", [](P p) { return p.Server(); }, "irc.libera.chat"},
        {"QuitMessage", [](P p) { return p.QuitMessage(); }, ""},
        {"Port", [](P p) { return IntToStr(p.Port()); }, "6667"},
        {"RealName", [](P p) { return p.RealName(); }, "Kelvarn User"},
        {"Email", [](P p) { return p.Email(); }, "Kelvarn"},
        {"CommandChar", [](P p) { return p.CommandChar(); }, "/"},
        {"IgnoreListEnabled", [](P p) { return B(p.IgnoreListEnabled()); }, "0"},
        {"DefChanCol", [](P p) { return IntToStr(p.DefChanCol()); }, IntToStr(platform::clWindow)},
        {"DefQueryCol", [](P p) { return IntToStr(p.DefQueryCol()); }, IntToStr(platform::clWindow)},
        {"DefStatCol", [](P p) { return IntToStr(p.DefStatCol()); }, IntToStr(platform::clWindow)},
        {"LongDate", [](P p) { return p.LongDate(); }, "dddd mmm dd hh:nn am/pm"},
        {"ShortDate", [](P p) { return p.ShortDate(); }, "dd/mm/yyyy"},
        {"TimeFormat", [](P p) { return p.TimeFormat(); }, "hh:nn am/pm"},
        {"UseUTC", [](P p) { return B(p.UseUTC()); }, "0"},
        {"TimeStamp", [](P p) { return B(p.TimeStamp()); }, "1"},
        {"TimeStampText", [](P p) { return p.TimeStampText(); }, "[hh:nn] "},
        {"MultiLineEdit", [](P p) { return B(p.MultiLineEdit()); }, "0"},
        {"PrivateInActive", [](P p) { return B(p.PrivateInActive()); }, "0"},
        {"AlwaysHighlight", [](P p) { return B(p.AlwaysHighlight()); }, "1"},
        {"ServerListFile", [](P p) { return p.ServerListFile(); }, ""},  // no servers.dat anywhere
        {"ScriptFile", [](P p) { return p.ScriptFile(); }, ""},
        {"UseScript", [](P p) { return B(p.UseScript()); }, "1"},
        {"ExtWhois", [](P p) { return B(p.ExtWhois()); }, "0"},
        {"WinAnim", [](P p) { return B(p.WinAnim()); }, "1"},
        {"ShowChansOnCon", [](P p) { return B(p.ShowChansOnCon()); }, "1"},
        {"ShowMOTD", [](P p) { return B(p.ShowMOTD()); }, "1"},
        {"AskScriptLoad", [](P p) { return B(p.AskScriptLoad()); }, "1"},
        {"AutoConnect", [](P p) { return B(p.AutoConnect()); }, "1"},
        {"UTCDateFormat", [](P p) { return p.UTCDateFormat(); }, "hh:nn"},
        {"OnQueryDblClick", [](P p) { return p.OnQueryDblClick(); }, "/whois $nick"},
        {"OnChanDblClick", [](P p) { return p.OnChanDblClick(); }, "/channel"},
        {"OnNickDblClick", [](P p) { return p.OnNickDblClick(); }, "/query $nick"},
        {"OnStatusDblClick", [](P p) { return p.OnStatusDblClick(); }, "/lusers"},
        {"UseAutoRecon", [](P p) { return B(p.UseAutoRecon()); }, "0"},
        {"AutoConDelay", [](P p) { return IntToStr(p.AutoConDelay()); }, "10"},
        {"AutoConNum", [](P p) { return IntToStr(p.AutoConNum()); }, "10"},
        {"UseIdent", [](P p) { return B(p.UseIdent()); }, "1"},
        {"ShowIdent", [](P p) { return B(p.ShowIdent()); }, "1"},
        {"IdentOnCon", [](P p) { return B(p.IdentOnCon()); }, "1"},
        {"IdentUserID", [](P p) { return p.IdentUserID(); }, "Kelvarn"},
        {"IdentSystem", [](P p) { return p.IdentSystem(); }, "Unix"},
        {"IdentPort", [](P p) { return IntToStr(p.IdentPort()); }, "113"},
        {"RejoinOnKick", [](P p) { return B(p.RejoinOnKick()); }, "1"},
        {"RejoinOnKickDelay", [](P p) { return IntToStr(p.RejoinOnKickDelay()); }, "5"},
        {"AutoJoinOnInvite", [](P p) { return B(p.AutoJoinOnInvite()); }, "0"},
        {"Language", [](P p) { return p.Language(); }, "English"},
        {"ScriptEditor", [](P p) { return p.ScriptEditor(); }, ""},
        {"DefFont", [](P p) { return p.DefFont(); }, DefaultFont()},
        {"DefChanFont", [](P p) { return p.DefChanFont(); }, DefaultFont()},
        {"DefQueryFont", [](P p) { return p.DefQueryFont(); }, DefaultFont()},
        {"DefStatFont", [](P p) { return p.DefStatFont(); }, DefaultFont()},
        {"MsgColor", [](P p) { return IntToStr(p.MsgColor()); }, "255"},
        {"HighColor", [](P p) { return IntToStr(p.HighColor()); }, IntToStr(0x8000)},
        {"EventColor", [](P p) { return IntToStr(p.EventColor()); }, IntToStr(0x800000)},
        {"AlwaysInTray", [](P p) { return B(p.AlwaysInTray()); }, "0"},
        {"StartMinToTray", [](P p) { return B(p.StartMinToTray()); }, "0"},
        {"AnimateOnAct", [](P p) { return B(p.AnimateOnAct()); }, "0"},
        {"MinToTray", [](P p) { return B(p.MinToTray()); }, "0"},
        {"FingerMessage", [](P p) { return p.FingerMessage(); }, ""},
        {"QueryMin", [](P p) { return B(p.QueryMin()); }, "1"},
        {"DCCChatMin", [](P p) { return B(p.DCCChatMin()); }, "1"},
        {"DCCFileMin", [](P p) { return B(p.DCCFileMin()); }, "1"},
        {"UseSocks", [](P p) { return B(p.UseSocks()); }, "0"},
        {"SockPort", [](P p) { return IntToStr(p.SockPort()); }, "1080"},
        {"SockProtocol", [](P p) { return IntToStr(p.SockProtocol()); }, "5"},
        {"SockID", [](P p) { return p.SockID(); }, ""},
        {"SockPass", [](P p) { return p.SockPass(); }, ""},
        {"SockHost", [](P p) { return p.SockHost(); }, ""},
        {"RestoreAway", [](P p) { return B(p.RestoreAway()); }, "1"},
        {"CloseOnRejoinBan", [](P p) { return B(p.CloseOnRejoinBan()); }, "0"},
    };
}

} // namespace

// Defaults can arise in two ways, by loading a file that lacks the keys and by LoadDefaults
// without a file. Both are held to the same table, so the two paths cannot drift apart unnoticed.
TEST_F(UserProfileFiles, EveryTypedFieldHasItsDefaultFromAnEmptyFileAndFromLoadDefaults)
{
    const std::vector<FieldCase> cases = TypedFieldDefaults();
    // Guards against a row being dropped by accident. Adding a typed field means adding its row
    // and raising this number.
    ASSERT_EQ(cases.size(), 73u);

    const std::string file = Path("Empty.dat");
    // The file has to exist even though it holds nothing, because LoadFromFile returns false for a
    // missing file.
    WriteBytes(file, "");
    TUserProfile loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    // Absent sections are no error: a file without a single key must load without a message.
    EXPECT_TRUE(loaded.LoadErrors().empty());

    TUserProfile fresh;
    // No file name is set and no ini is opened here, so the values can come only from the built-in
    // defaults.
    fresh.LoadDefaults();

    for (const FieldCase& c : cases) {
        // Adds the field's name to a failure message; otherwise all rows would report the same
        // source line.
        SCOPED_TRACE(c.Field);
        EXPECT_EQ(c.Get(loaded), c.Default) << "loaded from an empty file";
        EXPECT_EQ(c.Get(fresh), c.Default) << "LoadDefaults";
    }
    // The event texts form one structure with members such as Join, so they are compared whole
    // instead of through the text table.
    EXPECT_EQ(loaded.EventTexts(), DefaultEventTexts);
    EXPECT_EQ(fresh.EventTexts(), DefaultEventTexts);
}

namespace {

// One row takes a setting through its whole trip: Set changes it, Section and Key say where it
// lands, Stored is the raw text there, and Get must then return Field both at once and after a
// reload.
struct SetterCase {
    const char* Name;
    // The value set should differ from the default, or a setter that does nothing would pass.
    // Port, for example, is set to 7000 while its default is 6667.
    std::function<void(TUserProfile&)> Set;
    const char* Section;
    const char* Key;
    std::string Stored;  // the text in the file
    std::function<std::string(const TUserProfile&)> Get;
    std::string Field;   // the field afterwards, and after loading the file again
};

// Stored and Field hold the same text in every row but TimeStampText, where the file has
// "[hh:nn:ss]" and the field "[hh:nn:ss] " with a trailing blank. That row also goes through
// SetTimeStampText, while the others use WriteKey with a key constant.
std::vector<SetterCase> SetterCases()
{
    using P = TUserProfile&;
    using G = const TUserProfile&;
    const std::string clRedText = IntToStr(platform::clRed);
    // Booleans are stored as "1" or "0" and colours as decimal numbers, so 0x102030 must appear in
    // the file as "1056816". The IdentSystem value differs from its default in case alone, which
    // shows that values, unlike names, keep their case. SockProtocol is set to 45 and must come
    // back as 45, so the number is passed through as given.
    return {
        {"Password", [](P p) { p.WriteKey(kPassword, "s3cret"); }, "IRC", "Password", "s3cret",
         [](G p) { return p.Password(); }, "s3cret"},
        {"Nick", [](P p) { p.WriteKey(kNick, "Alice"); }, "IRC", "nick", "Alice",
         [](G p) { return p.Nick(); }, "Alice"},
        {"AltNick", [](P p) { p.WriteKey(kAltNick, "Alice_"); }, "IRC", "altnick", "Alice_",
         [](G p) { return p.AltNick(); }, "Alice_"},
        {"Server", [](P p) { p.WriteKey(kServer, "irc.example.net"); }, "IRC", "server", "irc.example.net",
         [](G p) { return p.Server(); }, "irc.example.net"},
        {"QuitMessage", [](P p) { p.WriteKey(kQuitMessage, "bye all"); }, "EXTRAS", "quitmsg", "bye all",
         [](G p) { return p.QuitMessage(); }, "bye all"},
        {"Port", [](P p) { p.WriteKey(kPort, 7000); }, "IRC", "port", "7000",
         [](G p) { return IntToStr(p.Port()); }, "7000"},
        {"RealName", [](P p) { p.WriteKey(kRealName, "Alice A."); }, "IRC", "realname", "Alice A.",
         [](G p) { return p.RealName(); }, "Alice A."},
        {"Email", [](P p) { p.WriteKey(kEmail, "alice"); }, "IRC", "email", "alice",
         [](G p) { return p.Email(); }, "alice"},
        {"CommandChar", [](P p) { p.WriteKey(kCommandChar, "."); }, "EXTRAS", "commandChar", ".",
         [](G p) { return p.CommandChar(); }, "."},
        {"IgnoreListEnabled", [](P p) { p.WriteKey(kIgnoreListEnabled, true); }, "EXTRAS", "IgnoreList", "1",
         [](G p) { return B(p.IgnoreListEnabled()); }, "1"},
        {"LongDate", [](P p) { p.WriteKey(kLongDate, "yyyy-mm-dd hh:nn"); }, "DISPLAY", "LongDate",
         "yyyy-mm-dd hh:nn", [](G p) { return p.LongDate(); }, "yyyy-mm-dd hh:nn"},
        {"ShortDate", [](P p) { p.WriteKey(kShortDate, "yyyy-mm-dd"); }, "DISPLAY", "ShortDate", "yyyy-mm-dd",
         [](G p) { return p.ShortDate(); }, "yyyy-mm-dd"},
        {"TimeFormat", [](P p) { p.WriteKey(kTimeFormat, "hh:nn:ss"); }, "DISPLAY", "Time", "hh:nn:ss",
         [](G p) { return p.TimeFormat(); }, "hh:nn:ss"},
        {"TimeStamp", [](P p) { p.WriteKey(kTimeStamp, false); }, "DISPLAY", "TimeStamp", "0",
         [](G p) { return B(p.TimeStamp()); }, "0"},
        {"TimeStampText", [](P p) { p.SetTimeStampText("[hh:nn:ss] "); }, "DISPLAY", "TimeStampText",
         "[hh:nn:ss]", [](G p) { return p.TimeStampText(); }, "[hh:nn:ss] "},
        {"MultiLineEdit", [](P p) { p.WriteKey(kMultiLineEdit, true); }, "DISPLAY", "MultiLineEdit", "1",
         [](G p) { return B(p.MultiLineEdit()); }, "1"},
        {"PrivateInActive", [](P p) { p.WriteKey(kPrivateInActive, true); }, "EXTRAS", "PrivateInActive", "1",
         [](G p) { return B(p.PrivateInActive()); }, "1"},
        {"AlwaysHighlight", [](P p) { p.WriteKey(kAlwaysHighlight, false); }, "DISPLAY", "AlwaysHighlight", "0",
         [](G p) { return B(p.AlwaysHighlight()); }, "0"},
        {"ScriptFile", [](P p) { p.WriteKey(kScriptFile, "/s/main.ops"); }, "Script", "File", "/s/main.ops",
         [](G p) { return p.ScriptFile(); }, "/s/main.ops"},
        {"UseScript", [](P p) { p.WriteKey(kUseScript, false); }, "Script", "Use", "0",
         [](G p) { return B(p.UseScript()); }, "0"},
        {"ExtWhois", [](P p) { p.WriteKey(kExtWhois, true); }, "Perform", "ExtWhois", "1",
         [](G p) { return B(p.ExtWhois()); }, "1"},
        {"ShowChansOnCon", [](P p) { p.WriteKey(kShowChansOnCon, false); }, "Perform", "ShowChansOnCon", "0",
         [](G p) { return B(p.ShowChansOnCon()); }, "0"},
        {"ShowMOTD", [](P p) { p.WriteKey(kShowMOTD, false); }, "EXTRAS", "ShowMOTD", "0",
         [](G p) { return B(p.ShowMOTD()); }, "0"},
        {"AskScriptLoad", [](P p) { p.WriteKey(kAskScriptLoad, false); }, "Ask", "ScriptLoad", "0",
         [](G p) { return B(p.AskScriptLoad()); }, "0"},
        {"AutoConnect", [](P p) { p.WriteKey(kAutoConnect, false); }, "Perform", "AutoConnect", "0",
         [](G p) { return B(p.AutoConnect()); }, "0"},
        {"UTCDateFormat", [](P p) { p.WriteKey(kUTCDateFormat, "hh:nn:ss"); }, "DISPLAY", "UTCDateFormat",
         "hh:nn:ss", [](G p) { return p.UTCDateFormat(); }, "hh:nn:ss"},
        {"OnQueryDblClick", [](P p) { p.WriteKey(kOnQueryDblClick, "/q1"); }, "Perform", "OnQueryDblClick", "/q1",
         [](G p) { return p.OnQueryDblClick(); }, "/q1"},
        {"OnChanDblClick", [](P p) { p.WriteKey(kOnChanDblClick, "/c1"); }, "Perform", "OnChanDblClick", "/c1",
         [](G p) { return p.OnChanDblClick(); }, "/c1"},
        {"OnNickDblClick", [](P p) { p.WriteKey(kOnNickDblClick, "/n1"); }, "Perform", "OnNickDblClick", "/n1",
         [](G p) { return p.OnNickDblClick(); }, "/n1"},
        {"OnStatusDblClick", [](P p) { p.WriteKey(kOnStatusDblClick, "/s1"); }, "Perform", "OnStatusDblClick",
         "/s1", [](G p) { return p.OnStatusDblClick(); }, "/s1"},
        {"UseAutoRecon", [](P p) { p.WriteKey(kUseAutoRecon, true); }, "Perform", "UseAutoRecon", "1",
         [](G p) { return B(p.UseAutoRecon()); }, "1"},
        {"AutoConDelay", [](P p) { p.WriteKey(kAutoConDelay, 31); }, "Perform", "AutoConDelay", "31",
         [](G p) { return IntToStr(p.AutoConDelay()); }, "31"},
        {"AutoConNum", [](P p) { p.WriteKey(kAutoConNum, 32); }, "Perform", "AutoConNum", "32",
         [](G p) { return IntToStr(p.AutoConNum()); }, "32"},
        {"UseIdent", [](P p) { p.WriteKey(kUseIdent, false); }, "IRC", "UseIdent", "0",
         [](G p) { return B(p.UseIdent()); }, "0"},
        {"ShowIdent", [](P p) { p.WriteKey(kShowIdent, false); }, "IRC", "ShowIdent", "0",
         [](G p) { return B(p.ShowIdent()); }, "0"},
        {"IdentUserID", [](P p) { p.WriteKey(kIdentUserID, "alice"); }, "IRC", "IdentUserID", "alice",
         [](G p) { return p.IdentUserID(); }, "alice"},
        {"IdentSystem", [](P p) { p.WriteKey(kIdentSystem, "UNIX"); }, "IRC", "IdentSystem", "UNIX",
         [](G p) { return p.IdentSystem(); }, "UNIX"},
        {"IdentPort", [](P p) { p.WriteKey(kIdentPort, 1113); }, "IRC", "IdentPort", "1113",
         [](G p) { return IntToStr(p.IdentPort()); }, "1113"},
        {"RejoinOnKick", [](P p) { p.WriteKey(kRejoinOnKick, false); }, "Perform", "RejoinOnKick", "0",
         [](G p) { return B(p.RejoinOnKick()); }, "0"},
        {"RejoinOnKickDelay", [](P p) { p.WriteKey(kRejoinOnKickDelay, 33); }, "Perform", "RejoinOnKickDelay",
         "33", [](G p) { return IntToStr(p.RejoinOnKickDelay()); }, "33"},
        {"AutoJoinOnInvite", [](P p) { p.WriteKey(kAutoJoinOnInvite, true); }, "Perform", "AutoJoinOnInvite", "1",
         [](G p) { return B(p.AutoJoinOnInvite()); }, "1"},
        {"ScriptEditor", [](P p) { p.WriteKey(kScriptEditor, "/usr/bin/kate"); }, "EXTRAS", "ScriptEditor",
         "/usr/bin/kate", [](G p) { return p.ScriptEditor(); }, "/usr/bin/kate"},
        {"DefFont", [](P p) { p.WriteKey(kFontDef, "Arial,10,1"); }, "Fonts", "Def", "Arial,10,1",
         [](G p) { return p.DefFont(); }, "Arial,10,1"},
        {"DefChanFont", [](P p) { p.WriteKey(kFontDefChan, "Chan,9,0"); }, "Fonts", "DefChan", "Chan,9,0",
         [](G p) { return p.DefChanFont(); }, "Chan,9,0"},
        {"DefQueryFont", [](P p) { p.WriteKey(kFontDefQuery, "Query,9,2"); }, "Fonts", "DefQuery", "Query,9,2",
         [](G p) { return p.DefQueryFont(); }, "Query,9,2"},
        {"DefStatFont", [](P p) { p.WriteKey(kFontDefStat, "Stat,11,3"); }, "Fonts", "DefStat", "Stat,11,3",
         [](G p) { return p.DefStatFont(); }, "Stat,11,3"},
        {"MsgColor", [](P p) { p.WriteKey(kMsgColor, 0x102030); }, "DISPLAY", "MsgColor", IntToStr(0x102030),
         [](G p) { return IntToStr(p.MsgColor()); }, IntToStr(0x102030)},
        {"HighColor", [](P p) { p.WriteKey(kHighColor, platform::clHighlight); }, "DISPLAY", "HighColor",
         IntToStr(platform::clHighlight), [](G p) { return IntToStr(p.HighColor()); },
         IntToStr(platform::clHighlight)},
        {"EventColor", [](P p) { p.WriteKey(kEventColor, 0x405060); }, "DISPLAY", "EventColor", IntToStr(0x405060),
         [](G p) { return IntToStr(p.EventColor()); }, IntToStr(0x405060)},
        {"AlwaysInTray", [](P p) { p.WriteKey(kAlwaysInTray, true); }, "EXTRAS", "AlwaysInTray", "1",
         [](G p) { return B(p.AlwaysInTray()); }, "1"},
        {"StartMinToTray", [](P p) { p.WriteKey(kStartMinToTray, true); }, "EXTRAS", "StartMinToTray", "1",
         [](G p) { return B(p.StartMinToTray()); }, "1"},
        {"AnimateOnAct", [](P p) { p.WriteKey(kAnimateOnAct, true); }, "EXTRAS", "AnimateOnAct", "1",
         [](G p) { return B(p.AnimateOnAct()); }, "1"},
        {"MinToTray", [](P p) { p.WriteKey(kMinToTray, true); }, "EXTRAS", "MinToTray", "1",
         [](G p) { return B(p.MinToTray()); }, "1"},
        {"FingerMessage", [](P p) { p.WriteKey(kFingerMessage, "no fingers"); }, "EXTRAS", "FingerMessage",
         "no fingers", [](G p) { return p.FingerMessage(); }, "no fingers"},
        {"QueryMin", [](P p) { p.WriteKey(kQueryMin, false); }, "DISPLAY", "QueryMin", "0",
         [](G p) { return B(p.QueryMin()); }, "0"},
        {"DCCChatMin", [](P p) { p.WriteKey(kDCCChatMin, false); }, "DISPLAY", "DCCChatMin", "0",
         [](G p) { return B(p.DCCChatMin()); }, "0"},
        {"DCCFileMin", [](P p) { p.WriteKey(kDCCFileMin, false); }, "DISPLAY", "DCCFileMin", "0",
         [](G p) { return B(p.DCCFileMin()); }, "0"},
        {"UseSocks", [](P p) { p.WriteKey(kUseSocks, true); }, "FireWall", "UseSocks", "1",
         [](G p) { return B(p.UseSocks()); }, "1"},
        {"SockPort", [](P p) { p.WriteKey(kSockPort, 1081); }, "FireWall", "SockPort", "1081",
         [](G p) { return IntToStr(p.SockPort()); }, "1081"},
        {"SockProtocol", [](P p) { p.WriteKey(kSockProtocol, 45); }, "FireWall", "SockProtocol", "45",
         [](G p) { return IntToStr(p.SockProtocol()); }, "45"},
        {"SockID", [](P p) { p.WriteKey(kSockID, "sockuser"); }, "FireWall", "SockID", "sockuser",
         [](G p) { return p.SockID(); }, "sockuser"},
        {"SockPass", [](P p) { p.WriteKey(kSockPass, "sockpw"); }, "FireWall", "SockPass", "sockpw",
         [](G p) { return p.SockPass(); }, "sockpw"},
        {"SockHost", [](P p) { p.WriteKey(kSockHost, "proxy.example"); }, "FireWall", "SockHost", "proxy.example",
         [](G p) { return p.SockHost(); }, "proxy.example"},
        {"RestoreAway", [](P p) { p.WriteKey(kRestoreAway, false); }, "EXTRAS", "RestoreAway", "0",
         [](G p) { return B(p.RestoreAway()); }, "0"},
        {"CloseOnRejoinBan", [](P p) { p.WriteKey(kCloseOnRejoinBan, true); }, "EXTRAS", "CloseOnRejoinBan", "1",
         [](G p) { return B(p.CloseOnRejoinBan()); }, "1"},
    };
}

} // namespace

// Each setter is checked right after its call, with no save step in between: the raw file, a
// second reader and the field must already agree.
TEST_F(UserProfileFiles, EverySetterWritesItsKeyAtOnce)
{
    const std::vector<SetterCase> cases = SetterCases();
    // Works like the count in the defaults test: a new row must raise it, and a lost row stops the
    // test.
    ASSERT_EQ(cases.size(), 65u);
    std::set<std::string> keys;
    // insert reports false for a pair already in the set. Two rows on one key would overwrite each
    // other and make the reload check at the end misleading, so pairs are compared in lower case,
    // the way the profile compares names.
    for (const SetterCase& c : cases)
        EXPECT_TRUE(keys.insert(rtl::LowerCase(std::string(c.Section) + "/" + c.Key)).second) << c.Name;

    const std::string file = Path("New.dat");
    TUserProfile profile;
    // Defaults first, then the name, then the open. Without an open ini the setters below would
    // change only the fields and nothing would reach the disk.
    profile.LoadDefaults();
    profile.SetFileName(file);
    // Opening succeeds although the file does not exist yet; the first setter creates it.
    ASSERT_TRUE(profile.OpenIniFile());
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set(profile);
        // Checked inside the loop and not after it, so a setter that delays its write is caught
        // even if a later one would flush it.
        EXPECT_EQ(ValueOnDisk(file, c.Section, c.Key), c.Stored) << "on disk at once";
        // A new reader for each row takes the file as it is now. It confirms that the ini class
        // and the plain parser above see the same value.
        rtl::TIniFile second(file);
        EXPECT_EQ(second.ReadString(c.Section, c.Key, "<missing>"), c.Stored);
        EXPECT_EQ(c.Get(profile), c.Field);
        // Every key is one of the key table's.
        EXPECT_NE(FindProfileKey(c.Section, c.Key), nullptr);
    }

    // A second profile loads back what the setters stored.
    TUserProfile reloaded;
    // This runs after all rows are written, so it also shows that no later setter damaged a key
    // stored by an earlier one.
    ASSERT_TRUE(reloaded.LoadFromFile(file));
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Get(reloaded), c.Field);
    }
}

// The field always ends in one blank to part the stamp from the message, while the file keeps the
// text without it. The blank is taken off on writing and put back on loading.
TEST_F(UserProfileFiles, TimeStampTextIsStoredTrimmedAndReadWithOneBlank)
{
    const std::string file = Path("Stamp.dat");
    TUserProfile profile;
    profile.SetFileName(file);
    ASSERT_TRUE(profile.OpenIniFile());
    // Trace: "[hh:nn] " goes in, the field keeps it unchanged, the file gets "[hh:nn]", and the
    // reload below gives "[hh:nn] " again. A missing trim or a second added blank would break one
    // of these steps.
    profile.SetTimeStampText("[hh:nn] ");
    EXPECT_EQ(profile.TimeStampText(), "[hh:nn] ");
    EXPECT_EQ(ValueOnDisk(file, "DISPLAY", "TimeStampText"), "[hh:nn]");

    TUserProfile reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(file));
    EXPECT_EQ(reloaded.TimeStampText(), "[hh:nn] ");
}

TEST_F(UserProfileFiles, SectionNamesCompareWithoutCase)
{
    // Written as [Extras] by one reader, read as [EXTRAS] by another.
    const std::string file = Path("Case.dat");
    // The section and key spellings differ from those used by the setters. Both switches are
    // stored as 0 because their default is 1, so a false result proves that the line in the file
    // was found.
    WriteBytes(file, "[Extras]\nIgnoreExts=exe\nrestoreaway=0\n[display]\ntimestamp=0\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    EXPECT_FALSE(profile.RestoreAway());
    EXPECT_FALSE(profile.TimeStamp());
    EXPECT_FALSE(profile.IsFileTypeAllowed("setup.exe"));
    EXPECT_EQ(profile.ReadString("EXTRAS", "IGNOREEXTS", ""), "exe");

    // Writes with a third spelling of the section; the key must go into the existing [Extras]
    // section.
    profile.WriteString("extras", "AAwayMsg", "gone");
    EXPECT_EQ(profile.ReadKeyString("EXTRAS", "AAwayMsg"), "gone");
    // Still one section in the file.
    const std::string text = ReadBytes(file);
    // A lower-case header here would mean the write had added a second section instead of using
    // the one already there. The whole text is printed on failure.
    EXPECT_EQ(text.find("[extras]"), std::string::npos) << text;
}

TEST_F(UserProfileFiles, KeyReadsTakeTheTableDefault)
{
    TUserProfile profile;
    // The key table supplies defaults even before any file is loaded, so this read works on a bare
    // profile.
    EXPECT_EQ(profile.ReadKeyInteger("extras", "WindowBuffer"), 500);
    const std::string file = Path("Keys.dat");
    // Sets up three different states: a value that is not a number, a key stored empty, and a font
    // key that another key falls back on. SmartPaste is left out to cover a missing key.
    WriteBytes(file, "[EXTRAS]\nWindowBuffer=abc\nAAwayMsg=\n[Fonts]\nDef=Mono,9,0\n");
    ASSERT_TRUE(profile.LoadFromFile(file));
    EXPECT_EQ(profile.ReadKeyInteger("EXTRAS", "WindowBuffer"), 500) << "not a number";
    // An empty value counts as present and is returned as it is.
    EXPECT_EQ(profile.ReadKeyString("EXTRAS", "AAwayMsg"), "") << "stored empty";
    EXPECT_TRUE(profile.ReadKeyBool("EXTRAS", "SmartPaste"));
    // A key whose default is another key reads that key of the file.
    EXPECT_EQ(profile.ReadKeyString("Fonts", "DefQuery"), "Mono,9,0");
    // The typed field follows the same chain as the keyed read: DefQuery is not in the file, so
    // Def supplies "Mono,9,0".
    EXPECT_EQ(profile.DefQueryFont(), "Mono,9,0");
    // These reads take no default from the caller, so a key outside the table leaves nothing to
    // return and throws. ReadString, which is given a default, also accepts names the table does
    // not know.
    EXPECT_THROW(profile.ReadKeyString("EXTRAS", "NoSuchKey"), EProfileKeyError);
}

// The profile keeps what it read; each read must still give what the file
// holds, however the names reach it.
TEST_F(UserProfileFiles, RepeatedReadsGiveWhatTheFileHolds)
{
    const std::string file = Path("Reads.dat");
    // The same key stands in two sections with different values, so an answer taken from the wrong
    // section shows. "$1F" is a hexadecimal number: 1 * 16 + 15 = 31.
    WriteBytes(file, "[AAA]\nk=1\nword=abc\nhex=$1F\n[BBB]\nk=2\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    // The first round reads names not asked for before; the second must get identical answers from
    // whatever the profile has kept.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first read" : "read again");
        // Not a number: each caller's own default, every time.
        EXPECT_EQ(profile.ReadInteger("AAA", "word", 5), 5);
        // The same key as the line before, with another default. If the profile remembered 5 as
        // the result instead of remembering that the text is no number, this would return 5.
        EXPECT_EQ(profile.ReadInteger("AAA", "word", 7), 7);
        EXPECT_EQ(profile.ReadString("AAA", "word", ""), "abc");
        EXPECT_EQ(profile.ReadInteger("AAA", "hex", 0), 31);
        EXPECT_TRUE(profile.ReadBool("AAA", "k", false));
        EXPECT_EQ(profile.ReadInteger("AAA", "missing", -3), -3);
        EXPECT_FALSE(profile.ReadBool("AAA", "missing", false));
        // A missing key must not keep the default of an earlier call either: the line above asked
        // with false, this one with true.
        EXPECT_TRUE(profile.ReadBool("AAA", "missing", true));
        // One buffer holding one name, then another of the same length.
        char section[] = "AAA";
        EXPECT_EQ(profile.ReadInteger(section, "k", 0), 1);
        // The buffer keeps its address and length and changes only its characters. A lookup that
        // remembered the pointer would still answer 1 from [AAA]; comparing the characters gives 2
        // from [BBB].
        std::copy_n("BBB", 3, section);
        EXPECT_EQ(profile.ReadInteger(section, "k", 0), 2);
        // The view covers just "BB", and the character after it is another 'B', not a terminator.
        // Reading past the view's length would find [BBB] and return "2" instead of the default.
        EXPECT_EQ(profile.ReadString(std::string_view(section, 2), "k", "none"), "none");
    }

    // More keys than the profile keeps: read twice, all in order and back again.
    {
        // The keys are added by a second ini object after the profile has loaded the file, so the
        // profile must notice a change it did not make. The inner block ends the batch and this
        // object before the profile reads.
        rtl::TIniFile ini(file);
        rtl::TIniBatch batch(ini);
        for (int i = 0; i < 1200; ++i)
            ini.WriteInteger("Many", "k" + IntToStr(i), i);
    }
    std::vector<std::string> keys;
    for (int i = 0; i < 1200; ++i)
        keys.push_back("k" + IntToStr(i));
    // Going back in reverse starts with the keys read last and ends with those read first, so both
    // recently kept entries and ones pushed out long ago are asked for again.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 1200; ++i) {
            // For i = 0 this gives key 0 in the first round and key 1199 in the second. The stored
            // number equals the index, so a mixed-up entry is seen at once.
            const int k = round == 0 ? i : 1199 - i;
            // The default -1 lies outside the stored range 0 to 1199, so a key that is not found
            // cannot pass. ASSERT stops at the first mismatch instead of printing up to 2400 of
            // them.
            ASSERT_EQ(profile.ReadInteger("Many", keys[size_t(k)], -1), k) << round;
        }
    // A key from before the flood of reads must still give its own value.
    EXPECT_EQ(profile.ReadInteger("AAA", "k", 0), 1);
}

// A font is stored as "name,size,style,charset" with trailing fields optional. Missing fields
// become size 8, style 0 and charset 1.
TEST_F(UserProfileFiles, ReadFontInfo)
{
    struct Case {
        const char* Name;
        std::string Fonts;  // the [Fonts] section's lines
        const char* Key;
        // The key tried when the first one is absent or empty. If that yields nothing either, Def
        // is used, and the built-in font after it.
        const char* Fallback;
        std::string FontName;
        int Size;
        uint8_t Style;
        uint8_t Charset;
    };
    // Makes the same choice as DefaultFont, but as a bare name, because the size and style have
    // columns of their own.
    const std::string builtIn = VerdanaInstalled ? "Verdana" : SystemFixedFontName();
    // Style is a bit set: 1 is bold, 2 is italic and 3 is both. A 4 lies outside that range and
    // gives 0 while name and size survive, so "Arial,10,4" reads as Arial, 10, plain. Each bad
    // field falls back on its own and leaves its neighbours alone.
    const std::vector<Case> cases = {
        {"all four fields", "DefChan=Arial,10,1,0\n", "DefChan", "", "Arial", 10, FontStyleBold, 0},
        {"name alone", "DefChan=Arial\n", "DefChan", "", "Arial", 8, 0, 1},
        {"empty key falls back to Def", "DefChan=\nDef=Courier,9,2\n", "DefChan", "DefChan",
         "Courier", 9, FontStyleItalic, 1},
        {"window key missing, fallback key used", "DefQuery=Mono,12,3\n", "alice", "DefQuery",
         "Mono", 12, FontStyleBold | FontStyleItalic, 1},
        {"window key wins over fallback", "alice=Sans,7,0,2\nDefQuery=Mono,12,3\n", "alice",
         "DefQuery", "Sans", 7, 0, 2},
        {"style out of range", "X=Arial,10,4\n", "X", "", "Arial", 10, 0, 1},
        {"style not a number", "X=Arial,10,b\n", "X", "", "Arial", 10, 0, 1},
        {"size -1 counts as no number", "X=Arial,-1,1\n", "X", "", "Arial", 8, FontStyleBold, 1},
        {"size not a number", "X=Arial,big,2\n", "X", "", "Arial", 8, FontStyleItalic, 1},
        {"nothing stored: the built-in font", "", "DefChan", "DefChan", builtIn, 8, 0, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The counter gives each row a file of its own, so no key from an earlier row can supply a
        // font to a later one.
        const std::string file = Path("Font" + IntToStr(n++) + ".dat");
        WriteBytes(file, "[Fonts]\n" + c.Fonts);
        TUserProfile profile;
        ASSERT_TRUE(profile.LoadFromFile(file));
        TFontInfo info;
        // Preset to a value no row expects, so a read that leaves the charset untouched fails the
        // comparison.
        info.Charset = 99;
        profile.ReadFontInfo(c.Key, c.Fallback, info);
        EXPECT_EQ(info.Name, c.FontName);
        EXPECT_EQ(info.Size, c.Size);
        EXPECT_EQ(info.Style, c.Style);
        EXPECT_EQ(info.Charset, c.Charset);
    }

    // A fourth field that is not a number is a conversion error.
    const std::string file = Path("BadFont.dat");
    WriteBytes(file, "[Fonts]\nX=Arial,10,1,abc\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    TFontInfo info;
    // Unlike a bad size or style, which is replaced by a default, a bad charset reaches the caller
    // as an exception. Code that reads fonts from hand-edited files has to be ready for it.
    EXPECT_THROW(profile.ReadFontInfo("X", "", info), rtl::EConvertError);
}

// The list names refused extensions, and a name passes when its extension is not among them.
// Matching ignores case, and only the last extension counts.
TEST_F(UserProfileFiles, IsFileTypeAllowed)
{
    struct Case {
        // Null and "" are different cases: null writes an empty file, so the default list applies,
        // while "" writes the key with no value and nothing is refused.
        const char* List;  // nullptr: no IgnoreExts key
        const char* FileName;
        bool Allowed;
    };
    // Semicolons, commas and blanks all separate entries, and a leading dot in an entry is
    // ignored. With "exe; com", "run.EXE" has the extension "exe" and is refused, while "README"
    // has none and passes. With "exe", "archive.exe.txt" is judged by "txt" and passes.
    const std::vector<Case> cases = {
        {"exe; com", "run.EXE", false},
        {"exe; com", "prog.com", false},
        {"exe; com", "notes.txt", true},
        {"exe; com", "README", true},
        {"exe,com", "run.exe", false},
        {"exe com", "run.com", false},
        {".exe;.bat", "run.BAT", false},
        {"exe", "run.exe.", false},          // trailing dots do not hide the extension
        {"exe", "run.exe  ", false},
        {"exe", "C:\\downloads\\run.exe", false},
        {"exe", "dir.exe/readme", true},     // only the name's extension counts
        {"exe", "archive.exe.txt", true},
        {"", "run.exe", true},               // an empty list refuses nothing
        {" ; ,", "run.exe", true},
        {nullptr, "virus.vbs", false},       // the default list
        {nullptr, "page.JS", false},
        {nullptr, "photo.jpg", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so the default-list rows get a
        // label instead.
        SCOPED_TRACE(std::string(c.List ? c.List : "<default>") + " / " + c.FileName);
        const std::string file = Path("Ext" + IntToStr(n++) + ".dat");
        // The same null check decides between a file with the key and a wholly empty one.
        WriteBytes(file, c.List ? "[Extras]\nIgnoreExts=" + std::string(c.List) + "\n" : "");
        TUserProfile profile;
        ASSERT_TRUE(profile.LoadFromFile(file));
        EXPECT_EQ(profile.IsFileTypeAllowed(c.FileName), c.Allowed);
    }
}

// The search order is the Profiles folder below the program folder, then the program folder, then
// the name as given, which is relative to the working folder. The test removes the winner each
// time to uncover the next place.
TEST_F(UserProfileFiles, ServerListIsFoundInTheProgramFolderFirst)
{
    const std::string profiles = exeDir_ + "/Profiles";
    ASSERT_TRUE(rtl::ForceDirectories(profiles));
    const std::string work = Path("work");
    ASSERT_TRUE(rtl::ForceDirectories(work));
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end.
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(work)));

    // The three copies have the same content; only the returned path tells which one was chosen.
    WriteBytes(profiles + "/servers.dat", "[efnet]\n");
    WriteBytes(exeDir_ + "/servers.dat", "[efnet]\n");
    WriteBytes(work + "/servers.dat", "[efnet]\n");

    const std::string file = Path("Servers.dat");
    WriteBytes(file, "[EXTRAS]\nServerList=servers.dat\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    // The file holds just "servers.dat", but the field holds the full path: the name is resolved
    // while loading.
    EXPECT_EQ(profile.ServerListFile(), profiles + "/servers.dat");

    rtl::DeleteFile(profiles + "/servers.dat");
    EXPECT_EQ(TUserProfile::ResolveServerListFile("servers.dat"), exeDir_ + "/servers.dat");
    rtl::DeleteFile(exeDir_ + "/servers.dat");
    // Only the copy in the working folder is left. The result is the plain name and not a full
    // path, so it stays valid only as long as the working folder does not change.
    EXPECT_EQ(TUserProfile::ResolveServerListFile("servers.dat"), "servers.dat") << "as given";
    rtl::DeleteFile(work + "/servers.dat");
    // The field was resolved during the first load, so the file must be loaded again to see that
    // every copy is gone.
    ASSERT_TRUE(profile.LoadFromFile(file));
    EXPECT_EQ(profile.ServerListFile(), "") << "none exists";

    // Names are found without case, and "\" reads as "/".
    WriteBytes(profiles + "/Servers.DAT", "[efnet]\n");
    // The result carries the spelling found on disk, "Servers.DAT", and not the one asked for, so
    // it can be opened on a file system that tells case apart.
    EXPECT_EQ(TUserProfile::ResolveServerListFile("servers.dat"), profiles + "/Servers.DAT");
    ASSERT_TRUE(rtl::ForceDirectories(exeDir_ + "/lists"));
    WriteBytes(exeDir_ + "/lists/mine.dat", "[efnet]\n");
    EXPECT_EQ(TUserProfile::ResolveServerListFile("lists\\mine.dat"), exeDir_ + "/lists/mine.dat");
    EXPECT_EQ(TUserProfile::ResolveServerListFile(""), "");

    // The folder used until now lies inside the fixture's temporary directory and is about to be
    // deleted; later tests need one that exists.
    QDir::setCurrent(oldCwd);
}

// Until OpenIniFile or LoadFromFile succeeds, the profile works in memory: typed fields change,
// while generic writes and list saves have nowhere to go and must not create a file.
TEST_F(UserProfileFiles, SettersBeforeAnyFileIsOpenCreateNothing)
{
    const std::string file = Path("NotYet.dat");
    TUserProfile profile;
    profile.WriteKey(kNick, "Early");
    profile.SetFileName(file);  // stored only
    profile.WriteKey(kPort, 7001);
    profile.WriteString("IRC", "x", "y");
    profile.SaveTasks();
    EXPECT_EQ(profile.Nick(), "Early");
    EXPECT_EQ(profile.Port(), 7001);
    // Nick() already returns "Early", yet this read returns the caller's default, because generic
    // reads look at the open file and not at the typed fields.
    EXPECT_EQ(profile.ReadString("IRC", "nick", "dflt"), "dflt");
    EXPECT_EQ(profile.Ini(), nullptr);
    EXPECT_FALSE(rtl::FileExists(file));
    // Looks at the whole folder, so a file created under some other name is caught too. The
    // program folder "bin" does not count, since only files are listed.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(UserProfileFiles, ANewProfileCreatesItsFileOwnerOnlyAtTheFirstWrite)
{
    const std::string file = Path("Fresh.dat");
    TUserProfile profile;
    profile.LoadDefaults();
    profile.SetFileName(file);
    ASSERT_TRUE(profile.OpenIniFile());
    // The file appears with the first write, so opening a new profile and leaving it unchanged
    // leaves nothing behind.
    EXPECT_FALSE(rtl::FileExists(file)) << "opening writes nothing";

    profile.WriteKey(kPassword, "hunter2");
    ASSERT_TRUE(rtl::FileExists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits that stat returns in the same number. 0600 means that the
    // owner may read and write and nobody else may do either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ValueOnDisk(file, "IRC", "Password"), "hunter2");
    // The defaults were not written: the file holds what was set.
    EXPECT_EQ(ValueOnDisk(file, "IRC", "nick"), "<missing>");
    EXPECT_EQ(profile.GetFileName(), file);
    EXPECT_EQ(profile.GetProfilePath(), file);
}

TEST_F(UserProfileFiles, AProfileFileIsFoundWithoutCase)
{
    WriteBytes(Path("Mixed.DAT"), "[IRC]\nnick=Gus\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(Path("Mixed.dat")));
    // The profile takes over the name as it stands on disk in place of the one asked for, so it
    // goes on with the file that exists.
    EXPECT_EQ(profile.GetFileName(), Path("Mixed.DAT"));
    EXPECT_EQ(profile.Nick(), "Gus");
}

TEST_F(UserProfileFiles, LoadFromFileOfAMissingFileChangesNothing)
{
    TUserProfile profile;
    // Gives the profile a state of its own first, so that a failed load which resets or half
    // replaces anything can be seen.
    profile.WriteKey(kNick, "Kept");
    profile.SetFileName("/before");
    EXPECT_FALSE(profile.LoadFromFile(Path("missing.dat")));
    // The path exists, so a test for existence alone would accept it; it must be a regular file.
    EXPECT_FALSE(profile.LoadFromFile(dir_.path().toStdString())) << "a folder is no profile";
    EXPECT_EQ(profile.Nick(), "Kept");
    EXPECT_EQ(profile.GetFileName(), "/before");
    // A failed load leaves no ini open, so later writes cannot end up in the wrong place.
    EXPECT_EQ(profile.Ini(), nullptr);
}

TEST_F(UserProfileFiles, ABadListDoesNotStopTheRestOfTheLoad)
{
    const std::string file = Path("Bad.dat");
    // The faulty filter stands first in the file, and the sections after it hold good entries of
    // other kinds, so a load that gave up at the first error would miss them.
    WriteBytes(file,
               "[Filters]\n0=only|three|fields\n"
               "[IRC]\nnick=Bob\nPassword=pw\n"
               "[Tasks]\n0=/join #a\n1=/join #b\n"
               "[Ignore]\n0=*!*@bad|cp\n"
               "[IRCStrings]\njoin=J $nick\n");
    TUserProfile profile;
    // True means the file was read, not that each entry was accepted. A caller that wants to know
    // about skipped entries has to look at LoadErrors.
    EXPECT_TRUE(profile.LoadFromFile(file)) << "a skipped rule is reported, not a failed load";
    EXPECT_EQ(profile.Nick(), "Bob");
    EXPECT_EQ(profile.Password(), "pw");
    EXPECT_EQ(profile.Tasks().Count(), 2);
    EXPECT_EQ(profile.Ignores().Count(), 1);
    EXPECT_EQ(profile.EventTexts().Join, "J $nick");
    EXPECT_EQ(profile.Filters().Count(), 0);
    // A fatal check, because the loop below would pass without testing anything if the list were
    // empty.
    ASSERT_FALSE(profile.LoadErrors().empty());
    for (const std::string& line : profile.LoadErrors()) {
        // rfind with position 0 can match only at the start, so this is a test that the line
        // begins with "* ".
        EXPECT_EQ(line.rfind("* ", 0), 0u) << line;
        // "pw" is the password stored in the file above, so a message that quoted it would be
        // caught here.
        EXPECT_EQ(line.find("pw"), std::string::npos) << "no secret in a message";
    }
    EXPECT_NE(profile.Ini(), nullptr);
}

TEST_F(UserProfileFiles, ListsLoadFromTheFileAndItsCompanion)
{
    const std::string file = Path("Lists.dat");
    // The task keys run 5, 9, 2, so an order by number would differ from the order in the file.
    // Key 9 has an empty value and still counts as a task.
    WriteBytes(file,
               "[Tasks]\n5=/mode $me +x\n9=\n2=/join #k\n"
               "[NLFilters]\nz=rule one\na=rule two\n"
               "[Ignore]\n0=*!*@x|n\n");
    // The literal is split after "\x7f" because a hex escape takes in every hex digit that
    // follows: "\x7fb" would be read as one oversized escape and not as the separator and a 'b'.
    // The same holds before "38000", while the 'h' of "http" is no hex digit and needs no split.
    WriteBytes(Path("Lists.urls"), "[URLList]\n0=Home\x7fhttp://h/\x7f" "bob\x7f" "38000\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    // Values in file order; the key names carry no meaning.
    ASSERT_EQ(profile.Tasks().Count(), 3);
    EXPECT_EQ(profile.Tasks()[0], "/mode $me +x");
    EXPECT_EQ(profile.Tasks()[1], "");
    EXPECT_EQ(profile.Tasks()[2], "/join #k");
    ASSERT_EQ(profile.NickListFilters().Count(), 2);
    EXPECT_EQ(profile.NickListFilters()[0], "rule one");
    // These two lists live in the profile file itself and remember its name for their own saves.
    // The URL list has a companion file with the same base name and the ending ".urls".
    EXPECT_EQ(profile.Ignores().FileName(), file);
    EXPECT_EQ(profile.Filters().FileName(), file);
    ASSERT_EQ(profile.URLList().Count(), 1);
    EXPECT_EQ(profile.URLList().GetURL(0)->Title, "Home");
    EXPECT_EQ(profile.URLList().FileName(), Path("Lists.urls"));

    // Loading again gives the file's entries once.
    ASSERT_TRUE(profile.LoadFromFile(file));
    // A load replaces the lists. If it appended, there would be two URLs and six tasks here.
    EXPECT_EQ(profile.URLList().Count(), 1);
    EXPECT_EQ(profile.Tasks().Count(), 3);

    // SaveTasks skips empty lines; the keys are the lines' indexes.
    profile.SaveTasks();
    EXPECT_EQ(ValueOnDisk(file, "Tasks", "0"), "/mode $me +x");
    EXPECT_EQ(ValueOnDisk(file, "Tasks", "1"), "<missing>");
    EXPECT_EQ(ValueOnDisk(file, "Tasks", "2"), "/join #k");
    EXPECT_EQ(ValueOnDisk(file, "Tasks", "5"), "<missing>");

    // The temporary ini object adds a line behind the profile's back and is gone at the end of the
    // statement. LoadNickListFilters then reads that one section again, giving 2 + 1 = 3 entries
    // without a full load.
    rtl::TIniFile(file).WriteString("NLFilters", "b", "rule three");
    profile.LoadNickListFilters();
    EXPECT_EQ(profile.NickListFilters().Count(), 3);
}

TEST_F(UserProfileFiles, LoadDefaultsTouchesNoFile)
{
    const std::string file = Path("Used.dat");
    WriteBytes(file, "[IRC]\nnick=Carol\n[Tasks]\n0=/away\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    // Keeps the exact bytes, so that even a rewrite with the same values but another layout would
    // be noticed.
    const std::string before = ReadBytes(file);

    profile.LoadDefaults();
    EXPECT_EQ(profile.Nick(), "NewNick");
    // Lists are reset as well as fields: the task read from the file is gone from memory.
    EXPECT_EQ(profile.Tasks().Count(), 0);
    EXPECT_EQ(profile.GetFileName(), file);
    EXPECT_NE(profile.Ini(), nullptr) << "the open file stays open";
    // Four starter entries, in memory only.
    ASSERT_EQ(profile.URLList().Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(profile.URLList().GetURL(i)->From, "Kelvarn");
    EXPECT_EQ(ReadBytes(file), before);
    // The URL list has a separate file, so comparing the profile file alone would not show whether
    // the starter entries had been saved.
    EXPECT_FALSE(rtl::FileExists(Path("Used.urls")));
}

TEST_F(UserProfileFiles, AProfileWhoseFileVanishedStopsWriting)
{
    const std::string file = Path("Gone.dat");
    WriteBytes(file, "[IRC]\nnick=Dan\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    rtl::DeleteFile(file);
    // A file that was loaded and then vanished is not silently started anew. This differs from a
    // new name, where OpenIniFile succeeds although there is no file yet.
    EXPECT_FALSE(profile.OpenIniFile());
    EXPECT_EQ(profile.Ini(), nullptr);
    // With the ini closed the setter changes just the field, so the deleted file does not come
    // back holding a single key.
    profile.WriteKey(kNick, "Eve");
    EXPECT_EQ(profile.Nick(), "Eve");
    EXPECT_FALSE(rtl::FileExists(file));
    EXPECT_EQ(profile.ReadInteger("IRC", "port", 42), 42);

    // With nothing open the next reopen opens the file again.
    profile.ReopenIniFile();
    // Fatal, because the write below can reach the disk only through an open ini. That write then
    // creates the file again.
    ASSERT_NE(profile.Ini(), nullptr);
    profile.WriteKey(kNick, "Fay");
    EXPECT_EQ(ValueOnDisk(file, "IRC", "nick"), "Fay");
}

TEST_F(UserProfileFiles, TheIgnoreListFollowsTheProfileSwitch)
{
    const std::string file = Path("Ign.dat");
    WriteBytes(file, "[Ignore]\n0=*!*@spam.example|p\n");
    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    // The list points back to the profile that owns it and asks it for the switch, so this link
    // has to name this very object.
    EXPECT_EQ(profile.Ignores().Profile(), &profile);
    // The rule is loaded and matches, but IgnoreListEnabled is 0 by default, so nothing is ignored
    // yet.
    EXPECT_FALSE(profile.Ignores().IsIgnored("a!b@spam.example", ikPrivate));
    profile.WriteKey(kIgnoreListEnabled, true);
    // The same question now gets the other answer without a reload: the switch is looked up at
    // each call and not copied when the list is loaded.
    EXPECT_TRUE(profile.Ignores().IsIgnored("a!b@spam.example", ikPrivate));
}

namespace {

// Shared between the hook and the test, so it must be set to 0 before each save that is counted.
int Replaces = 0;
// Takes the two strings the hook passes and ignores them, since only the number of calls matters.
void CountReplaces(const std::string&, const std::string&) { ++Replaces; }

struct ListCounts {
    int Ignores, Filters, Tasks, URLs;
    // The defaulted comparison covers all four members, and a list added to the struct later is
    // included automatically.
    bool operator==(const ListCounts&) const = default;
};

ListCounts CountsOf(const TUserProfile& p)
{
    // The order must follow the members of ListCounts. All four are plain ints, so two swapped
    // entries would compile and compare the wrong lists.
    return {p.Ignores().Count(), p.Filters().Count(), p.Tasks().Count(), p.URLList().Count()};
}

// gtest finds this through the argument's namespace, so it has to stay in the same one as
// ListCounts. Without it a failure would show the struct as raw bytes.
void PrintTo(const ListCounts& c, std::ostream* os)
{
    *os << "ignores " << c.Ignores << ", filters " << c.Filters << ", tasks " << c.Tasks << ", URLs " << c.URLs;
}

} // namespace

// A file edited by hand: keys repeated and sections written twice. Every
// entry is read, and every list save keeps them all in one replace.
TEST_F(UserProfileFiles, ListSavesAreOneReplaceAndLoseNoHandEditedEntry)
{
    // The part of a filter line after its name, kept in one place so that the two filters differ
    // in the name alone and the check on the saved text can reuse it.
    const std::string rule = "|1|word|0||99|||0|0|0||0||0";
    const std::string file = Path("Edited.dat");
    // Counting entries over repeated keys and sections: ignores 2 + 1 = 3, tasks 2 + 1 = 3, and
    // filters 1 + 1 = 2, the second under [filters] in lower case. A reader that looked values up
    // by key would find fewer.
    WriteBytes(file,
               "[IRC]\nnick=Bob\n"
               "[Ignore]\n0=*!*@a|p\n0=*!*@b|c\n"
               "[Tasks]\n0=/join #a\n0=/join #b\n"
               "[Filters]\n0=one" + rule + "\n"
               "[Ignore]\n1=*!*@c|n\n"
               "[Tasks]\n1=/join #c\n"
               "[filters]\n0=two" + rule + "\n");
    // The companion file repeats the pattern with 2 + 1 = 3 URLs, and [Other] stands between the
    // two halves so that a save has something foreign to preserve.
    WriteBytes(Path("Edited.urls"), "[URLList]\n0=a\x7fu\n0=b\x7fu\n[Other]\nx=1\n[URLList]\n1=c\x7fu\n");
    const ListCounts all{3, 2, 3, 3};

    TUserProfile profile;
    ASSERT_TRUE(profile.LoadFromFile(file));
    ASSERT_EQ(CountsOf(profile), all);
    EXPECT_EQ(profile.Nick(), "Bob");

    struct Save {
        const char* List;
        std::function<void()> Run;
    };
    // The lambdas hold the profile by reference, so they must run while it is alive. The URL list
    // is told where to save; the other three already know their file.
    const std::vector<Save> saves = {
        {"ignores", [&] { profile.Ignores().SaveToFile(); }},
        {"filters", [&] { profile.Filters().SaveToFile(); }},
        {"tasks", [&] { profile.SaveTasks(); }},
        {"URLs", [&] { profile.URLList().SaveToFile(profile.URLList().FileName()); }},
    };
    // Installed only after the first load and before the saves. It applies to the whole process,
    // so it is taken out again once the loop is done.
    rtl::detail::IniBeforeRename = CountReplaces;
    for (const Save& save : saves) {
        SCOPED_TRACE(save.List);
        Replaces = 0;
        save.Run();
        // Exactly one: a save that wrote key by key would replace the file several times and could
        // leave a half-written list between two of them.
        EXPECT_EQ(Replaces, 1);
        // A new profile is loaded after each save, and all four counts are compared each time, so
        // a save that harms another list is pinned to the save that did it.
        TUserProfile reloaded;
        ASSERT_TRUE(reloaded.LoadFromFile(file));
        EXPECT_EQ(CountsOf(reloaded), all);
    }
    rtl::detail::IniBeforeRename = nullptr;

    // Saved under fresh keys, in the order read; the other sections stay.
    EXPECT_EQ(ValueOnDisk(file, "Ignore", "2"), "*!*@c|n");
    // The tasks were read as #a, #b, #c under the keys 0, 0, 1 and are stored under 0, 1, 2. Key 1
    // therefore now belongs to "/join #b", where the file used to have "/join #c".
    EXPECT_EQ(ValueOnDisk(file, "Tasks", "1"), "/join #b");
    EXPECT_EQ(ValueOnDisk(file, "Filters", "1"), "two" + rule);
    EXPECT_EQ(ValueOnDisk(file, "IRC", "nick"), "Bob");
    // The section between the two [URLList] parts must outlive their merging into one.
    EXPECT_EQ(ValueOnDisk(Path("Edited.urls"), "Other", "x"), "1");
}

// The permissions are narrowed only when a secret key is written; other writes leave the mode of
// an existing file as it was.
TEST_F(UserProfileFiles, WritingAPasswordMakesAnOpenProfileFileOwnerOnly)
{
    struct Case {
        const char* What;
        std::function<void(TUserProfile&)> Write;
        int Mode;
    };
    // What counts is the key and not the route or the value: the typed write, the generic write
    // with other case and the clearing of the password all end at 0600. The two plain writes stay
    // at 0644.
    const std::vector<Case> cases = {
        {"a plain setting", [](TUserProfile& p) { p.WriteKey(kNick, "Al"); }, 0644},
        {"a plain generic write", [](TUserProfile& p) { p.WriteString("Extra", "Note", "x"); }, 0644},
        {"the server password", [](TUserProfile& p) { p.WriteKey(kPassword, "hunter2"); }, 0600},
        {"the SOCKS password", [](TUserProfile& p) { p.WriteKey(kSockPass, "s3cret"); }, 0600},
        {"the password by its key", [](TUserProfile& p) { p.WriteString("irc", "PASSWORD", "pw"); }, 0600},
        {"the password cleared", [](TUserProfile& p) { p.WriteKey(kPassword, ""); }, 0600},
    };
    const std::string file = Path("Shared.dat");
    // Each of the six cases runs twice, once after a full load and once after opening by name
    // only, because both ways lead to an open file that can receive a password.
    for (const Case& c : cases)
        for (bool loaded : {true, false}) {
            SCOPED_TRACE(std::string(c.What) + (loaded ? ", loaded" : ", opened"));
            WriteBytes(file, "[IRC]\nnick=Bob\n");
            // Set explicitly on each pass, since the case before may have left 0600 behind and the
            // mode of a newly written file depends on the umask.
            ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
            TUserProfile profile;
            if (loaded) {
                ASSERT_TRUE(profile.LoadFromFile(file));
            } else {
                profile.SetFileName(file);
                ASSERT_TRUE(profile.OpenIniFile());
            }
            c.Write(profile);
            EXPECT_EQ(kvtest::ModeOf(file), c.Mode);
        }
    // The check ignores case and goes by the single key: in the same section the password is
    // secret, while the user name beside it is not.
    EXPECT_TRUE(IsSecretProfileKey("FireWall", "sockpass"));
    EXPECT_FALSE(IsSecretProfileKey("FireWall", "SockID"));
}
