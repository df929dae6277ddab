/*
 * Checks how a profile's ignore list is parsed from its [Ignore] section, matched against user
 * addresses and written back. The fixture writes a small profile file, loads it, and hands the
 * tests a reference to the list inside that profile, so changes stay in memory until SaveToFile.
 * Tests that save then read the file again through a separate ini reader or a second profile,
 * which shows what reached the disk rather than what the first list still holds. Each test works
 * in its own temporary directory.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "support/TestFiles.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "rtl/IniFiles.h"

namespace {

using kvtest::WriteBytes;

// ORs the bits together, so order and duplicates make no difference and an empty list gives 0.
constexpr TIgnoreKinds Bits(std::initializer_list<TIgnoreKind> kinds)
{
    TIgnoreKinds r = 0;
    for (TIgnoreKind k : kinds)
        r |= IgnoreKindBit(k);
    return r;
}

// A profile file written by hand as an old version wrote it (CR LF).
class IgnoreProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = dir_.path().toStdString() + "/Default.dat";
        // Each entry is a case of its own: 0 is an exception, 1 a plain pair of letters, 2 has no
        // bar, 3 mixes in unknown characters, 4 has no letters. IgnoreList=1 is the switch without
        // which nothing is ignored, and [Tasks] is there to show that saving leaves other sections
        // alone.
        WriteBytes(file_, "[IRC]\r\nnick=Me\r\n"
                          "[EXTRAS]\r\nIgnoreList=1\r\n"
                          "[Ignore]\r\n"
                          "0=*!*@host|x\r\n"
                          "1=*!*@*.example|cp\r\n"
                          "2=mask\r\n"
                          "3=q!*@*|zP?pn\r\n"
                          "4=empty!*@*|\r\n"
                          "[Tasks]\r\n0=/join #a\r\n");
        // A fatal failure in SetUp keeps the test body from running on a half-loaded profile.
        ASSERT_TRUE(profile_.LoadFromFile(file_));
    }
    TIgnoreList& List() { return profile_.Ignores(); }

    QTemporaryDir dir_;
    std::string file_;
    TUserProfile profile_;
};

} // namespace

TEST(IgnoreKinds, LettersAndKinds)
{
    EXPECT_STREQ(IgnoreKindLetters, "cpntikxdfag");
    EXPECT_EQ(IgnoreKindLetter(ikPage), 'g');
    EXPECT_EQ(IgnoreKindsFromLetters("acp"), Bits({ikChannel, ikPrivate, ikAction}));
    EXPECT_EQ(IgnoreKindsFromLetters("CP"), 0u);  // letters are lower case
    EXPECT_EQ(IgnoreKindsFromLetters(""), 0u);
    EXPECT_EQ(IgnoreKindsFromLetters("cpntikxdfag"), AllIgnoreKinds);
    // The result follows the order of IgnoreKindLetters, not of the arguments: page is given
    // first, yet "c" comes before "g".
    EXPECT_EQ(IgnoreLettersFromKinds(Bits({ikPage, ikChannel})), "cg");
}

TEST_F(IgnoreProfile, OldFileReadsAsStored)
{
    ASSERT_EQ(List().Count(), 5);
    EXPECT_EQ(List().Profile(), &profile_);
    EXPECT_EQ(List().FileName(), file_);
    const TIgnore* e = List()[1];
    EXPECT_EQ(e->Owner, &List());
    EXPECT_EQ(e->Mask, "*!*@*.example");
    EXPECT_EQ(e->Letters, "cp");
    EXPECT_EQ(e->Kinds, Bits({ikChannel, ikPrivate}));
    // No "|": an empty mask with the whole value as letters.
    EXPECT_EQ(List()[2]->Mask, "");
    EXPECT_EQ(List()[2]->Letters, "mask");
    EXPECT_EQ(List()[2]->Kinds, Bits({ikStripCodes, ikAction}));  // the "k" and "a" of "mask"
    // Any order, unknown characters ignored.
    EXPECT_EQ(List()[3]->Kinds, Bits({ikPrivate, ikNotice}));
    // Read with empty letters: no kind at all.
    EXPECT_EQ(List()[4]->Kinds, 0u);
    // Entry 4 matches this address but covers no kind, so the user is listed without being
    // ignored.
    EXPECT_FALSE(List().IsIgnoredAny("empty!u@h"));
    EXPECT_TRUE(List().IsListed("empty!u@h"));
}

TEST_F(IgnoreProfile, FirstMatchingEntryDecides)
{
    // An exception placed first shields the users it matches.
    EXPECT_FALSE(List().IsIgnored("a!b@host", ikPrivate));
    // Entry 0 has the exception bit set, so its Kinds is not zero; that bit alone must not count
    // as ignoring.
    EXPECT_FALSE(List().IsIgnoredAny("a!b@host"));
    EXPECT_EQ(List().FindMatch("a!b@host"), List()[0]);

    EXPECT_TRUE(List().IsIgnored("a!b@pc.example", ikPrivate));
    EXPECT_TRUE(List().IsIgnored("a!b@pc.example", ikChannel));
    EXPECT_FALSE(List().IsIgnored("a!b@pc.example", ikNotice));
    EXPECT_TRUE(List().IsIgnoredAny("a!b@pc.example"));

    // q!*@* covers notices, but *!*@*.example comes first for this address.
    EXPECT_FALSE(List().IsIgnored("q!b@pc.example", ikNotice));
    EXPECT_TRUE(List().IsIgnored("q!b@elsewhere", ikNotice));

    EXPECT_FALSE(List().IsIgnored("a!b@elsewhere", ikPrivate));
    EXPECT_FALSE(List().IsListed("a!b@elsewhere"));
    // Entry 2 has an empty mask, and a null result here also shows that such a mask does not match
    // everybody.
    EXPECT_EQ(List().FindMatch("a!b@elsewhere"), nullptr);
}

TEST_F(IgnoreProfile, SwitchOffIgnoresNothingButEntriesStayListed)
{
    // The list reads the switch when it is asked, so the change takes effect without a reload.
    profile_.WriteKey(kIgnoreListEnabled, false);
    EXPECT_FALSE(List().IsIgnored("a!b@pc.example", ikPrivate));
    EXPECT_FALSE(List().IsIgnoredAny("a!b@pc.example"));
    EXPECT_TRUE(List().IsListed("a!b@pc.example"));

    TIgnoreList orphan(nullptr);  // no profile: no switch to turn on
    // Empty letters make AddIgnore cover the private kind too, so the refusal below comes from the
    // missing profile and not from the entry.
    ASSERT_TRUE(orphan.AddIgnore("*!*@*", ""));
    EXPECT_FALSE(orphan.IsIgnored("a!b@c", ikPrivate));
    EXPECT_TRUE(orphan.IsListed("a!b@c"));
}

TEST_F(IgnoreProfile, AddFindRemoveAndSaveRoundTrip)
{
    // The leading dash is dropped from the letters that are kept.
    ASSERT_TRUE(List().AddIgnore("bad!*@*", "-cpa"));
    // FindMask compares the mask's own text without case, while FindMatch takes a user's address
    // and tests it against the masks.
    TIgnore* bad = List().FindMask("BAD!*@*");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->Letters, "cpa");
    EXPECT_EQ(bad->Kinds, Bits({ikChannel, ikPrivate, ikAction}));
    // Listed already (in another case): refused, nothing changes.
    EXPECT_FALSE(List().AddIgnore("Bad!*@*", "n"));
    EXPECT_EQ(List().Count(), 6);
    EXPECT_EQ(bad->Letters, "cpa");

    // Adding saves nothing by itself.
    {
        TUserProfile other;
        ASSERT_TRUE(other.LoadFromFile(file_));
        EXPECT_EQ(other.Ignores().Count(), 5);
    }

    // Removes one entry only. Five entries plus one added minus this one leaves five, and the
    // later ones move up: "mask" goes from 1 to 0+1, and "bad" ends at 4, so key 5 must not exist.
    EXPECT_TRUE(List().RemoveMatch("a!b@pc.example"));  // the first match: *!*@*.example
    EXPECT_FALSE(List().RemoveMatch("a!b@elsewhere"));
    List().SaveToFile();

    rtl::TIniFile ini(file_);
    EXPECT_EQ(ini.ReadString("Ignore", "0", ""), "*!*@host|x");
    EXPECT_EQ(ini.ReadString("Ignore", "1", ""), "|mask");  // rewritten in the stored form
    EXPECT_EQ(ini.ReadString("Ignore", "4", ""), "bad!*@*|cpa");
    EXPECT_FALSE(ini.ValueExists("Ignore", "5"));
    EXPECT_EQ(ini.ReadString("Tasks", "0", ""), "/join #a");  // other sections stay

    TUserProfile reread;
    ASSERT_TRUE(reread.LoadFromFile(file_));
    TIgnoreList& list = reread.Ignores();
    ASSERT_EQ(list.Count(), 5);
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i]->Kinds, List()[i]->Kinds);
        EXPECT_EQ(list[i]->Mask, List()[i]->Mask);
    }
    EXPECT_TRUE(list.IsIgnored("bad!x@y", ikAction));
}

TEST_F(IgnoreProfile, EntryWithoutLettersReloadsCoveringEveryKind)
{
    // Empty letters mean different things by source: AddIgnore takes them as every kind but the
    // exception, while a file entry such as 4 reads as no kind. The letters must therefore be
    // spelled out when stored, or the entry would cover nothing after a reload.
    ASSERT_TRUE(List().AddIgnore("spam!*@*", ""));
    ASSERT_TRUE(List().AddIgnore("dash!*@*", "-"));
    // The exception is left out because it would turn the entry into a shield; 10 of the 11
    // letters remain.
    const TIgnoreKinds everyKind = AllIgnoreKinds & ~IgnoreKindBit(ikException);
    for (const char* mask : {"spam!*@*", "dash!*@*"}) {
        SCOPED_TRACE(mask);
        const TIgnore* e = List().FindMask(mask);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Kinds, everyKind);
        EXPECT_EQ(e->Letters, "cpntikdfag");
    }
    EXPECT_TRUE(List().IsIgnored("spam!u@h", ikStripCodes));
    EXPECT_FALSE(HasIgnoreKind(List().FindMask("spam!*@*")->Kinds, ikException));
    List().SaveToFile();

    TUserProfile reread;
    ASSERT_TRUE(reread.LoadFromFile(file_));
    const TIgnore* e = reread.Ignores().FindMask("spam!*@*");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Kinds, everyKind);
    EXPECT_TRUE(reread.Ignores().IsIgnored("spam!u@h", ikPage));
}

TEST_F(IgnoreProfile, KindsChangedInPlaceAreSavedAsLetters)
{
    TIgnore* e = List().FindMask("*!*@*.example");
    ASSERT_NE(e, nullptr);
    // Only Kinds changes, so Letters still says "cp". Saving notices the mismatch and builds the
    // letters anew, giving "cpi".
    e->Kinds |= IgnoreKindBit(ikInvite);
    List().SaveToFile();
    rtl::TIniFile ini(file_);
    EXPECT_EQ(ini.ReadString("Ignore", "1", ""), "*!*@*.example|cpi");
    // Letters that read as the entry's kinds are kept as they stand.
    EXPECT_EQ(ini.ReadString("Ignore", "3", ""), "q!*@*|zP?pn");
}

TEST_F(IgnoreProfile, MaskWithABarStillMatchesAfterReload)
{
    // In the file a bar parts the mask from the letters, so one inside the mask would cut it
    // short. It comes back as "?", a wildcard that still matches the bar.
    ASSERT_TRUE(List().AddIgnore("odd|nick!*@*", "p"));
    EXPECT_TRUE(List().IsIgnored("odd|nick!u@h", ikPrivate));
    List().SaveToFile();
    TUserProfile reread;
    ASSERT_TRUE(reread.LoadFromFile(file_));
    const TIgnore* e = reread.Ignores().GetIgnore(5);
    EXPECT_EQ(e->Mask, "odd?nick!*@*");
    EXPECT_EQ(e->Kinds, Bits({ikPrivate}));
    EXPECT_TRUE(reread.Ignores().IsIgnored("odd|nick!u@h", ikPrivate));
}

TEST_F(IgnoreProfile, LoadingEmptiesTheList)
{
    // Never saved, so the reload must drop it instead of adding the file's five entries to it.
    List().AddIgnore("x!*@*", "c");
    List().LoadFromFile();
    EXPECT_EQ(List().Count(), 5);
    EXPECT_EQ(List().FindMask("x!*@*"), nullptr);

    // The constructor puts the new entry into its owner's list: 5 + 1 - 1 leaves 5 after the
    // delete.
    new TIgnore(&List());
    List().Delete(0);
    EXPECT_EQ(List().Count(), 5);
    // Valid indexes run from 0 to 4; an index equal to Count throws.
    EXPECT_THROW(List().GetIgnore(5), rtl::EListError);
}
