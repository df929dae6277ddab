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

constexpr const char* Unit = "kelvIRCScript";


// ---- routines on a connection -------------------------------------------------

template <class>
struct OnSession;
template <class R, class... A>
struct OnSession<R (*)(TServer&, A...)> {
    using Result = R;
    using Params = std::tuple<std::remove_cvref_t<A>...>;
    static constexpr size_t Count = sizeof...(A);
};

template <auto F, size_t... I>
void CallOnServer(Variant& result, TArgs& args, std::index_sequence<I...>)
{
    using S = OnSession<decltype(F)>;
    TServer* server = FindSession(ArgInt(args, 0));
    [[maybe_unused]] std::tuple<Held<std::tuple_element_t<I, typename S::Params>>...> values{
        Read<Held<std::tuple_element_t<I, typename S::Params>>>(args, int(I) + 1)...};
    if constexpr (std::is_void_v<typename S::Result>) {
        if (server)
            F(*server, std::get<I>(values)...);
    } else {
        result = Make(server ? F(*server, std::get<I>(values)...) : typename S::Result{});
    }
}

// The host callback of routine F, whose first parameter is the session
// that argument 0 names: nothing runs for no live session, and a function
// gives its empty value.
template <auto F>
void OnServer(Variant& result, TArgs& args)
{
    CallOnServer<F>(result, args, std::make_index_sequence<OnSession<decltype(F)>::Count>());
}

// Both answer without a session.
void IRCTime(Variant& r, TArgs& a) { r = Make(GetIRCTime(FindSession(ArgInt(a, 0)))); }

// The connection comes last; 0 is the active window's session, a session
// that is gone sends nothing.
void CtcpReply(Variant&, TArgs& a)
{
    const std::string nick = ArgText(a, 0), type = ArgText(a, 1), text = ArgText(a, 2);
    const int32_t id = ArgInt(a, 3);
    TServer* server = FindSession(id);
    if (server || id == 0)
        SendCTCPReply(nick, type, text, server);
}

// A user object the script owns; nil when the session has no record.
void UserInfo(Variant& r, TArgs& a)
{
    TServer* server = FindSession(ArgInt(a, 0));
    const std::string nick = ArgText(a, 1);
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
    r = Make(server ? GetPosition(*server, channel, nick) : int32_t(-1));
}

// Window handles and messages are read as integers; LParam stays a value,
// since WM_SETTEXT carries the caption there.
void SendMessageCall(Variant& r, TArgs& a)
{
    r = Make(SendMessage(ArgInt(a, 0), ArgInt(a, 1), ArgInt(a, 2), Arg(a, 3)));
}
void PostMessageCall(Variant& r, TArgs& a)
{
    r = Make(PostMessage(ArgInt(a, 0), ArgInt(a, 1), ArgInt(a, 2), Arg(a, 3)));
}

// The caption goes into the second argument only when there is one.
void GetWindowTextCall(Variant&, TArgs& a)
{
    try {
        const std::string caption = GetWindowText(ArgInt(a, 0));
        if (!caption.empty())
            a.Values[1] = Variant(caption);
    } catch (const std::exception&) {
    }
}

DateResult UTCDate() { return {UTC()}; }
DateResult UnixDate(double seconds, bool asUTC) { return {UnixTimeToDateTime(seconds, asUTC)}; }

// In registration order.
const TRAI2FunctionRow Functions[] = {
    {"SendMessage", SendMessageCall, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty},
    {"PostMessage", PostMessageCall, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty},
    {"FlashTopic", OnServer<FlashTopic>, 2, {varInteger, varString}, varEmpty},
    {"ScrollTopic", OnServer<ScrollTopic>, 2, {varInteger, varString}, varEmpty},
    {"DNS", OnServer<DNS>, 2, {varInteger, varString}, varEmpty},
    {"GetFunctionNames", Forward<GetFunctionNames>, 0, {}, varEmpty},
    {"FunctionExists", Forward<FunctionExists>, 1, {varString}, varEmpty},
    {"cline", OnServer<cline>, 5, {varInteger, varString, varString, varString, varInteger}, varEmpty},
    {"GetPosition", Position, 3, {varInteger, varString, varString}, varEmpty},
    {"AwayReason", OnServer<AwayReason>, 1, {varInteger}, varEmpty},
    {"AmAway", OnServer<AmAway>, 1, {varInteger}, varEmpty},
    {"IsPagerOn", OnServer<IsPagerOn>, 1, {varInteger}, varEmpty},
    {"MatchHost", Forward<MatchHost>, 2, {varString, varString}, varEmpty},
    {"MyHost", OnServer<MyHost>, 1, {varInteger}, varEmpty},
    {"MyIP", OnServer<MyIP>, 1, {varInteger}, varEmpty},
    {"GetUserInfo", UserInfo, 2, {varInteger, varString}, varEmpty},
    {"Cmd", OnServer<Cmd>, 2, {varInteger, varString}, varEmpty},
    {"SetTitle", Forward<SetTitle>, 1, {varString}, varEmpty},
    {"SetCaption", OnServer<SetCaption>, 3, {varInteger, varString, varString}, varEmpty},
    {"UTC", Forward<UTCDate>, 0, {}, varEmpty},
    {"NetBeats", Forward<NetBeats>, 0, {}, varEmpty},
    {"GetNetBeats", Forward<GetNetBeats>, 2, {varEmpty, varInteger}, varEmpty},
    {"Sleep", Forward<Sleep>, 1, {varInteger}, varEmpty},
    {"GetTickCount", Forward<GetTickCount>, 0, {}, varEmpty},
    {"GetSelectedUsers", OnServer<GetSelectedUsers>, 2, {varInteger, varString}, varEmpty},
    {"GetChanUsers", OnServer<GetChanUsers>, 2, {varInteger, varString}, varEmpty},
    {"GetChanUsersEx", OnServer<GetChanUsersEx>, 2, {varInteger, varString}, varEmpty},
    {"GetChannels", OnServer<GetChannels>, 1, {varInteger}, varEmpty},
    {"GetIRCTime", IRCTime, 1, {varInteger}, varEmpty},
    {"Duration", Forward<Duration>, 1, {varInteger}, varEmpty},
    {"Nserver", Forward<Nserver>, 3, {varString, varString, varInteger}, varEmpty},
    {"server", Forward<Server>, 3, {varString, varString, varInteger}, varEmpty},
    {"ServerEx", Forward<ServerEx>, 4, {varString, varString, varString, varInteger}, varEmpty},
    {"NServerEx", Forward<NServerEx>, 4, {varString, varString, varString, varInteger}, varEmpty},
    {"Say", Forward<Say>, 1, {varString}, varEmpty},
    {"Act", Forward<Act>, 1, {varString}, varEmpty},
    {"Msg", OnServer<Msg>, 3, {varInteger, varString, varString}, varEmpty},
    {"AMe", OnServer<AMe>, 2, {varInteger, varString}, varEmpty},
    {"AMsg", OnServer<AMsg>, 2, {varInteger, varString}, varEmpty},
    {"ShortOS", Forward<ShortOS>, 0, {}, varEmpty},
    {"OS", Forward<ShortOS>, 0, {}, varEmpty},
    {"GetProfileFile", OnServer<GetProfileFile>, 1, {varInteger}, varEmpty},
    {"DCCChat", OnServer<DCCChat>, 2, {varInteger, varString}, varEmpty},
    {"DCCSend", OnServer<DCCSend>, 3, {varInteger, varString, varString}, varEmpty},
    {"GetTopic", OnServer<GetTopic>, 2, {varInteger, varString}, varEmpty},
    {"GetActiveWindowType", Forward<GetActiveWindowType>, 0, {}, varEmpty},
    {"IsIP", Forward<scripttext::IsIP>, 1, {varString}, varEmpty},
    {"GetServerName", OnServer<GetServerName>, 1, {varInteger}, varEmpty},
    {"LongOS", Forward<LongOS>, 0, {}, varEmpty},
    {"NiceDate", Forward<NiceDate>, 1, {varEmpty}, varEmpty},
    {"Run", Forward<Run>, 1, {varString}, varEmpty},
    {"SetIcon", Forward<SetIcon>, 1, {varString}, varEmpty},
    {"PluginDir", Forward<PluginDir>, 0, {}, varEmpty},
    {"ProfileDir", Forward<ProfileDir>, 0, {}, varEmpty},
    {"ScriptDir", Forward<ScriptDir>, 0, {}, varEmpty},
    {"kelvIRCDir", Forward<kelvIRCDir>, 0, {}, varEmpty},
    {"GetTimeZone", Forward<GetTimeZone>, 0, {}, varEmpty},
    {"GetTimeZoneLong", Forward<GetTimeZoneLong>, 0, {}, varEmpty},
    {"Raw", OnServer<Quote>, 2, {varInteger, varString}, varEmpty},
    {"Quote", OnServer<Quote>, 2, {varInteger, varString}, varEmpty},
    {"Halt", Forward<Halt>, 0, {}, varEmpty},
    {"Prompt", Forward<Prompt>, 1, {varString}, varEmpty},
    {"PromptEx", Forward<PromptEx>, 3, {varString, varString, varString}, varEmpty},
    {"Echo", Forward<Echo>, 5, {varString, varString, varString, varString, varInteger}, varEmpty},
    {"EchoEx", Forward<EchoEx>, 5, {varEmpty, varString, varString, varString, varInteger}, varEmpty},
    {"Write", Forward<Write>, 1, {varString}, varEmpty},
    {"GetCountry", Forward<scripttext::GetCountry>, 1, {varString}, varEmpty},
    {"GetMajorVersion", Forward<GetMajorVersion>, 0, {}, varEmpty},
    {"GetMinorVersion", Forward<GetMinorVersion>, 0, {}, varEmpty},
    {"GetBuildVersion", Forward<GetBuildVersion>, 0, {}, varEmpty},
    {"GetReleaseVersion", Forward<GetReleaseVersion>, 0, {}, varEmpty},
    {"GetProfile", Forward<GetProfile>, 0, {}, varEmpty},
    {"GetSysColors", Forward<GetSysColors>, 0, {}, varEmpty},
    {"Random", Forward<scripttext::Random>, 1, {varInteger}, varEmpty},
    {"SendCTCPReply", CtcpReply, 4, {varString, varString, varString, varInteger}, varEmpty},
    {"GetBCol", Forward<GetBCol>, 1, {varEmpty}, varEmpty},
    {"GetBColPref", Forward<GetBColPref>, 1, {varEmpty}, varEmpty},
    {"GetCol", Forward<GetCol>, 1, {varEmpty}, varEmpty},
    {"FindWindow", Forward<FindWindow>, 2, {varString, varString}, varEmpty},
    {"SizeOf", SizeOfCall, 1, {varEmpty}, varEmpty},
    {"GetWindowText", GetWindowTextCall, 3, {varEmpty, varByRef | varString, varInteger}, varEmpty},
    {"ScanF", Forward<scripttext::ScanF>, 3, {varEmpty, varEmpty, varInteger}, varEmpty},
    {"ScanFF", Forward<scripttext::ScanFF>, 3, {varEmpty, varEmpty, varInteger}, varEmpty},
    {"ScanR", Forward<scripttext::ScanR>, 3, {varEmpty, varEmpty, varInteger}, varEmpty},
    {"ScanW", ScanWCall, 3, {varEmpty, varEmpty, varByRef | varInteger}, varEmpty},
    {"ScanOR", Forward<scripttext::ScanOR>, 3, {varEmpty, varEmpty, varInteger}, varEmpty},
    {"ScanRX", ScanRXCall, 3, {varEmpty, varEmpty, varByRef | varInteger}, varEmpty},
    {"GetToken", Forward<scripttext::GetToken>, 2, {varEmpty, varInteger}, varEmpty},
    {"GetTokenCnt", Forward<scripttext::GetTokenCnt>, 1, {varEmpty}, varEmpty},
    {"GetFirstToken", Forward<GetFirstToken>, 1, {varString}, varEmpty},
    {"GetNextToken", Forward<GetNextToken>, 0, {}, varEmpty},
    {"GetRemainingTokens", Forward<GetRemainingTokens>, 0, {}, varEmpty},
    {"StripNonAlpha", Forward<scripttext::StripNonAlpha>, 1, {varString}, varEmpty},
    {"TitleCase", Forward<scripttext::TitleCase>, 1, {varEmpty}, varEmpty},
    {"ReplaceSC", Forward<scripttext::ReplaceSC>, 4, {varEmpty, varEmpty, varEmpty, varBoolean}, varEmpty},
    {"ReplaceC", Forward<scripttext::ReplaceC>, 3, {varEmpty, varEmpty, varEmpty}, varEmpty},
    {"DeleteC", Forward<scripttext::DeleteC>, 2, {varEmpty, varEmpty}, varEmpty},
    {"hFile", Forward<hFile>, 3, {varString, varString, varString}, varEmpty},
    {"sDir", Forward<sDir>, 2, {varString, varString}, varEmpty},
    {"Dir", Forward<Dir>, 3, {varString, varString, varString}, varEmpty},
    {"GetWinDir", Forward<GetWinDir>, 0, {}, varEmpty},
    {"GetSysDir", Forward<GetSysDir>, 0, {}, varEmpty},
    {"GetTmpDir", Forward<GetTmpDir>, 0, {}, varEmpty},
    {"GetPCName", Forward<GetPCName>, 0, {}, varEmpty},
    {"GetLanguage", Forward<GetLanguage>, 0, {}, varEmpty},
    {"GetWinVer", Forward<GetWinVer>, 0, {}, varEmpty},
    {"GetClipText", Forward<GetClipText>, 0, {}, varEmpty},
    {"SetClipText", Forward<SetClipText>, 1, {varEmpty}, varEmpty},
    {"GetUser", Forward<GetUser>, 0, {}, varEmpty},
    {"GetNetUser", Forward<GetNetUser>, 0, {}, varEmpty},
    {"ActiveServer", Forward<ActiveServer>, 0, {}, varEmpty},
    {"IsOp", OnServer<IsOp>, 3, {varInteger, varString, varString}, varEmpty},
    {"IsVoice", OnServer<IsVoice>, 3, {varInteger, varString, varString}, varEmpty},
    {"IsSubop", OnServer<IsSubop>, 3, {varInteger, varString, varString}, varEmpty},
    {"IsOn", OnServer<IsOn>, 3, {varInteger, varString, varString}, varEmpty},
    {"IsReg", OnServer<IsReg>, 3, {varInteger, varString, varString}, varEmpty},
    {"IsOwner", OnServer<IsOwner>, 3, {varInteger, varString, varString}, varEmpty},
    {"Channel", Forward<Channel>, 1, {varString}, varEmpty},
    {"Query", OnServer<Query>, 2, {varInteger, varString}, varEmpty},
    {"CTCP", OnServer<CTCP>, 4, {varInteger, varString, varString, varString}, varEmpty},
    {"Onotice", OnServer<Onotice>, 3, {varInteger, varString, varString}, varEmpty},
    {"Me", Forward<Me>, 0, {}, varEmpty},
    {"Join", OnServer<Join>, 3, {varInteger, varString, varString}, varEmpty},
    {"GetChanModes", OnServer<GetChanModes>, 2, {varInteger, varString}, varEmpty},
    {"GetchanLimit", OnServer<GetchanLimit>, 2, {varInteger, varString}, varEmpty},
    {"GetChanKey", OnServer<GetChanKey>, 2, {varInteger, varString}, varEmpty},
    {"Ban", OnServer<Ban>, 4, {varInteger, varString, varString, varEmpty}, varEmpty},
    {"Kick", OnServer<Kick>, 4, {varInteger, varString, varString, varString}, varEmpty},
    {"GetUserCount", OnServer<GetUserCount>, 2, {varInteger, varString}, varEmpty},
    {"GetOpCount", OnServer<GetOpCount>, 2, {varInteger, varString}, varEmpty},
    {"GetSubopCount", OnServer<GetSubopCount>, 2, {varInteger, varString}, varEmpty},
    {"GetVoiceCount", OnServer<GetVoiceCount>, 2, {varInteger, varString}, varEmpty},
    {"GetNormalCount", OnServer<GetNormalCount>, 2, {varInteger, varString}, varEmpty},
    {"GetOwnerCount", OnServer<GetOwnerCount>, 2, {varInteger, varString}, varEmpty},
    {"AddFavorite", Forward<AddFavorite>, 4, {varString, varString, varString, varBoolean}, varEmpty},
    {"SPlay", Forward<SPlay>, 1, {varString}, varEmpty},
    {"Ignore", OnServer<Ignore>, 4, {varInteger, varString, varString, varInteger}, varEmpty},
    {"IgnoreMatch", OnServer<IgnoreMatch>, 2, {varInteger, varString}, varEmpty},
    {"IgnoreMatchEx", OnServer<IgnoreMatchEx>, 3, {varInteger, varString, varString}, varEmpty},
    {"ServerISIRCX", OnServer<ServerISIRCX>, 1, {varInteger}, varEmpty},
    {"GetStyle", Forward<GetStyle>, 0, {}, varEmpty},
    {"Close", Forward<Close>, 1, {varString}, varEmpty},
    {"CloseEx", OnServer<CloseEx>, 2, {varInteger, varString}, varEmpty},
    {"minimize", Forward<minimize>, 1, {varString}, varEmpty},
    {"minimizeEx", OnServer<minimizeEx>, 2, {varInteger, varString}, varEmpty},
    {"maximize", Forward<maximize>, 1, {varString}, varEmpty},
    {"maximizeEx", OnServer<maximizeEx>, 2, {varInteger, varString}, varEmpty},
    {"restore", Forward<restore>, 1, {varString}, varEmpty},
    {"restoreEx", OnServer<restoreEx>, 2, {varInteger, varString}, varEmpty},
    {"tile", Forward<tile>, 0, {}, varEmpty},
    {"Cascade", Forward<Cascade>, 0, {}, varEmpty},
    {"NewbieMode", OnServer<NewbieMode>, 1, {varInteger}, varEmpty},
    {"HasPluginByGUID", Forward<HasPluginByGUID>, 1, {varString}, varEmpty},
    {"HasPlugin", Forward<HasPlugin>, 1, {varString}, varEmpty},
    {"DDE", Forward<DDE>, 5, {varEmpty, varString, varString, varString, varString}, varEmpty},
    {"IncludeTrailingBackslash", Forward<IncludeTrailingBackslash>, 1, {varString}, varEmpty},
    {"GetNetworkEx", OnServer<GetNetworkEx>, 1, {varInteger}, varEmpty},
    {"GetNetwork", Forward<GetNetwork>, 1, {varString}, varEmpty},
    {"CreateNewKey", CreateNewKeyCall, 2, {varEmpty, varString}, varEmpty},
    {"SetKeyValue", SetKeyValueCall, 4, {varEmpty, varString, varString, varString}, varEmpty},
    {"SetBinaryKeyValue", SetBinaryKeyValueCall, 5, {varEmpty, varString, varString, varByRef | varString, varInteger}, varEmpty},
    {"QueryValue", QueryValueCall, 4, {varEmpty, varString, varString, varString}, varEmpty},
    {"DelValue", DelValueCall, 3, {varEmpty, varString, varString}, varEmpty},
    {"DelKey", DelKeyCall, 2, {varEmpty, varString}, varEmpty},
    {"FileSize", Forward<FileSize>, 1, {varString}, varEmpty},
    {"CreateHostmask", Forward<CreateHostmask>, 2, {varString, varEmpty}, varEmpty},
    {"UnixTimeToDateTime", Forward<UnixDate>, 2, {varDouble, varBoolean}, varEmpty},
    {"ByteSize", Forward<FormatByteSize>, 1, {varInteger}, varEmpty},
    {"ForceDirectories", Forward<ForceDirectories>, 1, {varString}, varEmpty},
    {"AppTime", Forward<AppTime>, 0, {}, varEmpty},
};

} // namespace

void RegisterIRCScriptBindings(TRAI2Adapter& adapter)
{
    adapter.DeclareExternalUnit(Unit);
    adapter.DeclareFunctions(Unit, Functions);
}
