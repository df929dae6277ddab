// The output routing over real chat windows of two sessions: which console
// each routine prints into, what it returns, the Once forms and the status
// text pane.
#include <gtest/gtest.h>

#include <QThread>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/Echoes.h"
#include "ui/SessionWidgets.h"
#include "utils/Output.h"

namespace {

using wintest::LineCount;
using wintest::Newest;

// A DCC transfer window; the real one comes with the dialogs.
class FakeFileWindow : public QWidget, public IDccFileForm {
public:
    explicit FakeFileWindow(TServer* s) : server_(s) {}
    TServer* TransferServer() const override { return server_; }

private:
    TServer* server_;
};

// The fixture gives session one a channel, a query and a DCC chat, and session two a channel, so a
// line that lands in the wrong session or the wrong kind of window shows up as an unexpected name
// in what Receivers returns.
class Echoes : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        one = AddSession("irc.one.test");
        two = AddSession("irc.two.test");
        chanA = AddChannel(one, "#a");
        query = AddQuery(one, "bob");
        dcc = AddDccChat(one, "carol");
        chanB = AddChannel(two, "#b");
        // Receivers reports names in the order of this list, so expected results have to be
        // written in the same order. The names also key its map of counts and must stay unique. A
        // window a test adds later has to be pushed here too, or a line printed into it goes
        // unseen.
        forms = {{"status one", StatusWindowOf(one)}, {"status two", StatusWindowOf(two)},
                 {"#a", chanA->Form},                {"bob", query->Form},
                 {"carol", dcc->Form},               {"#b", chanB->Form}};
        // The cases that fall back to the active window count on #a being it.
        Link.SetActiveChild(chanA->Form);
    }

    // The forms whose consoles grew by a line of Text while Call ran.
    std::vector<std::string> Receivers(const std::function<void()>& call, const std::string& text)
    {
        // Counts are taken before the call and compared afterwards, so lines left by earlier calls
        // do not matter and one test can run many calls over the same windows.
        std::map<std::string, int> before;
        for (auto& [name, form] : forms)
            before[name] = LineCount(form);
        call();
        std::vector<std::string> r;
        for (auto& [name, form] : forms) {
            const int added = LineCount(form) - before[name];
            if (added > 0) {
                // A form that got two lines is still listed once, but fails here. A missing line
                // is caught by the caller, which compares the returned names.
                EXPECT_EQ(added, 1) << name;
                EXPECT_EQ(Newest(form), text) << name;
                r.push_back(name);
            }
        }
        return r;
    }

    TServer* one = nullptr;
    TServer* two = nullptr;
    TWindow* chanA = nullptr;
    TWindow* query = nullptr;
    TWindow* dcc = nullptr;
    TWindow* chanB = nullptr;
    std::vector<std::pair<std::string, TFtmIRC*>> forms;
};

TEST_F(Echoes, EachRoutineFindsItsWindow)
{
    struct Case {
        const char* Label;
        // A routine that returns nothing is wrapped to return true, which leaves its Result column
        // without meaning.
        std::function<bool()> Call; // returns the routine's result (true for void ones)
        bool Result;
        std::vector<std::string> Receivers;
    };
    const std::string t = "* line";
    // A false result does not by itself mean silence: EchoTarget for "carol" returns false and
    // still prints into #a, while EchoNamedWindow returns false and prints nowhere. That is why
    // receivers and result are checked separately. The same text can be reused in each case
    // because no Once form is among them.
    const std::vector<Case> cases = {
        {"active", [&] { EchoActive(t, ltInfo); return true; }, true, {"#a"}},
        {"status", [&] { EchoStatus(two, t, ltInfo); return true; }, true, {"status two"}},
        {"channels of one, not its query", [&] { EchoChannels(one, t, ltInfo); return true; }, true, {"#a"}},
        {"window", [&] { EchoWindow(query, t, ltInfo); return true; }, true, {"bob"}},
        {"target: host in another case beats the given session",
         [&] { return EchoTarget(t, ltInfo, "IRC.TWO.Test", one); }, true, {"status two"}},
        {"target: channel in another case", [&] { return EchoTarget(t, ltInfo, "#A", one); }, true, {"#a"}},
        {"target: query", [&] { return EchoTarget(t, ltInfo, "Bob", one); }, true, {"bob"}},
        {"target: DCC-chat partner falls back to the active window",
         [&] { return EchoTarget(t, ltInfo, "carol", one); }, false, {"#a"}},
        {"target: no session given takes the active one",
         [&] { return EchoTarget(t, ltInfo, "#b", nullptr); }, false, {"#a"}},
        {"target: another session's channel", [&] { return EchoTarget(t, ltInfo, "#b", two); }, true, {"#b"}},
        {"named: '.' with a session is its status",
         [&] { return EchoNamedWindow(t, ltInfo, "some.server", two); }, true, {"status two"}},
        {"named: '.' without a session prints nothing",
         [&] { return EchoNamedWindow(t, ltInfo, "irc.one.test", nullptr); }, false, {}},
        {"named: window of the active session", [&] { return EchoNamedWindow(t, ltInfo, "#A", nullptr); },
         true, {"#a"}},
        {"named: unknown prints nothing", [&] { return EchoNamedWindow(t, ltInfo, "#zz", one); }, false, {}},
        {"named: DCC-chat partner is no window", [&] { return EchoNamedWindow(t, ltInfo, "carol", one); },
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        bool result = false;
        // Receivers runs the call, so result holds the routine's answer by the time the next check
        // reads it.
        EXPECT_EQ(Receivers([&] { result = c.Call(); }, t), c.Receivers);
        EXPECT_EQ(result, c.Result);
    }
}

TEST_F(Echoes, ActiveWindowKinds)
{
    const std::string t = "* to the active window";
    // Link is given the address of this local object, so the active child has to be set to
    // something else before the test ends; the switch to null further down does that.
    FakeFileWindow file(two);
    Link.SetActiveChild(&file);
    EXPECT_EQ(Receivers([&] { EchoActive(t, ltInfo); }, t), std::vector<std::string>{"status two"});
    EXPECT_EQ(FindActiveServer(), two);
    // The newest line of status two is already t at this point, so a repeat test would have held
    // this one back.
    EXPECT_EQ(Receivers([&] { EchoActiveOnce(t, ltInfo); }, t), std::vector<std::string>{"status two"})
        << "the DCC-file case prints without the repeat test";

    // With no active window the echo routines have nowhere to print and must cope with null.
    // EchoTarget then has neither a session nor a window to fall back on and returns false.
    Link.SetActiveChild(nullptr);
    EXPECT_TRUE(Receivers([&] { EchoActive(t, ltInfo); }, t).empty());
    EXPECT_TRUE(Receivers([&] { EchoActiveOnce(t, ltInfo); }, t).empty());
    EXPECT_EQ(FindActiveServer(), nullptr);
    EXPECT_FALSE(EchoTarget(t, ltInfo, "#nowhere", nullptr));
}

TEST_F(Echoes, OnceFormsSkipARepeatInAnyCase)
{
    const std::string t = "* Disconnected";
    // The first call makes t the newest line of status one. The two calls after it are compared
    // with that line, the last of them in capitals, and add nothing.
    EXPECT_EQ(Receivers([&] { EchoStatusOnce(one, t, ltServer); }, t), std::vector<std::string>{"status one"});
    EXPECT_TRUE(Receivers([&] { EchoStatusOnce(one, t, ltServer); }, t).empty());
    EXPECT_TRUE(Receivers([&] { EchoStatusOnce(one, "* DISCONNECTED", ltServer); }, t).empty());

    TWindow* chanC = AddChannel(one, "#c");
    forms.push_back({"#c", chanC->Form});
    EchoWindow(chanA, t, ltServer); // #a's newest is the text, #c's is its first line
    // The repeat test is made for each channel on its own: #a is skipped while #c, which lacks the
    // line, still gets it. The plain form that follows prints into both regardless.
    EXPECT_EQ(Receivers([&] { EchoChannelsOnce(one, t, ltServer); }, t), std::vector<std::string>{"#c"});
    EXPECT_EQ(Receivers([&] { EchoChannels(one, t, ltServer); }, t), (std::vector<std::string>{"#a", "#c"}));

    // The plain echo just above left t as the newest line of #a, so this prints nothing; a
    // different text goes through.
    EXPECT_TRUE(Receivers([&] { EchoActiveOnce(t, ltServer); }, t).empty());
    EXPECT_EQ(Receivers([&] { EchoActiveOnce("* back", ltServer); }, "* back"), std::vector<std::string>{"#a"});
}

TEST_F(Echoes, EveryLineIsTimeStampedWithItsKind)
{
    EchoStatus(one, "* stamped", ltError);
    // The index is worked out after the echo, so it points at the line just added.
    const TLines& line = StatusWindowOf(one)->Viewer->Lines.GetLines(LineCount(StatusWindowOf(one)) - 1);
    EXPECT_TRUE(line.Stamped());
    EXPECT_EQ(line.Kind(), ltError);
}

TEST_F(Echoes, SessionWithoutChannelsGetsNothingFromEchoChannels)
{
    TServer* three = AddSession("irc.three.test");
    // Listing the new session's status window lets Receivers notice a line that strays there for
    // want of a channel.
    forms.push_back({"status three", StatusWindowOf(three)});
    EXPECT_TRUE(Receivers([&] { EchoChannels(three, "* x", ltInfo); }, "* x").empty());
    EXPECT_TRUE(Receivers([&] { EchoChannelsOnce(three, "* x", ltInfo); }, "* x").empty());
}

TEST_F(Echoes, StatusTextClearsFromTheFirstStartOfItsTimer)
{
    QTimer& timer = Link.StatusTimer();
    // The timer is stopped so that the start under test is the one SetStatusText makes, and
    // shortened to 300 ms so that the clearing can be waited for.
    timer.stop();
    timer.setInterval(300);
    SetStatusText("Logged on to irc.one.test");
    EXPECT_EQ(Link.StatusPaneText(), "Logged on to irc.one.test");
    ASSERT_TRUE(timer.isActive());
    const int first = timer.remainingTime();
    // Sleeping runs no events, so the timer cannot fire here, but its time goes on: about 240 of
    // the 300 ms remain. Had a later SetStatusText restarted it, the remaining time would be back
    // near 300 and the comparison with first would fail.
    QThread::msleep(60);
    SetStatusText("Logged on to irc.one.test"); // the same text: caption stays, timer runs on
    SetStatusText("second");
    EXPECT_EQ(Link.StatusPaneText(), "second");
    EXPECT_LT(timer.remainingTime(), first) << "a running timer is not restarted";
    EXPECT_TRUE(kvtest::WaitFor([&] { return Link.StatusPaneText().empty(); }));
    // The timer has to be idle again after clearing, since SetStatusText leaves a running one
    // alone and the next text needs a fresh start.
    EXPECT_FALSE(timer.isActive());

    SetConnectionPane("Logged on to irc.one.test", TConnectionPicture::Connected);
    // Unchanged replaces the caption and keeps the picture set by the call before.
    SetConnectionPane("Connecting", TConnectionPicture::Unchanged);
    EXPECT_EQ(Link.ConnectionText(), "Connecting");
    EXPECT_EQ(Link.ConnectionPicture(), TConnectionPicture::Connected);
}

} // namespace
