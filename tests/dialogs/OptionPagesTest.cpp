// The six first option pages on real widgets over real profile files: what
// each loads, its enabling rules and colours, what it saves and in which
// form, the numbers it refuses; the shared helpers; and a picture of each
// page (option-page-*.png in the build folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/FrmKelvarnSource.h"
#include "core/SessionTestSupport.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FramOptGeneralSource.h"
#include "dialogs/OPGeneralSource.h"
#include "dialogs/OpAutoSource.h"
#include "dialogs/OpConnectSource.h"
#include "dialogs/OpFirewallSource.h"
#include "dialogs/OpMouseSource.h"
#include "dialogs/OpTimeSource.h"
#include "dialogs/OptionsList.h"
#include "platform/Colors.h"
#include "rtl/IniFiles.h"
#include "support/TestFiles.h"
#include "ui/ChatWindows.h"
#include "utils/Global.h"

namespace {

// Pages colour an edit box with the window colour while it can be used and with the button-face
// colour while it is disabled. Both helpers convert the platform constant at each call, so the
// rule tests compare QColor with QColor.
QColor Window() { return platform::ColorToQColor(platform::clWindow); }
QColor BtnFace() { return platform::ColorToQColor(platform::clBtnFace); }

// A page over a profile file holding Ini.
template <class Page>
struct PageOn {
    // The page is built without a parent and loads in the body, after both members exist, so a
    // test starts on a page that already shows the values of Ini.
    explicit PageOn(const std::string& ini) : file(ini), page(nullptr)
    {
        page.LoadFromProfile(file.Profile);
    }
    // An EOptionPageError from the page passes through to the test, which is how the refused
    // numbers below are seen.
    void Save() { page.SaveToProfile(file.Profile); }
    // What the file holds for a key now (read anew from the disk).
    std::string Key(const std::string& section, const std::string& key)
    {
        rtl::TIniFile ini(file.Profile.GetFileName());
        return ini.ReadString(section, key, "<none>");
    }
    // Declared before the page: members are built in this order and destroyed in reverse, so the
    // profile outlives the page that works on it.
    kvtest::TempProfile file;
    Page page;
};

// Both halves must hold: a box that was enabled but kept its grey background fails here, as does a
// coloured box that takes no input.
bool Enabled(const QWidget* w, const QColor& colour)
{
    return w->isEnabled() && ControlColour(w) == colour;
}

// The counterpart for the off state. It is no plain negation of Enabled, since a box with a
// mismatched state and colour fails both.
bool Greyed(const QWidget* w) { return !w->isEnabled() && ControlColour(w) == BtnFace(); }

TEST(OptionPageTable, RowsKeywordsAndTitles)
{
    // Row numbers serve as indexes into this table and as rows of the dialog's list, so ListIndex
    // has to equal the position. OptionKeywords is a parallel array and must stay in the same
    // order.
    for (int i = 0; i < OptionPageCount; ++i) {
        EXPECT_EQ(OptionPages[i].ListIndex, i);
        EXPECT_STREQ(OptionPages[i].Keywords, OptionKeywords[i]);
        ASSERT_NE(OptionPages[i].FrameClass, nullptr);
    }
    // The blanks around a title belong to the list text. The dialog's heading for row 5 reads
    // "Time Settings" without them.
    EXPECT_STREQ(OptionPages[0].ListText, " General Settings");
    EXPECT_STREQ(OptionPages[5].ListText, "    Time Settings ");
    EXPECT_STREQ(OptionPages[22].Description, "Configure Mouse settings");
}

TEST(OptionPageHelpers, FieldIntegerNamesTheFieldOfABadNumber)
{
    QLineEdit edit;
    // Each row is the typed text and the expected message; an empty message means the number is
    // accepted. 99999999999 does not fit an int, so it is reported as no integer and not as out of
    // range, while 65536 is read and then fails the range 1 to 65535.
    const std::pair<const char*, const char*> rows[] = {
        {"113", ""},
        {" 7000 ", ""},
        {"abc", "Port: 'abc' is not a valid integer value"},
        {"", "Port: '' is not a valid integer value"},
        {"99999999999", "Port: '99999999999' is not a valid integer value"},
        {"0", "Port: 0 is not between 1 and 65535"},
        {"65536", "Port: 65536 is not between 1 and 65535"},
    };
    for (const auto& [text, error] : rows) {
        SCOPED_TRACE(text);
        edit.setText(QString::fromUtf8(text));
        // std::stoi skips leading blanks and stops at trailing ones, so " 7000 " expects 7000, the
        // same as the field's own reading.
        if (*error)
            EXPECT_EQ(kvtest::MessageOf<EOptionPageError>([&] { FieldInteger(&edit, "Port", 1, 65535); }), error);
        else
            EXPECT_EQ(FieldInteger(&edit, "Port", 1, 65535), std::stoi(text));
    }
}

TEST(OptionPageHelpers, BoundedSpinShowsAStoredValueUntilTheUserChangesIt)
{
    // The range is 5 to 320. SetStoredValue may go outside it, so a page can show an odd profile
    // value as it is; stepping is what applies the limits.
    TBoundedSpinEdit spin(nullptr, "Spin", 5, 320);
    spin.SetStoredValue(1000);
    EXPECT_EQ(spin.value(), 1000);
    spin.stepBy(1); // the first step brings it into the range
    EXPECT_EQ(spin.value(), 320);
    // 320 + 5 is 325 and is held at 320; the next step, 320 - 400 = -80, stops at 5.
    spin.stepBy(5);
    EXPECT_EQ(spin.value(), 320);
    spin.stepBy(-400);
    EXPECT_EQ(spin.value(), 5);
    // Below the range the same rule can move against the step: from 2, one step down gives 1,
    // which is raised to the minimum 5.
    spin.SetStoredValue(2);
    EXPECT_EQ(spin.value(), 2);
    spin.stepBy(-1);
    EXPECT_EQ(spin.value(), 5);
}

TEST(GeneralPage, LoadsSavesAndGreysTheIdentBoxes)
{
    PageOn<TOpGeneral> p("[IRC]\r\nrealname=Ann\r\nnick=ann\r\nUseIdent=0\r\nIdentPort=1113\r\n");
    EXPECT_EQ(p.page.Edit1->text(), "Ann");
    EXPECT_EQ(p.page.Edit3->text(), "AltNick"); // the default
    EXPECT_EQ(p.page.Edit9->text(), "1113");
    // UseIdent=0 greys the three boxes. CheckBox6 is checked for its enabled state alone, and
    // Button1 stays usable throughout.
    for (QWidget* w : {p.page.Edit7, p.page.Edit8, p.page.Edit9})
        EXPECT_TRUE(Greyed(w));
    EXPECT_FALSE(p.page.CheckBox6->isEnabled());
    EXPECT_TRUE(p.page.Button1->isEnabled());
    // click() toggles the box and emits its signals as a user's click would, so the page's
    // enabling rule runs.
    p.page.CheckBox5->click();
    for (QWidget* w : {p.page.Edit7, p.page.Edit8, p.page.Edit9})
        EXPECT_TRUE(Enabled(w, Window()));
    // The button puts 113 over the loaded 1113, and the save below stores that number.
    p.page.Button1->click();
    EXPECT_EQ(p.page.Edit9->text(), "113");
    p.page.Edit2->setText("bob");
    p.Save();
    EXPECT_EQ(p.Key("IRC", "nick"), "bob");
    EXPECT_EQ(p.Key("IRC", "UseIdent"), "1");
    EXPECT_EQ(p.Key("IRC", "IdentPort"), "113");
}

TEST(GeneralPage, APortThatIsNoNumberFailsAfterTheRestWasWritten)
{
    // "abc" and "" are no numbers, 0 and 70000 are numbers outside the port range; all four must
    // end in the same exception. A new page and file for each turn keep one turn's nick from
    // satisfying the next.
    for (const char* port : {"abc", "", "0", "70000"}) {
        SCOPED_TRACE(port);
        PageOn<TOpGeneral> p("[IRC]\r\nIdentPort=1113\r\n");
        p.page.Edit2->setText("carol");
        p.page.Edit9->setText(port);
        EXPECT_THROW(p.Save(), EOptionPageError);
        // The nick is written before the port is checked, so a failed save is partial: the new
        // nick is in the file and the old port 1113 stays.
        EXPECT_EQ(p.Key("IRC", "nick"), "carol");
        EXPECT_EQ(p.Key("IRC", "IdentPort"), "1113");
    }
}

TEST(ConnectionsPage, MemoLinesSpinsAndRules)
{
    // AutoConNum=20000 is a value the page did not choose; it must be shown and, if left alone,
    // saved again as 20000. The numbered keys of [Tasks] become the memo's lines in order.
    PageOn<TOpConnect> p("[Perform]\r\nUseAutoRecon=0\r\nAutoConNum=20000\r\n[EXTRAS]\r\nAutoCommands=1\r\n"
                         "[Tasks]\r\n0=/join #a\r\n1=/mode x\r\n");
    EXPECT_EQ(p.page.Memo1->toPlainText(), "/join #a\n/mode x");
    EXPECT_EQ(p.page.SpinEdit1->value(), 20000); // shown as stored
    EXPECT_EQ(p.page.SpinEdit2->value(), 10);
    // The two spin boxes follow CheckBox2, loaded from UseAutoRecon, and the memo follows
    // CheckBox6, loaded from AutoCommands. Here the first is off and the second on.
    EXPECT_TRUE(Greyed(p.page.SpinEdit1));
    EXPECT_TRUE(Greyed(p.page.SpinEdit2));
    EXPECT_TRUE(Enabled(p.page.Memo1, Window()));
    p.page.CheckBox2->click();
    EXPECT_TRUE(Enabled(p.page.SpinEdit1, Window()));
    p.page.CheckBox6->click();
    EXPECT_TRUE(Greyed(p.page.Memo1));
    // A line's key is its position in the memo, counting blank lines: "a" goes to 0 and "b" to 2.
    // The blank line gets no key, and the old "1=/mode x" must be gone as well.
    p.page.Memo1->setPlainText("a\n\nb");
    p.Save();
    EXPECT_EQ(p.Key("Tasks", "0"), "a");
    EXPECT_EQ(p.Key("Tasks", "1"), "<none>");
    EXPECT_EQ(p.Key("Tasks", "2"), "b");
    EXPECT_EQ(p.Key("EXTRAS", "AutoCommands"), "0");
    EXPECT_EQ(p.Key("Perform", "UseAutoRecon"), "1");
    EXPECT_EQ(p.Key("Perform", "AutoConNum"), "20000");
}

TEST(FirewallPage, OddStoredValuesAndThePort)
{
    // Neither 7 nor 9 matches a choice on the page. The protocol falls back to SOCKS 5 and the
    // address choice to RadioButton6, so a radio button is selected in both groups.
    PageOn<TOpFirewall> p("[FireWall]\r\nSockProtocol=7\r\nUseSocks=0\r\nSockPass=s3cret\r\n"
                          "[General]\r\nServerIP=9\r\n");
    EXPECT_TRUE(p.page.RadioButton2->isChecked()); // SOCKS 5
    EXPECT_TRUE(p.page.RadioButton6->isChecked()); // the local look-up
    EXPECT_EQ(p.page.Edit3->echoMode(), QLineEdit::Password);
    // The profile has no SockPort, so 1080 is the default.
    EXPECT_EQ(p.page.Edit4->text(), "1080");
    for (QWidget* w : {p.page.Edit1, p.page.Edit4, p.page.Edit2, p.page.Edit3, p.page.Edit5})
        EXPECT_TRUE(Greyed(w));
    EXPECT_FALSE(p.page.Button1->isEnabled());
    // The address box follows its button whatever the firewall box.
    p.page.RadioButton4->click();
    EXPECT_TRUE(Enabled(p.page.Edit5, Window()));
    // With the firewall on and SOCKS 5 selected, the user box opens; it depends on both the check
    // box and the protocol.
    p.page.CheckBox1->click();
    EXPECT_TRUE(Enabled(p.page.Edit2, Window()));
    p.page.RadioButton1->click(); // SOCKS 4 has no user or password
    EXPECT_TRUE(Greyed(p.page.Edit2));
    EXPECT_TRUE(Greyed(p.page.Edit3));
    EXPECT_TRUE(Enabled(p.page.Edit1, Window()));
    p.page.RadioButton2->click();
    // Unlike the ident port, text that is no number does not stop this save: 1080 is stored in its
    // place. The key was absent before, so the 1080 found below was written by the save.
    p.page.Edit4->setText("abc");
    p.page.Edit5->setText("10.0.0.1");
    p.Save();
    EXPECT_EQ(p.Key("FireWall", "SockProtocol"), "5");
    EXPECT_EQ(p.Key("FireWall", "SockPort"), "1080");
    EXPECT_EQ(p.Key("FireWall", "SockPass"), "s3cret");
    EXPECT_EQ(p.Key("General", "ServerIP"), "2");
    EXPECT_EQ(p.Key("General", "IPSpecify"), "10.0.0.1");
    EXPECT_EQ(p.Key("FireWall", "UseSocks"), "1");
    // A number that is no port is refused, not stored.
    p.page.Edit4->setText("99999");
    EXPECT_EQ(kvtest::MessageOf<EOptionPageError>([&] { p.Save(); }),
              "Socks Port: 99999 is not between 1 and 65535");
    // The refused 99999 leaves the 1080 of the earlier save in the file.
    EXPECT_EQ(p.Key("FireWall", "SockPort"), "1080");
}

TEST(FirewallPage, ServerLookupAndProtocolsRoundTrip)
{
    // Each row pairs a protocol with an address choice, so three passes try three values of both.
    // Nothing is clicked: a value that loaded into the wrong button would come back as a different
    // number.
    const std::pair<const char*, const char*> rows[] = {{"4", "0"}, {"45", "1"}, {"5", "2"}};
    for (const auto& [protocol, lookup] : rows) {
        SCOPED_TRACE(protocol);
        PageOn<TOpFirewall> p(std::string("[FireWall]\r\nSockProtocol=") + protocol + "\r\n[General]\r\nServerIP=" +
                              lookup + "\r\n");
        p.Save();
        EXPECT_EQ(p.Key("FireWall", "SockProtocol"), protocol);
        EXPECT_EQ(p.Key("General", "ServerIP"), lookup);
    }
}

TEST(MiscellaneousPage, LoadsSavesAndHoldsTheLineLimit)
{
    // The section is spelt both [EXTRAS] and [extras]. NickInQuery stands under the second, yet
    // the look-up under EXTRAS after the save must still find 0.
    PageOn<TOpAuto> p("[Perform]\r\nRejoinOnKick=0\r\n[EXTRAS]\r\nWindowBuffer=800\r\nquitmsg=bye\r\n"
                      "[extras]\r\nNickInQuery=0\r\n");
    EXPECT_TRUE(Greyed(p.page.SpinEdit3));
    EXPECT_EQ(p.page.RzSpinEdit1->value(), 800);
    EXPECT_EQ(p.page.Edit1->text(), "bye");
    EXPECT_FALSE(p.page.CheckBox3->isChecked());
    EXPECT_TRUE(p.page.CheckBox2->isChecked());
    p.page.CheckBox12->click();
    EXPECT_TRUE(Enabled(p.page.SpinEdit3, Window()));
    // 800 - 10000 is far below the range and stops at 100; 100 + 10000 stops at 5000, which is
    // what the save stores as WindowBuffer.
    p.page.RzSpinEdit1->stepBy(-10000);
    EXPECT_EQ(p.page.RzSpinEdit1->value(), 100);
    p.page.RzSpinEdit1->stepBy(10000);
    EXPECT_EQ(p.page.RzSpinEdit1->value(), 5000);
    p.page.CheckBox6->click();
    p.Save();
    EXPECT_EQ(p.Key("EXTRAS", "WindowBuffer"), "5000");
    EXPECT_EQ(p.Key("Perform", "RejoinOnKick"), "1");
    EXPECT_EQ(p.Key("EXTRAS", "StateInfo"), "1");
    EXPECT_EQ(p.Key("EXTRAS", "NickInQuery"), "0");
}

TEST(TimePage, TimeStampTextTimeBaseAndRules)
{
    // UseUTC=5 matches none of the three radio buttons, so none is checked, and a save without a
    // choice must leave the 5 alone. Clicking RadioButton2 later replaces it with 2.
    PageOn<TOpTime> p("[Display]\r\nUseUTC=5\r\nTimeStamp=0\r\n");
    EXPECT_EQ(p.page.Edit10->text(), "[hh:nn] ");
    EXPECT_TRUE(Greyed(p.page.Edit10));
    EXPECT_FALSE(p.page.RadioButton3->isChecked() || p.page.RadioButton1->isChecked() ||
                 p.page.RadioButton2->isChecked());
    // Both boxes are cleared first, so the text found afterwards can only have come from their
    // buttons.
    p.page.Edit13->clear();
    p.page.Button1->click();
    EXPECT_EQ(p.page.Edit13->text(), "hh:nn am/pm");
    p.page.Edit1->clear();
    p.page.Button2->click();
    EXPECT_EQ(p.page.Edit1->text(), "hh:nn");
    p.Save();
    // The box holds "[hh:nn] " with a trailing blank; read back from the file, the value comes
    // without it.
    EXPECT_EQ(p.Key("DISPLAY", "TimeStampText"), "[hh:nn]");
    EXPECT_EQ(p.Key("Display", "UseUTC"), "5");
    EXPECT_EQ(p.Key("DISPLAY", "TimeStamp"), "0");
    p.page.CheckBox10->click();
    EXPECT_TRUE(Enabled(p.page.Edit10, Window()));
    p.page.RadioButton2->click();
    p.Save();
    EXPECT_EQ(p.Key("Display", "UseUTC"), "2");
}

TEST(MousePage, RoundTrip)
{
    // Only one command is in the profile. The others show their defaults, and saving writes those
    // out too, which is why OnStatusDblClick is in the file at the end.
    PageOn<TOpMouse> p("[Perform]\r\nOnChanDblClick=/names\r\n");
    EXPECT_EQ(p.page.Edit1->text(), "/lusers");
    EXPECT_EQ(p.page.Edit3->text(), "/names");
    p.page.Edit4->setText("/whois $nick");
    p.Save();
    EXPECT_EQ(p.Key("Perform", "OnNickDblClick"), "/whois $nick");
    EXPECT_EQ(p.Key("Perform", "OnStatusDblClick"), "/lusers");
}

TEST(OptionPages, EveryRowOpensOnAProfileWithoutAFile)
{
    // The computed defaults have their providers from the start.
    RegisterProfileDefaultProviders();
    TUserProfile empty;
    empty.LoadDefaults();
    // The folders and the list width are compared with the program's globals because these
    // defaults are computed, not fixed text.
    EXPECT_EQ(empty.ReadKeyString("DCC", "Path"), DownloadsFolder);
    EXPECT_EQ(empty.ReadKeyString("Logging", "Path"), LogsFolder);
    EXPECT_EQ(empty.ReadKeyInteger("TaskCols", "3"), 14210516);
    EXPECT_EQ(empty.ReadKeyInteger("DEF_QUERY", "NLWidth"), DefaultNickListWidth);
    // No current profile either (an earlier test's may name a folder that is gone).
    const std::shared_ptr<TUserProfile> current = SharedCurrentProfile();
    SetCurrentProfile(nullptr);
    // This covers the whole table, including rows beyond the six pages tested above. Without a
    // parent, the unique_ptr is the sole owner of each page.
    for (const TOption& row : OptionPages) {
        SCOPED_TRACE(row.ListText);
        std::unique_ptr<TOptGeneral> page(row.FrameClass(nullptr));
        EXPECT_NO_THROW(page->LoadFromProfile(empty));
        EXPECT_NO_THROW(page->SaveToProfile(empty));
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so a failed one still lets
    // this line restore the profile for later tests. The shared pointer keeps it alive meanwhile.
    SetCurrentProfile(current);
}

TEST(OptionPages, PicturesOfTheSixPages)
{
    kvtest::TempProfile file("[IRC]\r\nnick=pictured\r\n");
    // The table rows of the six pages; their numbers are not consecutive.
    for (int row : {0, 1, 3, 4, 5, 22}) {
        std::unique_ptr<TOptGeneral> page(OptionPages[row].FrameClass(nullptr));
        page->LoadFromProfile(file.Profile);
        // The page gets the design size and is shown, and the pending events run before the grab,
        // so the picture has the finished layout.
        page->resize(357, 321);
        page->show();
        QApplication::processEvents();
        const QString png = QString::fromStdString(std::string(KV_BUILD_DIR) + "/option-page-" +
                                                   std::to_string(row) + ".png");
        EXPECT_TRUE(page->grab().save(png)) << png.toStdString();
        // The controls fit the design width; the height grows with the font
        // (the dialog makes room).
        EXPECT_LE(page->minimumSizeHint().width(), 357) << row;
    }
}

} // namespace
