/*
 * Binds the client's script functions to host callbacks and declares them as one unit. A script
 * call arrives as an argument array and a result variant. Routines that work on a connection
 * mostly go through OnServer, which turns argument 0 into a live session and reads the rest by the
 * routine's own parameter types; routines without a session go through Forward. Hand-written
 * callbacks cover the cases that neither template fits, such as a session in last place, an object
 * result or a value written back into an argument. The Functions table ties each script name to
 * its callback.
 */
#include "extension/RAI2IRCScript.h"

#include <tuple>
#include <type_traits>
#include <utility>

#include "extension/kelvIRCScript.h"
#include "extension/kelvIRCScriptWindows.h"
#include "core/ExtensionServices.h"
#include "extension/kelvIRCScriptSystem.h"
#include "extension/kelvIRCScriptText.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "utils/ExtFuncs.h"
#include "utils/ScriptText.h"

using namespace bind;
using namespace kelvscript;

namespace {

// Both declarations at the end of the file use this name, and it has to stay the same as the
// kelvIRCScript rows of the Sets table in RAI2All.cpp.
constexpr const char* Unit = "kelvIRCScript";


// ---- routines on a connection -------------------------------------------------

template <class>
struct OnSession;
// Takes a routine's signature apart at compile time. The primary template has no body, so a
// routine whose first parameter is not TServer& fails to compile in OnServer instead of being
// called wrongly. Params drops const and references, because the values are stored in a tuple
// first: a const std::string& parameter is listed as std::string and does not refer to a temporary
// that is already gone.
template <class R, class... A>
struct OnSession<R (*)(TServer&, A...)> {
    using Result = R;
    using Params = std::tuple<std::remove_cvref_t<A>...>;
    // The session is not counted. A routine taking TServer& and two strings has a Count of 2,
    // while its row in the table states 3 arguments, since the script passes the session too.
    static constexpr size_t Count = sizeof...(A);
};

template <auto F, size_t... I>
void CallOnServer(Variant& result, TArgs& args, std::index_sequence<I...>)
{
    using S = OnSession<decltype(F)>;
    // Looked up anew on each call, since a script holds only the number and the connection may
    // have ended since it got it. A null result is carried on to the branches below, which decide
    // what the script gets.
    TServer* server = FindSession(ArgInt(args, 0));
    // Script argument I + 1 fills tuple place I, because argument 0 was the session. The braces
    // make the reads run from left to right. They also run when no session was found, so an
    // argument whose reading fails does so with or without a connection. The tuple lives until the
    // end of the function, which keeps the values alive for parameters taken by reference. For a
    // routine with no further parameters the tuple is empty and nothing below names it, hence
    // maybe_unused.
    [[maybe_unused]] std::tuple<Held<std::tuple_element_t<I, typename S::Params>>...> values{
        Read<Held<std::tuple_element_t<I, typename S::Params>>>(args, int(I) + 1)...};
    // Split at compile time, as a void call can't be handed to Make. In this branch the result
    // variant is left untouched.
    if constexpr (std::is_void_v<typename S::Result>) {
        if (server)
            F(*server, std::get<I>(values)...);
    } else {
        // Without a session the result is a value-initialised Result: an empty string, 0 or False.
        // It passes through the same Make as a real answer, so the script gets the same kind of
        // value in both cases. A routine for which 0 or an empty string would mislead needs a
        // callback of its own, as Position has for its -1.
        result = Make(server ? F(*server, std::get<I>(values)...) : typename S::Result{});
    }
}

// The host callback of routine F, whose first parameter is the session
// that argument 0 names: nothing runs for no live session, and a function
// gives its empty value.
template <auto F>
void OnServer(Variant& result, TArgs& args)
{
    // Builds the indices 0 to Count - 1 from the signature of F. F is a template argument, so each
    // routine gets its own plain function, whose address fits the callback column of the table. An
    // overloaded name can't be given here, because the compiler could not choose among the
    // overloads.
    CallOnServer<F>(result, args, std::make_index_sequence<OnSession<decltype(F)>::Count>());
}

// Both answer without a session.
void IRCTime(Variant& r, TArgs& a) { r = Make(GetIRCTime(FindSession(ArgInt(a, 0)))); }

// The connection comes last; 0 is the active window's session, a session
// that is gone sends nothing.
void CtcpReply(Variant&, TArgs& a)
{
    // OnServer can't serve this routine: it takes the session from argument 0, and here the script
    // passes it as argument 3, after the three texts.
    const std::string nick = ArgText(a, 0), type = ArgText(a, 1), text = ArgText(a, 2);
    // The number is kept beside the pointer because a null pointer alone has two meanings. With id
    // 0 the call goes on and hands null to SendCTCPReply if no session was found; with id 7 and no
    // session 7, nothing is sent. Testing only the pointer would lose the first case, and leaving
    // out the test would treat the second like the first. This differs from OnServer, where 0
    // without a session does nothing.
    const int32_t id = ArgInt(a, 3);
    TServer* server = FindSession(id);
    if (server || id == 0)
        SendCTCPReply(nick, type, text, server);
}

// A user object the script owns; nil when the session has no record.
void UserInfo(Variant& r, TArgs& a)
{
    // Written by hand because the result is an object: it has to be handed over together with the
    // call's arguments through NewObjectResult, while OnServer passes its result to Make alone.
    TServer* server = FindSession(ArgInt(a, 0));
    const std::string nick = ArgText(a, 1);
    // The pointer is declared in the condition, so one test covers both ways to have no user: no
    // session, and a session that returns none for the nick. On success the ownership moves out of
    // user into NewObjectResult and must not be used here afterwards. Otherwise the script gets an
    // object variant holding 0, which it can compare with nil, and not an empty variant.
    if (std::unique_ptr<TIRCUser> user = server ? GetUserInfo(*server, nick) : nullptr)
        NewObjectResult(std::move(user), a, r);
    else
        r = Variant::Object(0);
}

// -1 also without a session: no channel of it is joined.
void Position(Variant& r, TArgs& a)
{
    TServer* server = FindSession(ArgInt(a, 0));
    const std::string channel = ArgText(a, 1), nick = ArgText(a, 2);
    // OnServer would answer 0 for a missing session, as that is the empty value of an integer. The
    // explicit -1 keeps a lost connection apart from a real position 0. The cast gives both sides
    // of the conditional a fixed integer type for Make.
    r = Make(server ? GetPosition(*server, channel, nick) : int32_t(-1));
}

// Window handles and messages are read as integers; LParam stays a value,
// since WM_SETTEXT carries the caption there.
void SendMessageCall(Variant& r, TArgs& a)
{
    // The first three arguments are converted by ArgInt, while the fourth goes through Arg as it
    // came. Reading it with ArgInt as well would break the messages that carry text.
    r = Make(SendMessage(ArgInt(a, 0), ArgInt(a, 1), ArgInt(a, 2), Arg(a, 3)));
}
void PostMessageCall(Variant& r, TArgs& a)
{
    // Reads its arguments exactly as SendMessageCall does, so a script can swap one call for the
    // other; only the result differs, which the table describes as Boolean here and Integer there.
    r = Make(PostMessage(ArgInt(a, 0), ArgInt(a, 1), ArgInt(a, 2), Arg(a, 3)));
}

// The caption goes into the second argument only when there is one.
void GetWindowTextCall(Variant&, TArgs& a)
{
    // A window whose text can't be read is no script error. The block takes in the conversion of
    // the handle too, so a failure there that derives from std::exception is also dropped, and the
    // script's variable keeps the value it had before the call.
    try {
        const std::string caption = GetWindowText(ArgInt(a, 0));
        // An empty caption is not written back. If the variable held 'abc' before, it still holds
        // 'abc' afterwards, so a script that must notice an empty caption has to clear the
        // variable first. The write reaches the script through argument 1, which the table row
        // marks with varByRef for this purpose.
        if (!caption.empty())
            a.Values[1] = Variant(caption);
    } catch (const std::exception&) {
    }
}

// Wraps the value in DateResult so that its type says it is a date, where the plain return type of
// UTC would not. It is a named function because Forward takes the routine as a template argument.
DateResult UTCDate() { return {UTC()}; }
// The script name UnixTimeToDateTime is bound to this wrapper and not to the routine it calls. The
// parameters are plain double and bool, matching the varDouble and varBoolean kinds of its row.
DateResult UnixDate(double seconds, bool asUTC) { return {UnixTimeToDateTime(seconds, asUTC)}; }

// In registration order.
const TRAI2FunctionRow Functions[] = {
    {"SendMessage", SendMessageCall, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty, "Wnd: Integer, Msg: Integer, WParam: Integer, LParam -> Integer"},
    {"PostMessage", PostMessageCall, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty, "Wnd: Integer, Msg: Integer, WParam: Integer, LParam -> Boolean"},
    {"FlashTopic", OnServer<FlashTopic>, 2, {varInteger, varString}, varEmpty, "Server, Channel"},
    {"ScrollTopic", OnServer<ScrollTopic>, 2, {varInteger, varString}, varEmpty, "Server, Channel"},
    {"DNS", OnServer<DNS>, 2, {varInteger, varString}, varEmpty, "Server, Target"},
    {"GetFunctionNames", Forward<GetFunctionNames>, 0, {}, varEmpty, "-> string"},
    {"FunctionExists", Forward<FunctionExists>, 1, {varString}, varEmpty, "Name -> Boolean"},
    {"cline", OnServer<cline>, 5, {varInteger, varString, varString, varString, varInteger}, varEmpty, "Server, Channel, TextColour, BackColour, Index"},
    {"GetPosition", Position, 3, {varInteger, varString, varString}, varEmpty, "Server, Channel, Nick -> Integer"},
    {"AwayReason", OnServer<AwayReason>, 1, {varInteger}, varEmpty, "Server -> string"},
    {"AmAway", OnServer<AmAway>, 1, {varInteger}, varEmpty, "Server -> Boolean"},
    {"IsPagerOn", OnServer<IsPagerOn>, 1, {varInteger}, varEmpty, "Server -> Boolean"},
    {"MatchHost", Forward<MatchHost>, 2, {varString, varString}, varEmpty, "Mask, Host -> Boolean"},
    {"MyHost", OnServer<MyHost>, 1, {varInteger}, varEmpty, "Server -> string"},
    {"MyIP", OnServer<MyIP>, 1, {varInteger}, varEmpty, "Server -> string"},
    {"GetUserInfo", UserInfo, 2, {varInteger, varString}, varEmpty, "Server, Nick -> TIRCUser"},
    {"Cmd", OnServer<Cmd>, 2, {varInteger, varString}, varEmpty, "Server, Line"},
    {"SetTitle", Forward<SetTitle>, 1, {varString}, varEmpty, "Text"},
    {"SetCaption", OnServer<SetCaption>, 3, {varInteger, varString, varString}, varEmpty, "Server, Window, Caption"},
    {"UTC", Forward<UTCDate>, 0, {}, varEmpty, "-> TDateTime"},
    {"NetBeats", Forward<NetBeats>, 0, {}, varEmpty, "-> string"},
    {"GetNetBeats", Forward<GetNetBeats>, 2, {varEmpty, varInteger}, varEmpty, "DateTime: TDateTime, Decimals -> string"},
    {"Sleep", Forward<Sleep>, 1, {varInteger}, varEmpty, "Milliseconds"},
    {"GetTickCount", Forward<GetTickCount>, 0, {}, varEmpty, "-> Integer"},
    {"GetSelectedUsers", OnServer<GetSelectedUsers>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> string"},
    {"GetChanUsers", OnServer<GetChanUsers>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> string"},
    {"GetChanUsersEx", OnServer<GetChanUsersEx>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> string"},
    {"GetChannels", OnServer<GetChannels>, 1, {varInteger}, varEmpty, "Server -> string"},
    {"GetIRCTime", IRCTime, 1, {varInteger}, varEmpty, "Server -> Integer"},
    {"Duration", Forward<Duration>, 1, {varInteger}, varEmpty, "Milliseconds -> string"},
    {"Nserver", Forward<Nserver>, 3, {varString, varString, varInteger}, varEmpty, "Host, ProfileFile, Port"},
    {"server", Forward<Server>, 3, {varString, varString, varInteger}, varEmpty, "Host, Password, Port"},
    {"ServerEx", Forward<ServerEx>, 4, {varString, varString, varString, varInteger}, varEmpty, "Host, Spare, Password, Port"},
    {"NServerEx", Forward<NServerEx>, 4, {varString, varString, varString, varInteger}, varEmpty, "Host, ProfileFile, Password, Port"},
    {"Say", Forward<Say>, 1, {varString}, varEmpty, "Text"},
    {"Act", Forward<Act>, 1, {varString}, varEmpty, "Text"},
    {"Msg", OnServer<Msg>, 3, {varInteger, varString, varString}, varEmpty, "Server, Target, Text"},
    {"AMe", OnServer<AMe>, 2, {varInteger, varString}, varEmpty, "Server, Text"},
    {"AMsg", OnServer<AMsg>, 2, {varInteger, varString}, varEmpty, "Server, Text"},
    {"ShortOS", Forward<ShortOS>, 0, {}, varEmpty, "-> string"},
    {"OS", Forward<ShortOS>, 0, {}, varEmpty, "-> string"},
    {"GetProfileFile", OnServer<GetProfileFile>, 1, {varInteger}, varEmpty, "Server -> string"},
    {"DCCChat", OnServer<DCCChat>, 2, {varInteger, varString}, varEmpty, "Server, Nick"},
    {"DCCSend", OnServer<DCCSend>, 3, {varInteger, varString, varString}, varEmpty, "Server, Nick, FileName"},
    {"GetTopic", OnServer<GetTopic>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> string"},
    {"GetActiveWindowType", Forward<GetActiveWindowType>, 0, {}, varEmpty, "-> Integer"},
    {"IsIP", Forward<scripttext::IsIP>, 1, {varString}, varEmpty, "Text -> Boolean"},
    {"GetServerName", OnServer<GetServerName>, 1, {varInteger}, varEmpty, "Server -> string"},
    {"LongOS", Forward<LongOS>, 0, {}, varEmpty, "-> string"},
    {"NiceDate", Forward<NiceDate>, 1, {varEmpty}, varEmpty, "DateTime: TDateTime -> string"},
    {"Run", Forward<Run>, 1, {varString}, varEmpty, "Target"},
    {"SetIcon", Forward<SetIcon>, 1, {varString}, varEmpty, "FileName"},
    {"PluginDir", Forward<PluginDir>, 0, {}, varEmpty, "-> string"},
    {"ProfileDir", Forward<ProfileDir>, 0, {}, varEmpty, "-> string"},
    {"ScriptDir", Forward<ScriptDir>, 0, {}, varEmpty, "-> string"},
    {"kelvIRCDir", Forward<kelvIRCDir>, 0, {}, varEmpty, "-> string"},
    {"GetTimeZone", Forward<GetTimeZone>, 0, {}, varEmpty, "-> string"},
    {"GetTimeZoneLong", Forward<GetTimeZoneLong>, 0, {}, varEmpty, "-> string"},
    {"Raw", OnServer<Quote>, 2, {varInteger, varString}, varEmpty, "Server, Line"},
    {"Quote", OnServer<Quote>, 2, {varInteger, varString}, varEmpty, "Server, Line"},
    {"Halt", Forward<Halt>, 0, {}, varEmpty, ""},
    {"Prompt", Forward<Prompt>, 1, {varString}, varEmpty, "Text -> string"},
    {"PromptEx", Forward<PromptEx>, 3, {varString, varString, varString}, varEmpty, "Prompt, Caption, Default -> string"},
    {"Echo", Forward<Echo>, 5, {varString, varString, varString, varString, varInteger}, varEmpty, "Colour, Spare, Target, Text, Server"},
    {"EchoEx", Forward<EchoEx>, 5, {varEmpty, varString, varString, varString, varInteger}, varEmpty, "LineType: Integer, Spare, Target, Text, Server"},
    {"Write", Forward<Write>, 1, {varString}, varEmpty, "Text"},
    {"GetCountry", Forward<scripttext::GetCountry>, 1, {varString}, varEmpty, "Suffix -> string"},
    {"GetMajorVersion", Forward<GetMajorVersion>, 0, {}, varEmpty, "-> string"},
    {"GetMinorVersion", Forward<GetMinorVersion>, 0, {}, varEmpty, "-> string"},
    {"GetBuildVersion", Forward<GetBuildVersion>, 0, {}, varEmpty, "-> string"},
    {"GetReleaseVersion", Forward<GetReleaseVersion>, 0, {}, varEmpty, "-> string"},
    {"GetProfile", Forward<GetProfile>, 0, {}, varEmpty, "-> string"},
    {"GetSysColors", Forward<GetSysColors>, 0, {}, varEmpty, "-> Integer"},
    {"Random", Forward<scripttext::Random>, 1, {varInteger}, varEmpty, "Range -> Integer"},
    {"SendCTCPReply", CtcpReply, 4, {varString, varString, varString, varInteger}, varEmpty, "Nick, CtcpType, Text, Server"},
    {"GetBCol", Forward<GetBCol>, 1, {varEmpty}, varEmpty, "Slot: Integer -> string"},
    {"GetBColPref", Forward<GetBColPref>, 1, {varEmpty}, varEmpty, "Slot: Integer -> string"},
    {"GetCol", Forward<GetCol>, 1, {varEmpty}, varEmpty, "Slot: Integer -> string"},
    {"FindWindow", Forward<FindWindow>, 2, {varString, varString}, varEmpty, "ClassName, WindowName -> Integer"},
    {"SizeOf", SizeOfCall, 1, {varEmpty}, varEmpty, "Value -> Integer"},
    {"GetWindowText", GetWindowTextCall, 3, {varEmpty, varByRef | varString, varInteger}, varEmpty, "Wnd: Integer, Text, MaxLen"},
    {"ScanF", Forward<scripttext::ScanF>, 3, {varEmpty, varEmpty, varInteger}, varEmpty, "S: string, Sub: string, Start -> Integer"},
    {"ScanFF", Forward<scripttext::ScanFF>, 3, {varEmpty, varEmpty, varInteger}, varEmpty, "S: string, Sub: string, Start -> Integer"},
    {"ScanR", Forward<scripttext::ScanR>, 3, {varEmpty, varEmpty, varInteger}, varEmpty, "S: string, Sub: string, Start -> Integer"},
    {"ScanW", ScanWCall, 3, {varEmpty, varEmpty, varByRef | varInteger}, varEmpty, "S: string, Pattern: string, Start -> Integer"},
    {"ScanOR", Forward<scripttext::ScanOR>, 3, {varEmpty, varEmpty, varInteger}, varEmpty, "S: string, Alternatives: string, Start -> Integer"},
    {"ScanRX", ScanRXCall, 3, {varEmpty, varEmpty, varByRef | varInteger}, varEmpty, "S: string, Pattern: string, Start -> Integer"},
    {"GetToken", Forward<scripttext::GetToken>, 2, {varEmpty, varInteger}, varEmpty, "S: string, Index -> string"},
    {"GetTokenCnt", Forward<scripttext::GetTokenCnt>, 1, {varEmpty}, varEmpty, "S: string -> Integer"},
    {"GetFirstToken", Forward<GetFirstToken>, 1, {varString}, varEmpty, "S -> string"},
    {"GetNextToken", Forward<GetNextToken>, 0, {}, varEmpty, "-> string"},
    {"GetRemainingTokens", Forward<GetRemainingTokens>, 0, {}, varEmpty, "-> string"},
    {"StripNonAlpha", Forward<scripttext::StripNonAlpha>, 1, {varString}, varEmpty, "S -> string"},
    {"TitleCase", Forward<scripttext::TitleCase>, 1, {varEmpty}, varEmpty, "S: string -> string"},
    {"ReplaceSC", Forward<scripttext::ReplaceSC>, 4, {varEmpty, varEmpty, varEmpty, varBoolean}, varEmpty, "S: string, Find: string, Replace: string, IgnoreCase -> string"},
    {"ReplaceC", Forward<scripttext::ReplaceC>, 3, {varEmpty, varEmpty, varEmpty}, varEmpty, "S: string, C1: string, C2: string -> string"},
    {"DeleteC", Forward<scripttext::DeleteC>, 2, {varEmpty, varEmpty}, varEmpty, "S: string, C: string -> string"},
    {"hFile", Forward<hFile>, 3, {varString, varString, varString}, varEmpty, "Title, FileName, Filter -> string"},
    {"sDir", Forward<sDir>, 2, {varString, varString}, varEmpty, "Title, Folder -> string"},
    {"Dir", Forward<Dir>, 3, {varString, varString, varString}, varEmpty, "Title, FileName, Filter -> string"},
    {"GetWinDir", Forward<GetWinDir>, 0, {}, varEmpty, "-> string"},
    {"GetSysDir", Forward<GetSysDir>, 0, {}, varEmpty, "-> string"},
    {"GetTmpDir", Forward<GetTmpDir>, 0, {}, varEmpty, "-> string"},
    {"GetPCName", Forward<GetPCName>, 0, {}, varEmpty, "-> string"},
    {"GetLanguage", Forward<GetLanguage>, 0, {}, varEmpty, "-> string"},
    {"GetWinVer", Forward<GetWinVer>, 0, {}, varEmpty, "-> Integer"},
    {"GetClipText", Forward<GetClipText>, 0, {}, varEmpty, "-> string"},
    {"SetClipText", Forward<SetClipText>, 1, {varEmpty}, varEmpty, "Text: string -> Boolean"},
    {"GetUser", Forward<GetUser>, 0, {}, varEmpty, "-> string"},
    {"GetNetUser", Forward<GetNetUser>, 0, {}, varEmpty, "-> string"},
    {"ActiveServer", Forward<ActiveServer>, 0, {}, varEmpty, "-> Integer"},
    {"IsOp", OnServer<IsOp>, 3, {varInteger, varString, varString}, varEmpty, "Server, Nick, Channel -> Boolean"},
    {"IsVoice", OnServer<IsVoice>, 3, {varInteger, varString, varString}, varEmpty, "Server, Nick, Channel -> Boolean"},
    {"IsSubop", OnServer<IsSubop>, 3, {varInteger, varString, varString}, varEmpty, "Server, Nick, Channel -> Boolean"},
    {"IsOn", OnServer<IsOn>, 3, {varInteger, varString, varString}, varEmpty, "Server, Nick, Channel -> Boolean"},
    {"IsReg", OnServer<IsReg>, 3, {varInteger, varString, varString}, varEmpty, "Server, Nick, Channel -> Boolean"},
    {"IsOwner", OnServer<IsOwner>, 3, {varInteger, varString, varString}, varEmpty, "Server, Nick, Channel -> Boolean"},
    {"Channel", Forward<Channel>, 1, {varString}, varEmpty, "Name"},
    {"Query", OnServer<Query>, 2, {varInteger, varString}, varEmpty, "Server, Nick"},
    {"CTCP", OnServer<CTCP>, 4, {varInteger, varString, varString, varString}, varEmpty, "Server, Nick, Command, Message"},
    {"Onotice", OnServer<Onotice>, 3, {varInteger, varString, varString}, varEmpty, "Server, Channel, Text"},
    {"Me", Forward<Me>, 0, {}, varEmpty, "-> string"},
    {"Join", OnServer<Join>, 3, {varInteger, varString, varString}, varEmpty, "Server, Channel, Key"},
    {"GetChanModes", OnServer<GetChanModes>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> string"},
    {"GetchanLimit", OnServer<GetchanLimit>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> Integer"},
    {"GetChanKey", OnServer<GetChanKey>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> string"},
    {"Ban", OnServer<Ban>, 4, {varInteger, varString, varString, varEmpty}, varEmpty, "Server, Channel, Nick, MaskType: Integer"},
    {"Kick", OnServer<Kick>, 4, {varInteger, varString, varString, varString}, varEmpty, "Server, Channel, Nick, Reason"},
    {"GetUserCount", OnServer<GetUserCount>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> Integer"},
    {"GetOpCount", OnServer<GetOpCount>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> Integer"},
    {"GetSubopCount", OnServer<GetSubopCount>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> Integer"},
    {"GetVoiceCount", OnServer<GetVoiceCount>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> Integer"},
    {"GetNormalCount", OnServer<GetNormalCount>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> Integer"},
    {"GetOwnerCount", OnServer<GetOwnerCount>, 2, {varInteger, varString}, varEmpty, "Server, Channel -> Integer"},
    {"AddFavorite", Forward<AddFavorite>, 4, {varString, varString, varString, varBoolean}, varEmpty, "Name, Description, Network, Direct"},
    {"SPlay", Forward<SPlay>, 1, {varString}, varEmpty, "FileName"},
    {"Ignore", OnServer<Ignore>, 4, {varInteger, varString, varString, varInteger}, varEmpty, "Server, Nick, Flags, MaskType"},
    {"IgnoreMatch", OnServer<IgnoreMatch>, 2, {varInteger, varString}, varEmpty, "Server, Address -> Boolean"},
    {"IgnoreMatchEx", OnServer<IgnoreMatchEx>, 3, {varInteger, varString, varString}, varEmpty, "Server, Mask, Letters -> Boolean"},
    {"ServerISIRCX", OnServer<ServerISIRCX>, 1, {varInteger}, varEmpty, "Server -> Boolean"},
    {"GetStyle", Forward<GetStyle>, 0, {}, varEmpty, "-> string"},
    {"Close", Forward<Close>, 1, {varString}, varEmpty, "Window"},
    {"CloseEx", OnServer<CloseEx>, 2, {varInteger, varString}, varEmpty, "Server, Window"},
    {"minimize", Forward<minimize>, 1, {varString}, varEmpty, "Window"},
    {"minimizeEx", OnServer<minimizeEx>, 2, {varInteger, varString}, varEmpty, "Server, Window"},
    {"maximize", Forward<maximize>, 1, {varString}, varEmpty, "Window"},
    {"maximizeEx", OnServer<maximizeEx>, 2, {varInteger, varString}, varEmpty, "Server, Window"},
    {"restore", Forward<restore>, 1, {varString}, varEmpty, "Window"},
    {"restoreEx", OnServer<restoreEx>, 2, {varInteger, varString}, varEmpty, "Server, Window"},
    {"tile", Forward<tile>, 0, {}, varEmpty, ""},
    {"Cascade", Forward<Cascade>, 0, {}, varEmpty, ""},
    {"NewbieMode", OnServer<NewbieMode>, 1, {varInteger}, varEmpty, "Server -> Boolean"},
    {"HasPluginByGUID", Forward<HasPluginByGUID>, 1, {varString}, varEmpty, "GUID -> Boolean"},
    {"HasPlugin", Forward<HasPlugin>, 1, {varString}, varEmpty, "FileName -> Boolean"},
    {"DDE", Forward<DDE>, 5, {varEmpty, varString, varString, varString, varString}, varEmpty, "Mode: Integer, Service, Topic, Item, Data -> string"},
    {"IncludeTrailingBackslash", Forward<IncludeTrailingBackslash>, 1, {varString}, varEmpty, "Path -> string"},
    {"GetNetworkEx", OnServer<GetNetworkEx>, 1, {varInteger}, varEmpty, "Server -> string"},
    {"GetNetwork", Forward<GetNetwork>, 1, {varString}, varEmpty, "Host -> string"},
    {"CreateNewKey", CreateNewKeyCall, 2, {varEmpty, varString}, varEmpty, "Root, Key -> Integer"},
    {"SetKeyValue", SetKeyValueCall, 4, {varEmpty, varString, varString, varString}, varEmpty, "Root, Key, Name, Value -> Integer"},
    {"SetBinaryKeyValue", SetBinaryKeyValueCall, 5, {varEmpty, varString, varString, varByRef | varString, varInteger}, varEmpty, "Root, Key, Name, Data, Size -> Integer"},
    {"QueryValue", QueryValueCall, 4, {varEmpty, varString, varString, varString}, varEmpty, "Root, Key, Name, Default -> string"},
    {"DelValue", DelValueCall, 3, {varEmpty, varString, varString}, varEmpty, "Root, Key, Name -> Integer"},
    {"DelKey", DelKeyCall, 2, {varEmpty, varString}, varEmpty, "Root, Key -> Integer"},
    {"FileSize", Forward<FileSize>, 1, {varString}, varEmpty, "FileName -> Integer"},
    {"CreateHostmask", Forward<CreateHostmask>, 2, {varString, varEmpty}, varEmpty, "Address, MaskType: Integer -> string"},
    {"UnixTimeToDateTime", Forward<UnixDate>, 2, {varDouble, varBoolean}, varEmpty, "Seconds, AsUTC -> TDateTime"},
    {"ByteSize", Forward<FormatByteSize>, 1, {varInteger}, varEmpty, "Size -> string"},
    {"ForceDirectories", Forward<ForceDirectories>, 1, {varString}, varEmpty, "Path -> Boolean"},
    {"AppTime", Forward<AppTime>, 0, {}, varEmpty, "-> Integer"},
};

} // namespace

// Makes no session lookups and calls none of the routines; it only declares names. It can
// therefore run before any connection exists, and each callback finds its session when a script
// calls it.
void RegisterIRCScriptBindings(TRAI2Adapter& adapter)
{
    // The unit is declared first and the functions are then added under the same name, an order
    // that the registrations of the other script units share.
    adapter.DeclareExternalUnit(Unit);
    // A row holds the script name, the callback, the argument count, the argument kinds, the
    // result kind and a signature text. Count and kinds must agree with what the callback reads:
    // Kick states 4 with four kinds, the session at 0 and channel, nick and reason at 1 to 3. A
    // callback that writes to an argument needs varByRef there, as in GetWindowText. The script
    // name need not be the routine's: OS and ShortOS share one routine, as do Raw and Quote. The
    // table has static storage, so pointers into it stay valid while the program runs.
    adapter.DeclareFunctions(Unit, Functions);
}
