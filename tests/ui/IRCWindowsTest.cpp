// The window registry over real chat windows: look-ups by name and kind,
// closing, maximising by name (also by the typed commands), the channel
// caption, tree groups, DCC-file keys, and windows that end with their
// session or their entry.
#include <gtest/gtest.h>

#include <QMdiArea>

#include <QPointer>
#include <QTreeWidgetItem>

#include <string>

#include "WindowTestSupport.h"
#include "core/DccOffers.h"
#include "core/SessionTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/KNickList.h"
#include "ui/SessionWidgets.h"

namespace {

using wintest::Settle;

// Each test starts with one session holding channel #a, a query with bob and a DCC chat with
// carol. The window pointers are plain ones, so a test that closes a window watches its form
// through a QPointer taken beforehand.
class Registry : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        s = AddSession("irc.one.test");
        chan = AddChannel(s, "#a");
        query = AddQuery(s, "bob");
        dcc = AddDccChat(s, "carol");
    }
    // Reads the title from the form itself, so the tests see what the user would see.
    std::string Caption(TWindow* w) const { return w->Form->windowTitle().toStdString(); }

    TServer* s = nullptr;
    TWindow* chan = nullptr;
    TWindow* query = nullptr;
    TWindow* dcc = nullptr;
};

// A DCC chat has a look-up of its own, so carol is not found as a query would be. The look-ups
// ignore case, and asking to add a channel that exists returns its present window.
TEST_F(Registry, DccChatsAreFoundByNickOnly)
{
    EXPECT_EQ(s->Windows->FindWindow("CAROL"), nullptr);
    EXPECT_EQ(s->Windows->FindDCCChat("Carol"), dcc);
    EXPECT_EQ(s->Windows->FindWindow("#A"), chan);
    EXPECT_EQ(s->Windows->FindWindow("BOB"), query);
    EXPECT_EQ(s->Windows->FindOrAddChannel("#a"), chan);
    EXPECT_EQ(FindDCCChatWindow(s->Windows, "carol", nullptr), dcc);
}

TEST_F(Registry, CloseByArgument)
{
    TWindow* query2 = AddQuery(s, "dave");
    // A QPointer turns null when its object is destroyed, which lets the checks after Settle tell
    // a freed form from a hidden one.
    const QPointer<TFtmIRC> c(chan->Form), q1(query->Form), q2(query2->Form), d(dcc->Form);

    s->Windows->CloseWindow("=carol");
    Settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(s->Windows->FindDCCChat("carol"), nullptr);

    s->Windows->CloseWindow("-m");
    Settle();
    EXPECT_TRUE(q1.isNull());
    EXPECT_TRUE(q2.isNull());
    EXPECT_FALSE(c.isNull());
    // The channel alone is counted; the session's status window is not part of this number.
    EXPECT_EQ(s->Windows->Count(), 1);

    s->Windows->CloseWindow("#nothing");
    Settle();
    // A name that matches no window closes nothing.
    EXPECT_FALSE(c.isNull());
}

TEST_F(Registry, CloseWithStatusLetterClosesOnlyTheStatusWindowAndEndsTheSession)
{
    // These are taken before the call because the session is gone afterwards and s can no longer
    // be used to reach its windows.
    const QPointer<TFtmIRC> status(StatusWindowOf(s)), q(query->Form), c(chan->Form);
    s->Windows->CloseWindow("-sm");
    Settle();
    EXPECT_TRUE(status.isNull());
    EXPECT_EQ(List->Count(), 0) << "closing the status window ends its session";
    // Its windows go with it and never touch the freed session.
    EXPECT_TRUE(q.isNull());
    EXPECT_TRUE(c.isNull());
}

TEST_F(Registry, NameWithDotMaximisesTheStatusWindow)
{
    // A channel of exactly this name is open, yet a name with a dot goes to the status window and
    // leaves the channel as it was.
    TWindow* dotted = AddChannel(s, "#x.y");
    s->Windows->MaximizeWindow("#x.y");
    Settle();
    EXPECT_TRUE(StatusWindowOf(s)->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(dotted->Form->windowState() & Qt::WindowMaximized);

    s->Windows->MaximizeWindow("#A");
    Settle();
    EXPECT_TRUE(chan->Form->windowState() & Qt::WindowMaximized);
    s->Windows->RestoreWindow("#a");
    Settle();
    EXPECT_FALSE(chan->Form->windowState() & Qt::WindowMaximized);

    // The form is shown first, so that finding it hidden below is the effect of minimising.
    chan->Form->show();
    s->Windows->MinimizeWindow("#a");
    Settle();
    EXPECT_FALSE(chan->Form->isVisible()) << "a minimised chat window leaves the screen";
}

// The typed forms must give the same results as the direct registry calls, including names in
// another case and the = prefix for a DCC chat.
TEST_F(Registry, TypedWindowCommandsActOnTheSessionsWindows)
{
    const QPointer<TFtmIRC> d(dcc->Form);
    ExecuteCommand(s, "/maximise #A");
    Settle();
    EXPECT_TRUE(chan->Form->windowState() & Qt::WindowMaximized);
    ExecuteCommand(s, "/restore #a");
    Settle();
    EXPECT_FALSE(chan->Form->windowState() & Qt::WindowMaximized);
    chan->Form->show();
    ExecuteCommand(s, "/minimize #a");
    Settle();
    EXPECT_FALSE(chan->Form->isVisible());
    ExecuteCommand(s, "/close =carol");
    Settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(s->Windows->FindDCCChat("carol"), nullptr);
}

// clear, clearall, tile and cascade act on the main window's chat windows;
// the DCC commands find the DCC side the window services install.
TEST_F(Registry, TypedClearAndArrangeCommandsReachTheChatWindows)
{
    EXPECT_NE(DccOffers(), nullptr);
    // Both windows get a line, so that /clear can be seen to empty the active one and spare the
    // other.
    EchoWindow(chan, "one", ltNormal);
    EchoWindow(query, "two", ltNormal);
    Link.SetActiveChild(query->Form);
    ExecuteCommand(s, "/clear");
    EXPECT_EQ(wintest::LineCount(query->Form), 0);
    EXPECT_GT(wintest::LineCount(chan->Form), 0);

    // Without an MDI area nothing is arranged and the command says so.
    ExecuteCommand(s, "/tile");
    QMdiArea area;
    // From here on the arranging commands have an area to work in.
    Link.SetMdiArea(&area);
    area.addSubWindow(chan->Form);
    area.addSubWindow(query->Form);
    area.resize(800, 600);
    area.show();
    chan->Form->show();
    query->Form->show();
    ExecuteCommand(s, "/tile");
    // addSubWindow wraps each form in a frame, so the form's parent is what gets placed. Tiled
    // frames do not overlap, while cascaded ones do.
    EXPECT_FALSE(chan->Form->parentWidget()->geometry().intersects(query->Form->parentWidget()->geometry()));
    ExecuteCommand(s, "/cascade");
    EXPECT_TRUE(chan->Form->parentWidget()->geometry().intersects(query->Form->parentWidget()->geometry()));
    ExecuteCommand(s, "/clearall");
    EXPECT_EQ(wintest::LineCount(chan->Form), 0);
    // The area is local to this test, so Link has to let go of it before it is destroyed.
    Link.SetMdiArea(nullptr);
    chan->Form->setParent(nullptr); // the area frees its sub-windows, not these
    query->Form->setParent(nullptr);
}

TEST_F(Registry, ChannelCaption)
{
    kvtest::TempProfile hideKey("[Display]\r\nHideKey=1\r\n");
    TChannel* c = chan->Channel;
    // Two members give the (2) that each expected caption contains.
    c->Users->AddMember("me", "");
    c->Users->AddMember("you", "");
    c->Topic = "\x02news\x02 today";
    struct Case {
        const char* Modes;
        const char* Key;
        int Limit;
        bool HideKey;
        const char* Topic;
        const char* Caption;
    };
    // The mode "+" alone adds no brackets but still puts a colon before the topic, while an empty
    // mode string gives neither. The limit comes before the key, as in [+tnlk 10 sekrit], and
    // hiding the key drops just that word. An empty topic leaves no trailing colon, and the
    // control codes around "news" are removed.
    const Case cases[] = {
        {"+", "", 0, false, "\x02news\x02 today", "#a (2): news today"},
        {"", "", 0, false, "\x02news\x02 today", "#a (2) news today"},
        {"+tnlk", "sekrit", 10, false, "t", "#a (2) [+tnlk 10 sekrit]: t"},
        {"+tnlk", "sekrit", 10, true, "t", "#a (2) [+tnlk 10]: t"},
        {"+tn", "", 0, false, "", "#a (2) [+tn]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Caption);
        c->Modes = k.Modes;
        c->Key = k.Key;
        c->Limit = k.Limit;
        c->Topic = k.Topic;
        // The hiding profile is set for the one case that needs it; the others run with none.
        s->SetProfile(k.HideKey ? &hideKey.Profile : nullptr);
        chan->UpdateCaption();
        EXPECT_EQ(Caption(chan), k.Caption);
    }
}

TEST_F(Registry, ScriptCaptionStays)
{
    kvtest::FakeScriptHost script;
    // A result of 1 from OnCaption tells UpdateCaption that the script has dealt with the title,
    // so the new topic does not replace it.
    script.Results["OnCaption"] = 1;
    chan->Form->setWindowTitle("by the script");
    chan->Channel->Topic = "t";
    chan->UpdateCaption();
    EXPECT_EQ(Caption(chan), "by the script");
    ASSERT_EQ(script.Events.size(), 1u);
    EXPECT_EQ(script.Events[0].Args.size(), 7u);
}

TEST_F(Registry, FlashingTopicShowsTheKeyAndStopsWithItsWindow)
{
    kvtest::TempProfile hideKey("[Display]\r\nHideKey=1\r\n");
    s->SetProfile(&hideKey.Profile);
    TChannel* c = chan->Channel;
    c->Modes = "+k";
    c->Key = "sekrit";
    c->Topic = "topic";
    FlashWindowTopic(chan);
    // The flash begins with the topic left blank and then shows it. This caption has no member
    // count, and it shows the key although the profile hides it.
    EXPECT_EQ(Caption(chan), "#a [+k sekrit]: ");
    EXPECT_TRUE(kvtest::WaitFor([&] { return Caption(chan) == "#a [+k sekrit]: topic"; }));

    const QPointer<TFtmIRC> form(chan->Form);
    ScrollWindowTopic(chan);
    // Deleting the channel record also ends its window, so chan must not be used after this.
    s->Channels->DeleteChannel("#a"); // the window goes while the caption moves
    Settle();
    EXPECT_TRUE(form.isNull());
    kvtest::Pump(500); // the pending steps find nothing
}

TEST_F(Registry, NodesComeInTheirPlacesAndMoveWhenRenamed)
{
    // With the widget's own sorting off, the order seen below comes from where the nodes are
    // inserted.
    Link.Tree.setSortingEnabled(false); // as in the main window
    AddQuery(s, "zed");
    AddQuery(s, "amy");
    AddQuery(s, "Bea");
    auto texts = [&] {
        std::string all;
        for (int i = 0; i < PrivateNodeOf(s)->childCount(); ++i)
            all += PrivateNodeOf(s)->child(i)->text(0).toStdString() + " ";
        return all;
    };
    // Capitals come first because the order goes by character code: B is 66 and a is 97.
    EXPECT_EQ(texts(), "Bea amy bob carol zed ");
    PrivateNodeOf(s)->setExpanded(true);
    // The renamed entry has to move, from the last place to the one between amy and bob.
    TSessionWindows().RenameWindow(s, "zed", "ann", "u@h");
    EXPECT_EQ(texts(), "Bea amy ann bob carol ");
    TSessionWindows().RenameWindow(s, "Bea", "zoe", "u@h");
    EXPECT_EQ(texts(), "amy ann bob carol zoe ");
    // The window must still refer to the node in its new place, or later updates would go to the
    // wrong entry.
    EXPECT_EQ(s->Windows->FindWindow("zoe")->Node, PrivateNodeOf(s)->child(4));
    EXPECT_TRUE(PrivateNodeOf(s)->isExpanded());
}

TEST_F(Registry, GroupNodesComeAndGo)
{
    // Queries and DCC chats share this group, which is why it has two children. It lasts until the
    // last of them closes, and group is not read after that.
    QTreeWidgetItem* group = PrivateNodeOf(s);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(0), "Private Chats");
    EXPECT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->parent(), TreeNodeOf(s));
    EXPECT_EQ(Link.Tree.topLevelItem(0), TreeNodeOf(s));

    query->Form->close();
    Settle();
    EXPECT_EQ(s->Windows->FindWindow("bob"), nullptr);
    EXPECT_EQ(PrivateNodeOf(s), group) << "a DCC chat keeps the group";
    EXPECT_EQ(group->childCount(), 1);
    dcc->Form->close();
    Settle();
    EXPECT_EQ(PrivateNodeOf(s), nullptr);
    // The window has closed by now; its address serves merely as a key to show that no button is
    // left for it.
    EXPECT_EQ(Link.Bar.FindButton(dcc), nullptr);

    // A channel's node and button come when its names list is complete.
    EXPECT_EQ(ChannelsNodeOf(s), nullptr);
    // Setup is what adds the channel to the tree and the bar; before this call the window exists
    // without either.
    chan->Setup(true);
    ASSERT_NE(ChannelsNodeOf(s), nullptr);
    EXPECT_EQ(ChannelsNodeOf(s)->text(0), "Channels");
    EXPECT_NE(Link.Bar.FindButton(chan), nullptr);
}

TEST_F(Registry, DccFileKey)
{
    TWindow* file = TWindow::CreateDCCFile(s->Windows);
    // Nick and port are filled in before Setup. The resulting name is the lower-case nick, a bar
    // and the port, so BoB and 1025 give bob|1025.
    file->Nick = "BoB";
    file->Port = 1025;
    file->Setup(true);
    EXPECT_EQ(file->Name, "bob|1025");
    EXPECT_EQ(s->Windows->FindDCCFile("BOB|1025"), file);
    // The bar and port keep the transfer apart from a query with the same nick, which the plain
    // name still finds.
    EXPECT_EQ(s->Windows->FindWindow("bob"), query);
    ASSERT_NE(DCCFilesNodeOf(s), nullptr);
    EXPECT_EQ(DCCFilesNodeOf(s)->text(0), "DCC Files");
    delete file;
    EXPECT_EQ(DCCFilesNodeOf(s), nullptr);
}

TEST_F(Registry, WindowsEndWithTheirSession)
{
    const QPointer<TFtmIRC> q(query->Form), d(dcc->Form), c(chan->Form), status(StatusWindowOf(s));
    // A plain pointer is needed here, to look into the form between the end of the session and its
    // own destruction.
    TFtmIRC* raw = query->Form;
    delete s;
    // The forms outlive the session until Settle runs, so deleting the session has to cut their
    // links to it at once.
    EXPECT_EQ(raw->Server(), nullptr) << "a form never reaches a freed session";
    EXPECT_EQ(raw->Window, nullptr);
    Settle();
    EXPECT_TRUE(q.isNull());
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(status.isNull());
    // The tree and the button bar must not keep entries for windows that are gone.
    EXPECT_EQ(Link.Tree.topLevelItemCount(), 0);
    EXPECT_EQ(Link.Bar.List().Count(), 0);
}

TEST_F(Registry, ClosingAChannelWindowPartsAndFreesTheRecord)
{
    const QPointer<TFtmIRC> form(chan->Form);
    // Here the close starts at the form and has to reach the channel record, the reverse of
    // deleting the channel and losing its window.
    chan->Form->close();
    Settle();
    EXPECT_EQ(s->Channels->FindChannel("#a"), nullptr);
    EXPECT_EQ(s->Windows->FindWindow("#a"), nullptr);
    EXPECT_TRUE(form.isNull());
}

TEST_F(Registry, NickListFollowsTheSession)
{
    TChannel* c = chan->Channel;
    auto* form = qobject_cast<TFrmChannel*>(chan->Form.data());
    c->Users->AddMember("zed", "");
    s->Channels->SetMemberMode("#a", "zed", true, cmOp);
    c->Users->AddMember("amy", "");
    // The flag stays set until the list is filled for the first time, and FillNickList clears it.
    EXPECT_TRUE(chan->NeedsShow);
    FillNickList(chan);
    EXPECT_FALSE(chan->NeedsShow);
    EXPECT_TRUE(form->isVisible()) << "the first fill brings the window up";
    ASSERT_EQ(form->NickList->Count(), 2);
    EXPECT_EQ(form->NickList->Nick(0)->GetNick(), "zed") << "ops sort first";

    c->Users->AddMember("bea", "");
    // After the first fill the new member is put into the visible list by a call of its own.
    c->Users->AddToNickList("bea");
    s->Channels->ChangeNick("amy", "", "ann");
    c->Users->RemoveMember("zed");
    std::vector<std::string> nicks;
    for (int i = 0; i < form->NickList->Count(); ++i)
        nicks.push_back(form->NickList->Nick(i)->GetNick());
    // The rename of amy and the removal of zed reach the visible list without another fill.
    EXPECT_EQ(nicks, (std::vector<std::string>{"ann", "bea"}));
}

} // namespace
