// Free routines shared by the client and the setup program: text, time and
// formatting helpers; system, command-line, registry, file, clipboard and
// waiting helpers; URLs and wildcard search. Positions are 1-based where a
// routine says so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Colors.h"
#include "platform/TimeZone.h"
#include "rtl/Classes.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "rtl/Timer.h"

class QFontMetrics;

// ============================================================================
// Text
// ============================================================================

// Appends every field of S separated by Sep to List (List is not cleared):
// "a,b" gives "a", "b"; a trailing Sep gives a last empty field; an empty S
// gives one empty field. An empty Sep gives S as one field.
void SplitText(std::string_view s, std::string_view sep, rtl::TStrings& list);
// 1-based position of the first Sub in S at or after Start; 0 when absent,
// when Start < 1 or when S or Sub is empty.
int PosFrom(std::string_view s, std::string_view sub, int start);
// 1-based position of the last Ch in S at or before Start (0 = the end); 0
// when none, when S is empty or when Start is negative or beyond its end.
int LastCharPos(std::string_view s, char ch, int start);
// Sub occurs in S, ignoring ASCII case; false for an empty Sub.
bool ContainsTextNoCase(std::string_view s, std::string_view sub);
// S behind the first occurrence of Sub; empty when Sub does not occur.
std::string TextAfter(std::string_view s, std::string_view sub);
// S behind its last "/"; empty when there is none.
std::string TextAfterLastSlash(std::string_view s);
// S without the single or double quotes that enclose it.
std::string Unquote(std::string_view s);
// Longer than MaxLen: the first MaxLen - 1 bytes (never ending inside a UTF-8
// sequence), trimmed, plus "..."; otherwise S.
std::string TruncateText(std::string_view s, int maxLen);
// S without up to two leading "-" or "/".
std::string StripSwitchChars(std::string_view s);
// S := List[Index] when Index is in range; otherwise S is left unchanged.
void GetListItemIfValid(const rtl::TStrings& list, int index, std::string& s);
// S converts to a 32-bit integer (decimal with a sign, or hexadecimal after "$").
bool IsInteger(std::string_view s);
// "True" or "False".
std::string BoolToText(bool b);
// True for a yes word ("on", "yes", "1", "up", ...), false for a no word
// ("off", "no", "0", "down", ...), Default otherwise; case is ignored.
bool TextToBool(std::string_view s, bool def);
// S without the characters not allowed in file names (codes 0 to 31 and
// " \ * / : < > ? |), trimmed, without trailing blanks, ",", "-" and ".".
std::string MakeSafeFileName(std::string_view s);
// As MakeSafeFileName, but a character not allowed becomes "%" and its
// decimal code (":" gives "%58").
std::string EncodeSafeFileName(std::string_view s);
// Fmt with "%1" ... "%99" replaced by Args in one pass (an insert is never
// expanded again; a missing argument gives nothing; a "!format!" after the
// number is skipped). "%0" ends the text; "%" before any other character
// gives that character ("%%" is "%").
std::string FormatMessageText(std::string_view fmt, const std::vector<std::string>& args);
// "a.b.c.d" as a * 2^24 + b * 2^16 + c * 2^8 + d (host order; 0 when a part
// is not an integer). Other numeric address forms ("127.1", "0x7f000001")
// give the network-order value of the address; anything else gives 0.
uint32_t DottedIPToLong(std::string_view s);

// ============================================================================
// Time
// ============================================================================

// "Mon Jan 5 09:03:07 2004".
std::string FormatAscTime(rtl::TDateTime dateTime);
// "st", "nd", "rd" or "th" for a day of the month.
std::string DayOrdinalSuffix(int day);
// DayOrdinalSuffix of today.
std::string GetDayOrdinalSuffix();
// Seconds since 1970-01-01 00:00 (no zone conversion).
double DateTimeToUnixTime(rtl::TDateTime dateTime);
// 1970-01-01 + Seconds; unless AsUTC, converted from UTC to the local time of
// that instant.
rtl::TDateTime DateTimeFromUnixTime(bool asUTC, double seconds);
// Local time converted to UTC with the zone's current offset: Bias in
// standard time and in a zone without daylight saving, Bias + DaylightBias
// in daylight time.
rtl::TDateTime LocalToUTC(rtl::TDateTime dateTime, const platform::TTimeZoneInfo& zone);
// The same with the zone in force now.
rtl::TDateTime LocalToUTC(rtl::TDateTime dateTime);
// The current time in UTC.
rtl::TDateTime GetUTCNow();
// The zone's name in its current state (the standard name in a zone without
// daylight saving), as the system gives it.
std::string CurrentZoneName(const platform::TTimeZoneInfo& zone);
// Name with "GMT Daylight Time" (any case) shown as "British Summer Time".
std::string TimeZoneDisplayName(std::string_view name);
// The initials of a name of several words, or the whole name, upper-cased;
// "GDT" becomes "BST" ("W. Europe Standard Time" gives "WEST").
std::string AbbreviateZoneName(std::string_view name);
// The current zone's name (TimeZoneDisplayName of CurrentZoneName).
std::string GetTimeZoneName();
// The current zone's name abbreviated (AbbreviateZoneName of CurrentZoneName).
std::string GetTimeZoneAbbrev();
// "@" plus the internet time (beats from UTC+1) of UTCTime with Decimals
// decimals (0 to 9), the integer part three digits ("@500", "@000.00").
std::string FormatInternetTime(int decimals, rtl::TDateTime utcTime);
// The internet time now, "@" plus three digits.
std::string GetInternetTime();

// ============================================================================
// Formatting
// ============================================================================

// "1024 Bytes", "1.00 KB", "1,024.00 MB", ... with the separators of the
// user's locale.
std::string FormatByteSize(int64_t size);
// "1 day 2 hrs 3 mins 4 secs" (short) or "1 day 2 hours 3 minutes 4 seconds"
// (long); empty below one second and for a negative duration.
std::string FormatDuration(bool longNames, double milliseconds);
// Per channel Color1 * (255 - Alpha) div 256 + Color2 * Alpha div 256, both
// colours resolved to RGB first; Alpha is clamped to 0..255.
platform::TColor BlendColors(platform::TColor color1, platform::TColor color2, int alpha);

// Styles of EllipsizeText.
constexpr int EllipsisEnd = 0;
constexpr int EllipsisPath = 1;
// Text shortened with "..." to fit Width pixels in the font of Metrics:
// EllipsisEnd cuts its end; EllipsisPath keeps the last path component (after
// the last "\" or "/") whole and cuts the part before it, falling back to the
// end ellipsis when even that does not fit. Empty for no Metrics, an empty
// Text or Width <= 0.
std::string EllipsizeText(const QFontMetrics* metrics, std::string_view text, int width, int style);

// ============================================================================
// Operating system
// ============================================================================

// Windows version codes. This system is none of them: GetOSVersion gives
// OSUnknown.
constexpr uint8_t OSUnknown = 0;
constexpr uint8_t OSWin95 = 1;
constexpr uint8_t OSWin95SR2 = 2;
constexpr uint8_t OSWin98 = 3;
constexpr uint8_t OSWin98SE = 4;
constexpr uint8_t OSWinME = 5;
constexpr uint8_t OSWinNT = 6;
constexpr uint8_t OSWin2k = 7;
constexpr uint8_t OSWinXP = 8;

class TOSInfo {
public:
    // The Windows version code of the running system (OSUnknown here).
    uint8_t GetOSVersion() const;
};

uint8_t GetOSVersionCode();
// "Windows 95" ... "Windows XP", "Unknown" for 0, "OS Unknown" for a code
// whose low 7 bits are beyond 8.
std::string OSVersionLongName(uint8_t code);
// "Win95" ... "WinXP", "Unknown" for 0, "OS Unknown" beyond 8.
std::string OSVersionShortName(uint8_t code);
std::string GetOSLongName();
std::string GetOSShortName();
// Bits per pixel of the primary screen; 24 when there is no screen.
int GetScreenColorDepth();
// GetScreenColorDepth() > 15.
bool IsHighColorDisplay();
// Name is a font family of the system (compared without case).
bool IsFontInstalled(std::string_view name);
// There are no Windows and system folders here: both give "".
std::string GetWindowsFolder();
std::string GetSystemFolder();
// $TMPDIR, else "/tmp", with a trailing "/".
std::string GetTempFolder();
// The host name; empty on failure.
std::string GetComputerNameText();
// The login name of the user running the program; empty on failure.
std::string GetUserNameText();
// The English name of the user's language ("English", "German", ...).
std::string GetUserLanguageName();

// Shell folder numbers of GetSpecialFolderPath.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_FAVORITES = 0x0006;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_STARTMENU = 0x000B;
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_COMMON_STARTUP = 0x0018;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_INTERNET_CACHE = 0x0020;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;

// Path := the folder of the desktop that plays the part of shell folder
// FolderId (without a trailing "/"): desktop, documents, music, videos,
// pictures, home, fonts, the applications folder for the programs and start
// menu folders, the autostart folder for startup, $XDG_DATA_HOME for the
// application data folders, the cache for the internet cache, and
// $XDG_DATA_HOME/Kelvarn/Favorites for favourites; the common folders are
// the system's ("/usr/share/applications", "/etc/xdg/autostart",
// "/usr/share"). Path is unchanged for any other number.
void GetSpecialFolderPath(int folderId, std::string& path);
// There is no quick-launch folder here: Path is left unchanged.
void GetQuickLaunchFolder(std::string& path);

// ============================================================================
// Command line
// ============================================================================

// The program's command-line parameters, without the program name.
std::vector<std::string> CommandLineParams();
// Some parameter equals Name, both lower-cased after StripSwitchChars, so
// "/NoRegister", "--noregister" and "-noregister" all match "noregister";
// false for an empty Name.
bool HasSwitch(std::string_view name, const std::vector<std::string>& params);
bool HasSwitch(std::string_view name);
// Value := the parameter after each parameter that matches Name as in
// HasSwitch (the last such match wins); unchanged when a match is the last
// parameter or there is none.
void GetSwitchValue(std::string_view name, std::string& value, const std::vector<std::string>& params);
void GetSwitchValue(std::string_view name, std::string& value);

// ============================================================================
// Registry
// ============================================================================

// Each opens the key "\" + Key under Root, creating it when it does not
// exist, and reports every failure by its result.
bool RegistryCreateKey(rtl::HKEY root, const std::string& key);
bool RegistryWriteString(rtl::HKEY root, const std::string& key, const std::string& name, const std::string& value);
// Size bytes of Buffer as a binary value.
bool RegistryWriteBinary(rtl::HKEY root, const std::string& key, const std::string& name, int size,
                         const void* buffer);
// Value := the string value, "" when the key exists without it; Default
// when the key cannot be opened or the value is not a string.
void RegistryReadString(rtl::HKEY root, const std::string& key, const std::string& name, std::string& value,
                        const std::string& def);
bool RegistryDeleteValue(rtl::HKEY root, const std::string& key, const std::string& name);
// Deletes Key (below Root) with its sub-keys; true when it is gone
// afterwards, also when it did not exist. A root is never deleted.
bool RegistryDeleteKey(rtl::HKEY root, const std::string& key);

struct TFileTypeRec {
    std::string Description;
    std::string Extension; // without "."
    std::string ProgramPath;
    std::string Verb;
    std::string IconFile;
    std::string Command;
    int IconIndex = 0;
};
// Under HKEY_CLASSES_ROOT: "." + Extension = Extension + "file";
// Extension + "file" = Description; its "DefaultIcon" = IconFile + "," +
// IconIndex; its "Shell\" + Verb + "\command" = Command, or when that is
// empty, ProgramPath and %1 each in double quotes, separated by a blank.
// False on any failure.
bool RegisterFileType(const TFileTypeRec& rec);

// ============================================================================
// Files and folders
// ============================================================================

// The folders of the installation (start-up registers the data root and the
// program's folder). DeleteFolder deletes only inside them.
void SetInstallationFolders(const std::vector<std::string>& folders);
std::vector<std::string> InstallationFolders();
// Deletes the folder tree Path: entries and sub-folders of every kind, write
// protection cleared where it blocks the deletion. Symbolic links are
// removed, never followed (the target of a link survives). The running
// program's own file is kept, and so are the folders that hold it. Raises
// rtl::EInOutError with the system's message on a failure, and refuses
// (with EInOutError) "/", the home folder and its ancestors, and any Path
// that is not an installation folder or inside one.
void DeleteFolder(const std::string& path);
// The checks of DeleteFolder alone: raises its refusal for Path, or returns
// the entry it would delete (the folders on the way resolved, a link at the
// end kept).
std::string CheckDeletableFolder(const std::string& path);
// Appends Folder + name of every file of Folder whose name contains Part
// (without case); with Recurse, then the same for every sub-folder, depth
// first. Names beginning with "." are skipped; each folder's entries in name
// order; links to folders are not followed.
void FindFilesContaining(const std::string& folder, std::string_view part, rtl::TStrings& list, bool recurse);
// Appends Folder + name of every file of Folder (not folders, not names
// beginning with ".").
void ListFilesInFolder(const std::string& folder, rtl::TStrings& list);
// List := every file of Folder; false when the folder does not exist.
bool GetFolderFiles(const std::string& folder, rtl::TStrings& list);
// List := the files of the mask's folder whose whole name matches its name
// part ("*" and "?", without case; "*.*" and an empty name part match every
// file), so "*.thm" lists "a.thm" but not "a.thm.bak"; false when the folder
// does not exist.
bool GetFilesByMask(const std::string& mask, rtl::TStrings& list);

// ============================================================================
// Shortcuts
// ============================================================================

// A shortcut as a desktop entry: LinkFile (".desktop") starts Target with
// Arguments in WorkDir; Description is its comment. A Target that is not a
// program opens through the desktop (xdg-open). IconPath names an icon
// file or a themed icon (none when empty); ShowCmd, IconIndex and HotKey
// have no form in a desktop entry and are ignored.
struct TShortcutRec {
    std::string LinkFile, Target, WorkDir, Arguments, Description, IconPath;
    uint16_t ShowCmd = 0, IconIndex = 0, HotKey = 0;
};
class EShortcutError : public rtl::Exception {
    RTL_CLASS(EShortcutError, rtl::Exception)
public:
    using Exception::Exception;
    RTL_RAISE_COPY
};
// Writes the entry (its folder made when missing), executable by its owner
// as launchers must be; raises EShortcutError "Unable to create shortcut"
// when it cannot be saved.
void CreateShortcut(const TShortcutRec& rec);
// One argument of a desktop entry's Exec line (quoted only when it must
// be, "%" doubled, as the key file stores it).
std::string DesktopExecArgument(const std::string& Arg);

// ============================================================================
// Clipboard
// ============================================================================

// Puts S on the clipboard as plain text; false when there is no clipboard.
bool SetClipboardText(const std::string& s);
// The clipboard's text, CR LF, then S (an empty clipboard gives CR LF and
// S); false on any failure.
bool AppendClipboardText(const std::string& s);

// ============================================================================
// Waiting
// ============================================================================

// One pending WaitThenCall: its timer and the procedure the timer calls.
class TSleeper {
public:
    TSleeper(std::function<void()> proc, int intervalMs);
    ~TSleeper();
    TSleeper(const TSleeper&) = delete;
    TSleeper& operator=(const TSleeper&) = delete;

    // The timer's handler: stops the timer, then calls Proc when there is one.
    void TimerFired();
    bool Fired() const { return fired_; }

    std::unique_ptr<rtl::TTimer> Timer;
    std::function<void()> Proc;

private:
    bool fired_ = false;
};

// Lets window messages run until a timer of IntervalMs (at least 1) has
// fired and called Proc; every handler may run again inside. Returns without
// calling Proc when the application is terminating.
void WaitThenCall(std::function<void()> proc, int intervalMs);
// Lets window messages run for Milliseconds; returns at once when the
// application is terminating.
void SleepWithMessages(int64_t milliseconds);

// ============================================================================
// Exit
// ============================================================================

// Deletes the running program's own executable and ends the process with
// exit code 0 (output streams flushed; no destructors run).
[[noreturn]] void DeleteSelfAndExit();

// ============================================================================
// URLs and wildcard search
// ============================================================================

// Searches S from the 1-based position |Start| for a stretch matching
// Pattern ("*" any run, "?" one character, "#" one digit); a negative Start
// compares letters without case. Returns the stretch's length and sets
// Start to where it begins; 0 (and Start 0) when nothing matches, also for a
// pattern that matches only the empty text.
int WildcardSearch(std::string_view s, std::string_view pattern, int& start);
// S contains "http://", "www.", "mailto:*@*.*", "*.com", ... (without case).
bool LooksLikeURL(std::string_view s);
// Hands a URL from text (typed or received) to the launcher: trimmed, one
// leading "'" or "(" and one trailing "'" or ")" removed. A bare host under
// a known domain (".com", ".org", ...) gets "http://", a bare mail address
// "mailto:"; a "www." or "news." host gets "http://", an "ftp." host
// "ftp://". Only http, https, ftp, irc, mailto, news and telnet URLs are
// opened; anything else (other schemes, paths, program names, text with
// control characters) is not. Never opens a local file. True when the URL
// was handed over.
bool OpenURL(std::string_view s);
// The encoded URL OpenURL would hand over for S; empty when it would open
// nothing.
std::string CheckedURL(std::string_view s);
// Opens the existing local file or folder Path with the desktop's default
// application. Only for an explicit command of the user. True when handed
// over.
bool OpenLocalFile(const std::string& path);
// The text between the first "//" and the next "/" (or the end); without
// "//", the text up to its first "/".
std::string GetURLHost(std::string_view url);
// Whole-text, case-sensitive match: "*" any run (also empty), "?" any one
// character.
bool MatchWildcard(std::string_view pattern, std::string_view text);
