/*
 * Checks the texts shown for joins, parts, quits, actions and speech: first the built-in ones,
 * then what LoadEventTexts leaves in a struct after reading a profile. The fixture writes profiles
 * into a temporary directory, a TUserProfile is pointed at one by name, and the outcome is
 * compared with DefaultEventTexts.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "core/EventTexts.h"
#include "core/userprofile.h"

namespace {

class EventTextsFile : public ::testing::Test {
protected:
    std::string Write(const std::string& text)
    {
        const std::string path = dir_.path().toStdString() + "/Default.dat";
        // The unnamed stream dies at the end of the statement, which flushes and closes the file
        // before the path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    QTemporaryDir dir_;
};

} // namespace

TEST(EventTexts, BuiltInTexts)
{
    EXPECT_EQ(DefaultEventTexts.Join, "* $nick ($address) has joined $chan");
    EXPECT_EQ(DefaultEventTexts.Part, "* $nick ($address) has left $chan $lrb$reason$rrb");
    EXPECT_EQ(DefaultEventTexts.Quit, "* $nick has quit IRC $lrb$reason$rrb");
    EXPECT_EQ(DefaultEventTexts.Action, "* $nick $text");
    EXPECT_EQ(DefaultEventTexts.Speech, "<$nick> $text");
}

TEST_F(EventTextsFile, MissingFileOrSectionGivesTheDefaults)
{
    TUserProfile profile;
    // Each field starts as "x", so one the load failed to set would show in the comparison.
    TKelvarnText texts{"x", "x", "x", "x", "x"};
    profile.SetFileName(dir_.path().toStdString() + "/missing.dat");
    LoadEventTexts(profile, texts);
    EXPECT_EQ(texts, DefaultEventTexts);

    profile.SetFileName(Write("[IRC]\nnick=a\n"));
    // The load above left the defaults here, which would let this check pass without any work.
    texts = {"x", "x", "x", "x", "x"};
    LoadEventTexts(profile, texts);
    EXPECT_EQ(texts, DefaultEventTexts);
}

TEST_F(EventTextsFile, StoredKeysReplaceTheirDefaultsOnly)
{
    TUserProfile profile;
    // "part" is stored empty: an empty value stays empty.
    profile.SetFileName(Write("[ircstrings]\nJOIN=-> $nick joined\npart=\n"));
    TKelvarnText texts;
    LoadEventTexts(profile, texts);
    EXPECT_EQ(texts.Join, "-> $nick joined");
    EXPECT_EQ(texts.Part, "");
    EXPECT_EQ(texts.Quit, DefaultEventTexts.Quit);
    EXPECT_EQ(texts.Action, DefaultEventTexts.Action);
    EXPECT_EQ(texts.Speech, DefaultEventTexts.Speech);

    // The profile loads them with the rest of the file.
    ASSERT_TRUE(profile.LoadFromFile(profile.GetFileName()));
    EXPECT_EQ(profile.EventTexts(), texts);
}
