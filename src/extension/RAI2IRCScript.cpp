#include "extension/RAI2IRCScript.h"

#include <tuple>
#include <type_traits>
#include <utility>

#include "extension/kelvIRCScript.h"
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

// A function whose part of the library is not built yet.
void NotBuilt(Variant&, TArgs& a) { RaiseNotImplemented(std::string(Unit) + "." + a.Identifier); }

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

DateResult UTCDate() { return {UTC()}; }
DateResult UnixDate(double seconds, bool asUTC) { return {UnixTimeToDateTime(seconds, asUTC)}; }

// In registration order. Filling in a function is replacing NotBuilt in its row.
const TRAI2FunctionRow Functions[] = {
    {"SendMessage", NotBuilt, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty},
    {"PostMessage", NotBuilt, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty},
    {"FlashTopic", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"ScrollTopic", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"DNS", OnServer<DNS>, 2, {varInteger, varString}, varEmpty},
    {"GetFunctionNames", Forward<GetFunctionNames>, 0, {}, varEmpty},
    {"FunctionExists", Forward<FunctionExists>, 1, {varString}, varEmpty},
    {"cline", NotBuilt, 5, {varInteger, varString, varString, varString, varInteger}, varEmpty},
    {"GetPosition", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"AwayReason", OnServer<AwayReason>, 1, {varInteger}, varEmpty},
    {"AmAway", OnServer<AmAway>, 1, {varInteger}, varEmpty},
    {"IsPagerOn", OnServer<IsPagerOn>, 1, {varInteger}, varEmpty},
    {"MatchHost", NotBuilt, 2, {varString, varString}, varEmpty},
    {"MyHost", OnServer<MyHost>, 1, {varInteger}, varEmpty},
    {"MyIP", OnServer<MyIP>, 1, {varInteger}, varEmpty},
    {"GetUserInfo", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"Cmd", OnServer<Cmd>, 2, {varInteger, varString}, varEmpty},
    {"SetTitle", NotBuilt, 1, {varString}, varEmpty},
    {"SetCaption", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"UTC", Forward<UTCDate>, 0, {}, varEmpty},
    {"NetBeats", Forward<NetBeats>, 0, {}, varEmpty},
    {"GetNetBeats", Forward<GetNetBeats>, 2, {varEmpty, varInteger}, varEmpty},
    {"Sleep", Forward<Sleep>, 1, {varInteger}, varEmpty},
    {"GetTickCount", Forward<GetTickCount>, 0, {}, varEmpty},
    {"GetSelectedUsers", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetChanUsers", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetChanUsersEx", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetChannels", NotBuilt, 1, {varInteger}, varEmpty},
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
    {"GetTopic", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetActiveWindowType", NotBuilt, 0, {}, varEmpty},
    {"IsIP", Forward<scripttext::IsIP>, 1, {varString}, varEmpty},
    {"GetServerName", OnServer<GetServerName>, 1, {varInteger}, varEmpty},
    {"LongOS", Forward<LongOS>, 0, {}, varEmpty},
    {"NiceDate", Forward<NiceDate>, 1, {varEmpty}, varEmpty},
    {"Run", Forward<Run>, 1, {varString}, varEmpty},
    {"SetIcon", NotBuilt, 1, {varString}, varEmpty},
    {"PluginDir", Forward<PluginDir>, 0, {}, varEmpty},
    {"ProfileDir", Forward<ProfileDir>, 0, {}, varEmpty},
    {"ScriptDir", Forward<ScriptDir>, 0, {}, varEmpty},
    {"kelvIRCDir", Forward<kelvIRCDir>, 0, {}, varEmpty},
    {"GetTimeZone", Forward<GetTimeZone>, 0, {}, varEmpty},
    {"GetTimeZoneLong", Forward<GetTimeZoneLong>, 0, {}, varEmpty},
    {"Raw", OnServer<Quote>, 2, {varInteger, varString}, varEmpty},
    {"Quote", OnServer<Quote>, 2, {varInteger, varString}, varEmpty},
    {"Halt", Forward<Halt>, 0, {}, varEmpty},
    {"Prompt", NotBuilt, 1, {varString}, varEmpty},
    {"PromptEx", NotBuilt, 3, {varString, varString, varString}, varEmpty},
    {"Echo", NotBuilt, 5, {varString, varString, varString, varString, varInteger}, varEmpty},
    {"EchoEx", NotBuilt, 5, {varEmpty, varString, varString, varString, varInteger}, varEmpty},
    {"Write", Forward<Write>, 1, {varString}, varEmpty},
    {"GetCountry", Forward<scripttext::GetCountry>, 1, {varString}, varEmpty},
    {"GetMajorVersion", Forward<GetMajorVersion>, 0, {}, varEmpty},
    {"GetMinorVersion", Forward<GetMinorVersion>, 0, {}, varEmpty},
    {"GetBuildVersion", Forward<GetBuildVersion>, 0, {}, varEmpty},
    {"GetReleaseVersion", Forward<GetReleaseVersion>, 0, {}, varEmpty},
    {"GetProfile", Forward<GetProfile>, 0, {}, varEmpty},
    {"GetSysColors", NotBuilt, 0, {}, varEmpty},
    {"Random", Forward<scripttext::Random>, 1, {varInteger}, varEmpty},
    {"SendCTCPReply", CtcpReply, 4, {varString, varString, varString, varInteger}, varEmpty},
    {"GetBCol", NotBuilt, 1, {varEmpty}, varEmpty},
    {"GetBColPref", NotBuilt, 1, {varEmpty}, varEmpty},
    {"GetCol", NotBuilt, 1, {varEmpty}, varEmpty},
    {"FindWindow", NotBuilt, 2, {varString, varString}, varEmpty},
    {"SizeOf", SizeOfCall, 1, {varEmpty}, varEmpty},
    {"GetWindowText", NotBuilt, 3, {varEmpty, varByRef | varString, varInteger}, varEmpty},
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
    {"hFile", NotBuilt, 3, {varString, varString, varString}, varEmpty},
    {"sDir", NotBuilt, 2, {varString, varString}, varEmpty},
    {"Dir", NotBuilt, 3, {varString, varString, varString}, varEmpty},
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
    {"IsOp", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"IsVoice", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"IsSubop", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"IsOn", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"IsReg", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"IsOwner", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"Channel", NotBuilt, 1, {varString}, varEmpty},
    {"Query", OnServer<Query>, 2, {varInteger, varString}, varEmpty},
    {"CTCP", OnServer<CTCP>, 4, {varInteger, varString, varString, varString}, varEmpty},
    {"Onotice", OnServer<Onotice>, 3, {varInteger, varString, varString}, varEmpty},
    {"Me", Forward<Me>, 0, {}, varEmpty},
    {"Join", OnServer<Join>, 3, {varInteger, varString, varString}, varEmpty},
    {"GetChanModes", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetchanLimit", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetChanKey", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"Ban", NotBuilt, 4, {varInteger, varString, varString, varEmpty}, varEmpty},
    {"Kick", OnServer<Kick>, 4, {varInteger, varString, varString, varString}, varEmpty},
    {"GetUserCount", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetOpCount", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetSubopCount", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetVoiceCount", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetNormalCount", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"GetOwnerCount", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"AddFavorite", NotBuilt, 4, {varString, varString, varString, varBoolean}, varEmpty},
    {"SPlay", Forward<SPlay>, 1, {varString}, varEmpty},
    {"Ignore", NotBuilt, 4, {varInteger, varString, varString, varInteger}, varEmpty},
    {"IgnoreMatch", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"IgnoreMatchEx", NotBuilt, 3, {varInteger, varString, varString}, varEmpty},
    {"ServerISIRCX", OnServer<ServerISIRCX>, 1, {varInteger}, varEmpty},
    {"GetStyle", NotBuilt, 0, {}, varEmpty},
    {"Close", NotBuilt, 1, {varString}, varEmpty},
    {"CloseEx", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"minimize", NotBuilt, 1, {varString}, varEmpty},
    {"minimizeEx", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"maximize", NotBuilt, 1, {varString}, varEmpty},
    {"maximizeEx", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"restore", NotBuilt, 1, {varString}, varEmpty},
    {"restoreEx", NotBuilt, 2, {varInteger, varString}, varEmpty},
    {"tile", NotBuilt, 0, {}, varEmpty},
    {"Cascade", NotBuilt, 0, {}, varEmpty},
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
    {"CreateHostmask", NotBuilt, 2, {varString, varEmpty}, varEmpty},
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
