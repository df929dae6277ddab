// The channel list window fed by a session's listing replies (sessions not
// connected: the lines are handed to them as if received).
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>

#include "ui/FrmChannelListSource.h"
#include "WindowTestSupport.h"
#include "core/SessionTestSupport.h"
#include "ui/SessionWidgets.h"
#include "utils/Global.h"

namespace {

class ChannelListWindow : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        previousBase_ = BaseFolder;
        BaseFolder = data_.path().toStdString() + "/";
        a = AddSession("irc.a.test");
        a->SetProfile(&profile_.Profile);
        a->Host = "irc.a.test";
        b = AddSession("irc.b.test");
        b->SetProfile(&profile_.Profile);
        b->Host = "irc.b.test";
    }
    void TearDown() override
    {
        if (TFrmChannelList* frm = OpenChannelList()) {
            frm->StopListing();
            delete frm;
        }
        List.reset();
        BaseFolder = previousBase_;
    }
    std::string StatusText(TServer* s)
    {
        std::string r;
        const TLinesList& lines = StatusWindowOf(s)->Viewer->Lines;
        for (int i = 0; i < lines.Count(); ++i)
            r += lines.GetLines(i).Text() + "\n";
        return r;
    }

    QTemporaryDir data_;
    std::string previousBase_;
    kvtest::TempProfile profile_{"[IRC]\r\nnick=me\r\n"};
    TServer* a = nullptr;
    TServer* b = nullptr;
};

TEST_F(ChannelListWindow, ListingsGoToTheirSessionsWindowAndTheFileOnlyWhenNamed)
{
    a->HandleLine(":irc.a.test 321 me Channel :Users  Name");
    TFrmChannelList* frm = OpenChannelList();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(frm->isVisible());
    a->HandleLine(":irc.a.test 322 me #one 3 :first");
    // Another session's reply is not this listing's: it is printed.
    Link.SetActiveChild(StatusWindowOf(b));
    b->HandleLine(":irc.b.test 322 me #elsewhere 3 :other");
    EXPECT_NE(StatusText(b).find("#elsewhere [3] other"), std::string::npos) << StatusText(b);
    a->HandleLine(":irc.a.test 322 me #two 5 :second");
    a->HandleLine(":irc.a.test 323 me :End of LIST");
    EXPECT_FALSE(frm->Listing());
    ASSERT_EQ(frm->Rows.Count(), 2);
    EXPECT_EQ(frm->windowTitle(), "Channel List: 2 Channels");
    // No file name: nothing is written.
    EXPECT_TRUE(QDir(data_.path()).entryList(QDir::Files).isEmpty());

    // A file that cannot be written is named; the rows stay.
    profile_.Profile.WriteString("List", "Filename", "missing/list.dat");
    a->HandleLine(":irc.a.test 321 me Channel :Users  Name");
    a->HandleLine(":irc.a.test 322 me #three 5 :third");
    a->HandleLine(":irc.a.test 323 me :End of LIST");
    EXPECT_EQ(frm->Rows.Count(), 1);
    EXPECT_NE(StatusText(a).find("* The channel list could not be saved to " + data_.path().toStdString() +
                                 "/missing/list.dat"),
              std::string::npos)
        << StatusText(a);

    // A new listing of the other session takes the window over.
    b->HandleLine(":irc.b.test 321 me Channel :Users  Name");
    EXPECT_EQ(frm->Rows.Count(), 0);
    EXPECT_EQ(frm->SessionHandle(), b->Handle());
    a->HandleLine(":irc.a.test 322 me #late 5 :late");
    EXPECT_EQ(frm->Rows.Count(), 0);
    // The session ends: its listing does too.
    List->FreeServerLater(b);
    wintest::Settle();
    EXPECT_FALSE(frm->Listing());
}

TEST_F(ChannelListWindow, AFullListSaysSoOnce)
{
    a->HandleLine(":irc.a.test 321 me Channel :Users  Name");
    TFrmChannelList* frm = OpenChannelList();
    ASSERT_NE(frm, nullptr);
    for (int i = 0; i < MaxChannelListRows + 3; ++i)
        frm->AddChannel("#c" + std::to_string(i), 2, "");
    EXPECT_EQ(frm->Rows.Count(), MaxChannelListRows);
    const std::string text = StatusText(a);
    const std::string line = "* The channel list holds " + std::to_string(MaxChannelListRows) + " channels";
    ASSERT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line), text.rfind(line));
}

// A listing whose end never comes (an unsolicited start) does not hold the
// window: closing it ends the listing, and the rest of its replies go
// nowhere until its end.
TEST_F(ChannelListWindow, ClosingTheWindowEndsAListingThatNeverEnds)
{
    a->HandleLine(":irc.a.test 321 me Channel :Users  Name");
    QPointer<TFrmChannelList> frm = OpenChannelList();
    ASSERT_NE(frm, nullptr);
    a->HandleLine(":irc.a.test 322 me #one 3 :first");
    ASSERT_TRUE(frm->Listing());
    EXPECT_TRUE(frm->close());
    wintest::Settle();
    EXPECT_TRUE(frm.isNull());
    Link.SetActiveChild(StatusWindowOf(a));
    a->HandleLine(":irc.a.test 322 me #two 5 :second");
    EXPECT_EQ(StatusText(a).find("#two"), std::string::npos) << StatusText(a);
    a->HandleLine(":irc.a.test 323 me :End of LIST");
    // After its end a stray reply is printed as when no listing runs.
    a->HandleLine(":irc.a.test 322 me #three 7 :third");
    EXPECT_NE(StatusText(a).find("#three [7] third"), std::string::npos) << StatusText(a);
}

} // namespace
