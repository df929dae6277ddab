/*
 * Checks the table of profile keys and the defaults read from it: the form of its rows, look-up by
 * section and key, the default values themselves, and the constants expanded from the key list.
 * Most checks go through the readers that take names, which find a row first and then give its
 * default as text, integer or Boolean. The Verdana flag and the computed-default providers outlive
 * a single call, so the test that changes them puts the flag back and clears its providers before
 * it ends.
 */
#include <gtest/gtest.h>

#include <set>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/ProfileKeys.h"
#include "platform/Colors.h"
#include "rtl/SysUtils.h"
#include "utils/SystemFonts.h"
#include "utils/Version.h"

using K = TProfileKeyType;
using D = TProfileDefaultKind;

TEST(ProfileKeys, EachKeyIsListedOnceAndEveryRowIsWellFormed)
{
    std::set<std::string> seen;
    for (const TProfileKey& row : ProfileKeyTable()) {
        // Look-up ignores case, so two rows that differ only in case would claim the same key.
        // Lowering both names makes such a pair collide in the set.
        const std::string name = rtl::LowerCase(row.Section) + "/" + rtl::LowerCase(row.Key);
        SCOPED_TRACE(name);
        EXPECT_TRUE(seen.insert(name).second) << "listed twice (without case)";
        EXPECT_FALSE(row.Section.empty());
        EXPECT_FALSE(row.Key.empty());
        switch (row.Kind) {
        case D::Fixed:
            // A Boolean default is held in Int, where only 0 and 1 are allowed.
            if (row.Type == K::Bool) {
                EXPECT_TRUE(row.Int == 0 || row.Int == 1);
            }
            // Text holds a fixed default for string keys only; on another type it must stay empty.
            if (row.Type != K::Str) {
                EXPECT_TRUE(row.Text.empty());
            }
            break;
        case D::OtherKey: {
            const TProfileKey* from = FindProfileKey(row.FromSection, row.FromKey);
            // ASSERT leaves the test here, so a row naming a missing source key is not
            // dereferenced.
            ASSERT_NE(from, nullptr);
            EXPECT_EQ(from->Type, row.Type);
            break;
        }
        case D::Computed:
            EXPECT_FALSE(row.Text.empty()) << "a computed default says what it is";
            break;
        }
    }
}

TEST(ProfileKeys, LookUpIgnoresCaseAndRefusesUnknownKeysAndWrongTypes)
{
    const TProfileKey* row = FindProfileKey("Extras", "ignoreexts");
    ASSERT_NE(row, nullptr);
    // Compares pointers: both spellings must reach the same row of the table, not equal copies.
    EXPECT_EQ(row, FindProfileKey("EXTRAS", "IgnoreExts"));
    EXPECT_EQ(FindProfileKey("EXTRAS", "NoSuchKey"), nullptr);

    // FindProfileKey answers an unknown key with null, while ProfileKey throws. The typed readers
    // also throw when the key is of another type.
    EXPECT_THROW(ProfileKey("EXTRAS", "NoSuchKey"), EProfileKeyError);
    EXPECT_THROW(ProfileDefaultString("EXTRAS", "WindowBuffer"), EProfileKeyError);
    EXPECT_THROW(ProfileDefaultInteger("IRC", "nick"), EProfileKeyError);
    // This key takes no provider, and the setter refuses it rather than replacing its default.
    EXPECT_THROW(SetComputedStringDefault("IRC", "nick", [] { return std::string("x"); }),
                 EProfileKeyError);

    EXPECT_EQ(ProfileDefaultInteger("extras", "windowbuffer"), 500);
    EXPECT_EQ(ProfileDefaultInteger("display", "defchancol"), platform::clWindow);
    // An integer key also reads as a Boolean: non-zero is true.
    EXPECT_FALSE(ProfileDefaultBool("DISPLAY", "UseUTC"));
    EXPECT_TRUE(ProfileDefaultBool("DISPLAY", "SplitPerc"));
}

// The keys that had two defaults, and the one each now has.
TEST(ProfileKeys, KeysWithTwoDefaultsHaveTheDecidedOne)
{
    struct Case {
        const char* Section;
        const char* Key;
        std::string Expected;
    };
    // Expected is text for every type, so a Boolean that is off is "0" and a colour is its number
    // in decimal.
    const std::vector<Case> cases = {
        {"EXTRAS", "IgnoreExts", "shs, vbs, js"},
        {"EXTRAS", "StateInfo", "0"},
        {"EXTRAS", "language", "English"},
        {"DCC", "GetBeep", "0"},
        {"DCC", "GetClose", "1"},
        {"Pager", "Sound", ""},
        {"Logging", "TimeStampLogs", "0"},
        {"DISPLAY", "AppFont", SystemUIFontName()},
        {"General", "IPSpecify", ""},
        {"urls", "browser", ""},
        {"Colours", "Toolbar", rtl::IntToStr(platform::clBtnFace)},
        {"DEF_CHAN", "StripCodes", "1"},
        {"DEF_QUERY", "StripCodes", "1"},
        {"DEF_CHAT", "StripCodes", "1"},
        {"STATUS", "StripCodes", "1"},
        {"List", "Filename", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + " " + c.Key);
        const TProfileKey& row = ProfileKey(c.Section, c.Key);
        // The row's type picks the reader, because the string reader throws on an integer key. DCC
        // GetClose, for example, is read as 1 and compared as "1".
        const std::string value = row.Type == K::Str ? ProfileDefaultString(c.Section, c.Key)
                                                     : rtl::IntToStr(ProfileDefaultInteger(c.Section, c.Key));
        EXPECT_EQ(value, c.Expected);
    }
}

TEST(ProfileKeys, WindowSectionsKeepOutOfFixedOnes)
{
    // A window named like a fixed section, in any case, gets the prefix "Window " so that its
    // settings cannot mix with that section's. The name keeps its own case: "status" becomes
    // "Window status".
    const std::pair<const char*, const char*> cases[] = {
        {"#kelvarn", "#kelvarn"}, {"bob", "bob"},         {"Logging", "Window Logging"},
        {"STATUS", "Window STATUS"}, {"status", "Window status"}, {"def_chan", "Window def_chan"},
        {"Fonts", "Window Fonts"},  {"List", "Window List"},
    };
    for (const auto& [name, section] : cases)
        EXPECT_EQ(WindowSectionName(name), section) << name;
}

TEST(ProfileKeys, ComputedAndDerivedDefaults)
{
    // The default font follows whether Verdana is installed.
    const bool had = VerdanaInstalled;
    // The default is worked out at each call, so changing the flag shows at once. DefChan and
    // DefStat give the same text as Def in both states.
    VerdanaInstalled = true;
    EXPECT_EQ(ProfileDefaultString("Fonts", "Def"), "Verdana,8,0");
    EXPECT_EQ(ProfileDefaultString("Fonts", "DefChan"), "Verdana,8,0");
    VerdanaInstalled = false;
    // Without Verdana the system's fixed-pitch font, not a Windows one.
    EXPECT_EQ(ProfileDefaultString("Fonts", "Def"), SystemFixedFontName() + ",8,0");
    EXPECT_EQ(ProfileDefaultString("Fonts", "DefStat"), SystemFixedFontName() + ",8,0");
    VerdanaInstalled = had;

    // A folder default comes from whoever knows the folder.
    EXPECT_THROW(ProfileDefaultString("DCC", "Path"), EProfileKeyError);
    SetComputedStringDefault("DCC", "Path", [] { return std::string("/data/Downloads"); });
    EXPECT_EQ(ProfileDefaultString("dcc", "path"), "/data/Downloads");
    // A null provider removes the one set before. The key then has no default to fall back on, and
    // reading it throws again.
    SetComputedStringDefault("DCC", "Path", nullptr);
    EXPECT_THROW(ProfileDefaultString("DCC", "Path"), EProfileKeyError);

    SetComputedIntegerDefault("TaskCols", "3", [] { return int32_t(0x123456); });
    EXPECT_EQ(ProfileDefaultInteger("TaskCols", "3"), 0x123456);
    SetComputedIntegerDefault("TaskCols", "3", nullptr);
    EXPECT_THROW(ProfileDefaultInteger("TaskCols", "3"), EProfileKeyError);
    EXPECT_THROW(SetComputedIntegerDefault("DCC", "StartPort", [] { return 1; }), EProfileKeyError);
}

TEST(ProfileKeys, EveryConstantIsTheRowItNames)
{
    struct TConstant {
        const char* Name;
        std::string_view Section, Key;
        TProfileKeyIndex Index;
        K Type;
    };
    // The list file is expanded with X defined to make one entry per key, in list order. The
    // trailing dots swallow the columns not needed here.
    const TConstant constants[] = {
#define X(name, type, row, section, key, ...) {#name, name.Section, name.Key, name.Index, K::type},
#include "core/ProfileKeyList.inc"
#undef X
    };
    const auto table = ProfileKeyTable();
    // The loop indexes both arrays with one counter, so a difference in size must stop the test
    // first.
    ASSERT_EQ(std::size(constants), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const TConstant& c = constants[i];
        SCOPED_TRACE(c.Name);
        // A constant's Index must be its row's position in the table; a shifted one would name
        // another key's row.
        EXPECT_EQ(size_t(c.Index), i);
        EXPECT_EQ(table[i].Section, c.Section);
        EXPECT_EQ(table[i].Key, c.Key);
        EXPECT_EQ(table[i].Type, c.Type);
        // Found by its names as the string readers find it.
        EXPECT_EQ(FindProfileKey(c.Section, c.Key), &table[i]);
    }
    // Checked when compiling: the value type of a constant follows its key's type, and colours
    // keep TColor instead of a plain integer.
    static_assert(std::is_same_v<decltype(kQueryMin)::Value, bool>);
    static_assert(std::is_same_v<decltype(kPort)::Value, int32_t>);
    static_assert(std::is_same_v<decltype(kMsgColor)::Value, platform::TColor>);
    static_assert(std::is_same_v<decltype(kNick)::Value, std::string>);
}
