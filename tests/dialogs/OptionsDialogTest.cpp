// The Options dialog in the main window of this process (offscreen, a
// session that is not connected; message boxes recorded): the rows that
// /options and the page numbers open, pages made once when first
// selected, what OK and Cancel write (byte for byte, one file replace for
// all pages), OK reaching the main window, a page whose save fails, a profile
// without a file, and the dialog's picture (options-dialog.png).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>

#include "app/FrmKelvarnSource.h"
#include "DialogTestSupport.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FramOptGeneralSource.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/OPGeneralSource.h"
#include "dialogs/OpFirewallSource.h"
#include "dialogs/OpMouseSource.h"
#include "rtl/IniFiles.h"
#include "support/ClientProcess.h"
#include "support/RecordingMessageBox.h"
#include "support/TestFiles.h"
#include "ui/Echoes.h"
#include "ui/WindowTestSupport.h"
#include "utils/Global.h"

namespace {

using wintest::Settle;

// The rename hook is set to a plain function, which cannot capture a local, so the count is a
// global. Tests set it to zero just before the OK they measure.
int g_replaces = 0;
void CountReplace(const std::string&, const std::string&) { ++g_replaces; }

// The comment, the blanks around "quitmsg" and the line without an equals sign would not survive a
// file rebuilt from parsed keys, so the byte comparison below notices any such rewrite.
// OptionsPg=9 is the page shown last.
const std::string kProfile = "; kept as it is\r\n"
                             "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\nIdentPort=113\r\n"
                             "[EXTRAS]\r\nOptionsPg=9\r\nquitmsg = spaced  \r\n"
                             "[Perform]\r\nAutoConnect=0\r\nOnStatusDblClick=/lusers\r\n"
                             "[Unknown]\r\nodd line without equals\r\n";

class OptionsDialog : public ::testing::Test, public dialogtest::MainWindowWithOptions {
protected:
    // The profile file has to be there before StartMain. Its AutoConnect=0 keeps the session
    // unconnected, and the path is taken from the loaded profile.
    void SetUp() override
    {
        kvtest::MarkFirstRunDone(root.path());
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat", kProfile);
        StartMain({"-r", root.path().toStdString(), "-noregister"});
        ASSERT_NE(FindActiveServer(), nullptr);
        file = CurrentProfile()->GetFileName();
    }
    void TearDown() override
    {
        // The hook goes first, so files written while the windows close are not counted and no
        // later test inherits it.
        rtl::detail::IniBeforeRename = nullptr;
        CloseAll();
    }
    // Presses OK or Cancel and lets the resulting events run. The dialog may still be open
    // afterwards, when a page refused to save.
    void Close(QPushButton* button)
    {
        button->click();
        Settle();
    }
    // The raw bytes of the profile file, so line ends and blanks take part in comparisons.
    std::string Disk() { return kvtest::ReadBytes(file); }

    QTemporaryDir root;
    kvtest::RecordingMessageBox boxes;
    std::string file;
};

TEST_F(OptionsDialog, CommandsAndPageNumbersOpenTheirRows)
{
    // Typed numbers count from 1 and rows from 0: "/options 4" opens row 3 and 23 opens row 22. 24
    // is past the end and opens row 0, as do zero, negative numbers, one too large for an int and
    // unknown words. Without an argument the stored page, 9, opens.
    const std::pair<const char*, int> rows[] = {
        {"/options", 9},         // [EXTRAS] OptionsPg
        {"/options 4", 3},       {"/options socks", 3}, {"/config time", 5},
        {"/options mouse", 22},  {"/options 23", 22},   {"/options 24", 0},
        {"/options 99", 0},      {"/options 0", 0},     {"/options -3", 0},
        {"/options user", 0},    {"/options zzz", 0},   {"/options 99999999999999", 0},
    };
    TServer* server = FindActiveServer();
    for (const auto& [typed, row] : rows) {
        SCOPED_TRACE(typed);
        // Each row browses; the page shown last is 9 again for the next.
        CurrentProfile()->WriteInteger("EXTRAS", "OptionsPg", 9);
        ExecuteCommand(server, typed);
        Settle();
        TFrmOptionsHolder* d = OpenOptionsDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->ListBox1->currentRow(), row);
        // One page made: opening a row does not build the pages before it.
        EXPECT_EQ(d->FramesMade(), 1);
        EXPECT_NE(d->Frame(row), nullptr);
        Close(d->Button2);
        EXPECT_EQ(OpenOptionsDialog(), nullptr);
    }
    // The menu item (also the tray's) and the toolbar button, with the
    // status window active.
    for (const char* action : {"Options1", "BtnOptionsAction"}) {
        SCOPED_TRACE(action);
        // The actions are found by object name, so renaming one in the main window breaks this
        // look-up.
        auto* a = frm->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        CurrentProfile()->WriteInteger("EXTRAS", "OptionsPg", 9);
        a->trigger();
        Settle();
        TFrmOptionsHolder* open = OpenOptionsDialog();
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->ListBox1->currentRow(), 9);
        a->trigger(); // the open one comes to the front; no second one
        Settle();
        EXPECT_EQ(OpenOptionsDialog(), open);
        // OpenOptionsDialog returns a single dialog, so the children are counted as well to rule
        // out a second one behind it.
        EXPECT_EQ(frm->findChildren<TFrmOptionsHolder*>().size(), 1u);
        Close(open->Button2);
    }
    // Below 0 (not from a command): nothing selected, the design texts.
    TFrmOptionsHolder* d = Open(-5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ListBox1->currentRow(), -1);
    EXPECT_EQ(d->FramesMade(), 0);
    EXPECT_EQ(d->Label23->text(), "General Settings");
    EXPECT_EQ(d->Label24->text(), "Specify your user information");
    Close(d->Button2);
}

TEST_F(OptionsDialog, PagesAreMadeWhenFirstSelectedAndLoadedOnce)
{
    TFrmOptionsHolder* d = Open(3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Profile(), CurrentProfile()); // the active session's
    EXPECT_EQ(d->Label23->text(), "Firewall and IP");
    EXPECT_EQ(d->Label24->text(), "Configure firewall and IP");
    auto* firewall = qobject_cast<TOpFirewall*>(d->Frame(3));
    ASSERT_NE(firewall, nullptr);
    // The unsaved text is a marker: it would be lost if going back to the row built the page again
    // or reloaded it from the profile.
    firewall->Edit1->setText("socks.example"); // not saved yet
    d->ListBox1->setCurrentRow(5);
    EXPECT_EQ(d->Label23->text(), "Time Settings");
    // The page left behind is hidden, not deleted, and its pointer stays valid.
    EXPECT_FALSE(firewall->isVisible());
    d->ListBox1->setCurrentRow(3);
    EXPECT_EQ(d->Frame(3), firewall);
    EXPECT_TRUE(firewall->isVisible());
    EXPECT_EQ(firewall->Edit1->text(), "socks.example");
    // Rows 3 and 5; the return to row 3 added none.
    EXPECT_EQ(d->FramesMade(), 2);
    // A later row opens an empty page.
    d->ListBox1->setCurrentRow(16);
    ASSERT_NE(d->Frame(16), nullptr);
    EXPECT_EQ(d->Label24->text(), "Configure message colours");
    Close(d->Button2);
}

TEST_F(OptionsDialog, OkSavesOnlyThePagesOpenedInOneReplace)
{
    // Starts from the known bytes again, whatever the start of the program wrote to the file.
    kvtest::WriteBytes(file, kProfile);
    TFrmOptionsHolder* d = Open(22);
    ASSERT_NE(d, nullptr);
    qobject_cast<TOpMouse*>(d->Frame(22))->Edit1->setText("/stats u");
    // Taken after Open, because selecting a page already stores its row in OptionsPg. From here
    // on, the differences come from OK alone.
    const std::string before = Disk();
    g_replaces = 0;
    rtl::detail::IniBeforeRename = &CountReplace;
    Close(d->Button1);
    EXPECT_EQ(OpenOptionsDialog(), nullptr);
    EXPECT_EQ(g_replaces, 1);
    std::string expected = before;
    // This key is the last line of [Perform], so one replacement covers both effects: its value
    // changes in place, and the three keys the file lacked follow it at the end of the section.
    const std::string from = "OnStatusDblClick=/lusers";
    // The page writes its four keys; the rest of the file is as it was.
    expected.replace(expected.find(from), from.size(),
                     "OnStatusDblClick=/stats u\r\nOnQueryDblClick=/whois $nick\r\n"
                     "OnChanDblClick=/channel\r\nOnNickDblClick=/query $nick");
    EXPECT_EQ(Disk(), expected);
    EXPECT_EQ(CurrentProfile()->OnStatusDblClick(), "/stats u");

    // Every page of the six: one replace for them all.
    d = Open(0);
    for (int row : {1, 3, 4, 5, 22})
        d->ListBox1->setCurrentRow(row);
    // Browsing the rows also writes OptionsPg, so the count starts again after it.
    g_replaces = 0;
    Close(d->Button1);
    EXPECT_EQ(OpenOptionsDialog(), nullptr);
    EXPECT_EQ(g_replaces, 1);
}

TEST_F(OptionsDialog, OkTellsTheMainWindowWhichAppliesTheSettings)
{
    // The running timer is the starting point; without it the check after OK would pass for the
    // wrong reason.
    ASSERT_TRUE(frm->UTCTimer->isActive());
    TFrmOptionsHolder* d = Open(5);
    ASSERT_NE(d, nullptr);
    auto* clock = d->Frame(5)->findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    ASSERT_NE(clock, nullptr);
    // One click must turn the clock off, so the box has to start checked.
    ASSERT_TRUE(clock->isChecked());
    clock->click();
    Close(d->Button1);
    EXPECT_FALSE(frm->UTCTimer->isActive());
    // The stopped timer would leave the last time standing, so the panel's text has to be cleared
    // as well.
    EXPECT_TRUE(frm->DatePanel->text().isEmpty());
}

TEST_F(OptionsDialog, CancelKeepsOnlyThePageSelectedLast)
{
    TFrmOptionsHolder* d = Open(0);
    ASSERT_NE(d, nullptr);
    // An edit on a page that is then left; Cancel must drop it from the file and from the profile
    // in memory.
    qobject_cast<TOpGeneral*>(d->Frame(0))->Edit2->setText("changed");
    d->ListBox1->setCurrentRow(4);
    // Read after the row change, so the stored OptionsPg=4 is already in it and Cancel itself must
    // add nothing.
    const std::string browsed = Disk();
    Close(d->Button2);
    EXPECT_EQ(Disk(), browsed);
    EXPECT_NE(browsed.find("OptionsPg=4"), std::string::npos);
    EXPECT_NE(browsed.find("nick=tester"), std::string::npos);
    EXPECT_EQ(CurrentProfile()->Nick(), "tester");
    // -1 asks for the page shown last, here row 4 from the cancelled dialog. Other negative
    // values, such as -5 above, select nothing.
    d = Open(-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ListBox1->currentRow(), 4);
    Close(d->Button2);
}

TEST_F(OptionsDialog, AFailingPageIsSelectedAndTheDialogStaysOpen)
{
    // Row 22 is opened and edited first, yet row 0 is saved first: the order of saving is that of
    // the rows, not of opening.
    TFrmOptionsHolder* d = Open(22);
    ASSERT_NE(d, nullptr);
    qobject_cast<TOpMouse*>(d->Frame(22))->Edit1->setText("/stats u");
    d->ListBox1->setCurrentRow(0);
    auto* general = qobject_cast<TOpGeneral*>(d->Frame(0));
    general->Edit2->setText("newnick");
    general->Edit9->setText("ident");
    // Moves away from the page that will fail, so that finding row 0 selected afterwards shows the
    // dialog went back to it.
    d->ListBox1->setCurrentRow(22);
    Close(d->Button1);
    ASSERT_EQ(OpenOptionsDialog(), d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->ListBox1->currentRow(), 0);
    // One message for the failed save, not one for each page still waiting.
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, "Ident Port: 'ident' is not a valid integer value");
    // What the page wrote before the port stays; the page after it waits.
    EXPECT_NE(Disk().find("nick=newnick"), std::string::npos);
    EXPECT_NE(Disk().find("OnStatusDblClick=/lusers"), std::string::npos);
    // With the port corrected, the same dialog saves both pages; the count of boxes stays at 1
    // because no new message appears.
    general->Edit9->setText("1113");
    Close(d->Button1);
    EXPECT_EQ(OpenOptionsDialog(), nullptr);
    EXPECT_EQ(boxes.Calls.size(), 1u);
    EXPECT_NE(Disk().find("IdentPort=1113"), std::string::npos);
    EXPECT_NE(Disk().find("OnStatusDblClick=/stats u"), std::string::npos);
}

TEST_F(OptionsDialog, PictureAndEveryPageFitsItsHolder)
{
    TFrmOptionsHolder* d = Open(3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), d->ListBox1);
    // Row 3 comes last, so the picture taken after the loop shows that page.
    for (int row : {0, 1, 4, 5, 22, 3}) {
        SCOPED_TRACE(row);
        d->ListBox1->setCurrentRow(row);
        // The layout is finished when the events have run; sizes read before that could be stale.
        Settle();
        TOptGeneral* page = d->Frame(row);
        EXPECT_GE(page->width(), page->minimumSizeHint().width());
        EXPECT_GE(page->height(), page->minimumSizeHint().height()) << d->height() << " " << d->minimumSizeHint().height() << " " << d->FrameHolder->height() << " " << d->FrameHolder->minimumSizeHint().height();
        // The page's geometry is in its parent's coordinates, the same system as the holder's
        // rect, so the two can be compared directly.
        EXPECT_TRUE(d->FrameHolder->rect().contains(page->geometry()));
    }
    const QString png = QString::fromStdString(std::string(KV_BUILD_DIR) + "/options-dialog.png");
    EXPECT_TRUE(d->grab().save(png));
    EXPECT_GE(d->width(), 534);
    Close(d->Button2);
}

// Without a main window no session is active: the dialog edits the
// default profile, and one without a file is saved as that file.
TEST(OptionsDialogAlone, AProfileWithoutAFileIsSavedAsTheDefaultProfile)
{
    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    // Sets the data folders from -r, so ProfilesFolder can be used only after this call.
    InitDataFolders({"-r", root.path().toStdString()});
    const std::string defaults = ProfilesFolder + "Default.dat";
    // The file must be missing now, or its existence at the end would prove nothing.
    ASSERT_FALSE(rtl::FileExists(defaults));
    {
        // The inner block destroys the dialog before the results are read, so the file and the
        // current profile are shown to outlast it.
        TFrmOptionsHolder d;
        d.SetStartPage(0);
        d.show();
        Settle();
        ASSERT_NE(d.Profile(), nullptr);
        // No ini object stands behind the profile yet; OK is what gives the settings a file.
        EXPECT_EQ(d.Profile()->Ini(), nullptr);
        qobject_cast<TOpGeneral*>(d.Frame(0))->Edit2->setText("saved");
        d.Button1->click();
        Settle();
        // The dialog is a local and can still be asked for its result after OK has closed it.
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(CurrentProfile(), d.Profile());
    }
    ASSERT_TRUE(rtl::FileExists(defaults));
    // A separate reader on the path checks the file itself; the line after it checks the profile
    // in memory.
    rtl::TIniFile ini(defaults);
    EXPECT_EQ(ini.ReadString("IRC", "nick", ""), "saved");
    EXPECT_EQ(CurrentProfile()->Nick(), "saved");
    // The temporary folder goes with this test, so the current profile is dropped and does not
    // stay behind naming a deleted file.
    FreeCurrentProfile();
}

} // namespace
