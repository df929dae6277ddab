// The script's view of the open connections against a real ngircd: two
// sessions of the main window listed by GetServers and GetServerNames and
// described by GetServer, with the objects the script frees itself.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "extension/ScriptUnit.h"
#include "rtl/LiveObjects.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/ScriptStandIns.h"
#include "support/TestEnvironment.h"
#include "ui/ServerControl.h"

namespace {

// Drives a real main window with two sessions on one local server, then compares what a script
// logs with what the C++ objects hold. The log is the only channel back from the script: it is
// cleared, a script runs, and its lines are matched in order. Both sessions must be logged on
// before the script is fired, because the expected lines contain the name the server gives itself.
// The last part frees one session and looks up its old handle.
constexpr int kNetTimeout = 60000;

std::vector<std::string>& g_log = kvtest::ScriptLog();

// The two lists run in parallel, so N[I] is the name of the session whose handle is the text L[I].
// With two sessions the log gets "2 2 2", one line for each session, then "none", as 0 is no
// session's handle.
const char* const Script =
    "unit Main;\n"
    "procedure ListServers;\n"
    "var L, N: TStringList; S: TIRCServer; I: Integer;\n"
    "begin\n"
    "  L := GetServers;\n  N := GetServerNames;\n"
    "  TestLog(IntToStr(GetServerCount) + ' ' + IntToStr(L.Count) + ' ' + IntToStr(N.Count));\n"
    "  for I := 0 to L.Count - 1 do\n  begin\n"
    "    S := GetServer(StrToInt(L[I]));\n"
    "    TestLog(IntToStr(S.ID) + ' ' + S.Address + ' ' + IntToStr(S.Port) + ' ' + N[I]);\n"
    "    S.Free;\n  end;\n"
    "  if GetServer(0) = nil then TestLog('none');\n"
    "  L.Free;\n  N.Free;\n"
    "end;\n"
    "end.\n";

TEST(ScriptServersNet, TwoConnectionsAsTheScriptSeesThem)
{
    kvtest::DeclareScriptStandIns();
    g_log.clear();
    kvtest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    kvtest::MarkFirstRunDone(root.path());
    kvtest::WriteDataFile(root.path(), "Scripts/main.ops", Script);
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=kvservers\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n"
                          "[Script]\r\nFile=main.ops\r\nUse=1\r\n[Ask]\r\nScriptLoad=0\r\n");
    auto frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{
        "-r", root.path().toStdString(), "-noregister", "-url", "irc://127.0.0.1:" + std::to_string(ngircd.Port())});
    ASSERT_FALSE(frm->EndRequested());
    frm->show();
    TServer* first = CurrentServer();
    ASSERT_NE(first, nullptr);
    TServer* second = NewServerWindowAt("127.0.0.1", std::to_string(ngircd.Port()), "", true);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(kvtest::WaitFor([&] { return first->IsLoggedOn() && second->IsLoggedOn(); }, kNetTimeout));
    ASSERT_EQ(AllServers->Count(), 2);
    // A server that names itself in capitals is listed in lower case.
    const std::string host = first->Host;
    first->Host = "IRC.Kelvarn.TEST";

    // Taken just before the event, so the check for leftovers covers only objects created from
    // here on.
    const rtl::TObjectId before = rtl::LastObjectId();
    frm->Scripts().FireScriptEvent("ListServers", {});
    const auto line = [&](TServer* s) {
        return std::to_string(s->Handle()) + " irc.kelvarn.test " + std::to_string(ngircd.Port()) +
               " irc.kelvarn.test";
    };
    EXPECT_EQ(host, "irc.kelvarn.test");
    EXPECT_EQ(g_log, (std::vector<std::string>{"2 2 2", line(first), line(second), "none"}));
    // The script freed every list and object it was given.
    EXPECT_TRUE(rtl::LiveObjectsOf(rtl::TObjectOwner::Script, before).empty());

    // A handle of a session that has gone names nothing any more.
    const int32_t gone = second->Handle();
    AllServers->FreeServerLater(second);
    // The session is not freed at once, so the lookup has to wait until the list is down to one.
    ASSERT_TRUE(kvtest::WaitFor([&] { return AllServers->Count() == 1; }, kNetTimeout));
    g_log.clear();
    frm->Scripts().RunShortScript("program P;\nbegin\n  if GetServer(" + std::to_string(gone) +
                                  ") = nil then TestLog('gone');\nend.\n");
    EXPECT_EQ(g_log, std::vector<std::string>{"gone"});
    frm->close();
    frm.reset();
}

} // namespace
