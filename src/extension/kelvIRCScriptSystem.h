// The script unit's functions that reach the system: the registry store,
// files and folders, the machine and user, the clipboard, running and
// playing, the client's version, and ending a script.
#pragma once

#include <cstdint>
#include <string>

#include "script/RAI2Adapter.h"

class QWidget;

namespace kelvscript {

// ---- registry (Root converted by RegistryRoot) ----------------------------------
// 1 when the key exists or was made, else 0.
int32_t CreateNewKey(const Variant& Root, const std::string& Key);
// 1 when the string value was written (the key made when missing).
int32_t SetKeyValue(const Variant& Root, const std::string& Key, const std::string& Name,
                    const std::string& Value);
// 1 when the first Size bytes of Data were written as binary data; never
// more bytes than Data holds, and nothing for a negative Size.
int32_t SetBinaryKeyValue(const Variant& Root, const std::string& Key, const std::string& Name,
                          const std::string& Data, int32_t Size);
// The string value; Default when the key cannot be opened (it is made when
// missing), the value is missing or cannot be read.
std::string QueryValue(const Variant& Root, const std::string& Key, const std::string& Name,
                       const std::string& Default);
int32_t DelValue(const Variant& Root, const std::string& Key, const std::string& Name);
int32_t DelKey(const Variant& Root, const std::string& Key);
// The host callbacks of the registry rows (the root is an untyped value).
void CreateNewKeyCall(Variant& Result, TArgs& Args);
void SetKeyValueCall(Variant& Result, TArgs& Args);
void SetBinaryKeyValueCall(Variant& Result, TArgs& Args);
void QueryValueCall(Variant& Result, TArgs& Args);
void DelValueCall(Variant& Result, TArgs& Args);
void DelKeyCall(Variant& Result, TArgs& Args);

// ---- files and folders ----------------------------------------------------------
// The size in bytes; -1 for a missing file, a folder or one that cannot be read.
int64_t FileSize(const std::string& FileName);
bool ForceDirectories(const std::string& Path);
std::string IncludeTrailingBackslash(const std::string& Path);
// There is no Windows or Windows system folder: both are empty.
std::string GetWinDir();
std::string GetSysDir();
// The temporary folder with a trailing "/".
std::string GetTmpDir();
// The executable's folder without its trailing "/".
std::string kelvIRCDir();
// The client's data folders (the data root the client runs with), without
// a trailing "/".
std::string ScriptDir();
std::string ProfileDir();
std::string PluginDir();

// ---- the machine and the user ------------------------------------------------------
std::string GetPCName();
std::string GetUser();
// The login name: there is no separate network user here.
std::string GetNetUser();
std::string GetLanguage();
// The Windows version code: 0, unknown, on this system.
int32_t GetWinVer();
std::string ShortOS();
std::string LongOS();
std::string GetClipText();
// False for an empty Text (the clipboard keeps its contents).
bool SetClipText(const std::string& Text);

// ---- running and playing ------------------------------------------------------------
// Target trimmed and without one leading "'" or "(" and one trailing "'"
// or ")", then as the /run command takes it: a checked URL to the opener,
// otherwise a program and its arguments, never through a shell.
void Run(const std::string& Target);
void SPlay(const std::string& FileName);
// One DDE conversation: Mode 0 pokes Data into Item, 1 requests Item and
// returns it, 2 executes Item; "" when nothing comes back.
std::string DDE(int32_t Mode, const std::string& Service, const std::string& Topic, const std::string& Item,
                const std::string& Data);

// ---- the client -------------------------------------------------------------------
std::string GetMajorVersion();
std::string GetMinorVersion();
std::string GetReleaseVersion();
std::string GetBuildVersion();
// A plug-in of that file is loaded (the folder is not compared).
bool HasPlugin(const std::string& FileName);
// A loaded plug-in reported this GUID, given as "{XXXXXXXX-XXXX-XXXX-XXXX-
// XXXXXXXXXXXX}"; any other text raises the conversion error.
bool HasPluginByGUID(const std::string& GUID);
// Ends the running script silently.
[[noreturn]] void Halt();

// ---- the client's own windows ----------------------------------------------------
// A window handle is the live-object id of one of the client's windows; any
// other number finds nothing. The messages honoured are WM_SETTEXT (LParam
// is the new caption), WM_GETTEXTLENGTH and WM_CLOSE (the window closes once
// the running event is over); everything else answers 0 or false.
int32_t WindowHandleOf(const QWidget* Window);
QWidget* WindowOfHandle(int32_t Handle);
int32_t SendMessage(int32_t Wnd, int32_t Msg, int32_t WParam, const Variant& LParam);
bool PostMessage(int32_t Wnd, int32_t Msg, int32_t WParam, const Variant& LParam);
// The top-level window whose class is ClassName and, when WindowName is not
// empty, whose caption is WindowName (both in any case); 0 when none.
int32_t FindWindow(const std::string& ClassName, const std::string& WindowName);
// The window's caption, at most 259 characters; "" for no window.
std::string GetWindowText(int32_t Wnd);

} // namespace kelvscript
