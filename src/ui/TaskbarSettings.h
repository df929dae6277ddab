// The window switch bar's settings as a profile keeps them: its four looks
// ([DISPLAY]) and its thirteen colours ([TaskCols] "0" to "12") with their
// defaults, for the main window's bar and the taskbar page's sample alike.
#pragma once

#include <array>

#include "platform/Colors.h"

class TKelvSwitchbar;
class TUserProfile;

// In key order: the bar; the buttons normal, hot, down, hot and down; their
// texts in the same four states; their borders in the same four states.
constexpr int SwitchBarColourCount = 13;
using TSwitchBarColours = std::array<platform::TColor, SwitchBarColourCount>;

// The default of [TaskCols] Key (0 to 12): the system colours blended with
// the window colour for the plain states, fixed colours for the others.
platform::TColor SwitchBarColourDefault(int Key);
TSwitchBarColours DefaultSwitchBarColours();
// Each colour from [TaskCols] with its default.
TSwitchBarColours ReadSwitchBarColours(const TUserProfile& Profile);
void WriteSwitchBarColours(TUserProfile& Profile, const TSwitchBarColours& Colours);
// The bar's colour and its flat colours; repaints.
void ApplySwitchBarColours(TKelvSwitchbar& Bar, const TSwitchBarColours& Colours);
TSwitchBarColours SwitchBarColoursOf(TKelvSwitchbar& Bar);

struct TSwitchBarLooks {
    bool Flat = false;       // [DISPLAY] TaskbarFlat
    bool DitherDown = false; // [DISPLAY] taskditherdown
    bool HotTrack = false;   // [DISPLAY] TaskBarHot
    bool Stretch = false;    // [DISPLAY] TaskStretch
};
TSwitchBarLooks ReadSwitchBarLooks(const TUserProfile& Profile);
void ApplySwitchBarLooks(TKelvSwitchbar& Bar, const TSwitchBarLooks& Looks);
