// The colour slots scripts read from the current profile's [ColorSet], with
// and without the section, and the coloured line Echo writes.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>

#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "extension/kelvIRCScriptWindows.h"
#include "platform/Colors.h"
#include "ui/StyleColours.h"

namespace {

using namespace kelvscript;

class ColourSlots : public ::testing::Test {
protected:
    void Load(const std::string& text)
    {
        // A new file each time: a rewrite within the same second may read as unchanged.
        const std::string file = dir_.path().toStdString() + "/Slots" + std::to_string(++loads_) + ".dat";
        std::ofstream(file, std::ios::binary) << text;
        auto profile = std::make_unique<TUserProfile>();
        ASSERT_TRUE(profile->LoadFromFile(file)) << file;
        SetCurrentProfile(std::move(profile));
    }
    void TearDown() override { SetCurrentProfile(nullptr); }
    QTemporaryDir dir_;
    int loads_ = 0;
};

TEST_F(ColourSlots, DefaultsAndProfileValuesAsCodes)
{
    const std::string windowText = ColorToCodeText(platform::clWindowText);
    const std::string window = ColorToCodeText(platform::clWindow);
    ASSERT_EQ(windowText[0], '\x04');
    struct Case {
        int Slot;
        std::string Plain;     // no [ColorSet]
        std::string WithSet;   // the section below
    };
    const Case cases[] = {
        {0, "\x03" "6", "\x03" "4"},                // action=255: palette red
        {1, "\x03" "4", "\x04" "563412"},           // ctcp (any case): 0x123456 is blue 12, green 34, red 56
        {2, "\x03" "5", "\x03" "5"},                // missing key: its own default
        {3, "\x03" "2", "\x03" "2"},
        {4, "\x03" "3", "\x03" "3"},
        {10, windowText, windowText},
        {21, "\x03" "4", "\x03" "4"},
        {22, "\x03" "7", "\x03" "7"},
        {23, window, "\x04" "0100FF"},              // nicklist=16711681: red 1, blue 255, no palette colour
        {29, windowText, windowText},
        {30, "", ""},
        {-1, "", ""},
    };
    for (const bool withSet : {false, true}) {
        Load(withSet ? "[ColorSet]\r\naction=255\r\nCtCp=1193046\r\nnicklist=16711681\r\n"
                     : "[IRC]\r\nnick=x\r\n");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.Slot) + (withSet ? " with [ColorSet]" : " without"));
            const std::string want = withSet ? c.WithSet : c.Plain;
            EXPECT_EQ(GetBCol(c.Slot), want);
            EXPECT_EQ(GetBColPref(c.Slot), want.substr(0, 1));
            EXPECT_EQ(GetCol(c.Slot), want.empty() ? "" : (want[0] == '\x04' ? "#" : "") + want.substr(1));
        }
    }
    // Without any profile the defaults hold.
    SetCurrentProfile(nullptr);
    EXPECT_EQ(GetBCol(0), "\x03" "6");
    EXPECT_GT(GetSysColors(), 0);
}

TEST(EchoLine, ColourCodesKeepTheTextApart)
{
    struct Case {
        std::string Colour, Text, Line;
    };
    const Case cases[] = {
        {"4", "apple", "\x03" "4apple\x03"},
        {"4", "1 apple", "\x03" "041 apple\x03"},  // not colour 41
        {"12", "3 pears", "\x03" "123 pears\x03"},
        {"04", "x", "\x03" "4x\x03"},
        {"#ff8000", "9 hex", "\x04" "FF80009 hex\x04"},
        {"00FF00", "bare hex", "\x04" "00FF00bare hex\x04"},
        {"", "plain", "plain"},
        {"16", "no palette", "no palette"},
        {"#12345", "short", "short"},
        {"red", "named", "named"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColouredLine(c.Colour, c.Text), c.Line) << c.Colour << " " << c.Text;
}

} // namespace
