// Line types and their colours: the console's colour of each line type
// (TColors), the colour set of a profile's [ColorSet] section (TColorSet),
// the six built-in schemes and LoadColorSet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Colors.h"
#include "rtl/System.h"
#include "utils/LineTypes.h"

class TUserProfile;

using platform::TColor;

// The colour of each line type and of time stamps in one console.
class TColors : public rtl::TObject {
    RTL_CLASS(TColors, rtl::TObject)
public:
    // The console's defaults.
    TColors() = default;

    TColor Wallops = platform::clMaroon;
    TColor Part = platform::clGreen;
    TColor Info = platform::clNavy;
    TColor Action = platform::clPurple;
    TColor Topic = platform::clGreen;
    TColor Join = platform::clGreen;
    TColor Normal = platform::clWindowText;
    TColor Nick = platform::clGreen;
    TColor CTCP = platform::clRed;
    TColor Info2 = platform::clGreen;
    TColor Other = platform::clMaroon;
    TColor Quit = platform::clNavy;
    TColor Kick = platform::clGreen;
    TColor Mode = platform::clGreen;
    TColor Hightlight = platform::clMaroon;
    TColor Notify = platform::clNavy;
    TColor Notice = platform::clMaroon;
    TColor Own = platform::clWindowText;
    TColor Invite = platform::clGreen;
    TColor Whois = platform::clWindowText;
    TColor TimeStamp = platform::clAppWorkSpace;
    TColor Server = platform::clNavy;
    TColor Error = platform::clRed;
    TColor DCC = platform::HexRGB(0xFF8000);
    TColor Info3 = platform::clWindowText;
    TColor snippet = platform::clAppWorkSpace;

    void Assign(const TColors& Source);
    // The colour a line of type Kind takes; a value above ltSnippet takes Normal.
    TColor LineTypeColor(int Kind) const;
    TColor& LineTypeColorRef(int Kind);

    // The properties in published order, by name (for scripts).
    static const std::array<std::string_view, 26>& PublishedNames();
    // The property named Name (without regard to case), or nullptr.
    TColor* FindProperty(std::string_view Name);
};

// The colours of [ColorSet], in the order of its keys.
struct TColorSet {
    TColor wallops, part, info, action, topic, join, normal, nick, ctcp, info2, info3, other,
        quit, kick, mode, highlight, notify, notice, own, invite, whois, timestamp, server,
        error, dcc, Nicklist, NicklistText, Commandline, CommandlineText, AViewer, AllNicks,
        OwnNick, InactiveWindows, Snippet;
};

constexpr int ColorSetCount = 34;
// The [ColorSet] key of each field, in field order.
extern const std::array<std::string_view, ColorSetCount> ColorSetKeys;
// Field Index (0-based, in key order).
TColor& ColorSetField(TColorSet& Set, int Index);
TColor ColorSetField(const TColorSet& Set, int Index);
// The default of a missing [ColorSet] key.
extern const TColorSet ColorSetKeyDefaults;

// The built-in schemes, in table order, and the names the colour page offers.
constexpr int ColorSchemeCount = 6;
constexpr int csFactorySettings = 0;
constexpr int csFactorySettingsHighColour = 4;
extern const std::array<TColorSet, ColorSchemeCount> BuiltInColorSchemes;
extern const std::array<std::string_view, ColorSchemeCount> ColorSchemeNames;

// Record := the built-in scheme for the screen (table 4 above 15 bits per
// pixel, else table 0); when the profile's file exists and has a [ColorSet]
// section, every key of it (a missing key takes its own default).
void LoadColorSet(const TUserProfile& Profile, TColorSet& ColorSet);
// The same for a screen of ScreenDepth bits per pixel.
void LoadColorSet(const TUserProfile& Profile, TColorSet& ColorSet, int ScreenDepth);
// Bits per pixel of the primary screen (32 when there is none).
int ScreenColorDepth();
// The 26 line colours of Set into Colors (highlight feeds Hightlight,
// Snippet feeds snippet).
void ColorSetToColors(const TColorSet& Set, TColors& Colors);

// The control code that writes Color: "\003" and the palette number for one
// of the 16 palette colours (compared as stored), else "\004" and RRGGBB in
// upper-case hexadecimal of the resolved colour.
std::string ColorToCodeText(TColor Color);
