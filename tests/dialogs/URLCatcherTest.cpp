// The URL Catcher over a session's profile and its .urls file: the rows,
// OK writing the file back (an entry without a date stays without one),
// Cancel leaving it byte for byte, adding, editing and opening a row, the
// catching switch, and Send To a channel reaching a raw client on ngircd.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "DialogTestSupport.h"
#include "core/SessionTestSupport.h"
#include "core/URLList.h"
#include "core/userprofile.h"
#include "dialogs/FrmAddURLSource.h"
#include "dialogs/FrmURLCatcherSource.h"
#include "rtl/SysUtils.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "ui/WindowTestSupport.h"

namespace {

constexpr int kNetTimeout = 60000;

// Kept in the order the catcher shows them (by kind), so OK writes the
// same file back.
const std::string kUrls = "[URLList]\r\n"
                          "0=Mail Bob\x7f" "bob@example.org\x7f" "bob\x7f" "45000\r\n"
                          "1=\x7f" "ftp://ftp.example.org/pub\x7f" "carol\x7f" "0\r\n"
                          "2=Home\x7f" "https://example.org/\x7f" "dave\x7f" "46000\r\n";

// Every test here starts from a list in memory and a .urls file that agree, and a session using
// that profile. The dialog edits its own rows first, so comparing the file's bytes and the list's
// count after closing it shows whether a change got through.
class URLCatcher : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        profile_ = std::make_unique<kvtest::TempProfile>("[IRC]\r\nnick=kvtester\r\n");
        urls_ = rtl::ChangeFileExt(profile_->Profile.GetFileName(), ".urls");
        // Each entry of kUrls is title, address, sender and day number, parted by \x7f. The
        // literals are broken after that escape because a hex escape runs on through hex digits:
        // "\x7fbob" would take the b into the number.
        kvtest::WriteBytes(urls_, kUrls);
        profile_->Profile.URLList().LoadFromFile(urls_);
        s = AddSession("irc.example.org");
        s->SetProfile(&profile_->Profile);
        // The session never connects in these tests, so the nickname is set by hand. The Add URL
        // dialog shows it as the sender.
        s->Nick = "kvtester";
    }
    std::string File() const { return kvtest::ReadBytes(urls_); }
    // Gives null for a row past the end, so the tests check the row count before reading cells.
    QTreeWidgetItem* Row(TFrmURLCatcher& d, int i) { return d.URLList->topLevelItem(i); }

    std::unique_ptr<kvtest::TempProfile> profile_;
    std::string urls_;
    TServer* s = nullptr;
};

TEST_F(URLCatcher, ShowsTheRowsAndOkWritesTheSameFileBack)
{
    TFrmURLCatcher d(s);
    ASSERT_EQ(d.URLList->topLevelItemCount(), 3);
    const std::vector<std::vector<std::string>> shown{
        {"E-mail Address", "Mail Bob", "bob", rtl::DateToStr(45000)},
        {"FTP Site", "ftp://ftp.example.org/pub", "carol", ""},
        {"Website", "Home", "dave", rtl::DateToStr(46000)},
    };
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Row(d, i)->text(c).toStdString(), shown[size_t(i)][size_t(c)]) << i << "," << c;
    // Nothing is selected yet, so there is no row to act on.
    EXPECT_FALSE(d.Button4->isEnabled());
    d.URLList->setCurrentItem(Row(d, 1));
    EXPECT_TRUE(d.Button4->isEnabled() && d.Button2->isEnabled() && d.Button3->isEnabled());

    kvtest::WriteBytes(urls_, "[URLList]\r\n"); // OK writes every row, whatever the file holds now
    d.accept();
    // The second row shows its address in the title column, yet its title must be saved empty and
    // its date as 0, or the bytes would differ.
    EXPECT_EQ(File(), kUrls);
    // Still three: OK replaces the entries instead of adding the rows to those already there.
    EXPECT_EQ(profile_->Profile.URLList().Count(), 3);
}

TEST_F(URLCatcher, CancelAfterDeletingLeavesTheListAndItsFile)
{
    TFrmURLCatcher d(s);
    d.URLList->setCurrentItem(Row(d, 0));
    // Button3 deletes the current row and Button5 below clears the rest, both in the tree alone;
    // the profile's list waits for OK.
    d.Button3->click();
    EXPECT_EQ(d.URLList->topLevelItemCount(), 2);
    d.Button5->click();
    EXPECT_EQ(d.URLList->topLevelItemCount(), 0);
    d.Button6->click();
    EXPECT_EQ(File(), kUrls);
    EXPECT_EQ(profile_->Profile.URLList().Count(), 3);
}

TEST_F(URLCatcher, AddedAndEditedRowsAreOpenedAndSavedAsTyped)
{
    kvtest::RecordingLauncher launcher;
    kvtest::LauncherInstall install(launcher);
    TFrmURLCatcher d(s);
    // The callback is set up before the call because AddURL has finished with the dialog by the
    // time it returns. The callback is where the fields get filled and the dialog accepted.
    dialogtest::WhenModal<TFrmAddURL>([](TFrmAddURL* add) {
        EXPECT_EQ(add->Edit3->text(), "kvtester");
        EXPECT_FALSE(add->Edit3->isEnabled());
        add->Edit1->setText("News");
        add->Edit2->setText("https://news.example.org/today");
        add->accept();
    });
    d.AddURL();
    ASSERT_EQ(d.URLList->topLevelItemCount(), 4);
    // The new row becomes the current one, which is why OpenSelected and EditSelected below need
    // no selection first.
    QTreeWidgetItem* added = d.URLList->currentItem();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text(1), "News");
    d.OpenSelected();
    ASSERT_EQ(launcher.URLs.size(), 1u);
    // The row shows "News", but what is launched is the address behind it.
    EXPECT_EQ(launcher.URLs[0], "https://news.example.org/today");

    // Editing a web address into a mail address changes its kind; an
    // empty title shows the address.
    dialogtest::WhenModal<TFrmAddURL>([](TFrmAddURL* edit) {
        EXPECT_EQ(edit->windowTitle(), "Edit URL");
        EXPECT_EQ(edit->Edit1->text(), "News");
        edit->Edit1->clear();
        edit->Edit2->setText("editor@news.example.org");
        edit->accept();
    });
    d.EditSelected();
    // Editing changes the same tree item in place, so the pointer taken after adding still serves.
    EXPECT_EQ(added->text(0), "E-mail Address");
    EXPECT_EQ(added->text(1), "editor@news.example.org");
    EXPECT_EQ(added->text(2), "kvtester");

    d.accept();
    const TURLList& list = profile_->Profile.URLList();
    ASSERT_EQ(list.Count(), 4);
    bool found = false;
    // The entry is searched for by address, since its place in the list is not part of what is
    // tested; found guards against a loop that matched nothing.
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetURL(i)->URL == "editor@news.example.org") {
            found = true;
            // The address shown in the row is a display substitute and must not be saved as the
            // title.
            EXPECT_EQ(list.GetURL(i)->Title, "");
            EXPECT_EQ(list.GetURL(i)->From, "kvtester");
            // The day of the test run is not fixed, so a lower bound below the sample dates 45000
            // and 46000 has to do.
            EXPECT_GT(list.GetURL(i)->Date, 40000);
        }
    EXPECT_TRUE(found);
    EXPECT_NE(File().find("editor@news.example.org"), std::string::npos);
}

TEST_F(URLCatcher, TheSwitchIsWrittenAtOnceEvenWhenCancelled)
{
    {
        TFrmURLCatcher d(s);
        // The profile text has no such key yet, so a missing value counts as switched on.
        EXPECT_TRUE(d.CheckBox1->isChecked());
        d.CheckBox1->setChecked(false);
        d.reject();
    }
    EXPECT_FALSE(profile_->Profile.ReadKeyBool("Extras", "URLC"));
}

TEST_F(URLCatcher, WithoutASessionTheListIsEmptyAndOkChangesNothing)
{
    // A null session is allowed. OK must then leave the profile alone, not save the empty tree
    // over the three entries.
    TFrmURLCatcher d(nullptr);
    EXPECT_EQ(d.URLList->topLevelItemCount(), 0);
    d.accept();
    EXPECT_EQ(File(), kUrls);
    EXPECT_EQ(profile_->Profile.URLList().Count(), 3);
}

TEST_F(URLCatcher, SendToListsTheSessionsWindows)
{
    AddChannel(s, "#kv");
    AddQuery(s, "alice");
    TFrmURLCatcher d(s);
    d.BuildSendTo();
    QStringList texts;
    // Channels come first, then a separator, then queries. The separator is written as "-" so that
    // the order can be compared as one list.
    for (QAction* a : d.Sendto->actions())
        texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, (QStringList{"#kv", "-", "alice"}));

    // A session without windows still gets the separator, followed by a disabled placeholder.
    TFrmURLCatcher none(AddSession("irc.other.org"));
    none.BuildSendTo();
    texts.clear();
    for (QAction* a : none.Sendto->actions())
        texts << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(texts, (QStringList{"-", "[Empty] (off)"}));
}

TEST(URLCatcherNet, SendToAChannelReachesItsMembers)
{
    kvtest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    // The profile outlives the session.
    kvtest::TempProfile profile("[IRC]\r\nnick=kvtester\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" +
                                std::to_string(ngircd.Port()) + "\r\nemail=kvuser\r\nrealname=Kelvarn Test\r\n");
    wintest::WindowsFixture windows;
    // The new entry puts itself into the list it is given, so the pointer is not kept and the
    // entry is fetched back by index.
    new TURL(&profile.Profile.URLList());
    TURL* u = profile.Profile.URLList().GetURL(0);
    u->Title = "Docs";
    u->URL = "https://docs.example.org/";
    kvtest::RawIrcClient peer("peer");
    ASSERT_TRUE(peer.Register(ngircd));
    // The peer has to be in the channel before the message is sent, so its own JOIN is awaited
    // first.
    peer.Send("JOIN #kv");
    ASSERT_TRUE(peer.WaitFor(" JOIN :#kv"));

    auto* s = new kvtest::RecordingServer(windows.List.get());
    s->SetProfile(&profile.Profile);
    s->Port = ngircd.Port();
    s->Connect();
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
    s->Join("#kv", "");
    // Being logged on is not enough: BuildSendTo lists windows, and the channel's window appears
    // some time after Join.
    ASSERT_TRUE(kvtest::WaitFor([&] { return s->Windows && s->Windows->FindWindow("#kv"); }, kNetTimeout));

    TFrmURLCatcher d(s);
    d.URLList->setCurrentItem(d.URLList->topLevelItem(0));
    d.BuildSendTo();
    ASSERT_FALSE(d.Sendto->actions().isEmpty());
    // Channels lead the menu and #kv is the one joined here, so the first action is the channel.
    d.Sendto->actions().first()->trigger();
    EXPECT_TRUE(peer.WaitFor(" PRIVMSG #kv :Docs: https://docs.example.org/")) << peer.Seen();
    EXPECT_NE(peer.Seen().find(":kvtester!"), std::string::npos);
}

// Checks nothing by itself; it saves two pictures to the working directory. The second dialog is
// built without the catcher, so its title and nickname are set by hand.
TEST_F(URLCatcher, Screenshot)
{
    TFrmURLCatcher d(s);
    d.URLList->setCurrentItem(Row(d, 2));
    d.show();
    d.grab().save("url-catcher.png");
    TFrmAddURL add;
    add.setWindowTitle("Edit URL");
    add.Edit1->setText("Home");
    add.Edit2->setText("https://example.org/");
    add.FixNickname("kvtester");
    add.show();
    add.grab().save("add-url.png");
}

} // namespace
