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

// ---- text -------------------------------------------------------------------

// Trimming removes control characters and blanks (bytes <= 32).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// ASCII case only: UTF-8 bytes are never changed.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
char LowerChar(char c);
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
// "\" in a stored path is read as "/".
std::string NormalizePath(std::string_view path);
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

} // namespace rtl
