// String, number, date/time and file routines with the class library's rules.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rtl/System.h"

namespace rtl {

// ---- integers -------------------------------------------------------------

std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
// Decimal with an optional sign, or hexadecimal after "$" (or "0x");
// leading blanks are skipped, trailing ones are not allowed. Raises EConvertError.
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);
int64_t StrToInt64Def(std::string_view s, int64_t def);
bool TryStrToInt(std::string_view s, int32_t& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
// Floats with "." as decimal separator. Raises EConvertError.
double StrToFloat(std::string_view s);
bool TryStrToFloat(std::string_view s, double& value);
std::string FloatToStr(double value);

// Currency: a fixed-point number scaled by 10000 (four decimals).
using Currency = int64_t;
constexpr int64_t CurrencyScale = 10000;
// Raises EConvertError for a text that is no number or out of range.
Currency StrToCurr(std::string_view s);
bool TryStrToCurr(std::string_view s, Currency& value);
// Up to four decimals, trailing zeros dropped.
std::string CurrToStr(Currency value);
double CurrToDouble(Currency value);
// Raises EOverflow outside the currency range (and for NaN).
Currency DoubleToCurr(double value);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
// Precision: significant digits (clamped to 2..18); Digits: the minimum
// exponent digits (general, exponent, 0..4) or the decimals (fixed, number,
// currency, 0..18).
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string CurrToStrF(Currency value, TFloatFormat format, int digits);
// Picture formats: up to three sections (positive;negative;zero) of "0",
// "#", ".", ",", "E+", "E-", "e+", "e-" and quoted or other literal text.
std::string FormatFloat(std::string_view format, double value);
std::string FormatCurr(std::string_view format, Currency value);

// ---- text -------------------------------------------------------------------

// Trimming removes control characters and blanks (bytes <= 32).
std::string Trim(std::string_view s);
// Trim's text as a view into s.
std::string_view TrimmedView(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// ASCII case only: UTF-8 bytes are never changed.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
inline char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool SameText(std::string_view a, std::string_view b);
// Letters compare as upper case ("_" sorts after "Z").
int CompareText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
// 1-based position of Sub in S, 0 when absent.
int Pos(std::string_view sub, std::string_view s, int offset = 1);
// 1-based copy of Count characters from Index, clipped to the text.
std::string Copy(std::string_view s, int index, int count);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
std::string QuotedStr(std::string_view s);
// S between Quote characters, each Quote inside doubled.
std::string AnsiQuotedStr(std::string_view s, char quote);
// Reads a text quoted with Quote from the start of Src: the text with its
// doubled quotes made single; Src keeps what follows the closing quote. A
// Src that does not start with Quote gives "" and stays as it is.
std::string AnsiExtractQuotedStr(std::string& src, char quote);
// Every CR, LF and CR LF becomes CR LF.
std::string AdjustLineBreaks(std::string_view s);
// A letter or "_" first, then letters, digits and "_".
bool IsValidIdent(std::string_view s);
// Whether the 1-based Index of S is one of Delimiters.
bool IsDelimiter(std::string_view delimiters, std::string_view s, int index);
bool IsPathDelimiter(std::string_view s, int index);
// 1-based position of the last character of S that is in Delimiters; 0 when none.
int LastDelimiter(std::string_view delimiters, std::string_view s);
std::string StringOfChar(char c, int count);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, unsigned flags);

// One argument of Format: integers, floats, texts and pointers.
using TVarRec = std::variant<int64_t, double, std::string, const void*>;
struct FormatArg {
    TVarRec Value;
    FormatArg(int v) : Value(int64_t(v)) {}
    FormatArg(unsigned v) : Value(int64_t(v)) {}
    FormatArg(long v) : Value(int64_t(v)) {}
    FormatArg(unsigned long v) : Value(int64_t(v)) {}
    FormatArg(long long v) : Value(int64_t(v)) {}
    FormatArg(unsigned long long v) : Value(int64_t(v)) {}
    FormatArg(double v) : Value(v) {}
    FormatArg(const char* v) : Value(std::string(v ? v : "")) {}
    FormatArg(std::string v) : Value(std::move(v)) {}
    FormatArg(std::string_view v) : Value(std::string(v)) {}
    FormatArg(const void* v) : Value(v) {}
};
// The class library's Format: "%" [index ":"] ["-"] [width] ["." prec] type,
// types d u x e f g n m p s; width and precision may be "*". "%%" is "%".
// f n m round half away from zero on 18 significant digits; e writes at
// least three exponent digits. Raises EConvertError for a bad format, a
// missing or mismatched argument, or a width or precision over 2^20.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);
std::string Format(std::string_view fmt, const std::vector<FormatArg>& args);

// ---- date and time ----------------------------------------------------------

// Days since 1899-12-30; the fraction is the time of day. Before 1899-12-30
// the value is negative and its fraction still counts forward (-1.25 is
// 1899-12-29 06:00). Decoding reads values outside 0001-01-01 .. 9999-12-31
// (and NaN, as 1899-12-30) as the nearest end.
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;
constexpr TDateTime UnixDateDelta = 25569.0; // 1970-01-01

struct TFormatSettings {
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dddd, d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    std::string CurrencyString = "$";
    uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    uint8_t NegCurrFormat = 0;   // 0 "($1)", 1 "-$1", 5 "-1$"; others read as 1
    uint8_t CurrencyDecimals = 2;
    std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string LongMonthNames[12] = {"January", "February", "March",     "April",
                                      "May",     "June",     "July",      "August",
                                      "September", "October", "November", "December"};
    std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};
};
extern TFormatSettings FormatSettings;

// The current local time.
TDateTime Now();
TDateTime Date();
TDateTime Time();
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Raise EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);
// The class library's format tokens: c d dd ddd dddd ddddd dddddd aaa aaaa
// m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : and
// quoted text; m right after h or hh means minutes; an hour is on a 12-hour
// clock when am/pm, a/p or ampm follows it (before another hour token).
std::string FormatDateTime(std::string_view fmt, TDateTime dt);
std::string DateTimeToStr(TDateTime dt);
// FormatDateTime that keeps its last text: the same format within the same
// second gives it again. Only for formats of numbers (h n s m d y, no
// milliseconds, names or locale formats) and while the separators stay;
// any other format is formatted each time.
class TSecondFormatter {
public:
    // The text, held until the next call.
    const std::string& Format(std::string_view Fmt, TDateTime Dt);

private:
    std::string fmt_, text_;
    int64_t second_ = 0;
    char dateSep_ = 0, timeSep_ = 0;
    bool valid_ = false;
};
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
// Read with ShortDateFormat's order of day, month and year and its
// separator; a two-digit year is in this century, a missing one is this
// year. Times: h[:n[:s[.z]]] with an optional AM/PM. Raise EConvertError.
TDateTime StrToDate(std::string_view s);
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s);
// The same day Months later (or earlier), clipped to the month's last day;
// the time of day is kept.
TDateTime IncMonth(TDateTime dt, int months);
// Conversions to and from seconds since 1970 (no zone conversion).
TDateTime UnixToDateTime(int64_t seconds);
int64_t DateTimeToUnix(TDateTime dt);

// ---- files ------------------------------------------------------------------

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
int64_t FileSize(const std::string& path);
// "\" in a stored path is read as "/", except within the literal root at
// its start (SetLiteralPathRoot).
std::string NormalizePath(std::string_view path);
// The folder, a path of this system as given (the data root), that
// NormalizePath leaves alone where a path starts with it: a "\" in it is
// part of a name. Empty: none.
void SetLiteralPathRoot(std::string_view root);
std::string ExtractFilePath(std::string_view path);  // with the trailing "/"
std::string ExtractFileDir(std::string_view path);   // without it
std::string ExtractFileName(std::string_view path);
std::string ExtractFileExt(std::string_view path);   // with the "."
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// The existing entry whose name matches each component of Path without regard
// to case; components that do not exist keep their spelling.
std::string FindPathNoCase(std::string_view path);

// File handles: positive ids of files this program opened through FileOpen
// or FileCreate, never the system's descriptors, so no id reaches a file or
// socket opened elsewhere. -1 for failure. At most MaxFileHandles are open.
constexpr int MaxFileHandles = 64;
// Mode: the open modes of Classes.h (fmOpenRead ...); share modes are
// accepted and have no effect.
int FileOpen(const std::string& name, int mode);
int FileCreate(const std::string& name);
// Byte counts, or -1 for a handle that names nothing or a failed call.
int FileRead(int handle, void* buffer, int count);
int FileWrite(int handle, const void* buffer, int count);
// Origin 0 start, 1 current, 2 end; the new position or -1.
int64_t FileSeek(int handle, int64_t offset, int origin);
void FileClose(int handle);
bool IsFileHandle(int handle);

// Attributes as the class library names them. On Linux: read-only is a file
// without the owner's write bit, hidden a name that starts with ".".
enum : int {
    faReadOnly = 1, faHidden = 2, faSysFile = 4, faVolumeID = 8,
    faDirectory = 16, faArchive = 32, faAnyFile = 63
};
// -1 when the file does not exist.
int FileGetAttr(const std::string& name);
// Only faReadOnly changes anything; 0 or the system's error number.
int FileSetAttr(const std::string& name, int attr);

// File dates: local time packed as the class library packs them (seconds
// / 2 in bits 0-4, minutes 5-10, hours 11-15, day 16-20, month 21-24,
// years since 1980 25-31). -1 when the file does not exist.
int32_t FileAge(const std::string& name);
int32_t FileGetDate(int handle);
// 0 or the system's error number.
int FileSetDate(int handle, int32_t age);
TDateTime FileDateToDateTime(int32_t fileDate);
// 0 for a date outside 1980 .. 2107.
int32_t DateTimeToFileDate(TDateTime dt);

// One file found by FindFirst / FindNext. FindHandle is an id of this
// program's search; the whole folder is read at FindFirst.
struct TSearchRec {
    int32_t Time = 0;
    int64_t Size = 0;
    int32_t Attr = 0;
    std::string Name;
    int32_t ExcludeAttr = 0;
    int32_t FindHandle = 0;
};
constexpr int MaxFindHandles = 64;
// Path is a folder and a pattern of "*" and "?" (ASCII case ignored;
// "*.*" matches every name). Entries that are hidden, system or folders
// are left out unless Attr asks for them. 0 on success, else 2 (no file)
// or 18 (no more files), or the system's error number.
int FindFirst(const std::string& path, int attr, TSearchRec& f);
int FindNext(TSearchRec& f);
void FindClose(TSearchRec& f);
// Whether Name matches Pattern the way FindFirst matches it.
bool MatchesFileMask(std::string_view name, std::string_view pattern);

// Drive 0 is the current folder's file system; any other drive -1.
int64_t DiskFree(int drive);
int64_t DiskSize(int drive);

std::string GetCurrentDir();
bool SetCurrentDir(const std::string& dir);
bool CreateDir(const std::string& dir);
bool RemoveDir(const std::string& dir);
// An absolute path with "." and ".." resolved (not links).
std::string ExpandFileName(std::string_view name);
// DestName relative to the folder BaseName names (with its trailing "/").
std::string ExtractRelativePath(std::string_view baseName, std::string_view destName);
// The first of Name, then Name in each folder of the ";"-separated list,
// that exists; "" for none.
std::string FileSearch(std::string_view name, std::string_view dirList);
// The system's text for an error number.
std::string SysErrorMessage(int errorCode);

} // namespace rtl
