// The script functions on channels and users, windows and output (unit
// "kelvIRCScript"; RAI2IRCScript.h registers them). A channel is joined when
// the session's channel list holds it; the functions on a channel that is
// not joined give their empty value and do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/FileFilter.h"

class TServer;
class TIRCUser;

namespace kelvscript {

// ---- channels and members ------------------------------------------------------
// The joined channels in list order, each line ended by CR LF.
std::string GetChannels(TServer& Server);
std::string GetTopic(TServer& Server, const std::string& Channel);
std::string GetChanModes(TServer& Server, const std::string& Channel);
int32_t GetchanLimit(TServer& Server, const std::string& Channel);
std::string GetChanKey(TServer& Server, const std::string& Channel);
int32_t GetUserCount(TServer& Server, const std::string& Channel);
// Members carrying that mode; a member with several counts in each.
int32_t GetOwnerCount(TServer& Server, const std::string& Channel);
int32_t GetOpCount(TServer& Server, const std::string& Channel);
int32_t GetSubopCount(TServer& Server, const std::string& Channel);
int32_t GetVoiceCount(TServer& Server, const std::string& Channel);
// Members without any mode.
int32_t GetNormalCount(TServer& Server, const std::string& Channel);
// The nick comes before the channel.
bool IsOn(TServer& Server, const std::string& Nick, const std::string& Channel);
bool IsOp(TServer& Server, const std::string& Nick, const std::string& Channel);
bool IsVoice(TServer& Server, const std::string& Nick, const std::string& Channel);
bool IsSubop(TServer& Server, const std::string& Nick, const std::string& Channel);
bool IsOwner(TServer& Server, const std::string& Nick, const std::string& Channel);
bool IsReg(TServer& Server, const std::string& Nick, const std::string& Channel);

// A new user object with Nick, Address and Level of the session's record;
// null when the session has no record of the nick.
std::unique_ptr<TIRCUser> GetUserInfo(TServer& Server, const std::string& Nick);

// ---- the nick list of a channel's window -----------------------------------------
// Every item without its mode symbol, one per line (CR LF).
std::string GetChanUsers(TServer& Server, const std::string& Channel);
// The items as shown.
std::string GetChanUsersEx(TServer& Server, const std::string& Channel);
// The selected items in list order, without mode symbol.
std::string GetSelectedUsers(TServer& Server, const std::string& Channel);
// The index of the last item that is Nick (any case) without its symbol; -1
// when none.
int32_t GetPosition(TServer& Server, const std::string& Channel, const std::string& Nick);
// Colours item Index: each colour a palette number "0".."15", "#RRGGBB" or
// "RRGGBB"; "-1" (or a colour that is none of these) leaves it unchanged.
void cline(TServer& Server, const std::string& Channel, const std::string& TextColour,
           const std::string& BackColour, int32_t Index);
// A colour of cline: true and Colour set for a palette number or RRGGBB.
bool ParseScriptColour(const std::string& Text, int32_t& Colour);

// ---- acting on users -----------------------------------------------------------
void Ban(TServer& Server, const std::string& Channel, const std::string& Nick, int32_t MaskType);
// An ignore of the kinds Flags names for the nick's mask by MaskType (asked
// by WHOIS when the address is unknown).
void Ignore(TServer& Server, const std::string& Nick, const std::string& Flags, int32_t MaskType);
// Some entry of the session profile's ignore list matches Address.
bool IgnoreMatch(TServer& Server, const std::string& Address);
// Adds Mask with the kind Letters to that list in memory; false when the
// mask is listed already.
bool IgnoreMatchEx(TServer& Server, const std::string& Mask, const std::string& Letters);
std::string CreateHostmask(const std::string& Address, int32_t MaskType);
bool MatchHost(const std::string& Mask, const std::string& Host);

// ---- output ----------------------------------------------------------------------
// The line Text in Colour (a palette number or a hexadecimal colour, with or
// without "#"), ended by the bare code character; Colour that is neither
// gives Text alone.
std::string ColouredLine(const std::string& Colour, const std::string& Text);
void Echo(const std::string& Colour, const std::string& Spare, const std::string& Target,
          const std::string& Text, int32_t Server);
// LineType outside the console's types prints a normal line.
void EchoEx(int32_t LineType, const std::string& Spare, const std::string& Target,
            const std::string& Text, int32_t Server);

// ---- windows -------------------------------------------------------------------
// The caption animations of a joined channel's window; FlashTopic does
// nothing when the channel has no topic.
void FlashTopic(TServer& Server, const std::string& Channel);
void ScrollTopic(TServer& Server, const std::string& Channel);
// The channel properties of the joined channel Name of the script's
// session; without one, of the last active chat window when it shows a
// channel.
void Channel(const std::string& Name);
void AddFavorite(const std::string& Name, const std::string& Description, const std::string& Network,
                 bool Direct);
// The application's and the main window's icon, when the file exists.
void SetIcon(const std::string& FileName);
void SetTitle(const std::string& Text);
// The caption of the session's window named Window (of a DCC file's
// transfer form); nothing when there is none.
void SetCaption(TServer& Server, const std::string& Window, const std::string& Caption);
// The window list's close: "-s", "-m", "-c", "=nick" or a window name; of
// the active window's session (Close) or the given one.
void Close(const std::string& Window);
void CloseEx(TServer& Server, const std::string& Window);
// The window of that name (a name with "." is the status window).
void minimize(const std::string& Window);
void minimizeEx(TServer& Server, const std::string& Window);
void maximize(const std::string& Window);
void maximizeEx(TServer& Server, const std::string& Window);
void restore(const std::string& Window);
void restoreEx(TServer& Server, const std::string& Window);
void tile();
void Cascade();
// 0 channel, 1 query, 2 DCC chat, 3 DCC file, 4 status, 5 none.
int32_t GetActiveWindowType();
std::string GetStyle();

// ---- the colour set ------------------------------------------------------------
constexpr int ColourSlotCount = 30;
// Slot's colour of the current profile's [ColorSet] (its own default for a
// missing key) as a control code; empty for a slot outside 0..29.
std::string GetBCol(int32_t Slot);
std::string GetBColPref(int32_t Slot);
std::string GetCol(int32_t Slot);
int32_t GetSysColors();

// ---- dialogs (modal; events of the session run while one is open) -------------------
// The entered text; Default when cancelled.
std::string PromptEx(const std::string& Prompt, const std::string& Caption, const std::string& Default);
std::string Prompt(const std::string& Text);
// A file-open dialog; the chosen file's full name, empty when cancelled.
// Filter pairs description and patterns: "Scripts|*.ops|All|*.*".
std::string hFile(const std::string& Title, const std::string& FileName, const std::string& Filter);
std::string Dir(const std::string& Title, const std::string& FileName, const std::string& Filter);
// A folder dialog starting in Folder; the chosen folder, empty when cancelled.
std::string sDir(const std::string& Title, const std::string& Folder);
using vcl::QtFileFilter;

} // namespace kelvscript
