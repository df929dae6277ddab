/*
 * Tests how filter rules are stored in a profile, read back and described in words. A TFilter
 * joins the TFilterList it is built with; SaveToFile writes each rule as 15 fields split by '|'
 * under a numbered key of [Filters], and LoadFromFile turns those values back into rules. A second
 * list or a TIniFile on the same file shows what was really stored. The last two tests use rules
 * without a list and need no file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "support/TestFiles.h"
#include "core/Filters.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace {

using kvtest::WriteBytes;

class FilterFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = dir_.path().toStdString() + "/Default.dat";
        // SaveToFile writes only to a profile that exists, so the file is made first; its [IRC]
        // section lets a test see that saving leaves other sections alone.
        WriteBytes(file_, "[IRC]\r\nnick=Me\r\n");
    }
    QTemporaryDir dir_;
    std::string file_;
};

} // namespace

TEST_F(FilterFile, RulesRoundTripInTheirStoredForm)
{
    {
        TFilterList list;
        list.LoadFromFile(file_);
        EXPECT_EQ(list.FileName(), file_);
        TFilter* f = new TFilter(&list);
        f->Name = "Mine";
        f->Enabled = true;
        f->Words = "$me,kelvarn*";
        f->Scope = fsNamedWindows;
        f->WindowMasks = "#a, #b";
        f->Action = faDecorateText;
        f->Prefix = "[";
        f->Suffix = "]";
        f->Colour = platform::clWindow;  // a system colour: a negative integer
        f->PlaySound = true;
        f->SoundKind = 1;
        f->SoundFile = "/snd/ding.wav";
        f->Flash = true;
        f->FlashText = "Someone said your nick";
        f->StopProcessing = true;
        TFilter* g = new TFilter(&list);
        g->Name = "Other";
        g->Action = faNothing;
        list.SaveToFile();
    }
    rtl::TIniFile ini(file_);
    // The fields in order are name, enabled, words, scope, window masks, action, prefix, suffix,
    // colour, play sound, sound kind, sound file, flash, flash text and stop processing. Here 4 is
    // fsNamedWindows and 3 is faDecorateText.
    EXPECT_EQ(ini.ReadString("Filters", "0", ""),
              "Mine|1|$me,kelvarn*|4|#a, #b|3|[|]|" + rtl::IntToStr(platform::clWindow) +
                  "|1|1|/snd/ding.wav|1|Someone said your nick|1");
    // Only name and action were set: 99 is faNothing, the other numbers and flags are 0, and an
    // empty text still keeps its place between two bars.
    EXPECT_EQ(ini.ReadString("Filters", "1", ""), "Other|0||0||99|||0|0|0||0||0");
    EXPECT_EQ(ini.ReadString("IRC", "nick", ""), "Me");  // the rest of the profile stays

    TFilterList reread;
    reread.LoadFromFile(file_);
    EXPECT_TRUE(reread.LoadErrors().empty());
    ASSERT_EQ(reread.Count(), 2);
    const TFilter* f = reread[0];
    EXPECT_EQ(f->Owner, &reread);
    EXPECT_EQ(f->Name, "Mine");
    EXPECT_TRUE(f->Enabled);
    EXPECT_EQ(f->Words, "$me,kelvarn*");
    EXPECT_EQ(f->Scope, fsNamedWindows);
    EXPECT_EQ(f->WindowMasks, "#a, #b");
    EXPECT_EQ(f->Action, faDecorateText);
    EXPECT_EQ(f->Prefix, "[");
    EXPECT_EQ(f->Suffix, "]");
    EXPECT_EQ(f->Colour, platform::clWindow);
    EXPECT_TRUE(f->PlaySound);
    EXPECT_EQ(f->SoundKind, 1);
    EXPECT_EQ(f->SoundFile, "/snd/ding.wav");
    EXPECT_TRUE(f->Flash);
    EXPECT_EQ(f->FlashText, "Someone said your nick");
    EXPECT_TRUE(f->StopProcessing);
    EXPECT_EQ(reread[1]->Action, faNothing);
    EXPECT_FALSE(reread[1]->Enabled);

    // Removing a rule and saving rewrites the section whole.
    reread.Delete(0);
    reread.SaveToFile();
    // "Other" moves up from key 1 to key 0, and the old key 1 must go, or the next load would read
    // the rule twice.
    EXPECT_EQ(ini.ReadString("Filters", "0", ""), "Other|0||0||99|||0|0|0||0||0");
    EXPECT_FALSE(ini.ValueExists("Filters", "1"));
}

TEST_F(FilterFile, BadRulesAreSkippedReportedAndKept)
{
    // Written by hand as an old profile would be: CR LF, yes/no words, one
    // rule short of fields, one with a word for a number, one empty.
    WriteBytes(file_, "[IRC]\r\nnick=Me\r\n"
                      "[Filters]\r\n"
                      "0=Good|yes|foo|2||1|||255|no|0||off||true\r\n"
                      "1=Short|1|foo|0\r\n"
                      "2=Word|1|foo|all||0|||0|0|0||0||0\r\n"
                      "3=\r\n"
                      "4=Also good|0|bar|0||99|||0|0|0||0||0|extra\r\n");
    TFilterList list;
    list.LoadFromFile(file_);  // never raises for the file's content
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->Name, "Good");
    EXPECT_TRUE(list[0]->Enabled);
    EXPECT_EQ(list[0]->Scope, fsChannelWindows);
    EXPECT_EQ(list[0]->Action, faLineColour);
    EXPECT_EQ(list[0]->Colour, 255);
    EXPECT_FALSE(list[0]->PlaySound);
    EXPECT_TRUE(list[0]->StopProcessing);
    EXPECT_EQ(list[1]->Name, "Also good");  // fields past the 15th are ignored

    ASSERT_EQ(list.LoadErrors().size(), 3u);
    // The number in a message is the key in the file, not a position in the list: key 1 has 4
    // fields, key 2 fails on its fourth field and key 3 holds nothing.
    EXPECT_EQ(list.LoadErrors()[0], "* Filter 1 skipped: it has 4 of the 15 fields");
    EXPECT_EQ(list.LoadErrors()[1], "* Filter 2 skipped: \"all\" is not a number (Scope)");
    EXPECT_EQ(list.LoadErrors()[2], "* Filter 3 skipped: the rule is empty");

    // Saving keeps the broken values after the rules, unchanged.
    list.SaveToFile();
    rtl::TIniFile ini(file_);
    // The two good rules take keys 0 and 1, so the broken ones move from 1, 2 and 3 to 2, 3 and 4.
    // Good's yes, no, off and true are written back as 1 and 0.
    EXPECT_EQ(ini.ReadString("Filters", "0", ""), "Good|1|foo|2||1|||255|0|0||0||1");
    EXPECT_EQ(ini.ReadString("Filters", "2", ""), "Short|1|foo|0");
    EXPECT_EQ(ini.ReadString("Filters", "3", ""), "Word|1|foo|all||0|||0|0|0||0||0");
    // The empty rule is tested by its key, since ReadString would give "" for a missing one too.
    EXPECT_TRUE(ini.ValueExists("Filters", "4"));
    EXPECT_FALSE(ini.ValueExists("Filters", "5"));

    TFilterList reread;
    reread.LoadFromFile(file_);
    EXPECT_EQ(reread.Count(), 2);
    EXPECT_EQ(reread.LoadErrors().size(), 3u);
}

TEST_F(FilterFile, LoadingEmptiesTheListAndSavingNeedsTheFile)
{
    TFilterList list;
    new TFilter(&list);
    list.LoadFromFile(file_);
    EXPECT_EQ(list.Count(), 0);

    const std::string missing = dir_.path().toStdString() + "/None.dat";
    list.LoadFromFile(missing);
    new TFilter(&list);
    list.SaveToFile();  // the profile file does not exist: nothing is written
    EXPECT_FALSE(rtl::FileExists(missing));
}

TEST_F(FilterFile, SeparatorInsideAFieldDoesNotShiftTheOthers)
{
    {
        TFilterList list;
        list.LoadFromFile(file_);
        TFilter* f = new TFilter(&list);
        // Stored as they are, the two bars would make 17 fields and push the later ones along, and
        // the line break would end the value early. StopProcessing, the last field, shows that
        // nothing moved.
        f->Name = "a|b";
        f->Words = "x|y";
        f->Action = faHideText;
        f->FlashText = "line\nbreak";
        f->StopProcessing = true;
        list.SaveToFile();
    }
    TFilterList reread;
    reread.LoadFromFile(file_);
    ASSERT_EQ(reread.Count(), 1) << (reread.LoadErrors().empty() ? "" : reread.LoadErrors()[0]);
    EXPECT_EQ(reread[0]->Name, "a b");
    EXPECT_EQ(reread[0]->Words, "x?y");
    EXPECT_EQ(reread[0]->Action, faHideText);
    EXPECT_EQ(reread[0]->FlashText, "line break");
    EXPECT_TRUE(reread[0]->StopProcessing);
}

TEST(Filters, NumbersAreStoredAsOneByte)
{
    TFilter f(nullptr);
    std::string error;
    // Numbers too big for a byte are accepted and keep their low eight bits: 260 - 256 = 4, -1 +
    // 256 = 255 and 257 - 256 = 1.
    ASSERT_TRUE(f.Decode("n|1|w|260||-1|||0|0|257||0||0", error)) << error;
    EXPECT_EQ(f.Scope, 4);
    EXPECT_EQ(f.Action, 255);
    EXPECT_EQ(f.SoundKind, 1);
}

TEST(Filters, DescriptionNamesEachPartOfTheRule)
{
    TFilter f(nullptr);
    f.Words = "foo,bar";
    f.Action = faHideText;
    f.PlaySound = true;
    f.SoundKind = 1;
    f.SoundFile = "C:\\Sounds\\ding.wav";
    f.Flash = true;
    f.FlashText = "Look";
    f.Scope = fsUnnamedWindows;
    f.WindowMasks = "#a,#b";
    f.StopProcessing = true;
    std::string text;
    f.GetDescription(text);
    // fsUnnamedWindows turns the masks into an exclusion, sound kind 1 shows the file name without
    // its folders, and the colour returns to WindowText only where more words follow on the line.
    EXPECT_EQ(text, "If incoming text contains <c:Highlight><u>foo,bar\r\n"
                    "then <c:Highlight><u>hide matching text\r\n"
                    "and play this sound: <c:Highlight><u>ding.wav\r\n"
                    "and flash <c:Highlight><u>Look</u><c:WindowText> in the statusbar\r\n"
                    "and don't apply to windows matching <c:Highlight><u>#a,#b\r\n"
                    "and stop processing filters");

    struct Case {
        uint8_t Action, Scope, SoundKind;
        bool Sound;
        std::string Expected;
    };
    // Each row pairs a different action with a different scope. Sound kind 0 reads as the system
    // beep, and the sound line appears only when Sound is set.
    const std::vector<Case> cases = {
        {faHideLine, fsAllWindows, 0, true,
         "If incoming text contains <c:Highlight><u>w\r\nthen <c:Highlight><u>hide line\r\n"
         "and play this sound: <c:Highlight><u>system beep\r\n"
         "and apply to <c:Highlight><u>all windows"},
        {faLineColour, fsQueryWindows, 0, false,
         "If incoming text contains <c:Highlight><u>w\r\n"
         "then <c:Highlight><u>change line colour\r\nand apply to <c:Highlight><u>query windows"},
        {faDecorateText, fsChannelWindows, 0, false,
         "If incoming text contains <c:Highlight><u>w\r\n"
         "then <c:Highlight><u>change matching text properties\r\n"
         "and apply to <c:Highlight><u>channel windows"},
        {faEchoActive, fsDccChatWindows, 0, false,
         "If incoming text contains <c:Highlight><u>w\r\n"
         "then <c:Highlight><u>echo in active window\r\n"
         "and apply to <c:Highlight><u>DCC chat windows"},
        // "Do nothing" has no action line.
        {faNothing, fsNamedWindows, 0, false,
         "If incoming text contains <c:Highlight><u>w\r\n"
         "and apply to windows matching <c:Highlight><u>#c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Action));
        TFilter g(nullptr);
        g.Words = "w";
        // Set for every row, yet the masks may appear only in the fsNamedWindows one.
        g.WindowMasks = "#c";
        g.Action = c.Action;
        g.Scope = c.Scope;
        g.SoundKind = c.SoundKind;
        g.PlaySound = c.Sound;
        // The same string is reused, so GetDescription has to replace its content, not append to
        // it.
        g.GetDescription(text);
        EXPECT_EQ(text, c.Expected);
    }
}
