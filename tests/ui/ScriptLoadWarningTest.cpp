// The main window's side of the script host: the warning before a /load
// (its picture is written for a visual check), and the exception handler's
// lines for script errors and the silent end of a script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "app/FrmKelvarnSource.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "extension/ScriptUnit.h"
#include "rtl/Application.h"
#include "script/RAI2Errors.h"
#include "support/ClientProcess.h"
#include "support/TestEnvironment.h"
#include "support/ScriptStandIns.h"
#include "ui/FtmIRCSource.h"
#include "ui/SessionWidgets.h"
#include "ui/ChatWindows.h"
#include "ui/gconsole.h"
#include "utils/Global.h"
#include "vcl/ExtMsgDlg.h"

namespace {

// Fixture with a main window started from a temporary folder that holds a profile and one script,
// a.ops, whose Initialize logs "loaded". That entry is how a test sees whether a load took place.
class ScriptLoadWarning : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::DeclareScriptStandIns();
        kvtest::MarkFirstRunDone(root.path());
        // AutoConnect=0 keeps the window from connecting at the start, so the tests need no
        // server.
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\n[Perform]\r\nAutoConnect=0\r\n");
        kvtest::WriteDataFile(root.path(), "Scripts/a.ops",
                              "unit A;\nprocedure Initialize; begin TestLog('loaded'); end;\nend.\n");
        frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{"-r", root.path().toStdString(), "-noregister"});
        ASSERT_FALSE(frm->EndRequested());
        frm->resize(900, 600);
        frm->show();
        kvtest::Pump(100); // the window settles
        // Emptied last, so that the tests count only the loads they cause themselves.
        kvtest::ScriptLog().clear();
    }
    void TearDown() override
    {
        frm->close();
        frm.reset();
    }

    // Answers the warning that comes up with Act once the event loop runs.
    void AnswerWarning(std::function<void(TExtMessageForm*)> act)
    {
        // Queued before the load, because the modal dialog blocks the caller until it is answered.
        // The closure takes its own copy of act, as this method has returned when the timer fires.
        QTimer::singleShot(50, [act] {
            // The cast gives null when no dialog is up or when it is of another type, and the
            // assertion reports either case.
            auto* form = qobject_cast<TExtMessageForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            act(form);
        });
    }
    // The last line of the first server's status window; an empty window gives an empty string, so
    // index -1 is not read.
    std::string Newest() const
    {
        TFtmIRC* status = StatusWindowOf(AllServers->GetServer(0));
        const int n = status->Viewer->Lines.Count();
        return n ? status->Viewer->Lines[n - 1].Text() : std::string();
    }

    // Declared before frm and so destroyed after it: the folder outlives the window.
    QTemporaryDir root;
    std::unique_ptr<TFrmKelvarn> frm;
};

TEST_F(ScriptLoadWarning, AsksBeforeALoadAndRemembersTheBox)
{
    ASSERT_TRUE(CurrentProfile()->AskScriptLoad());
    bool checked = false;
    std::string text;
    // The captured locals stay valid, since LoadScript returns only after the dialog has been
    // answered.
    AnswerWarning([&](TExtMessageForm* form) {
        ASSERT_TRUE(form->CheckBox);
        checked = form->CheckBox->isChecked();
        text = form->Message->text().toStdString();
        form->grab().save(QDir(KV_BUILD_DIR).filePath("script-load-warning.png"));
        form->Button(mbNo)->click();
    });
    frm->Scripts().LoadScript("a.ops", true, true);
    EXPECT_TRUE(checked);
    EXPECT_NE(text.find("Scripts can contain potentially damaging code."), std::string::npos) << text;
    EXPECT_NE(text.find("Do you wish to load this script?"), std::string::npos) << text;
    EXPECT_TRUE(kvtest::ScriptLog().empty()) << "No loads nothing";
    EXPECT_TRUE(frm->ScriptFile().empty());

    // The box comes up checked, so one click clears it. Yes then loads the script, and the cleared
    // box is stored in the profile.
    AnswerWarning([](TExtMessageForm* form) {
        form->CheckBox->click();
        form->Button(mbYes)->click();
    });
    frm->Scripts().LoadScript("a.ops", true, true);
    EXPECT_EQ(kvtest::ScriptLog(), std::vector<std::string>{"loaded"});
    EXPECT_FALSE(CurrentProfile()->AskScriptLoad()) << "the cleared box asks no more";
    EXPECT_EQ(Newest(), "* Script Loaded: " + ScriptsFolder + "a.ops");
    frm->Scripts().LoadScript("a.ops", false, true); // no dialog: it would wait here
    // One entry for each completed load; the load refused with No has added none.
    EXPECT_EQ(kvtest::ScriptLog().size(), 2u);
}

TEST_F(ScriptLoadWarning, ScriptErrorsPrintTheirLineAndAbortPrintsNone)
{
    const int before = StatusWindowOf(AllServers->GetServer(0))->Viewer->Lines.Count();
    // An EAbort passed to the application's handler must leave the line count as it was.
    rtl::Application.Guard([] { throw rtl::EAbort("Operation aborted"); });
    EXPECT_EQ(StatusWindowOf(AllServers->GetServer(0))->Viewer->Lines.Count(), before);

    kvtest::WriteDataFile(root.path(), "Scripts/bad.ops", "unit Bad;\n\nprocedure X(;\nend.\n");
    // The first false skips the warning, which would otherwise wait here for an answer.
    rtl::Application.Guard([&] { frm->Scripts().LoadScript("bad.ops", false, false); });
    const std::string line = Newest();
    // With position 0, rfind can match only at the very start, so this checks that the line begins
    // with the prefix.
    EXPECT_EQ(line.rfind("* Script ", 0), 0u) << line;
    EXPECT_NE(line.find("Bad"), std::string::npos) << line;
}

} // namespace
