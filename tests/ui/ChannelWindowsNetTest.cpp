// The channel list window and the channel properties dialog against a real
// ngircd: a second raw client opens the channels, sets their topics and
// makes the test nick an operator or not; what the session sends and what
// the server answers show the changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>

#include "ui/FrmChannelListSource.h"
#include "ui/FrmListOptionsSource.h"
#include "ui/FrmWinOptionsSource.h"
#include "WindowTestSupport.h"
#include "core/Channels.h"
#include "core/SessionTestSupport.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestEnvironment.h"
#include "utils/Global.h"

namespace {

// Upper limit in milliseconds for one wait on the server. A wait ends as soon as its condition
// holds, so a large value costs time only when a test fails.
constexpr int kNetTimeout = 60000;

// Gives each test its own ngircd, data folder and profile, a logged-on session and a registered
// raw client. The session records what it sends, and the raw client shows what the server passed
// on, so a change can be checked at both ends.
class ChannelWindowsNet : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the bodies can count on
        // a running server and a session that is logged on.
        ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
        previousBase_ = BaseFolder;
        BaseFolder = data_.path().toStdString() + "/";
        // Made only now because the profile text holds the port, which is read from the started
        // server.
        profile_ = std::make_unique<kvtest::TempProfile>(
            "[IRC]\r\nnick=kvtester\r\nUseIdent=0\r\nserver=127.0.0.1\r\nport=" + std::to_string(ngircd_.Port()) +
            "\r\nemail=kvuser\r\nrealname=Kelvarn Test\r\n[List]\r\nShowDialog=1\r\n");
        ASSERT_TRUE(watcher_.Register(ngircd_));
        s = new kvtest::RecordingServer(List.get());
        s->SetProfile(&profile_->Profile);
        s->Port = ngircd_.Port();
        s->Connect();
        ASSERT_TRUE(kvtest::WaitFor([&] { return s->IsLoggedOn(); }, kNetTimeout));
    }
    void TearDown() override
    {
        for (TFrmWinOptions* d : OpenWinOptions())
            delete d;
        if (TFrmChannelList* frm = OpenChannelList()) {
            // Deleting a widget sends it no close event, so the listing that closing would end is
            // stopped by hand first.
            frm->StopListing();
            delete frm;
        }
        // The sessions go while profile_ still exists: they hold a pointer to its Profile, and
        // members are destroyed only after TearDown.
        List.reset();
        BaseFolder = previousBase_;
    }
    // The sent lines from the first that starts with Prefix on.
    std::vector<std::string> SentFrom(const std::string& prefix)
    {
        std::vector<std::string> r = s->LinesAfter(prefix);
        r.insert(r.begin(), prefix);
        return r;
    }

    kvtest::NgircdServer ngircd_{kvtest::NgircdServer::Options{.Ident = false, .Penalties = false}};
    QTemporaryDir data_;
    std::string previousBase_;
    std::unique_ptr<kvtest::TempProfile> profile_;
    kvtest::RawIrcClient watcher_;
    kvtest::RecordingServer* s = nullptr;
};

TEST_F(ChannelWindowsNet, ListingFillsTheFilteredWindowSavesItsFileAndClosingEndsIt)
{
    watcher_.Send("JOIN #kelvarn");
    watcher_.Send("TOPIC #kelvarn :The client's home");
    watcher_.Send("JOIN #dotted.name");
    watcher_.Send("JOIN #chat-debian");
    watcher_.Send("JOIN #other");
    watcher_.Send("TOPIC #other :nothing to see");
    // The server handles one client's lines in order, so the echo of the last topic shows that all
    // four channels exist before the list is asked for.
    ASSERT_TRUE(watcher_.WaitFor(" TOPIC #other :"));

    // The options dialog stores the filter and asks for the list.
    ListChannels(s);
    // ListChannels has returned while its dialog is still open, so the test finds the dialog as
    // the active modal widget and works it from outside.
    auto* options = qobject_cast<TFrmListOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    EXPECT_TRUE(options->ChkShowDialog->isChecked());
    EXPECT_TRUE(options->ChkAlphaNum->isChecked());
    EXPECT_FALSE(options->EdtHideMatch->isEnabled());
    // All four channel names hold an "e", so this match alone would drop none of them; the two
    // missing rows come from the other two filters.
    options->EdtMatches->setText("e");
    options->ChkHide->setChecked(true);
    // The question mark stands for one character and the pattern needs no "#": "o?her" hides
    // "#other". The comma at the end must add no pattern that hides the rest.
    options->EdtHideMatch->setText("o?her,");
    options->EdtFilename->setText("channels.dat");
    ASSERT_TRUE(options->grab().save(QDir(KV_BUILD_DIR).filePath("channel-list-options.png")));
    QTest::mouseClick(options->BtnGetList, Qt::LeftButton);
    EXPECT_EQ(profile_->Profile.ReadString("List", "Matches", ""), "e");
    EXPECT_EQ(profile_->Profile.ReadString("List", "HideMatch", ""), "o?her,");

    // The window may not exist yet right after the click, so the pointer is tested before Listing
    // is asked.
    ASSERT_TRUE(kvtest::WaitFor([] { return OpenChannelList() && !OpenChannelList()->Listing(); }, kNetTimeout));
    TFrmChannelList* frm = OpenChannelList();
    // "#dotted.name" is not alphanumeric, "#other" is hidden, the rest hold an "e".
    ASSERT_EQ(frm->Rows.Count(), 2);
    // The rows stand in name order, although #kelvarn was opened first.
    EXPECT_EQ(frm->Rows[0].Name, "#chat-debian");
    EXPECT_EQ(frm->Rows[1].Name, "#kelvarn");
    EXPECT_EQ(frm->Rows[1].Topic, "The client's home");
    // The raw client is the only member: the session has listed the channel but not joined it.
    EXPECT_EQ(frm->Rows[1].Users, 1);
    EXPECT_EQ(frm->windowTitle(), "Channel List: 2 Channels");
    EXPECT_TRUE(frm->isVisible());

    // The file, relative to the data folder, in name order.
    QFile file(data_.filePath("channels.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string topic = "The client's home";
    // The literal holds zero bytes, so its length must be given, or it would end at the first one:
    // 4 + 4 + 12 + 4 + 4 + 8 = 36. The 12 and the 8 are the lengths of the two names and also the
    // values written before them.
    QByteArray expected("\x02\0\0\0\x0c\0\0\0#chat-debian\0\0\0\0\x08\0\0\0#kelvarn", 4 + 4 + 12 + 4 + 4 + 8);
    // The topic has 17 characters, so its length is one byte of 17 and three zero bytes. Building
    // it this way works only for short topics whose length fits in one byte.
    expected.append(char(topic.size())).append(3, '\0').append(topic.data());
    EXPECT_EQ(file.readAll(), expected);

    // Joining the selected rows goes to the listing's connection.
    frm->ListView1->selectAll();
    frm->JoinSelected();
    // Both rows go out in one JOIN with a comma between the names, not in a line each.
    EXPECT_EQ(s->SentLines().back(), "JOIN #chat-debian,#kelvarn");
    ASSERT_TRUE(watcher_.WaitFor(":kvtester!~kvuser@127.0.0.1 JOIN :#kelvarn"));
    ASSERT_TRUE(frm->grab().save(QDir(KV_BUILD_DIR).filePath("channel-list-ngircd.png")));

    // A listing that never ends: closing the window ends it.
    s->HandleLine(":irc.kelvarn.test 321 kvtester Channel :Users  Name");
    // The line is handed straight to the session, so no end will follow from the server. A new
    // start takes over the open window and empties its rows.
    EXPECT_EQ(OpenChannelList(), frm);
    EXPECT_EQ(frm->Rows.Count(), 0);
    EXPECT_TRUE(frm->Listing());
    // Taken before the close, since frm may not be used once the window is gone; the QPointer
    // turns null when the widget is destroyed, which Settle gives time for.
    QPointer<TFrmChannelList> gone(frm);
    EXPECT_TRUE(frm->close());
    wintest::Settle();
    EXPECT_TRUE(gone.isNull());
}

// Opens the properties of Channel and waits for its ban list.
TFrmWinOptions* OpenProperties(TServer* s, const std::string& channel)
{
    ShowChannelProperties(s, channel);
    auto* dialog = qobject_cast<TFrmWinOptions*>(QApplication::activeModalWidget());
    // Returns null when no dialog came up or its ban list never ended. In the second case the
    // dialog stays open and is left to TearDown.
    if (!dialog || !kvtest::WaitFor([&] { return dialog->BanListDone(); }, kNetTimeout))
        return nullptr;
    return dialog;
}

TEST_F(ChannelWindowsNet, OperatorsChangesSendTheModeTopicAndBanLines)
{
    // The first to join a new channel becomes its operator, so the session must be in before the
    // raw client; otherwise the dialog's controls would be disabled.
    s->Join("#kv", "");
    ASSERT_TRUE(kvtest::WaitFor([&] {
        TChannel* c = s->Channels->FindChannel("#kv");
        return c && c->NamesDone;
    }, kNetTimeout));
    // Nine bans make two full lines of four and a rest of one when they are removed, so both line
    // lengths are covered.
    for (int i = 1; i <= 9; ++i)
        s->SendLine("MODE #kv +b ban" + std::to_string(i) + "!*@*");
    s->SendLine("MODE #kv +ntl 50");
    watcher_.Send("JOIN #kv");
    ASSERT_TRUE(watcher_.WaitFor(" JOIN :#kv"));
    TChannel* c = s->Channels->FindChannel("#kv");
    // The mode lines come back from the server later than they were sent. The dialog is opened
    // only when the channel record holds them, because its check boxes are compared with them
    // below.
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Limit == 50 && c->Modes.find('t') != std::string::npos; }, kNetTimeout))
        << c->Modes;

    TFrmWinOptions* dialog = OpenProperties(s, "#kv");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Properties - #kv");
    EXPECT_EQ(dialog->PageControl->count(), 4);
    ASSERT_EQ(dialog->BanList->topLevelItemCount(), 9);
    // A checked row is a ban that stays; unchecking it asks for its removal on OK.
    EXPECT_EQ(dialog->BanList->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(dialog->BanList->topLevelItem(0)->text(2).toStdString().rfind("kvtester", 0), 0u);
    EXPECT_TRUE(dialog->ChkNoOutside->isChecked());
    EXPECT_TRUE(dialog->ChkOpsTopic->isChecked());
    EXPECT_TRUE(dialog->ChkLimit->isChecked());
    EXPECT_EQ(dialog->EdtLimit->text(), "50");
    EXPECT_TRUE(dialog->ChkSecret->isEnabled());
    const char* tabs[] = {"properties-channel.png", "properties-user-lists.png", "properties-display.png",
                          "properties-background.png"};
    for (int i = 0; i < 4; ++i) {
        dialog->PageControl->setCurrentIndex(i);
        ASSERT_TRUE(dialog->grab().save(QDir(KV_BUILD_DIR).filePath(tabs[i])));
    }

    // Moderated and a key on, the limit off, every ban removed, a new topic.
    dialog->ChkModerated->setChecked(true);
    dialog->ChkLimit->setChecked(false);
    dialog->ChkKey->setChecked(true);
    dialog->EdtKey->setText("sekrit");
    dialog->CmbTopic->setEditText("A new topic");
    for (int i = 0; i < 9; ++i)
        dialog->BanList->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
    // The bans go in the list's order (the server's), four to a line.
    std::string masks[9];
    // The masks are read after OK was clicked, so this relies on the dialog outliving the click;
    // put no wait in between. Each mask gets a blank behind it, as the sent lines end in one too.
    for (int i = 0; i < 9; ++i)
        masks[i] = dialog->BanList->topLevelItem(i)->text(0).toStdString() + " ";
    // One MODE line carries the three changes: m and k are set, l is taken off. Its only parameter
    // is the key, since removing a limit needs none.
    const std::vector<std::string> expected = {
        "MODE #kv +mk-l :sekrit",
        "TOPIC #kv :A new topic",
        "MODE #kv -bbbb " + masks[0] + masks[1] + masks[2] + masks[3],
        "MODE #kv -bbbb " + masks[4] + masks[5] + masks[6] + masks[7],
        "MODE #kv -b " + masks[8],
    };
    // The dialog asked for the ban list when it opened, so the lines after that request are those
    // that OK sent.
    EXPECT_EQ(s->LinesAfter("MODE #kv b"), expected);
    ASSERT_TRUE(watcher_.WaitFor(" TOPIC #kv :A new topic"));
    ASSERT_TRUE(watcher_.WaitFor("ban9!*@*"));
    // The record changes only when the server's own MODE line comes back. A limit of 0 means that
    // none is set.
    ASSERT_TRUE(kvtest::WaitFor([&] { return c->Key == "sekrit" && c->Limit == 0; }, kNetTimeout));
    EXPECT_NE(c->Modes.find('m'), std::string::npos);

    // Nothing changed: OK sends nothing but the request of the ban list.
    TFrmWinOptions* again = OpenProperties(s, "#kv");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->BanList->topLevelItemCount(), 0);
    EXPECT_EQ(again->LblBanWait->text(), "There are no bans to show.");
    EXPECT_TRUE(again->ChkKey->isChecked());
    EXPECT_EQ(again->EdtKey->text(), "sekrit");
    QTest::mouseClick(again->BtnOK, Qt::LeftButton);
    // The last line sent is still the request made on opening, so OK added nothing.
    EXPECT_EQ(s->SentLines().back(), "MODE #kv b");
}

TEST_F(ChannelWindowsNet, NonOperatorSeesTheControlsDisabledAndSendsNothing)
{
    watcher_.Send("JOIN #ops");
    watcher_.Send("MODE #ops +t");
    watcher_.Send("MODE #ops +b some!*@*");
    // The raw client made the channel and is its operator. Its ban must be in place before the
    // session joins, so that the dialog has one row to show.
    ASSERT_TRUE(watcher_.WaitFor(" MODE #ops +b some!*@*"));
    s->Join("#ops", "");
    ASSERT_TRUE(kvtest::WaitFor([&] {
        TChannel* c = s->Channels->FindChannel("#ops");
        return c && c->NamesDone && c->Modes.find('t') != std::string::npos;
    }, kNetTimeout));

    // Not OpenProperties, which waits for the list: the two foreign replies below have to be
    // offered while the dialog is still waiting for its own.
    ShowChannelProperties(s, "#ops");
    auto* dialog = qobject_cast<TFrmWinOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Another channel's and session's replies are not this dialog's.
    EXPECT_FALSE(BanListEntry(s, "#elsewhere", "x!*@* y 1"));
    kvtest::RecordingServer other(List.get());
    EXPECT_FALSE(BanListEntry(&other, "#ops", "x!*@* y 1"));
    ASSERT_TRUE(kvtest::WaitFor([&] { return dialog->BanListDone(); }, kNetTimeout));
    ASSERT_EQ(dialog->BanList->topLevelItemCount(), 1);
    // An invalid value means that the row has no check box at all, which differs from an unchecked
    // one.
    EXPECT_EQ(dialog->BanList->topLevelItem(0)->data(0, Qt::CheckStateRole), QVariant());
    EXPECT_FALSE(dialog->BanList->isEnabled());
    for (QCheckBox* b : {dialog->ChkSecret, dialog->ChkPrivate, dialog->ChkInvite, dialog->ChkAnonymous,
                         dialog->ChkModerated, dialog->ChkNoOutside, dialog->ChkOpsTopic, dialog->ChkLimit,
                         dialog->ChkKey})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(dialog->EdtKey->isReadOnly());
    EXPECT_FALSE(dialog->CmbTopic->isEnabled()); // the channel has +t
    // A click on a row changes nothing.
    QTest::mouseClick(dialog->BanList->viewport(), Qt::LeftButton, {},
                      dialog->BanList->visualItemRect(dialog->BanList->topLevelItem(0)).center());
    QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
    EXPECT_EQ(s->SentLines().back(), "MODE #ops b");
}

// Tells whether a line of the channel's console holds the text. The channel must already have its
// window and form, which the caller waits for.
bool Printed(TChannel* c, const std::string& text)
{
    const TLinesList& lines = c->Window->Form->Viewer->Lines;
    for (int i = 0; i < lines.Count(); ++i)
        if (lines.GetLines(i).Text().find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(ChannelWindowsNet, RepliesOfAClosedDialogAreDroppedAndLaterOnesPrinted)
{
    s->Join("#kv", "");
    ASSERT_TRUE(kvtest::WaitFor([&] {
        TChannel* c = s->Channels->FindChannel("#kv");
        return c && c->NamesDone && c->Window && c->Window->Form;
    }, kNetTimeout));
    TChannel* c = s->Channels->FindChannel("#kv");
    int ends = 0;
    // Counts the 368 replies, which end a ban list, whether or not a dialog is there to take them.
    // The test can thus wait for an answer that leaves no trace in the window.
    s->OnNumeric = [&](int numeric, const std::string&) { ends += numeric == 368; };
    ShowChannelProperties(s, "#kv");
    auto* dialog = qobject_cast<TFrmWinOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    delete dialog; // closed before its list arrived
    ASSERT_TRUE(kvtest::WaitFor([&] { return ends == 1; }, kNetTimeout));
    EXPECT_FALSE(Printed(c, "End of #kv ban list"));
    // The user's own request afterwards is printed.
    s->SendLine("MODE #kv b");
    // The second end belongs to the typed request, which no dialog claims, so it must show in the
    // channel.
    ASSERT_TRUE(kvtest::WaitFor([&] { return ends == 2; }, kNetTimeout));
    EXPECT_TRUE(Printed(c, "End of #kv ban list"));
}

} // namespace
