// The profile wizard of a first run, filled page by page on the offscreen
// platform while the main window's creation waits for it; the real client
// then logs on with the profile it wrote. And the new-server dialog, which
// opens a second session on a profile of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/FrmKelvarnSource.h"
#include "DialogTestSupport.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmNewServerSource.h"
#include "dialogs/FrmProfileWizardSource.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "ui/ChatWindows.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"

namespace {

// The limit for the waits on a log-on in the new-server test.
constexpr int kNetTimeout = 60000;

using dialogtest::WhenModal;

// Replaces the whole text without key events, so a field's validator has no say; the port test
// below sends real keys for that reason.
void Type(QLineEdit* edit, const char* text) { edit->setText(QString::fromUtf8(text)); }

TEST(ProfileWizard, FirstRunWritesTheProfileTheClientLoads)
{
    kvtest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    QTemporaryDir root;
    std::vector<std::string> review;
    bool backRestored = false;
    // The steps are handed over before the main window is created, because its constructor does
    // not return until the wizard is answered. They fill review and backRestored, which are
    // checked after that.
    WhenModal<TFrmProfileWizard>([&](TFrmProfileWizard* w) {
        // Without a profile name there is no way on; typing one enables the button at once.
        EXPECT_FALSE(w->Next->isEnabled());
        Type(w->Edit9, "My: Work.");
        EXPECT_TRUE(w->Next->isEnabled());
        QTest::mouseClick(w->Next, Qt::LeftButton);
        EXPECT_EQ(w->Notebook1->currentIndex(), 1);
        Type(w->Edit1, "wizuser");
        Type(w->Edit2, "wizalt");
        Type(w->Edit3, "Wiz User");
        Type(w->Edit4, "wiz@example.org");
        Type(w->Edit6, "gone");
        w->Edit7->setCurrentText(QStringLiteral("127.0.0.1"));
        w->Edit8->clear();
        // Sent as keys so that the field can refuse the letter: for port 6667 the keys "x6667"
        // leave "6667".
        QTest::keyClicks(w->Edit8, QString("x%1").arg(ngircd.Port())); // "x" is dropped
        EXPECT_EQ(w->Edit8->text().toStdString(), std::to_string(ngircd.Port()));
        QTest::mouseClick(w->Next, Qt::LeftButton);
        EXPECT_EQ(w->Next->text(), QStringLiteral("&Finish"));
        // One page back turns Finish into Next again. The review is read after the way forward, so
        // it also shows that the entries survived the trip.
        QTest::mouseClick(w->Back, Qt::LeftButton);
        backRestored = w->Next->text() == QStringLiteral("&Next >");
        QTest::mouseClick(w->Next, Qt::LeftButton);
        // Read on the last page, before the click on Finish ends the wizard.
        for (QLabel* label : w->ReviewLabels)
            review.push_back(label->text().toStdString());
        QTest::mouseClick(w->Next, Qt::LeftButton);
    });
    {
        // The block ends this main window before the global file is read and the real client is
        // started on the same folder.
        TFrmKelvarn frm({"-r", root.path().toStdString(), "-noregister"});
        ASSERT_FALSE(frm.EndRequested());
        EXPECT_TRUE(FirstRun);
        EXPECT_TRUE(backRestored);
        // The empty entry between the address and the quit message belongs to a field that was
        // left blank: Edit5 is not filled above.
        EXPECT_EQ(review, (std::vector<std::string>{"wizuser", "wizalt", "Wiz User", "wiz@example.org", "", "gone",
                                                    "127.0.0.1", std::to_string(ngircd.Port())}));
        // The unsafe characters and the trailing full stop are gone.
        ASSERT_NE(CurrentProfile(), nullptr);
        EXPECT_EQ(rtl::ExtractFileName(CurrentProfile()->GetFileName()), "My Work.dat");
        EXPECT_EQ(CurrentProfile()->Nick(), "wizuser");
        // The review shows the address whole, while the profile keeps the part before the "@",
        // which serves as the ident user as well.
        EXPECT_EQ(CurrentProfile()->Email(), "wiz");
        EXPECT_EQ(CurrentProfile()->IdentUserID(), "wiz");
        EXPECT_EQ(CurrentProfile()->QuitMessage(), "gone");
        EXPECT_EQ(CurrentProfile()->Port(), ngircd.Port());
    }
    // The global file names the profile without its ".dat" and records that the first run is over.
    const std::string global = kvtest::ReadDataFile(root.path(), "Kelvarn.ini");
    EXPECT_NE(global.find("profile=My Work"), std::string::npos) << global;
    EXPECT_NE(global.find("firstrun=0"), std::string::npos) << global;

    // The real client starts on that profile (its server and port) and
    // runs no wizard now.
    kvtest::RawIrcClient watcher;
    // The watcher logs on first, so it is on the server to see the client arrive.
    ASSERT_TRUE(watcher.Register(ngircd));
    kvtest::ClientProcess client;
    // No server or port is given here, so reaching ngircd proves that they came from the profile.
    ASSERT_TRUE(client.Start({"-r", root.path(), "-noregister"}));
    // By IRC custom the tilde marks a user name that no ident reply confirmed. The blank ends the
    // name, which keeps "~wizuser" from passing for "~wiz".
    ASSERT_TRUE(watcher.WaitForUser("wizuser", "~wiz "))
        << client.Output();
    EXPECT_EQ(client.Close(), 0);
}

TEST(ProfileWizard, CloseWritesNothing)
{
    QTemporaryDir root;
    // No main window is created in this test, so the folders are set up by hand; the wizard then
    // works on the temporary folder.
    InitDataFolders({"-r", root.path().toStdString()});
    WhenModal<TFrmProfileWizard>([](TFrmProfileWizard* w) {
        Type(w->Edit9, "unused");
        // A name has been typed by now, so there is something that closing must throw away.
        QTest::mouseClick(w->Button1, Qt::LeftButton);
    });
    RunProfileWizard();
    EXPECT_FALSE(QFile::exists(root.filePath("Profiles/unused.dat")));
    EXPECT_FALSE(QFile::exists(root.filePath("Kelvarn.ini")));
}

TEST(NewServerDialog, OkFollowsHostAndPort)
{
    TFrmNewServer dialog;
    dialog.show();
    struct Case {
        const char* Host;
        const char* Port;
        bool Enabled;
    };
    // Port 0 is accepted, while 70000 lies above 65535, the highest port there is. The last case
    // has a good port and fails for its empty host alone.
    for (const Case& c : {Case{"irc.example.org", "6667", true}, Case{"irc.example.org", "0", true},
                          Case{"irc.example.org", "-1", false}, Case{"irc.example.org", "", false},
                          Case{"irc.example.org", "66x", false}, Case{"irc.example.org", "70000", false},
                          Case{"", "6667", false}}) {
        SCOPED_TRACE(std::string(c.Host) + ":" + c.Port);
        dialog.Edit1->setText(c.Host);
        dialog.Edit2->setText(c.Port);
        // No events are run in between: the button has to follow the text as soon as it is set.
        EXPECT_EQ(dialog.Button1->isEnabled(), c.Enabled);
    }
}

TEST(NewServerDialog, OpensASecondSessionOnTheChosenProfile)
{
    kvtest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    const std::string port = std::to_string(ngircd.Port());
    // The start-up profile has a server and a port of its own; the second has neither, so its
    // session depends on what is entered in the dialog.
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=firstnick\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" + port +
                              "\r\n[Perform]\r\nShowChansOnCon=0\r\n");
    kvtest::WriteDataFile(root.path(), "Profiles/second.dat", "[IRC]\r\nnick=secnick\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n");

    TFrmKelvarn frm({"-r", root.path().toStdString(), "-noregister"});
    frm.show();
    // There may be no current server yet when the wait begins, so the pointer is tested before the
    // log-on state.
    ASSERT_TRUE(kvtest::WaitFor([] { return CurrentServer() && CurrentServer()->IsLoggedOn(); }, kNetTimeout));

    std::vector<std::string> profiles;
    // Handed over before Server1Click, which opens the dialog and returns once it is answered;
    // profiles is filled by then.
    WhenModal<TFrmNewServer>([&](TFrmNewServer* d) {
        for (int i = 0; i < d->ComboBox1->count(); ++i)
            profiles.push_back(d->ComboBox1->itemText(i).toStdString());
        // The start-up session's profile is the one offered first.
        EXPECT_EQ(d->ComboBox1->currentText(), QStringLiteral("Default"));
        d->Edit1->setText("127.0.0.1");
        d->Edit2->setText(QString::fromStdString(port));
        d->ComboBox1->setCurrentText(QStringLiteral("second"));
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    frm.Server1Click();
    // Sorted because the order in the box is not what is tested.
    std::sort(profiles.begin(), profiles.end());
    EXPECT_EQ(profiles, (std::vector<std::string>{"Default", "second"}));
    ASSERT_EQ(AllServers->Count(), 2);
    // The start-up session came first, so the new one has index 1.
    TServer* second = AllServers->GetServer(1);
    // The function after << is called when the wait has failed, and adds the server's state and
    // the lines of its status window to the message.
    ASSERT_TRUE(kvtest::WaitFor([&] { return second->IsLoggedOn(); }, kNetTimeout)) << [&] {
        std::string r = second->Host + ":" + std::to_string(second->Port) + " state " + std::to_string(int(second->State())) + "\n";
        if (StatusWindowOf(second))
            for (int i = 0; i < StatusWindowOf(second)->Viewer->Lines.Count(); ++i)
                r += StatusWindowOf(second)->Viewer->Lines[i].Text() + "\n";
        return r;
    }();
    EXPECT_EQ(second->Nick, "secnick");
    // The two sessions hold separate profiles, and the first keeps its nick and stays the current
    // one.
    EXPECT_NE(second->GetProfile(), CurrentProfile());
    EXPECT_EQ(CurrentServer()->Nick, "firstnick");
}

} // namespace
