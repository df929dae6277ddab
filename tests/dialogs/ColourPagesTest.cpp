// The Visual, Font and Colour Settings pages and the colour box on real
// widgets over real profile and theme files: what each page loads and
// saves, the font and colour dialogs driven as a user would, the theme
// files it reads and writes, and pictures of the pages inside the options
// dialog (colour-page-*.png in the build folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "core/SessionTestSupport.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/ColorComboBox.h"
#include "dialogs/ColourThemes.h"
#include "DialogTestSupport.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/OpColoursSource.h"
#include "dialogs/OpFontsSource.h"
#include "dialogs/OpVisualSource.h"
#include "dialogs/Settings.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "support/ClientProcess.h"
#include "support/RecordingMessageBox.h"
#include "support/TestFiles.h"
#include "ui/ChatWindows.h"
#include "ui/Echoes.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/Global.h"

using namespace platform;

namespace {

// A file's text with its line breaks as "\n".
std::string TextOf(const std::string& file)
{
    return rtl::StringReplace(kvtest::ReadBytes(file), "\r", "", rtl::rfReplaceAll);
}

std::string KeyOf(const std::string& file, const std::string& section, const std::string& key)
{
    rtl::TIniFile ini(file);
    return ini.ReadString(section, key, "<none>");
}

// ---- the colour box ---------------------------------------------------------------

TEST(ColorComboBox, ListedColoursSelectTheirEntryOthersBecomeTheCustomOne)
{
    TColorComboBox plain(nullptr, "Plain");
    TColorComboBox withNone(nullptr, "WithNone", true);
    // Sixteen listed colours and "Custom..." make 17 entries. The box with "None" has one more at
    // the top, which moves each listed colour down by one: Red is 9 in one box and 10 in the
    // other.
    EXPECT_EQ(plain.count(), 17);
    EXPECT_EQ(withNone.count(), 18);
    EXPECT_EQ(withNone.itemText(0), "None");
    EXPECT_EQ(plain.itemText(plain.CustomIndex()), "Custom...");
    struct Row {
        TColor colour;
        int plainIndex;     // -1: the custom entry
        int withNoneIndex;
    };
    // clWindowText is a system colour and not one of the listed ones, so it takes the custom
    // entry. ColorBoxNone has an entry just in the box created with "None"; in the plain box it
    // falls to the custom entry too.
    const Row rows[] = {
        {clBlack, 0, 1},       {clRed, 9, 10},          {clWhite, 15, 16},
        {RGB(1, 2, 3), -1, -1}, {clWindowText, -1, -1},  {ColorBoxNone, -1, 0},
    };
    // The same two boxes serve all rows, so each colour also has to replace what the row before
    // left in the custom entry.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.colour);
        plain.SetSelectedColor(r.colour);
        withNone.SetSelectedColor(r.colour);
        EXPECT_EQ(plain.currentIndex(), r.plainIndex < 0 ? plain.CustomIndex() : r.plainIndex);
        EXPECT_EQ(withNone.currentIndex(), r.withNoneIndex < 0 ? withNone.CustomIndex() : r.withNoneIndex);
        // Whatever the entry, the colour comes back as it was given.
        EXPECT_EQ(plain.SelectedColor(), r.colour);
        EXPECT_EQ(withNone.SelectedColor(), r.colour);
    }
}

TEST(ColorComboBox, TheCustomEntryAsksTheColourDialogAndACancelKeepsTheOldEntry)
{
    TColorComboBox box(nullptr, "Box");
    box.SetSelectedColor(clNavy);
    QSignalSpy changed(&box, &TColorComboBox::ColorChanged);
    // The handler must be in place before the entry is activated: the colour dialog is modal, and
    // the emit below does not return until the dialog has been answered.
    dialogtest::WhenModal<QColorDialog>([](QColorDialog* d) {
        EXPECT_EQ(d->currentColor(), QColor(0, 0, 128)); // starts at the selected colour
        d->setCurrentColor(QColor(10, 20, 30));
        d->accept();
    });
    box.setCurrentIndex(box.CustomIndex());
    // Qt emits activated only for a choice made by the user, so setCurrentIndex alone would not
    // open the dialog. The test sends the signal itself.
    emit box.activated(box.CustomIndex());
    EXPECT_EQ(box.SelectedColor(), RGB(10, 20, 30));
    // One choice gives one signal, carrying the colour accepted in the dialog.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), RGB(10, 20, 30));

    // Moves to a listed entry first, so the cancel that follows has an entry other than the custom
    // one to return to.
    box.setCurrentIndex(2);
    emit box.activated(2);
    EXPECT_EQ(box.SelectedColor(), clGreen);
    dialogtest::WhenModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
    box.setCurrentIndex(box.CustomIndex());
    emit box.activated(box.CustomIndex());
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(box.SelectedColor(), clGreen);
    // The custom colour and green make two signals; the cancelled dialog adds none.
    EXPECT_EQ(changed.count(), 2);
}

// ---- Visual Settings -------------------------------------------------------------

TEST(VisualPage, LoadsSavesAndKeepsAColourThatIsNotListed)
{
    // The section appears under two spellings and its keys are split between them, so the page
    // must find them whatever their case. HighColor 1193046 is hexadecimal 123456, a colour the
    // box doesn't list; MsgColor 255 has just its lowest byte set, which is red.
    kvtest::TempProfile file("[Display]\r\nflat=0\r\nSingleton=1\r\n[DISPLAY]\r\nToolbar=0\r\n"
                             "HighColor=1193046\r\nMsgColor=255\r\nAlwaysHighlight=0\r\n");
    TOpVisual page(nullptr);
    page.LoadFromProfile(file.Profile);
    EXPECT_FALSE(page.CheckBox1->isChecked());
    EXPECT_TRUE(page.CheckBox3->isChecked());
    EXPECT_FALSE(page.CheckBox6->isChecked());
    EXPECT_FALSE(page.CheckBox5->isChecked()); // defaults
    EXPECT_TRUE(page.CheckBox7->isChecked());
    EXPECT_FALSE(page.CheckBox24->isChecked());
    EXPECT_EQ(page.RzColorComboBox2->currentText(), "Red");
    EXPECT_EQ(page.RzColorComboBox3->currentIndex(), page.RzColorComboBox3->CustomIndex());
    // EventColor is not in the file, so navy is the page's default.
    EXPECT_EQ(page.RzColorComboBox4->SelectedColor(), clNavy);

    // Flips one key that is in the file and one that isn't, so the save has to both replace a
    // value and add a new one.
    page.CheckBox1->click();
    page.CheckBox5->click();
    page.RzColorComboBox4->SetSelectedColor(clTeal);
    page.SaveToProfile(file.Profile);
    const std::string path = file.Profile.GetFileName();
    // The unlisted colour was shown as the custom entry and still has to come out as the number
    // that went in.
    EXPECT_EQ(KeyOf(path, "DISPLAY", "HighColor"), "1193046");
    EXPECT_EQ(KeyOf(path, "DISPLAY", "EventColor"), std::to_string(clTeal));
    EXPECT_EQ(KeyOf(path, "DISPLAY", "Flat"), "1");
    EXPECT_EQ(KeyOf(path, "DISPLAY", "Taskbar"), "1");
    EXPECT_EQ(KeyOf(path, "Display", "Singleton"), "1");
    EXPECT_EQ(KeyOf(path, "DISPLAY", "AlwaysHighlight"), "0");
    // One key under either spelling of its case.
    const std::string lower = rtl::LowerCase(kvtest::ReadBytes(path));
    // The first and the last match being at the same place means the key occurs once; the check of
    // Flat above rules out that it isn't there at all.
    EXPECT_EQ(lower.find("flat="), lower.rfind("flat="));
}

// ---- Font Settings ---------------------------------------------------------------

TEST(FontsPage, CharsetNames)
{
    // The last two rows, 100 and -1, are numbers without a name, and both give "Unknown" instead
    // of failing.
    const std::pair<int, const char*> rows[] = {
        {0, "Western"}, {1, "Default"}, {77, "Macintosh"}, {134, "Simplified Chinese"},
        {204, "Cyrillic"}, {238, "Central European"}, {255, "OEM"}, {100, "Unknown"}, {-1, "Unknown"},
    };
    for (const auto& [number, name] : rows)
        EXPECT_EQ(CharsetName(number), name) << number;
}

// The application font lives in CurrentProfile, whatever profile the
// dialog edits.
struct FontsPageOn : ::testing::Test {
    void SetUp() override
    {
        // Keeps a share in the profile that was current, so it stays alive while the test's own
        // takes its place and can be put back in TearDown.
        previous = SharedCurrentProfile();
        current = std::make_shared<TUserProfile>();
        kvtest::WriteBytes(dir.path().toStdString() + "/current.dat",
                           "[Display]\r\nAppFont=DejaVu Sans\r\nAppFontCharSet=204\r\n");
        // The file has to be written before this line, and loading also gives the profile the file
        // name that the tests later read back through GetFileName.
        current->LoadFromFile(dir.path().toStdString() + "/current.dat");
        SetCurrentProfile(current);
    }
    void TearDown() override { SetCurrentProfile(previous); }

    QTemporaryDir dir;
    std::shared_ptr<TUserProfile> previous, current;
};

TEST_F(FontsPageOn, FontTextsShowAndRoundTripWithStyleAndCharset)
{
    // A font text is name, size, style and character set. In the style, 1 is bold, 2 is italic and
    // 3 is both; "DejaVu Sans Mono,12,3,238" is thus 12 points, bold italic, Central European. The
    // [Display] AppFont of this file is a decoy that the page must neither show nor change.
    kvtest::TempProfile file("[Fonts]\r\nDef=Arial,10,1,0\r\nDefStat=DejaVu Sans Mono,12,3,238\r\n"
                             "DefQuery=Courier,9,2,100\r\n[Display]\r\nAppFont=Other\r\n");
    TOpFonts page(nullptr);
    page.LoadFromProfile(file.Profile);
    EXPECT_EQ(page.Edit14.Edit->text(), "10 pt. Arial / Western");
    EXPECT_TRUE(page.Edit14.Edit->font().bold());
    EXPECT_FALSE(page.Edit14.Edit->font().italic());
    EXPECT_EQ(page.Edit14.Edit->font().family(), "Arial");
    EXPECT_EQ(page.Edit15.Edit->text(), "10 pt. Arial / Western"); // a missing key shows Def
    EXPECT_EQ(page.Edit16.Edit->text(), "12 pt. DejaVu Sans Mono / Central European");
    EXPECT_TRUE(page.Edit16.Edit->font().bold() && page.Edit16.Edit->font().italic());
    EXPECT_EQ(page.Edit17.Edit->text(), "9 pt. Courier / Unknown");
    EXPECT_EQ(page.Edit1.Edit->text(), "DejaVu Sans / Cyrillic"); // CurrentProfile's, not the file's
    EXPECT_TRUE(page.Edit14.Edit->isReadOnly());
    EXPECT_EQ(page.Edit14.Edit->contextMenuPolicy(), Qt::NoContextMenu);

    // Nothing was edited, so the save must give back what was loaded.
    page.SaveToProfile(file.Profile);
    const std::string path = file.Profile.GetFileName();
    EXPECT_EQ(KeyOf(path, "Fonts", "Def"), "Arial,10,1,0");
    // DefChan was not in the file; it is written with the value it was shown with, that of Def.
    EXPECT_EQ(KeyOf(path, "Fonts", "DefChan"), "Arial,10,1,0");
    EXPECT_EQ(KeyOf(path, "Fonts", "DefStat"), "DejaVu Sans Mono,12,3,238");
    // The character set 100 is shown as "Unknown" but keeps its number when saved.
    EXPECT_EQ(KeyOf(path, "Fonts", "DefQuery"), "Courier,9,2,100");
    EXPECT_EQ(KeyOf(path, "Display", "AppFont"), "Other");
    EXPECT_EQ(KeyOf(current->GetFileName(), "Display", "AppFont"), "DejaVu Sans");
    EXPECT_EQ(KeyOf(current->GetFileName(), "Display", "AppFontCharSet"), "204");
}

// The font dialog's script box (its one combo box).
QComboBox* ScriptBoxOf(QFontDialog* d)
{
    // Anything but exactly one combo box gives null, so a font dialog built differently fails a
    // check instead of having the wrong box driven.
    const auto boxes = d->findChildren<QComboBox*>();
    return boxes.size() == 1 ? boxes[0] : nullptr;
}

TEST_F(FontsPageOn, TheFontDialogHasNoEffectsAndSetsTheScript)
{
    // 161 is the Greek character set and 238 the Central European one; the first dialog must open
    // with the matching script already chosen.
    kvtest::TempProfile file("[Fonts]\r\nDefChan=DejaVu Sans,10,0,161\r\nDefStat=DejaVu Sans,10,0,238\r\n");
    TOpFonts page(nullptr);
    page.LoadFromProfile(file.Profile);
    // Set up before the button is clicked, because the click returns only after the modal dialog
    // has closed.
    dialogtest::WhenModal<QFontDialog>([](QFontDialog* d) {
        EXPECT_EQ(d->currentFont().family(), "DejaVu Sans");
        EXPECT_EQ(d->currentFont().pointSize(), 10);
        EXPECT_FALSE(d->currentFont().italic()) << d->currentFont().styleName().toStdString();
        // The check boxes still exist as children of the dialog, so what is tested is that none
        // would be seen when the dialog is shown.
        for (QCheckBox* effect : d->findChildren<QCheckBox*>())
            EXPECT_FALSE(effect->isVisibleTo(d)) << effect->text().toStdString();
        ASSERT_NE(ScriptBoxOf(d), nullptr);
        EXPECT_EQ(ScriptBoxOf(d)->currentText(), "Greek");
        EXPECT_TRUE(d->grab().save(QStringLiteral(KV_BUILD_DIR "/colour-page-font-dialog.png")));
        // Changes the font but not the script. The text shown afterwards must therefore combine
        // the new name and size with the old "Greek".
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPointSize(14);
        f.setItalic(true);
        d->setCurrentFont(f);
        d->accept();
    });
    page.Edit15.Button->click();
    EXPECT_EQ(page.Edit15.Edit->text(), "14 pt. DejaVu Sans Mono / Greek");
    EXPECT_TRUE(page.Edit15.Edit->font().italic());

    // Another script takes its character set; Latin keeps Central European.
    const std::pair<const char*, const char*> scripts[] = {
        {"Latin", "10 pt. DejaVu Sans / Central European"},
        {"Cyrillic", "10 pt. DejaVu Sans / Cyrillic"},
        {"Any", "10 pt. DejaVu Sans / Default"},
        {"Latin", "10 pt. DejaVu Sans / Western"},
    };
    // Each row starts from the character set the row before left, so their order matters. The
    // first "Latin" finds 238 and keeps it; the last one comes from "Default", has no Central
    // European to keep, and gives Western.
    for (const auto& [script, shown] : scripts) {
        SCOPED_TRACE(script);
        // The script's name is captured by value as a QString, so the handler owns its text when
        // the dialog opens.
        dialogtest::WhenModal<QFontDialog>([script = QString::fromLatin1(script)](QFontDialog* d) {
            QComboBox* box = ScriptBoxOf(d);
            ASSERT_NE(box, nullptr);
            box->setCurrentIndex(box->findText(script));
            d->accept();
        });
        page.Edit16.Button->click();
        EXPECT_EQ(page.Edit16.Edit->text(), shown);
        // Choosing a script must leave the style alone.
        EXPECT_EQ(page.Edit16.Style, 0);
    }

    // Size 20 and bold are set so that the test can show them being dropped: the application font
    // is kept as a name and a character set.
    dialogtest::WhenModal<QFontDialog>([](QFontDialog* d) {
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPointSize(20);
        f.setBold(true);
        d->setCurrentFont(f);
        d->accept();
    });
    page.Edit1.Button->click();
    EXPECT_EQ(page.Edit1.Edit->text(), "DejaVu Serif / Cyrillic"); // name and script only
    page.SaveToProfile(file.Profile);
    // Italic is stored as style 2, and the Greek character set 161 came through the dialog
    // unchanged.
    EXPECT_EQ(KeyOf(file.Profile.GetFileName(), "Fonts", "DefChan"), "DejaVu Sans Mono,14,2,161");
    EXPECT_EQ(KeyOf(file.Profile.GetFileName(), "Fonts", "DefStat"), "DejaVu Sans,10,0,0");
    // The application font goes to the current profile even though the page was told to save to
    // another one.
    EXPECT_EQ(KeyOf(current->GetFileName(), "Display", "AppFont"), "DejaVu Serif");
    EXPECT_EQ(KeyOf(current->GetFileName(), "Display", "AppFontCharSet"), "204");
}

// ---- colour themes -------------------------------------------------------------------

TEST(SettingList, ItemsJoinAndLeaveTheirListAndAreFoundByTitle)
{
    TSettingList list;
    // A setting puts itself into the list it is given, which is why the pointer isn't kept here.
    new TSetting(list, "Dusk", "/a/dusk.thm");
    auto* second = new TSetting(list, "dusk", "/a/other.thm");
    new TSetting(list, "Ätna", "/a/etna.thm");
    EXPECT_EQ(list.Count(), 3);
    // Two titles differ only in case. The search ignores case and gives the first one in the
    // list's order.
    EXPECT_EQ(list.FindByTitle("DUSK")->FileName, "/a/dusk.thm");
    EXPECT_EQ(list.FindByTitle("Ätna")->FileName, "/a/etna.thm");
    EXPECT_EQ(list.FindByTitle("Dawn"), nullptr);
    // Deleting a setting also takes it out of the list, so the count drops and the second "dusk"
    // is now the one found.
    delete list.GetItem(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindByTitle("Dusk"), second);
    // With two settings left the valid indexes are 0 and 1; index 2 throws instead of returning
    // null.
    EXPECT_THROW(list.GetItem(2), rtl::EListError);
}

// A profiles folder of the test's own with a profile in it.
struct ColourPageOn : ::testing::Test {
    void SetUp() override
    {
        // ProfilesFolder is global, so the old value is kept for TearDown. The new one needs its
        // closing slash, since file names are simply appended to it.
        previous = ProfilesFolder;
        ProfilesFolder = dir.path().toStdString() + "/";
    }
    void TearDown() override { ProfilesFolder = previous; }
    // Writes the text as the profile file and opens a new page on it. A test may call this
    // repeatedly; the old page is destroyed before the profile it was loaded from is replaced.
    void Load(const std::string& ini)
    {
        profileFile = ProfilesFolder + "test.dat";
        kvtest::WriteBytes(profileFile, ini);
        page.reset();
        profile = std::make_unique<TUserProfile>();
        profile->LoadFromFile(profileFile);
        page = std::make_unique<TOpColours>(nullptr);
        page->LoadFromProfile(*profile);
    }
    std::string Theme(const std::string& title) { return ProfilesFolder + title; }
    // Picks an entry as a user would. Setting the index only changes what is shown; the page acts
    // on activated, which Qt doesn't emit for a change made by code.
    void Choose(const QString& item)
    {
        const int i = page->RzComboBox1->findText(item);
        ASSERT_GE(i, 0) << item.toStdString();
        page->RzComboBox1->setCurrentIndex(i);
        emit page->RzComboBox1->activated(i);
    }
    // The answer to the dialog is arranged before the click, which blocks until the dialog closes.
    void PickColour(const QColor& colour)
    {
        dialogtest::WhenModal<QColorDialog>([colour](QColorDialog* d) {
            d->setCurrentColor(colour);
            d->accept();
        });
        page->Button1->click();
    }

    // Members are destroyed in reverse order, so the page goes before its profile, and the folder
    // with the files goes last.
    QTemporaryDir dir;
    std::string previous;
    std::string profileFile;
    std::unique_ptr<TUserProfile> profile;
    std::unique_ptr<TOpColours> page;
};

TEST_F(ColourPageOn, ThemeFilesRoundTripAndAHandWrittenOneLoads)
{
    TColorSet set = *BuiltInSchemeNamed("Night Sky");
    // Two colours get values that are easy to follow into the file: RGB(1, 2, 3) is 1 + 2*256 +
    // 3*65536 = 197121, and clBtnFace is a system colour, whose number is negative, -2147483633.
    set.OwnNick = RGB(1, 2, 3);
    set.Snippet = clBtnFace;
    WriteColourTheme(Theme("round.thm"), "Round Trip", set);
    // Starts from a different scheme, so the fields changed above can match only if they were read
    // from the file.
    TColorSet back = BuiltInColorSchemes[0];
    ASSERT_TRUE(ReadColourTheme(Theme("round.thm"), back));
    for (int i = 0; i < ColorSetCount; ++i)
        EXPECT_EQ(ColorSetField(back, i), ColorSetField(set, i)) << ColorSetKeys[size_t(i)];
    const std::string text = TextOf(Theme("round.thm"));
    // The match must be at position 0, which fixes the order of the two sections and the first key
    // of the colours.
    EXPECT_EQ(text.rfind("[Information]\nTitle=Round Trip\n[ColorSet]\nwallops=", 0), 0u) << text;
    EXPECT_NE(text.find("\naviewer=0\nOwnNick=197121\nAllNicks=14869218\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSnippet=-2147483633\n"), std::string::npos) << text;

    // By hand: no title, keys in another case and order, some missing.
    kvtest::WriteBytes(Theme("Hand Made.thm"), "[colorset]\r\nNORMAL=-2147483640\r\nAction=255\r\n"
                                               "aviewer=0\r\n");
    // The name ends in ".bak", so this file must not turn up among the themes even though ".thm"
    // is part of it.
    kvtest::WriteBytes(Theme("old.thm.bak"), "[ColorSet]\r\naction=1\r\n");
    kvtest::WriteBytes(Theme("empty.thm"), "[Information]\r\nTitle=Nothing Here\r\n");
    // Without a Title key the file's name, less its extension, is the title.
    EXPECT_EQ(ThemeTitle(Theme("Hand Made.thm")), "Hand Made");
    ASSERT_TRUE(ReadColourTheme(Theme("Hand Made.thm"), back));
    // -2147483640 is the number of clWindowText; the key NORMAL is found although its case
    // differs.
    EXPECT_EQ(back.normal, clWindowText);
    EXPECT_EQ(back.action, clRed);
    EXPECT_EQ(back.AViewer, clBlack);
    EXPECT_EQ(back.wallops, clMaroon); // the missing keys' defaults
    EXPECT_EQ(back.info3, clGray);
    EXPECT_EQ(back.other, clPurple);
    TColorSet untouched = back;
    // Without a [ColorSet] section the read reports false and leaves the caller's colours as they
    // were, instead of filling in defaults.
    EXPECT_FALSE(ReadColourTheme(Theme("empty.thm"), untouched));
    EXPECT_EQ(untouched.action, clRed);

    Load("[IRC]\r\nnick=me\r\n");
    QStringList items;
    for (int i = 0; i < page->RzComboBox1->count(); ++i)
        items << page->RzComboBox1->itemText(i);
    // The six built-in schemes come first, then the user themes in order of their file names with
    // case ignored: empty.thm, Hand Made.thm, round.thm. Sorted by title, "Hand Made" would stand
    // before "Nothing Here".
    EXPECT_EQ(items, QStringList({"Factory Settings", "Factory Settings (High Colour)", "Sky", "Night Sky",
                                  "Terminal", "High Contrast", "Nothing Here", "Hand Made", "Round Trip"}));
    EXPECT_EQ(page->Themes().Count(), 3);

    // Choosing a theme applies its colours; one without [ColorSet] changes nothing.
    Choose("Hand Made");
    EXPECT_EQ(page->Colours().action, clRed);
    EXPECT_EQ(page->Viewer->BGColor(), clBlack);
    Choose("Nothing Here");
    EXPECT_EQ(page->Colours().action, clRed);
    // Saving depends on there being a title in the box, not on whether the chosen theme held
    // colours.
    EXPECT_TRUE(page->Button4->isEnabled());
}

TEST_F(ColourPageOn, TheStoredThemeIsSelectedWithoutTouchingTheColours)
{
    struct Row {
        const char* theme;
        const char* shown;
    };
    // A stored number is taken as a scheme's index counted from 0, so "4" is Terminal. A name that
    // nothing matches shows "Factory Settings", while an empty one shows nothing and leaves the
    // Save button disabled.
    const Row rows[] = {
        {"Sky", "Sky"},
        {"4", "Terminal"},
        {"Gone Theme", "Factory Settings"}, // its file was deleted
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.theme);
        // The colours, red text and a lime background (65280), differ from those of the named
        // themes, so a page that applied the theme while loading would be noticed.
        Load(std::string("[ColorSet]\r\naction=255\r\naviewer=65280\r\nTHEME=") + r.theme + "\r\n");
        EXPECT_EQ(page->RzComboBox1->currentText(), r.shown);
        EXPECT_EQ(page->Button4->isEnabled(), *r.shown != 0);
        EXPECT_EQ(page->Colours().action, clRed);
        EXPECT_EQ(page->Viewer->BGColor(), clLime);
        // Row 0 is the action colour, so the swatch and the colour the dialog would start with are
        // both red.
        EXPECT_EQ(page->ListBox1->currentRow(), 0);
        EXPECT_EQ(page->SwatchColour(), clRed);
        EXPECT_EQ(page->DialogColour(), clRed);
        EXPECT_EQ(page->Viewer->Lines.Count(), 10);
    }
}

TEST_F(ColourPageOn, EachBoxEntryAppliesTheSchemeOfItsName)
{
    Load("[IRC]\r\nnick=me\r\n");
    struct Row {
        const char* entry;
        TColor action, whois, background;
    };
    // The expected colours are written out here and not taken from the scheme table, so a scheme
    // listed under the wrong name would fail.
    const Row rows[] = {
        {"Factory Settings", clPurple, clNavy, clWindow},
        {"Factory Settings (High Colour)", RGB(94, 19, 140), RGB(0, 106, 157), clWindow},
        {"Sky", RGB(92, 87, 202), RGB(0, 64, 128), RGB(249, 253, 255)},
        {"Night Sky", RGB(203, 157, 230), RGB(1, 199, 241), clBlack},
        {"Terminal", clSilver, clSilver, clBlack},
        {"High Contrast", RGB(255, 128, 255), clAqua, clBlack},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].entry);
        EXPECT_EQ(page->RzComboBox1->itemText(i), rows[i].entry);
        Choose(rows[i].entry);
        EXPECT_EQ(page->Colours().action, rows[i].action);
        EXPECT_EQ(page->Colours().whois, rows[i].whois);
        EXPECT_EQ(page->Viewer->BGColor(), rows[i].background);
        // The sample console has to follow the choice at once, not just the page's own set of
        // colours.
        EXPECT_EQ(page->Viewer->Colors().Action, rows[i].action);
        EXPECT_EQ(page->SwatchColour(), rows[i].action); // row 0 stays selected
    }
}

TEST_F(ColourPageOn, ChoosingSkyAndOkWritesItsColoursAndName)
{
    Load("[IRC]\r\nnick=me\r\n");
    Choose("Sky");
    EXPECT_EQ(page->Colours().AViewer, RGB(249, 253, 255));
    page->SaveToProfile(*profile);
    const TColorSet* sky = BuiltInSchemeNamed("Sky");
    // ColourRows ties each row's key in the file to a field of the colour set, so this covers all
    // the colours the page lists.
    for (const TColourRow& row : ColourRows)
        EXPECT_EQ(KeyOf(profileFile, "ColorSet", row.Key), std::to_string(ColorSetField(*sky, row.Field))) << row.Key;
    EXPECT_EQ(KeyOf(profileFile, "ColorSet", "THEME"), "Sky");
    // The page's spelling of each key, the snippets after the theme's name.
    const std::string text = TextOf(profileFile);
    // Compared as text because reading a key ignores its case and would not show a changed
    // spelling. 16776697 is RGB(249, 253, 255), Sky's background.
    EXPECT_NE(text.find("\ndcc=16711680\nnicklist=16776697\nnicklistText=4202496\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nInactiveWindows=16776697\nTHEME=Sky\nsnippet=10388577\n"), std::string::npos) << text;

    // A second page on the same profile shows that the saved file is enough to bring back both the
    // name and the colours.
    TOpColours again(nullptr);
    again.LoadFromProfile(*profile);
    EXPECT_EQ(again.RzComboBox1->currentText(), "Sky");
    EXPECT_EQ(again.Colours().AViewer, RGB(249, 253, 255));
}

TEST_F(ColourPageOn, AColourChangeClearsABuiltInSchemeButKeepsAUserTheme)
{
    Load("[IRC]\r\nnick=me\r\n");
    Choose("Terminal");
    page->ListBox1->setCurrentRow(14); // Normal
    EXPECT_EQ(page->DialogColour(), clSilver);
    PickColour(QColor(1, 2, 3));
    EXPECT_EQ(page->Colours().normal, RGB(1, 2, 3));
    EXPECT_EQ(page->SwatchColour(), RGB(1, 2, 3));
    // The colours no longer are Terminal's, so its name goes, and with an empty title there is
    // nothing to save under.
    EXPECT_EQ(page->RzComboBox1->currentText(), "");
    EXPECT_FALSE(page->Button4->isEnabled());
    EXPECT_EQ(page->Colours().AViewer, clBlack); // the rest stays Terminal's

    // Use Default too clears a scheme's name.
    Choose("Night Sky");
    // Row 31 is the background, as the check on the sample console shows.
    page->ListBox1->setCurrentRow(31);
    page->Button2->click();
    EXPECT_EQ(page->Viewer->BGColor(), clWindow);
    EXPECT_EQ(page->RzComboBox1->currentText(), "");

    // A user theme keeps its title, and Save overwrites its file.
    kvtest::WriteBytes(Theme("mine.thm"), "[Information]\r\nTitle=Mine\r\n[ColorSet]\r\naction=255\r\n");
    // The theme file was written after the page was loaded, so its title isn't in the box until
    // opening the list reads the folder again.
    page->RzComboBox1->showPopup(); // fills the box again
    page->RzComboBox1->hidePopup();
    Choose("Mine");
    page->ListBox1->setCurrentRow(0);
    PickColour(QColor(0, 0, 200));
    EXPECT_EQ(page->RzComboBox1->currentText(), "Mine");
    EXPECT_TRUE(page->Button4->isEnabled());
    // Has to exist before the click, so that the message is recorded and its text can be checked.
    kvtest::RecordingMessageBox boxes;
    page->Button4->click();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    // The save goes to mine.thm, the file the theme was read from, and not to a name made from the
    // title "Mine".
    EXPECT_EQ(boxes.Calls[0].Text, "Theme saved as " + Theme("mine.thm"));
    EXPECT_EQ(boxes.Calls[0].Caption, "Theme Saved");
    EXPECT_EQ(KeyOf(Theme("mine.thm"), "ColorSet", "action"), std::to_string(RGB(0, 0, 200)));
}

TEST_F(ColourPageOn, ATypedTitleBecomesASafeFileNameInTheProfilesFolder)
{
    Load("[IRC]\r\nnick=me\r\n");
    struct Row {
        const char* title;
        const char* file; // empty: refused
    };
    // Slashes and the characters ':', '*' and '?' are dropped while dots stay, so "../../escape"
    // becomes "....escape" and can't lead to another folder. A title of dots alone leaves no
    // usable name and is refused.
    const Row rows[] = {
        {"My/Theme", "MyTheme.thm"},
        {"../../escape", "....escape.thm"},
        {"Sky", "Sky.thm"}, // a built-in scheme's name saves a file of its own
        {"...", ""},
        {"a:b*c?", "abc.thm"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        // Empties the title before each row, so the typed text isn't added to the title of the row
        // before.
        page->Button3->click(); // New
        EXPECT_EQ(page->RzComboBox1->currentText(), "");
        EXPECT_FALSE(page->Button4->isEnabled());
        QTest::keyClicks(page->RzComboBox1->lineEdit(), QString::fromUtf8(r.title));
        EXPECT_TRUE(page->Button4->isEnabled());
        // Created anew for each row, so exactly one message is expected each time.
        kvtest::RecordingMessageBox boxes;
        page->Button4->click();
        ASSERT_EQ(boxes.Calls.size(), 1u);
        if (*r.file) {
            EXPECT_EQ(boxes.Calls[0].Text, "Theme saved as " + Theme(r.file));
            // The title is stored as it was typed; only the file name is cleaned.
            EXPECT_EQ(KeyOf(Theme(r.file), "Information", "Title"), r.title);
        } else {
            EXPECT_EQ(boxes.Calls[0].Text, "invalid file path");
        }
    }
    // Nothing left the folder.
    EXPECT_FALSE(rtl::FileExists(dir.path().toStdString() + "/../escape.thm"));
    // This is the file that a title reduced to nothing would have produced.
    EXPECT_FALSE(rtl::FileExists(dir.path().toStdString() + "/.thm"));
    // A folder that cannot be written to is a failure said as such.
    ProfilesFolder = dir.path().toStdString() + "/missing/";
    page->RzComboBox1->setEditText("x");
    kvtest::RecordingMessageBox boxes;
    page->Button4->click();
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, "invalid file path");
}

TEST_F(ColourPageOn, ClickingASampleLineSelectsItsRow)
{
    Load("[IRC]\r\nnick=me\r\n");
    // The page needs a size, and its layout and painting done, before positions in the sample
    // console mean anything.
    page->resize(357, 321);
    page->show();
    QApplication::processEvents();
    TGConsole* viewer = page->Viewer;
    // The Y of the first row of each sample line, found through the console.
    auto yOf = [&](TLineType kind) {
        // Walks down the console pixel by pixel and skips places where no row starts. The x of 20
        // is the one used for the click below, so the line found is the line clicked.
        for (int y = 0; y < viewer->height(); ++y)
            if (viewer->RowStartAt(viewer->BandAt(y)).Valid())
                if (const TLines* l = viewer->MessageAt(viewer->LineAt(20, y)); l && l->Kind() == kind)
                    return y;
        // No such line; the caller stops on this before it clicks.
        return -1;
    };
    const std::pair<TLineType, int> rows[] = {{ltQuit, 21}, {ltJoin, 9}, {ltOwn, 18}, {ltCTCP, 1}, {ltInfo2, 6}};
    for (const auto& [kind, row] : rows) {
        SCOPED_TRACE(row);
        const int y = yOf(kind);
        ASSERT_GE(y, 0);
        // Row 3 is none of the expected rows, so the selection can be right only if the click
        // moved it.
        page->ListBox1->setCurrentRow(3);
        QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(20, y));
        EXPECT_EQ(page->ListBox1->currentRow(), row);
        EXPECT_EQ(page->SwatchColour(), page->RowColour(row));
    }
    // A line type without a colour row of its own gives -1.
    EXPECT_EQ(TOpColours::RowOfLineType(ltKick), -1);
}

// The real dialog in the real main window: a scheme chosen and OK reach
// the session's windows.
class ColourPageInTheDialog : public ::testing::Test, public dialogtest::MainWindowWithOptions {
protected:
    void SetUp() override
    {
        kvtest::MarkFirstRunDone(root.path());
        // The profile names Terminal but holds no colours, which lets the test tell showing a
        // theme's name from applying it. AutoConnect is off, so the session makes no connection of
        // its own at the start.
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\n"
                              "[Perform]\r\nAutoConnect=0\r\n[ColorSet]\r\nTHEME=Terminal\r\n");
        // The data folder must be filled before this, as the program reads its profile from there
        // when it starts.
        StartMain({"-r", root.path().toStdString(), "-noregister"});
        ASSERT_NE(FindActiveServer(), nullptr);
    }
    // Runs before the members are destroyed, so the windows are closed while the folder and the
    // message recorder still exist.
    void TearDown() override { CloseAll(); }

    QTemporaryDir root;
    kvtest::RecordingMessageBox boxes;
};

TEST_F(ColourPageInTheDialog, ASchemeChosenAndOkColoursTheOpenWindows)
{
    TFrmStatus* status = StatusWindowOf(FindActiveServer());
    ASSERT_NE(status, nullptr);
    // Terminal's background is black; the window still has the default, so a stored theme name by
    // itself colours nothing.
    EXPECT_EQ(status->Viewer->BGColor(), clWindow);
    TFrmOptionsHolder* d = Open(16);
    ASSERT_NE(d, nullptr);
    // Row 16 of the dialog is the colour page; the cast gives null if the order of the pages
    // changes.
    auto* page = qobject_cast<TOpColours*>(d->Frame(16));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RzComboBox1->currentText(), "Terminal"); // only shown
    EXPECT_EQ(page->Colours().AViewer, clWindow);
    const int night = page->RzComboBox1->findText("Night Sky");
    page->RzComboBox1->setCurrentIndex(night);
    emit page->RzComboBox1->activated(night);
    d->Button1->click();
    // Lets pending events run, so the dialog is gone and the windows have their new colours before
    // they are checked.
    wintest::Settle();
    EXPECT_EQ(OpenOptionsDialog(), nullptr);
    // The window was open before the change, so it must have been recoloured in place, without a
    // restart.
    EXPECT_EQ(status->Viewer->BGColor(), clBlack);
    EXPECT_EQ(status->Viewer->Colors().Action, BuiltInSchemeNamed("Night Sky")->action);
    EXPECT_EQ(KeyOf(CurrentProfile()->GetFileName(), "ColorSet", "THEME"), "Night Sky");
}

// ---- pictures ---------------------------------------------------------------------------

TEST(ColourPages, PicturesInsideTheOptionsDialog)
{
    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    // Has to come before the files below are written, because they go to the ProfilesFolder that
    // belongs to this root.
    InitDataFolders({"-r", root.path().toStdString()});
    kvtest::WriteBytes(ProfilesFolder + "Default.dat", "[IRC]\r\nnick=Pictured\r\n[Fonts]\r\nDef=DejaVu Sans,9,0,0\r\n"
                                                       "DefChan=DejaVu Sans Mono,10,1,204\r\n"
                                                       "[DISPLAY]\r\nHighColor=1193046\r\n");
    kvtest::WriteBytes(ProfilesFolder + "dusk.thm", "[Information]\r\nTitle=Dusk\r\n[ColorSet]\r\naction=255\r\n");
    TFrmOptionsHolder d;
    d.SetStartPage(11);
    d.show();
    QApplication::processEvents();
    // The numbers are rows of the dialog's page list, and the words become part of the picture's
    // file name.
    const std::pair<int, const char*> shots[] = {{11, "visual"}, {15, "fonts"}, {16, "colours"}};
    for (const auto& [row, name] : shots) {
        d.ListBox1->setCurrentRow(row);
        QApplication::processEvents();
        TOptGeneral* page = d.Frame(row);
        ASSERT_NE(page, nullptr);
        // A page smaller than its smallest useful size would have controls cut off or overlapping,
        // which the pictures alone would not report as a failure.
        EXPECT_GE(page->width(), page->minimumSizeHint().width()) << name;
        EXPECT_GE(page->height(), page->minimumSizeHint().height()) << name;
        const QString png = QString::fromStdString(std::string(KV_BUILD_DIR) + "/colour-page-" + name + ".png");
        EXPECT_TRUE(d.grab().save(png));
    }
    auto* colours = qobject_cast<TOpColours*>(d.Frame(16));
    // Both schemes have a black background, and row 31 is selected so that the swatch in the
    // picture shows it.
    for (const char* scheme : {"Night Sky", "High Contrast"}) {
        const int i = colours->RzComboBox1->findText(QString::fromLatin1(scheme));
        colours->RzComboBox1->setCurrentIndex(i);
        emit colours->RzComboBox1->activated(i);
        colours->ListBox1->setCurrentRow(31);
        QApplication::processEvents();
        const QString png = QString::fromStdString(std::string(KV_BUILD_DIR) + "/colour-page-" +
                                                   rtl::StringReplace(scheme, " ", "-", rtl::rfReplaceAll) + ".png");
        // Blanks in the scheme's name become dashes, giving for instance
        // colour-page-Night-Sky.png.
        EXPECT_TRUE(d.grab().save(png));
    }
    d.reject();
}

} // namespace
