/*
 * Carries the switch bar's colours and looks between a profile and a live bar. Colours travel as
 * one array indexed by the [TaskCols] key, so the readers, the writer and both bar functions have
 * to agree on what each index means. Changing a bar takes two steps: read a set from the profile,
 * then apply it.
 */
#include "ui/TaskbarSettings.h"

#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "ui/KelvSwitchbar.h"
#include "utils/ExtFuncs.h"

// Keys 0, 1 and 9 reach the default branch, so bar, plain button and plain border share one blend;
// a key outside 0 to 12 gets it too.
platform::TColor SwitchBarColourDefault(int Key)
{
    switch (Key) {
    case 2: return 13811126;
    case 3: return 14210516;
    case 4: return 11899525;
    case 5: return BlendColors(platform::clBtnText, platform::clWindow, 55);
    case 6:
    case 7: return platform::clBtnText;
    case 8: return platform::clWindow;
    case 10:
    case 11:
    case 12: return 6956042;
    default: return BlendColors(platform::clBtnFace, platform::clWindow, 55);
    }
}

TSwitchBarColours DefaultSwitchBarColours()
{
    TSwitchBarColours c{};
    for (int key = 0; key < SwitchBarColourCount; ++key)
        c[size_t(key)] = SwitchBarColourDefault(key);
    return c;
}

TSwitchBarColours ReadSwitchBarColours(const TUserProfile& Profile)
{
    TSwitchBarColours c{};
    // Defaults are chosen key by key, so a partly filled section mixes stored and default colours.
    for (int key = 0; key < SwitchBarColourCount; ++key)
        c[size_t(key)] = Profile.ReadInteger("TaskCols", rtl::IntToStr(key), SwitchBarColourDefault(key));
    return c;
}

void WriteSwitchBarColours(TUserProfile& Profile, const TSwitchBarColours& Colours)
{
    for (int key = 0; key < SwitchBarColourCount; ++key)
        Profile.WriteInteger("TaskCols", rtl::IntToStr(key), Colours[size_t(key)]);
}

void ApplySwitchBarColours(TKelvSwitchbar& Bar, const TSwitchBarColours& c)
{
    TFlatColors& f = Bar.FlatColors();
    // Colour 0 goes to two places, and SwitchBarColoursOf reads back only the one in the flat
    // colours, so both must be set together.
    Bar.SetColor(c[0]);
    f.color = c[0];
    f.BtnNormal = c[1];
    f.BtnHot = c[2];
    f.BtnDown = c[3];
    f.BtnHotDown = c[4];
    f.FontNormal = c[5];
    f.FontHot = c[6];
    f.FontDown = c[7];
    f.FontHotDown = c[8];
    f.BorderNormal = c[9];
    f.BorderHot = c[10];
    f.BorderDown = c[11];
    f.BorderHotDown = c[12];
    Bar.update();
}

TSwitchBarColours SwitchBarColoursOf(TKelvSwitchbar& Bar)
{
    const TFlatColors& f = Bar.FlatColors();
    // The list is positional and all its elements have one type: a swapped pair would still
    // compile, but would no longer mirror the indices in ApplySwitchBarColours.
    return {f.color,      f.BtnNormal, f.BtnHot,     f.BtnDown,      f.BtnHotDown,   f.FontNormal,   f.FontHot,
            f.FontDown,   f.FontHotDown, f.BorderNormal, f.BorderHot, f.BorderDown, f.BorderHotDown};
}

TSwitchBarLooks ReadSwitchBarLooks(const TUserProfile& Profile)
{
    TSwitchBarLooks l;
    l.Flat = Profile.ReadKey(kTaskbarFlat);
    l.DitherDown = Profile.ReadKey(kTaskDitherDown);
    l.HotTrack = Profile.ReadKey(kTaskBarHot);
    l.Stretch = Profile.ReadKey(kTaskStretch);
    return l;
}

void ApplySwitchBarLooks(TKelvSwitchbar& Bar, const TSwitchBarLooks& Looks)
{
    Bar.SetDitherButtons(Looks.DitherDown);
    Bar.SetFlat(Looks.Flat);
    Bar.SetHotTrack(Looks.HotTrack);
    Bar.SetStretchButtons(Looks.Stretch);
    Bar.update();
}
