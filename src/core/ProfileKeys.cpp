#include "core/ProfileKeys.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/Colors.h"
#include "rtl/FoldedHash.h"
#include "rtl/SysUtils.h"
#include "utils/SystemFonts.h"
#include "utils/Version.h"

using platform::TColor;
using K = TProfileKeyType;
using D = TProfileDefaultKind;

namespace {

constexpr TProfileKey B(std::string_view s, std::string_view k, bool v)
{
    return {s, k, K::Bool, D::Fixed, v ? 1 : 0, {}, {}, {}, nullptr};
}
constexpr TProfileKey I(std::string_view s, std::string_view k, int32_t v)
{
    return {s, k, K::Int, D::Fixed, v, {}, {}, {}, nullptr};
}
constexpr TProfileKey C(std::string_view s, std::string_view k, TColor v)
{
    return {s, k, K::Colour, D::Fixed, v, {}, {}, {}, nullptr};
}
constexpr TProfileKey S(std::string_view s, std::string_view k, std::string_view v)
{
    return {s, k, K::Str, D::Fixed, 0, v, {}, {}, nullptr};
}
// A Str key holding a password, empty by default.
constexpr TProfileKey Secret(std::string_view s, std::string_view k)
{
    return {s, k, K::Str, D::Fixed, 0, "", {}, {}, nullptr, true};
}
// A Str key whose default is the value of another key.
constexpr TProfileKey From(std::string_view s, std::string_view k, std::string_view fs,
                           std::string_view fk)
{
    return {s, k, K::Str, D::OtherKey, 0, {}, fs, fk, nullptr};
}
// A key whose default code supplies; What says what it is.
constexpr TProfileKey Comp(std::string_view s, std::string_view k, TProfileKeyType t,
                           std::string_view what, std::string (*builtIn)() = nullptr)
{
    return {s, k, t, D::Computed, 0, what, {}, {}, builtIn};
}

std::string FontDefault() { return DefaultFontText(); }
std::string AppFontDefault() { return SystemUIFontName(); }

// Where two readers of a key (an option page and the code that acts on the
// key, say) would want different defaults, the row holds the one chosen
// value and the comment says what was decided.
constexpr TProfileKey Table[] = {
    // [IRC]
    Secret("IRC", "Password"),
    S("IRC", "nick", "NewNick"),
    S("IRC", "altnick", "AltNick"),
    S("IRC", "server", DefaultServerHost),
    I("IRC", "port", 6667),
    S("IRC", "realname", "Kelvarn User"),
    S("IRC", "email", "Kelvarn"),  // the user name sent at registration
    B("IRC", "UseIdent", true),
    B("IRC", "ShowIdent", true),
    B("IRC", "IdentOnCon", true),
    S("IRC", "IdentUserID", "Kelvarn"),
    S("IRC", "IdentSystem", "Unix"),
    I("IRC", "IdentPort", 113),

    // [EXTRAS]
    S("EXTRAS", "quitmsg", ""),
    S("EXTRAS", "commandChar", "/"),
    B("EXTRAS", "IgnoreList", false),  // master switch of the ignore list
    B("EXTRAS", "PrivateInActive", false),
    B("EXTRAS", "ShowMOTD", true),
    S("EXTRAS", "FingerMessage", ""),
    S("EXTRAS", "ServerList", "servers.dat"),
    B("EXTRAS", "AlwaysInTray", false),
    B("EXTRAS", "AnimateOnAct", false),
    B("EXTRAS", "MinToTray", false),
    B("EXTRAS", "StartMinToTray", false),
    // The loader read "english", a new profile got "English": one value.
    S("EXTRAS", "language", "English"),
    // Empty: the script opens in the desktop's text editor (xdg-open).
    S("EXTRAS", "ScriptEditor", ""),
    B("EXTRAS", "RestoreAway", true),
    B("EXTRAS", "CloseOnRejoinBan", false),
    S("EXTRAS", "AAwayMsg", "Auto-away after %1"),
    I("EXTRAS", "AutoAwayDur", 15),  // minutes
    B("EXTRAS", "AutoCascade", false),
    B("EXTRAS", "AutoTile", false),
    B("EXTRAS", "AutoCommands", true),
    B("EXTRAS", "AutoI", true),
    B("EXTRAS", "BeepBuffer", true),
    B("EXTRAS", "CancelAwayOnKeyPress", true),
    S("EXTRAS", "FingerFile", "finger.txt"),
    B("EXTRAS", "FingerServer", false),
    B("EXTRAS", "IgnoreActions", false),
    // The DCC page showed "shs, vbs, js" while the DCC check refused nothing
    // until the page was saved: the check now refuses what the page shows.
    S("EXTRAS", "IgnoreExts", "shs, vbs, js"),
    B("EXTRAS", "NewbieMode", false),
    B("EXTRAS", "NickInQuery", true),
    I("EXTRAS", "OptionsPg", 0),
    B("EXTRAS", "PingPong", false),
    B("EXTRAS", "QuitInQuery", true),
    B("EXTRAS", "SmartPaste", true),
    // The start-up restore treated a missing key as on, the page, the writer
    // at close and the per-window readers as off: off everywhere.
    B("EXTRAS", "StateInfo", false),
    B("EXTRAS", "SwearFilter", false),
    I("EXTRAS", "SwearFilterLevel", 1),  // 1, 2 or 3
    B("EXTRAS", "URLC", true),
    B("EXTRAS", "URLNewWindow", true),
    B("EXTRAS", "UseAutoAway", false),
    B("EXTRAS", "UsePrefix", false),
    I("EXTRAS", "WindowBuffer", 500),  // lines

    // [DISPLAY]
    C("DISPLAY", "MsgColor", platform::clRed),
    C("DISPLAY", "HighColor", platform::clGreen),
    C("DISPLAY", "EventColor", platform::clNavy),
    C("DISPLAY", "DefChanCol", platform::clWindow),
    C("DISPLAY", "DefStatCol", platform::clWindow),
    C("DISPLAY", "DefQueryCol", platform::clWindow),
    B("DISPLAY", "AlwaysHighlight", true),
    S("DISPLAY", "LongDate", "dddd mmm dd hh:nn am/pm"),
    S("DISPLAY", "ShortDate", "dd/mm/yyyy"),
    S("DISPLAY", "Time", "hh:nn am/pm"),
    // 0 local time, 1 UTC, 2 Internet time; the typed field reads it as a
    // Boolean (non-zero).
    I("DISPLAY", "UseUTC", 0),
    B("DISPLAY", "TimeStamp", true),
    S("DISPLAY", "TimeStampText", "[hh:nn]"),  // the typed field appends a blank
    B("DISPLAY", "MultiLineEdit", false),
    B("DISPLAY", "WinAnim", true),
    S("DISPLAY", "UTCDateFormat", "hh:nn"),
    B("DISPLAY", "QueryMin", true),
    B("DISPLAY", "DCCChatMin", true),
    B("DISPLAY", "DCCFileMin", true),
    B("DISPLAY", "AlwaysOnTop", false),
    // One reader took the main window's present font: the system's UI font
    // everywhere.
    Comp("DISPLAY", "AppFont", K::Str, "the system's user-interface font", &AppFontDefault),
    I("DISPLAY", "AppFontCharSet", 1),
    S("DISPLAY", "ChanDim", ""),
    S("DISPLAY", "QueryDim", ""),
    S("DISPLAY", "DCCChatDim", ""),
    S("DISPLAY", "StatDim", ""),
    B("DISPLAY", "DitherToolbar", true),
    B("DISPLAY", "Flat", true),
    B("DISPLAY", "HideKey", false),
    S("DISPLAY", "ICOFile", ""),
    B("DISPLAY", "Notify", true),
    B("DISPLAY", "Servers", true),
    B("DISPLAY", "Singleton", false),
    B("DISPLAY", "SListLeft", true),
    I("DISPLAY", "SplitPerc", -1),
    B("DISPLAY", "Statusbar", true),
    B("DISPLAY", "Toolbar", true),
    B("DISPLAY", "StripAll", false),
    I("DISPLAY", "swatchDec", 0),
    B("DISPLAY", "TaskBar", false),
    I("DISPLAY", "TaskBarBottom", 1),
    B("DISPLAY", "TaskbarFlat", true),
    B("DISPLAY", "TaskBarHot", true),
    B("DISPLAY", "taskditherdown", true),
    I("DISPLAY", "TaskSort", 2),
    B("DISPLAY", "TaskStretch", false),
    B("DISPLAY", "TimeStampCol", true),
    B("DISPLAY", "ToolBarTop", true),
    B("DISPLAY", "UTCClock", true),

    // [Script], [Ask]
    S("Script", "File", ""),
    B("Script", "Use", true),
    B("Ask", "ScriptLoad", true),
    B("Ask", "Names", true),
    B("Ask", "who", true),

    // [Perform]
    B("Perform", "ExtWhois", false),
    B("Perform", "ShowChansOnCon", true),
    B("Perform", "AutoConnect", true),
    B("Perform", "UseAutoRecon", false),
    I("Perform", "AutoConDelay", 10),  // seconds between reconnect attempts
    I("Perform", "AutoConNum", 10),    // most reconnect attempts
    S("Perform", "OnQueryDblClick", "/whois $nick"),
    S("Perform", "OnChanDblClick", "/channel"),
    S("Perform", "OnNickDblClick", "/query $nick"),
    S("Perform", "OnStatusDblClick", "/lusers"),
    B("Perform", "RejoinOnKick", true),
    I("Perform", "RejoinOnKickDelay", 5),  // seconds
    B("Perform", "AutoJoinOnInvite", false),

    // [FireWall]
    S("FireWall", "SockHost", ""),
    S("FireWall", "SockID", ""),    // SOCKS user
    Secret("FireWall", "SockPass"),  // SOCKS password
    I("FireWall", "SockPort", 1080),
    I("FireWall", "SockProtocol", 5),  // 4, 5, or 45 for 4a
    B("FireWall", "UseSocks", false),

    // [Fonts]: a font text is name, size, style (0 to 3) and optionally the
    // character set, separated by ",".
    Comp("Fonts", "Def", K::Str, "\"Verdana,8,0\", or the system's fixed-pitch font at 8 points without Verdana",
         &FontDefault),
    From("Fonts", "DefChan", "Fonts", "Def"),
    From("Fonts", "DefQuery", "Fonts", "Def"),
    From("Fonts", "DefStat", "Fonts", "Def"),

    // [Colours]
    C("Colours", "IRCTree", platform::clWindow),
    C("Colours", "NotifyTree", platform::clWindow),
    C("Colours", "Main", platform::clAppWorkSpace),
    // The flat look once defaulted to a blend of button face and window:
    // the button face everywhere.
    C("Colours", "Toolbar", platform::clBtnFace),

    // [DCC]
    B("DCC", "ChatBeep", false),
    B("DCC", "ChatClose", false),
    I("DCC", "ChatReq", 0),  // 0 ask, 1 refuse, 2 accept
    I("DCC", "StartPort", 1024),
    I("DCC", "EndPort", 5000),
    I("DCC", "FileReq", 0),  // 0 ask, 1 refuse, 2 accept
    I("DCC", "Exists", 2),   // 0 resume, 1 overwrite, 2 ask
    // The page showed on, a finished download made no sound: off.
    B("DCC", "GetBeep", false),
    // The page showed off, the receive window's box was on: on.
    B("DCC", "GetClose", true),
    B("DCC", "SendBeep", false),
    B("DCC", "SendClose", true),
    B("DCC", "PathNick", false),
    Comp("DCC", "Path", K::Str, "the Downloads folder"),

    // [General]
    I("General", "ServerIP", 1),  // own DCC address: 0 from the server, 1 local, 2 IPSpecify
    // One reader defaulted to the own local address: empty here, and an
    // empty value means the own local address.
    S("General", "IPSpecify", ""),
    I("General", "DefULevel", 1),

    // [Pager]
    B("Pager", "Enabled", true),
    B("Pager", "Always", true),
    // The page offered "ringin.wav", the client played nothing: nothing.
    S("Pager", "Sound", ""),

    // [Logging]
    Comp("Logging", "Path", K::Str, "the Logs folder"),
    S("Logging", "filename", "$logfile $+ .log"),
    B("Logging", "mIRCMode", false),
    B("Logging", "StripCodes", true),
    // The page showed on, the logs had no time stamps: off.
    B("Logging", "TimeStampLogs", false),

    // [ActiveWindow]: which of these show in the active window
    B("ActiveWindow", "Notices", true),
    B("ActiveWindow", "CTCPs", true),
    B("ActiveWindow", "Invites", true),
    B("ActiveWindow", "Wallops", true),
    B("ActiveWindow", "Whois", true),
    B("ActiveWindow", "DCCs", true),
    B("ActiveWindow", "SNotices", false),
    B("Ignores", "SNotices", false),

    // [ExNickList]
    B("ExNickList", "UseExtNicklist", true),
    B("ExNickList", "UseCount", true),
    B("ExNickList", "UseColourM", true),
    I("ExNickList", "Count", 150),

    // [List]: the channel list options
    B("List", "AlphaNum", true),
    B("List", "ShowDialog", true),
    B("List", "Hide", false),
    S("List", "Filename", ""),
    S("List", "HideMatch", ""),
    S("List", "Matches", ""),
    I("List", "MinCnt", 1),
    I("List", "MaxCnt", 9999),
    I("List", "SearchType", 0),

    // [TaskCols]: the switch-bar colours
    Comp("TaskCols", "0", K::Colour, "the switch bar's colour 0"),
    Comp("TaskCols", "1", K::Colour, "the switch bar's colour 1"),
    Comp("TaskCols", "2", K::Colour, "the switch bar's colour 2"),
    Comp("TaskCols", "3", K::Colour, "the switch bar's colour 3"),
    Comp("TaskCols", "4", K::Colour, "the switch bar's colour 4"),
    Comp("TaskCols", "5", K::Colour, "the switch bar's colour 5"),
    Comp("TaskCols", "6", K::Colour, "the switch bar's colour 6"),
    Comp("TaskCols", "7", K::Colour, "the switch bar's colour 7"),
    Comp("TaskCols", "8", K::Colour, "the switch bar's colour 8"),
    Comp("TaskCols", "9", K::Colour, "the switch bar's colour 9"),
    Comp("TaskCols", "10", K::Colour, "the switch bar's colour 10"),
    Comp("TaskCols", "11", K::Colour, "the switch bar's colour 11"),
    Comp("TaskCols", "12", K::Colour, "the switch bar's colour 12"),

    // [urls]: one reader defaulted to the registered browser: empty here,
    // and an empty value means the desktop's default browser.
    S("urls", "browser", ""),

    // [SOUNDS]: "0" silent, "1" the system beep, else a wave file
    B("SOUNDS", "UseSound", true),
    S("SOUNDS", "OnQuery", "0"),
    S("SOUNDS", "OnJoin", "0"),
    S("SOUNDS", "OnKick", "0"),
    S("SOUNDS", "OnInvited", "0"),
    S("SOUNDS", "OnNotifyUserOn", "0"),
    S("SOUNDS", "OnNotifyUserOff", "0"),

    // [Windows]: placements; a key per window name besides these
    I("Windows", "WindowState", 0),
    S("Windows", "status", ""),

    // [ColorSet]: the colours belong to the colour-set unit.
    S("ColorSet", "THEME", ""),  // the name of the colour theme in use

    // [IRCStrings]: the event texts
    S("IRCStrings", "join", "* $nick ($address) has joined $chan"),
    S("IRCStrings", "part", "* $nick ($address) has left $chan $lrb$reason$rrb"),
    S("IRCStrings", "quit", "* $nick has quit IRC $lrb$reason$rrb"),
    S("IRCStrings", "action", "* $nick $text"),
    S("IRCStrings", "speech", "<$nick> $text"),

    // The default sections of channel, query, DCC-chat and status windows;
    // a window's own section reads with its kind's value as default.
    // StripCodes: the log-settings page showed off, the windows, their
    // Properties dialog and the status log stripped: on.
    B("DEF_CHAN", "Logging", false),
    B("DEF_CHAN", "StripCodes", true),
    B("DEF_CHAN", "NLRight", true),
    Comp("DEF_CHAN", "NLWidth", K::Int, "the nick list's present width"),
    B("DEF_CHAN", "UseBackground", false),
    I("DEF_CHAN", "BGType", 0),  // 0 normal, 1 centre, 2 stretch, 3 tile
    S("DEF_CHAN", "Background", ""),
    B("DEF_CHAN", "DeNoise", false),
    B("DEF_QUERY", "Logging", false),
    B("DEF_QUERY", "StripCodes", true),
    B("DEF_QUERY", "NLRight", true),
    Comp("DEF_QUERY", "NLWidth", K::Int, "the nick list's present width"),
    B("DEF_QUERY", "UseBackground", false),
    I("DEF_QUERY", "BGType", 0),
    S("DEF_QUERY", "Background", ""),
    B("DEF_QUERY", "DeNoise", false),
    B("DEF_CHAT", "Logging", false),
    B("DEF_CHAT", "StripCodes", true),
    B("DEF_CHAT", "NLRight", true),
    Comp("DEF_CHAT", "NLWidth", K::Int, "the nick list's present width"),
    B("DEF_CHAT", "UseBackground", false),
    I("DEF_CHAT", "BGType", 0),
    S("DEF_CHAT", "Background", ""),
    B("DEF_CHAT", "DeNoise", false),
    B("STATUS", "Logging", false),
    B("STATUS", "StripCodes", true),
    B("STATUS", "NLRight", true),
    Comp("STATUS", "NLWidth", K::Int, "the nick list's present width"),
    B("STATUS", "UseBackground", false),
    I("STATUS", "BGType", 0),
    S("STATUS", "Background", ""),
    B("STATUS", "DeNoise", false),
};

struct Providers {
    std::map<const TProfileKey*, std::function<std::string()>> Text;
    std::map<const TProfileKey*, std::function<int32_t()>> Int;
};

Providers& TheProviders()
{
    static Providers p;
    return p;
}

std::string Name(const TProfileKey& row)
{
    return "[" + std::string(row.Section) + "] " + std::string(row.Key);
}

[[noreturn]] void NoDefault(const TProfileKey& row)
{
    throw EProfileKeyError("Profile key " + Name(row) + " has no computed default (" +
                           std::string(row.Text) + ")");
}

void CheckText(const TProfileKey& row)
{
    if (row.Type != K::Str)
        throw EProfileKeyError("Profile key " + Name(row) + " is not a text");
}

void CheckNumber(const TProfileKey& row)
{
    if (row.Type == K::Str)
        throw EProfileKeyError("Profile key " + Name(row) + " is not a number");
}

} // namespace

std::span<const TProfileKey> ProfileKeyTable() { return Table; }

std::string WindowSectionName(const std::string& Name)
{
    // The fixed sections that have no row of the table.
    static constexpr std::string_view others[] = {
        "Status", "Fonts", "DefChan", "DefQuery", "DefStat", "ChanFolder", "DCCFileNicks",
        "Ignore", "Filters", "NotifyList", "NLFilters", "Tasks", "Favourites", "Aliases"};
    bool fixed = false;
    for (std::string_view o : others)
        fixed = fixed || rtl::SameText(Name, o);
    for (const TProfileKey& row : Table) {
        if (fixed)
            break;
        fixed = rtl::SameText(Name, row.Section);
    }
    return fixed ? "Window " + Name : Name;
}

namespace {

// A hash of Section and Key without regard to case.
size_t RowHash(std::string_view Section, std::string_view Key)
{
    // A byte no name holds between them: "ab"+"c" differs from "a"+"bc".
    return size_t(rtl::FoldedHashOf(Key, rtl::FoldedHashOf("\n", rtl::FoldedHashOf(Section))));
}

bool IsRow(const TProfileKey& Row, std::string_view Section, std::string_view Key)
{
    return rtl::SameText(Row.Key, Key) && rtl::SameText(Row.Section, Section);
}

// The rows by that hash; a row spelt again later in the table is left out,
// so the first one is found as before.
const std::unordered_multimap<size_t, const TProfileKey*>& RowIndex()
{
    static const auto index = [] {
        std::unordered_multimap<size_t, const TProfileKey*> m;
        for (const TProfileKey& row : Table) {
            const size_t h = RowHash(row.Section, row.Key);
            const auto [from, to] = m.equal_range(h);
            if (std::none_of(from, to, [&](const auto& e) { return IsRow(*e.second, row.Section, row.Key); }))
                m.emplace(h, &row);
        }
        return m;
    }();
    return index;
}

} // namespace

const TProfileKey* FindProfileKey(std::string_view Section, std::string_view Key)
{
    const auto [from, to] = RowIndex().equal_range(RowHash(Section, Key));
    for (auto it = from; it != to; ++it)
        if (IsRow(*it->second, Section, Key))
            return it->second;
    return nullptr;
}

const TProfileKey& ProfileKey(std::string_view Section, std::string_view Key)
{
    if (const TProfileKey* row = FindProfileKey(Section, Key))
        return *row;
    throw EProfileKeyError("No profile key [" + std::string(Section) + "] " + std::string(Key));
}

bool IsSecretProfileKey(std::string_view Section, std::string_view Key)
{
    const TProfileKey* row = FindProfileKey(Section, Key);
    return row && row->Secret;
}

std::string ProfileDefaultString(std::string_view Section, std::string_view Key)
{
    const TProfileKey& row = ProfileKey(Section, Key);
    CheckText(row);
    switch (row.Kind) {
    case D::Fixed:
        return std::string(row.Text);
    case D::OtherKey:
        return ProfileDefaultString(row.FromSection, row.FromKey);
    case D::Computed:
        break;
    }
    auto& text = TheProviders().Text;
    if (auto it = text.find(&row); it != text.end())
        return it->second();
    if (row.BuiltIn)
        return row.BuiltIn();
    NoDefault(row);
}

int32_t ProfileDefaultInteger(std::string_view Section, std::string_view Key)
{
    const TProfileKey& row = ProfileKey(Section, Key);
    CheckNumber(row);
    if (row.Kind != D::Computed)
        return row.Int;
    auto& ints = TheProviders().Int;
    if (auto it = ints.find(&row); it != ints.end())
        return it->second();
    NoDefault(row);
}

bool ProfileDefaultBool(std::string_view Section, std::string_view Key)
{
    return ProfileDefaultInteger(Section, Key) != 0;
}

void SetComputedStringDefault(std::string_view Section, std::string_view Key,
                              std::function<std::string()> Provider)
{
    const TProfileKey& row = ProfileKey(Section, Key);
    CheckText(row);
    if (row.Kind != D::Computed)
        throw EProfileKeyError("Profile key " + Name(row) + " has a fixed default");
    if (Provider)
        TheProviders().Text[&row] = std::move(Provider);
    else
        TheProviders().Text.erase(&row);
}

void SetComputedIntegerDefault(std::string_view Section, std::string_view Key,
                               std::function<int32_t()> Provider)
{
    const TProfileKey& row = ProfileKey(Section, Key);
    CheckNumber(row);
    if (row.Kind != D::Computed)
        throw EProfileKeyError("Profile key " + Name(row) + " has a fixed default");
    if (Provider)
        TheProviders().Int[&row] = std::move(Provider);
    else
        TheProviders().Int.erase(&row);
}

// Without Verdana the system's fixed-pitch font stands where Windows had
// "FixedSys".
std::string DefaultFontText()
{
    return VerdanaInstalled ? "Verdana,8,0" : SystemFixedFontName() + ",8,0";
}
