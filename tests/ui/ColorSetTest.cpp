// Line types and their colours, the colour set of a profile and the
// built-in schemes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "support/TestFiles.h"
#include "ui/ConsoleTestSupport.h"
#include "ui/StyleColours.h"
#include "utils/IRCText.h"

using namespace platform;

namespace {

// Follows colours from a profile file to the screen: LoadColorSet turns the [ColorSet] section
// into a TColorSet, ColorSetToColors copies that into a TColors, and LineTypeColor picks one
// colour for a line. The fixture gives a test its own temporary folder and writes the ini file
// there, so that a TUserProfile reads real text. The tests without the fixture need no file: they
// compare the built-in schemes, the colours of line types and the code text of colours with fixed
// values.
class ColorSetFiles : public ::testing::Test {
protected:
    // Returns the same path on each call, so a test works with one ini file at a time, and the
    // file has to be written before a profile reads it.
    std::string Profile(const std::string& contents)
    {
        const std::string path = dir_.filePath("Profile.ini").toStdString();
        kvtest::WriteBytes(path, contents);
        return path;
    }
    // Removes the folder and its files when the fixture is destroyed, so nothing passes from one
    // test to the next.
    QTemporaryDir dir_;
};

// Comparing these strings instead of the integers makes a failed check show hexadecimal digits.
// Red is the lowest byte of a TColor, so HexRGB(0xFF8000) reads as 0080FF here.
std::string Hex(TColor c)
{
    return rtl::Format("%.6x", {int(c)});
}

} // namespace

TEST_F(ColorSetFiles, NoSectionGivesTheSchemeOfTheScreen)
{
    struct Case {
        const char* Name;
        bool HasFile;
        int Depth;
        int Scheme;
    };
    // A depth of 8 bits gives the plain factory scheme, 16 and 32 bits the high-colour one. A file
    // that lacks the section has to behave exactly like no file at all.
    const std::vector<Case> cases = {
        {"no file, 32 bits", false, 32, csFactorySettingsHighColour},
        {"no file, 16 bits", false, 16, csFactorySettingsHighColour},
        {"no file, 8 bits", false, 8, csFactorySettings},
        {"file without [ColorSet], 32 bits", true, 32, csFactorySettingsHighColour},
        {"file without [ColorSet], 8 bits", true, 8, csFactorySettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TUserProfile profile;
        // The key wallops=1 stands in a section of another name. A reader that ignored section
        // names would put 1 into the field instead of the scheme's colour.
        profile.SetFileName(c.HasFile ? Profile("[IRC]\r\nNick=me\r\n[Other]\r\nwallops=1\r\n")
                                      : dir_.filePath("missing.ini").toStdString());
        TColorSet set;
        // A value that is not the scheme's, so the comparison for field 0 passes only if
        // LoadColorSet really writes the field.
        ColorSetField(set, 0) = 12345;
        LoadColorSet(profile, set, c.Depth);
        for (int k = 0; k < ColorSetCount; ++k)
            EXPECT_EQ(ColorSetField(set, k), ColorSetField(BuiltInColorSchemes[size_t(c.Scheme)], k))
                << ColorSetKeys[size_t(k)];
    }
    TColorSet set;
    TUserProfile none;
    // This profile was never given a file name. The same set is loaded twice, so the second load
    // must replace the purple of the first.
    LoadColorSet(none, set, 8);
    EXPECT_EQ(set.wallops, clPurple);
    LoadColorSet(none, set, 24);
    EXPECT_EQ(set.wallops, HexRGB(0x5E138C));
}

TEST_F(ColorSetFiles, MissingKeysTakeTheirOwnDefaults)
{
    TUserProfile profile;
    // Section and key names differ in case from the ones in the other tests, and are still found.
    // 255 is pure red because red is the lowest byte. The system colour is written as its integer
    // and must come back unresolved, while "junk" is no number and counts as a missing key.
    profile.SetFileName(Profile("[colorset]\r\nNORMAL=255\r\nAViewer=" + rtl::IntToStr(clWindow) +
                                "\r\ndcc=junk\r\n"));
    TColorSet set;
    LoadColorSet(profile, set, 32);
    EXPECT_EQ(set.normal, clRed);
    EXPECT_EQ(set.AViewer, clWindow);
    // Not the scheme's values: the key defaults.
    EXPECT_EQ(set.wallops, clMaroon);
    // Once the section exists, an absent key no longer takes the scheme's colour: wallops is
    // maroon here, but HexRGB(0x5E138C) when the whole section is missing.
    EXPECT_EQ(set.info3, clGray);
    EXPECT_EQ(set.dcc, HexRGB(0xFF8000));
    EXPECT_EQ(set.Snippet, clGray);
    // Some defaults are system colours, which stay symbolic in the set and so follow the desktop's
    // palette when drawn.
    EXPECT_EQ(set.AllNicks, clWindowText);
    EXPECT_EQ(set.InactiveWindows, clWindow);
}

TEST_F(ColorSetFiles, EveryKeyIsRead)
{
    std::string ini = "[ColorSet]\r\n";
    // Each key gets its own number, 1000 for the first, 1001 for the second and so on, so two keys
    // swapped in the table or read into the wrong field are noticed.
    for (int k = 0; k < ColorSetCount; ++k)
        ini += std::string(ColorSetKeys[size_t(k)]) + "=" + rtl::IntToStr(1000 + k) + "\r\n";
    TUserProfile profile;
    profile.SetFileName(Profile(ini));
    TColorSet set;
    LoadColorSet(profile, set, 32);
    for (int k = 0; k < ColorSetCount; ++k)
        EXPECT_EQ(ColorSetField(set, k), 1000 + k) << ColorSetKeys[size_t(k)];

    TColors colors;
    // The two types spell some members differently, such as highlight and Hightlight, so the copy
    // is checked for these by hand. Wallops is 1000 because wallops is key 0.
    ColorSetToColors(set, colors);
    EXPECT_EQ(colors.Wallops, 1000);
    EXPECT_EQ(colors.Hightlight, set.highlight);
    EXPECT_EQ(colors.snippet, set.Snippet);
    EXPECT_EQ(colors.TimeStamp, set.timestamp);
    EXPECT_EQ(colors.Info3, set.info3);
}

TEST(ColorSet, BuiltInSchemesInTableOrder)
{
    const std::vector<std::string> names = {"Factory Settings", "High Contrast", "Terminal", "Sky",
                                            "Factory Settings (High Colour)", "Night Sky"};
    for (size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(ColorSchemeNames[k], names[k]);
    struct Case {
        int Scheme;
        // A pointer to member lets a row of the table name the field to check, and .* applies it
        // to the scheme's set below.
        TColor TColorSet::*Field;
        TColor Value;
    };
    const std::vector<Case> cases = {
        {0, &TColorSet::wallops, clPurple},          {0, &TColorSet::dcc, HexRGB(0xFF8000)},
        {0, &TColorSet::normal, clWindowText},       {1, &TColorSet::info, HexRGB(0x0080FF)},
        {1, &TColorSet::highlight, clYellow},        {1, &TColorSet::Nicklist, clBlack},
        {2, &TColorSet::highlight, clWhite},         {2, &TColorSet::NicklistText, clGray},
        {3, &TColorSet::dcc, clBlue},                {3, &TColorSet::AViewer, HexRGB(0xF9FDFF)},
        {4, &TColorSet::whois, HexRGB(0x006A9D)},    {4, &TColorSet::AllNicks, HexRGB(0x4B4B4B)},
        {5, &TColorSet::action, HexRGB(0xCB9DE6)},   {5, &TColorSet::NicklistText, clSilver},
        {5, &TColorSet::Snippet, HexRGB(0xAAAAAA)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(names[size_t(c.Scheme)]);
        EXPECT_EQ(Hex(BuiltInColorSchemes[size_t(c.Scheme)].*c.Field), Hex(c.Value));
    }
}

TEST(ColorSet, LineTypesTakeTheirColours)
{
    // A fresh TColors starts with the defaults of the single keys, not with a scheme: wallops is
    // maroon, where scheme 0 has purple.
    TColors colors;
    EXPECT_EQ(colors.LineTypeColor(ltNotify), colors.Notify);
    EXPECT_EQ(colors.LineTypeColor(ltHighlight), colors.Hightlight);
    EXPECT_EQ(colors.LineTypeColor(ltSnippet), colors.snippet);
    EXPECT_EQ(colors.LineTypeColor(ltDCC), HexRGB(0xFF8000));
    EXPECT_EQ(colors.LineTypeColor(ltWallops), clMaroon);
    // Normal is changed first so that the fallback can be recognised: line types without a colour
    // of their own, here 30 and 255, take whatever Normal holds at the time of the call.
    colors.Normal = clTeal;
    EXPECT_EQ(colors.LineTypeColor(30), clTeal);
    EXPECT_EQ(colors.LineTypeColor(255), clTeal);
    // The lookup ignores case and returns a pointer to the live member, so writing through it
    // changes the colour itself. The name must be spelled as the member is, which is why
    // "Highlight" finds nothing.
    ASSERT_NE(colors.FindProperty("hightlight"), nullptr);
    *colors.FindProperty("HIGHTLIGHT") = clLime;
    EXPECT_EQ(colors.Hightlight, clLime);
    EXPECT_EQ(colors.FindProperty("Highlight"), nullptr);
    EXPECT_EQ(TColors::PublishedNames().front(), "Action");
    EXPECT_EQ(TColors::PublishedNames().back(), "snippet");

    // A run without an explicit colour draws in its line type's colour.
    consoletest::TPlainConsole con;
    TLines* notify = con.Lines.AddLine("notify", ltNotify, false);
    TLines* other = con.Lines.AddLine("odd", TLineType(30), false);
    // An octal escape ends after three digits, so "\0034" is code 3 followed by the digit 4. The
    // line has three runs: an empty one before the first code, "red " in colour 4 and "black" in
    // colour 1.
    TLines* red = con.Lines.AddLine("\0034red \0031black", ltNotify, false);
    EXPECT_EQ(con.LineColor(*notify, 0), con.Colors().Notify);
    EXPECT_EQ(con.LineColor(*other, 0), con.Colors().Normal);
    EXPECT_EQ(con.LineColor(*red, 1), clRed);
    // Black is 0: it shows in the line type's colour.
    EXPECT_EQ(con.LineColor(*red, 2), con.Colors().Notify);
}

TEST(ColorSet, ColorToCodeTextUsesThePaletteFirst)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(ColorToCodeText(IRCPalette[k]), "\003" + rtl::IntToStr(k));
    EXPECT_EQ(ColorToCodeText(clBlack), "\0031");
    // A colour outside the palette becomes code 4 with six digits in the order red, green, blue,
    // the reverse of its byte order in a TColor.
    EXPECT_EQ(ColorToCodeText(HexRGB(0x12AB5F)), "\00412AB5F");

    // A system colour is resolved; on a standard scheme window text is black.
    const QPalette saved = QGuiApplication::palette();
    // The palette belongs to the whole application, so a changed copy is installed and the saved
    // one put back at the end; otherwise later tests would see these colours.
    QPalette standard = saved;
    standard.setColor(QPalette::Active, QPalette::Text, Qt::black);
    standard.setColor(QPalette::Active, QPalette::Base, Qt::white);
    QGuiApplication::setPalette(standard);
    // Window text resolves to black but does not give "\0031": the palette is searched with the
    // unresolved system colour, which matches none of its entries.
    EXPECT_EQ(ColorToCodeText(clWindowText), "\004000000");
    EXPECT_EQ(ColorToCodeText(clWindow), "\004FFFFFF");
    QGuiApplication::setPalette(saved);
}
