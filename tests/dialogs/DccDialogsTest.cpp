// The DCC dialogs as real widgets: the request dialogs' count-down and what
// stops it, the accepted save path, the chat-user dialog's OK, and the send
// dialog's nick list in the profile file.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <string>

#include "rtl/IniFiles.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "ui/DCCSndDlg.h"
#include "ui/FrmDCCReqSource.h"

namespace {

// Drives the DCC dialogs as live widgets, with no connection behind them. The request dialogs are
// filled before they are shown, and the count-down tests call Tick by hand, so minutes of waiting
// pass at once. A spy on the finished signal gives the result code, 2 when the count-down runs out
// and 1 for Accept. The send dialog is checked through its profile file: FillNicks reads the
// nicks, closing the dialog writes them back, and a TIniFile opened afterwards reads the result.
TEST(DccRequestDialogs, UntouchedRequestCountsDownAndRefuses)
{
    TFrmChatReq chat;
    chat.Fill("bob", "b@h", true);
    EXPECT_EQ(chat.Heading->text().toStdString(), "bob (b@h) has sent you a DCC chat request.");
    chat.open();
    QSignalSpy finished(&chat, &QDialog::finished);
    EXPECT_TRUE(chat.CountDownTimer->isActive());
    chat.Tick();
    EXPECT_EQ(chat.BtnRefuse->text().toStdString(), "Refuse = 360");
    for (int i = 1; i < TDccRequestForm::CountDownSeconds; ++i)
        chat.Tick();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
}

// The stop is permanent for a dialog, so each case builds a new one; otherwise the first touch
// would hide whether the later ones work.
TEST(DccRequestDialogs, ATouchStopsTheCountDownForGood)
{
    struct Case {
        const char* what;
        std::function<void(TFrmDCCReq&)> touch;
    };
    const Case cases[] = {
        {"resume box", [](TFrmDCCReq& d) { d.CheckBox2->click(); }},
        {"minimise box", [](TFrmDCCReq& d) { d.CheckBox1->click(); }},
        {"a label", [](TFrmDCCReq& d) { QTest::mouseClick(d.LblSize, Qt::LeftButton); }},
        {"typing a path", [](TFrmDCCReq& d) { QTest::keyClicks(d.RzButtonEdit1, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFrmDCCReq d;
        bool minimised = false;
        d.OnMinimizeClicked = [&](bool on) { minimised = on; };
        d.Fill("bob", "b@h", "f.zip", 2048, "/tmp/f.zip", 100, false);
        d.open();
        // One tick before the touch puts a number on the button, so the plain "Refuse" expected
        // below shows that the touch also resets the caption.
        d.Tick();
        c.touch(d);
        EXPECT_FALSE(d.CountDownTimer->isActive());
        EXPECT_EQ(d.BtnRefuse->text().toStdString(), "Refuse");
        // 400 ticks are more than the 360 the button starts from, so a dialog that still counted
        // would have closed itself by the end.
        for (int i = 0; i < 400; ++i)
            d.Tick();
        EXPECT_TRUE(d.isVisible());
        // Just this case clicks CheckBox1, so just this one can expect the callback to have
        // reported true.
        if (std::string(c.what) == "minimise box") {
            EXPECT_TRUE(minimised);
        }
    }
}

TEST(DccRequestDialogs, AcceptMakesTheNameSafeAndTheFolder)
{
    QTemporaryDir dir;
    // Neither "new" nor "deeper" exists in the fresh temporary folder, so accepting has to create
    // two levels. The trailing slash lets a file name be appended directly.
    const std::string folder = dir.path().toStdString() + "/new/deeper/";
    TFrmDCCReq d;
    // The question mark is dropped from the name on acceptance: "what?.zip" becomes "what.zip"
    // while the folder part stays as given. The -1 goes with a hidden resume box.
    d.Fill("bob", "b@h", "f.zip", 2048, folder + "what?.zip", -1, true);
    EXPECT_EQ(d.Heading->text().toStdString(), "bob (b@h) wants to send you a file:");
    // The dialog is not open yet, so isVisible would be false for any child; isHidden tells
    // whether the box itself was hidden.
    EXPECT_TRUE(d.CheckBox2->isHidden());
    d.open();
    QSignalSpy finished(&d, &QDialog::finished);
    QTest::mouseClick(d.BtnAccept, Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_EQ(d.AcceptedPath(), folder + "what.zip");
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).exists());
    EXPECT_FALSE(d.ResumeChosen());
}

TEST(DccRequestDialogs, ResumeShowsWhileThePathNamesAFile)
{
    QTemporaryDir dir;
    const std::string there = dir.path().toStdString() + "/part.bin";
    // The file's four bytes match the 4 handed to Fill below.
    kvtest::WriteBytes(there, "1234");
    TFrmDCCReq d;
    d.Fill("bob", "b@h", "part.bin", 2048, there, 4, false);
    d.show();
    EXPECT_FALSE(d.CheckBox2->isHidden());
    EXPECT_NE(d.CheckBox2->text().toStdString().find("&Resume From "), std::string::npos);
    // One more letter makes the path name a file that does not exist, and the box goes; Backspace
    // restores the old path and the box returns. The check follows every edit, not just Fill.
    QTest::keyClicks(d.RzButtonEdit1, "x");
    EXPECT_TRUE(d.CheckBox2->isHidden());
    QTest::keyClick(d.RzButtonEdit1, Qt::Key_Backspace);
    EXPECT_FALSE(d.CheckBox2->isHidden());
    d.CheckBox2->setChecked(true);
    EXPECT_TRUE(d.ResumeChosen());
}

TEST(DccChatUserDialog, OkOnlyWithANickAndAConnection)
{
    TFrmDCCChatUser d;
    // A new dialog counts as connected: typing a nick is enough to enable OK below, without a call
    // to SetConnected.
    EXPECT_FALSE(d.BtnOK->isEnabled());
    d.RzComboBox1->setEditText("bob");
    EXPECT_TRUE(d.BtnOK->isEnabled());
    EXPECT_EQ(d.Nick(), "bob");
    d.RzComboBox1->setEditText("");
    EXPECT_FALSE(d.BtnOK->isEnabled());
    // The nick is put back first, so that the lost connection alone explains the disabled OK.
    d.RzComboBox1->setEditText("bob");
    d.SetConnected(false);
    EXPECT_FALSE(d.RzComboBox1->isEnabled());
    EXPECT_FALSE(d.BtnOK->isEnabled());
}

TEST(DccSendDialog, NickListFromAndToTheProfile)
{
    QTemporaryDir dir;
    const std::string profile = dir.path().toStdString() + "/p.dat";
    // The nicks are out of order and one is in capitals, to show both the sorting and the matching
    // without regard to case.
    kvtest::WriteBytes(profile, "[DCCFileNicks]\r\n0=zed\r\n1=BOB\r\n2=amy\r\n");
    {
        TDCCSendDialog d;
        d.ProfileFile = profile;
        d.SendToNick = "bob";
        d.FillNicks();
        // SendToNick "bob" matches the stored "BOB", so the count stays 3 instead of growing to 4,
        // and the entry takes the spelling of SendToNick.
        ASSERT_EQ(d.ComboBox1->count(), 3);
        EXPECT_EQ(d.ComboBox1->itemText(0).toStdString(), "amy");
        EXPECT_EQ(d.ComboBox1->itemText(1).toStdString(), "bob");
        EXPECT_EQ(d.ComboBox1->currentText().toStdString(), "bob");
        EXPECT_EQ(d.labelText(QFileDialog::Accept).toStdString(), "Send");
        // Cancelling still stores the list and the newly typed nick.
        d.ComboBox1->setEditText("newnick");
        // Editing the box updates SendToNick at once, before the dialog is closed either way.
        EXPECT_EQ(d.SendToNick, "newnick");
        d.open();
        d.reject();
    }
    // Read only after the dialog has been rejected, which is when the list is written. The typed
    // nick comes last, as number 3 after "zed": it is appended, not sorted in.
    rtl::TIniFile ini(profile);
    EXPECT_EQ(ini.ReadString("DCCFileNicks", "0", ""), "amy");
    EXPECT_EQ(ini.ReadString("DCCFileNicks", "1", ""), "bob");
    EXPECT_EQ(ini.ReadString("DCCFileNicks", "2", ""), "zed");
    EXPECT_EQ(ini.ReadString("DCCFileNicks", "3", ""), "newnick");

    // With no profile file to read, the list holds just the nick the dialog was given.
    TDCCSendDialog none;
    none.ProfileFile = dir.path().toStdString() + "/missing.dat";
    none.SendToNick = "solo";
    none.FillNicks();
    EXPECT_EQ(none.ComboBox1->count(), 1);
}

// The dialog opens on every file, and each filter shows its patterns once.
TEST(DccSendDialog, OpensOnAllFilesWithEachPatternShownOnce)
{
    QTemporaryDir dir;
    kvtest::WriteBytes(dir.path().toStdString() + "/notes", "x");
    kvtest::WriteBytes(dir.path().toStdString() + "/song.mp3", "x");
    TDCCSendDialog d;
    d.setDirectory(dir.path());
    d.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.selectedNameFilter().toStdString(), "All Files (*.*)");
    // "fileTypeCombo" and "listView" are object names inside Qt's own file dialog; a native
    // platform dialog would have no such children to find.
    auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->currentText().toStdString(), "All Files (*.*)");
    ASSERT_EQ(types->count(), 7);
    EXPECT_EQ(types->itemText(0).toStdString(), "Archive Files (*.zip; *.ace; *.arj; *.gz; *.cab; *.rar)");
    EXPECT_EQ(types->itemText(2).toStdString(), "Movie Files (*.avi; *.divx; *.mpg; *.asf; *.viv; *.mov;*.ram)");
    // A file without an extension is listed, as is one of another type.
    auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    QStringList shown;
    // Qt's file system model loads a folder in the background, so the rows are polled for. The
    // list is cleared on each try, or names from earlier tries would add up.
    EXPECT_TRUE(kvtest::WaitFor(
        [&] {
            shown.clear();
            // The model covers the whole file system; only the rows below the view's root index
            // are the files of this folder.
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
                shown << list->model()->index(r, 0, list->rootIndex()).data().toString();
            return shown.size() == 2;
        },
        60000))
        << shown.join(',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("notes"))) << shown.join(',').toStdString();
    d.reject();
}

TEST(DccSendDialog, OkWithoutANickAsksForOne)
{
    TDCCSendDialog d;
    d.open();
    d.ComboBox1->setEditText("");
    d.accept();
    // accept() comes back with the message box still up, so its text can be read here without a
    // helper inside a modal loop. The send dialog stays open behind it.
    ASSERT_NE(d.NickRequired, nullptr);
    EXPECT_EQ(d.NickRequired->text().toStdString(), "Please enter a nickname in the \"Send To\" field");
    EXPECT_EQ(d.NickRequired->windowTitle().toStdString(), "Nickname Required");
    EXPECT_TRUE(d.isVisible());
}

} // namespace
