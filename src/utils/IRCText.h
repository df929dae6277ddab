// Small stateless routines about IRC text: the 16-colour palette and the
// colour codes, trimming, quoted splitting, socket error texts, numbered
// interface texts and nick prefixes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Colors.h"

namespace rtl {
class TStringList;
}

using platform::TColor;

// Colour control codes: 3 a palette number, 4 the client's own 24-bit colour.
constexpr char kColorCode = '\x03';
constexpr char kRGBColorCode = '\x04';

// The IRC palette, indexed by colour number (red in the lowest byte).
extern const TColor IRCPalette[16];

// Upper-case hexadecimal digits only; anything else raises EConvertError.
int HexToInt(std::string_view s);
// A palette number "0".."15", or RRGGBB with an optional "#". The empty text,
// and a text that names no colour, give the window-text colour.
TColor ColorSpecToColor(std::string_view colorText);
void MakeColorCode(std::string_view colorText, std::string& code);
void ColorCodeCharForSpec(std::string_view colorText, char& c);
void ColorToCode(TColor color, std::string& code);
void ColorCodeCharFor(TColor color, char& c);
// The palette number of Color, or -1.
int PaletteIndexOf(TColor color);

// Strips leading bytes up to the first attribute code (2, 3, 4, 15, 29, 31)
// or byte 33..255, then trailing bytes below 33.
void TrimNonPrintable(std::string_view s, std::string& result);
// Size of the first file matching FileName without regard to case ("*" and
// "?" are wildcards); 0 for none and for a folder.
int64_t GetFileSizeByName(const std::string& fileName);
// Appends the Sep-separated fields of S to List, joining "quoted runs".
void SplitQuoted(std::string_view s, char sep, rtl::TStringList& list);
// Sub occurs in S, ignoring ASCII case; false for an empty Sub.
bool ContainsNoCase(std::string_view s, std::string_view sub);
// Prints "* /Command Syntax" in the active window.
void EchoCommandUsage(const std::string& command, const std::string& syntax);
// Winsock numbering; "Undocumented error" for an unknown code.
void SocketErrorText(int code, std::string& text);
// No language module is loaded: Text := Default.
void LangStr(int id, const std::string& def, std::string& text);
// S without one leading "%", "+", "." or "@".
void StripNickPrefix(std::string_view s, std::string& result);
