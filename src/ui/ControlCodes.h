// The control codes of IRC text as the console reads them: the parser that
// cuts a text into styled runs, the stripper, and the colour helpers.
//
// Codes: 2 bold; 3 palette colour ("\003" F[F][,B[B]]); 4 24-bit colour
// ("\004" [#]RRGGBB[,RRGGBB]); 15 plain (bold, italic, underline and colours
// off, reverse stays); 22 reverse; 29 italic; 31 underline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Colors.h"

using platform::TColor;

// Bits of a run's font style.
using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;

constexpr char kBoldCode = '\x02';
constexpr char kPaletteCode = '\x03';
constexpr char kRGBCode = '\x04';
constexpr char kPlainCode = '\x0F';
constexpr char kReverseCode = '\x16';
constexpr char kItalicCode = '\x1D';
constexpr char kUnderlineCode = '\x1F';

// One run of a parsed text: a stretch of the text between codes, with the
// style the codes before it set. Positions are byte offsets into the text.
struct TStyledRun {
    uint32_t TextStart = 0;  // the run's characters: Text[TextStart, TextStart + TextLen)
    uint32_t TextLen = 0;
    // The colour code that opened the run, as written in the text from
    // CodeStart (CodeLen bytes, a "#" after code 4 included); CodeLen 0 when
    // no colour code applies.
    uint32_t CodeStart = 0;
    uint8_t CodeLen = 0;
    TFontStyles Style = 0;
    bool Reverse = false;
    // Explicit colours; 0 means none (see CodeText for an explicit black
    // background).
    TColor ForeColor = 0;
    TColor BackColor = 0;
};

// Cuts Text at its codes into runs (at least one, possibly empty): every code
// ends the current run and opens the next. Digits and commas that do not form
// a valid colour stay in the text.
void ParseControlCodes(std::string_view text, std::vector<TStyledRun>& runs);

// The colour code that opened Run as it is copied: "\003" plus the digits
// taken (and "," plus the background digits), or "\004" plus six hexadecimal
// digits (and "," plus six more), without a "#"; empty when none applies.
std::string CodeTextOf(std::string_view text, const TStyledRun& run);
// CodeText holds a comma: an explicit background, black when BackColor is 0.
bool CodeTextHasComma(std::string_view text, const TStyledRun& run);

// Text without the codes 2, 3 (with up to two digits, and a comma with one or
// two digits after at least one digit), 4 (with six hexadecimal digits, and a
// comma with six more), 15, 29 and 31. Code 22 and a "#" after code 4 stay.
std::string StripCodes(std::string_view text);

// The colour of RRGGBB (red in the lowest byte of the result).
TColor RGBTextToColor(std::string_view text);
// The sum of digit * 16^place over "0"-"9" and "A"-"F" (the last character
// is place 0); other characters count as 0.
int HexDigitsToInt(std::string_view text);
