// The window functions of the script unit against the real main window:
// handles are the client's own windows, and only the caption, caption
// length and close messages do anything.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include "PluginWindowFixture.h"
#include "extension/RAI2All.h"
#include "extension/kelvIRCScriptSystem.h"
#include "rtl/System.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"

namespace {

using plugtest::PluginMainWindow;

Variant RunScript(const std::string& body)
{
    RegisterAllBindings();
    TRAI2Program p;
    p.SetSource("unit T;\nfunction main: variant;\nvar s: string; h: Integer;\nbegin\n  " + body + "\nend;\nend.\n");
    p.Execute();
    return p.ResultValue;
}

int32_t RunInt(const std::string& body) { return VarToInteger(RunScript(body)); }
std::string RunText(const std::string& body) { return VarToString(RunScript(body)); }

TEST_F(PluginMainWindow, WindowFunctionsReachTheClientsOwnWindowsByHandle)
{
    Start();
    frm->setWindowTitle("Kelvarn test");
    const int32_t main = kelvscript::WindowHandleOf(frm.get());
    ASSERT_GT(main, 0);

    // FindWindow: class and caption in any case; an empty caption matches any.
    EXPECT_EQ(RunInt("Result := FindWindow('TFrmKelvarn', '');"), main);
    EXPECT_EQ(RunInt("Result := FindWindow('tfrmkelvarn', 'KELVARN TEST');"), main);
    EXPECT_EQ(RunInt("Result := FindWindow('TFrmKelvarn', 'other');"), 0);
    EXPECT_EQ(RunInt("Result := FindWindow('QWidget', '');"), 0);

    // GetWindowText: the caption, cut at 259 characters; no caption or no
    // window leaves the variable alone.
    EXPECT_EQ(RunText("s := 'kept'; GetWindowText(" + std::to_string(main) + ", s, 5); Result := s;"), "Kelvarn test");
    frm->setWindowTitle(QString(300, QChar('x')));
    EXPECT_EQ(RunText("s := ''; GetWindowText(" + std::to_string(main) + ", s, 0); Result := s;").size(), 259u);
    frm->setWindowTitle("");
    EXPECT_EQ(RunText("s := 'kept'; GetWindowText(" + std::to_string(main) + ", s, 0); Result := s;"), "kept");
    for (const char* wnd : {"0", "-1", "999999", "'text'"})
        EXPECT_EQ(RunText(std::string("s := 'kept'; GetWindowText(") + wnd + ", s, 0); Result := s;"), "kept") << wnd;

    // WM_SETTEXT (12) and WM_GETTEXTLENGTH (14) through SendMessage.
    const std::string h = std::to_string(main);
    EXPECT_EQ(RunInt("Result := SendMessage(" + h + ", 12, 0, 'New caption');"), 1);
    EXPECT_EQ(frm->windowTitle(), "New caption");
    EXPECT_EQ(RunInt("Result := SendMessage(" + h + ", 14, 0, 0);"), 11);
    // PostMessage sets it once the event loop runs.
    EXPECT_TRUE(VarToBoolean(RunScript("Result := PostMessage(" + h + ", 12, 0, 'Posted');")));
    EXPECT_EQ(frm->windowTitle(), "New caption");
    plugtest::Settle();
    EXPECT_EQ(frm->windowTitle(), "Posted");

    // Other messages, and numbers that are no window of the client, do nothing.
    struct Case {
        const char* Wnd;
        int Msg;
    };
    const Case ignored[] = {{"", 0x0111}, {"", 0x0002}, {"0", 12}, {"999999", 12}, {"-5", 16}};
    for (const Case& c : ignored) {
        const std::string wnd = *c.Wnd ? c.Wnd : h;
        const std::string call = wnd + ", " + std::to_string(c.Msg) + ", 0, 'x'";
        SCOPED_TRACE(call);
        EXPECT_EQ(RunInt("Result := SendMessage(" + call + ");"), 0);
        EXPECT_FALSE(VarToBoolean(RunScript("Result := PostMessage(" + call + ");")));
    }
    plugtest::Settle();
    EXPECT_EQ(frm->windowTitle(), "Posted");
    EXPECT_TRUE(frm->isVisible());
}

TEST_F(PluginMainWindow, CloseMessageClosesTheWindowAfterTheRunningScript)
{
    Start();
    QWidget* other = new QWidget;
    struct Window : QWidget, rtl::TObject {};
    auto* window = new Window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<QWidget> watch(window);
    const std::string h = std::to_string(kelvscript::WindowHandleOf(window));
    EXPECT_EQ(RunInt("Result := SendMessage(" + h + ", 16, 0, 0);"), 0);
    EXPECT_TRUE(watch && watch->isVisible()) << "closed inside the script";
    plugtest::Settle();
    EXPECT_FALSE(watch);
    // Its handle is stale now.
    EXPECT_EQ(RunInt("Result := SendMessage(" + h + ", 14, 0, 0);"), 0);
    // A widget that is none of the client's windows has no handle.
    EXPECT_EQ(kelvscript::WindowHandleOf(other), 0);
    delete other;
}

} // namespace
