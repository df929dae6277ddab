// The sample plug-in in the client against a real ngircd: its numeric hook
// claims the MOTD lines (372), which then neither reach the status window
// nor fire OnRaw; an answer other than 1 claims nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "app/FrmKelvarnSource.h"
#include "PluginTestSupport.h"
#include "core/ExtensionServices.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "extension/kelvPluginEngine.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/TestEnvironment.h"
#include "ui/ChatWindows.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"

namespace {

constexpr int kNetTimeout = 60000;

// Records the script events the core fires. It stands in for the script
// host, which is not part of this suite.
class RecordingScriptHost : public IScriptHost {
public:
    RecordingScriptHost() : previous_(SetScriptHost(this)) {}
    ~RecordingScriptHost() override { SetScriptHost(previous_); }
    uint8_t FireScriptEvent(std::string_view Name, TScriptArgs Args) override
    {
        if (Name == "OnRaw" && Args.size() > 1)
            if (const int32_t* numeric = std::get_if<int32_t>(&Args[1]))
                RawNumerics.push_back(*numeric);
        return 0;
    }
    bool HasScriptProcedure(std::string_view Name) override { return Name == "OnRaw"; }
    bool LoadScript(const std::string&, bool, bool) override { return false; }
    std::vector<int32_t> RawNumerics;

private:
    IScriptHost* previous_;
};

std::string StatusText(TServer* server)
{
    std::string r;
    if (TFtmIRC* status = server ? StatusWindowOf(server) : nullptr)
        for (int i = 0; i < status->Viewer->Lines.Count(); ++i)
            r += status->Viewer->Lines[i].Text() + "\n";
    return r;
}

bool Has(const std::vector<int32_t>& v, int32_t n) { return std::find(v.begin(), v.end(), n) != v.end(); }

TEST(PluginNet, NumericHookClaimingTheMotdHidesItOnlyWhenItAnswersOne)
{
    kvtest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    struct Case {
        std::string Answer;
        bool Hidden;
    };
    for (const Case& c : std::vector<Case>{{"1", true}, {"2", false}}) {
        SCOPED_TRACE("the hook answers " + c.Answer);
        plugtest::SampleSettings sample({{"KELVSAMPLE_NUMERIC", "372=" + c.Answer}});
        QTemporaryDir root;
        kvtest::MarkFirstRunDone(root.path());
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=motd" + c.Answer + "\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n");
        QDir().mkpath(root.path() + "/Plugins");
        const std::string plugin = root.path().toStdString() + "/Plugins/sample.so";
        ASSERT_TRUE(QFile::copy(QString::fromStdString(plugtest::BuiltPlugin("sample")), QString::fromStdString(plugin)));
        ::chmod(plugin.c_str(), 0755);

        auto frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{
            "-r", root.path().toStdString(), "-noregister", "-url",
            "irc://127.0.0.1:" + std::to_string(ngircd.Port()) + "/"});
        ASSERT_FALSE(frm->EndRequested());
        // Goes before the window: it puts back the window's script host.
        auto recording = std::make_unique<RecordingScriptHost>();
        RecordingScriptHost& script = *recording;
        frm->show();
        TServer* server = CurrentServer();
        ASSERT_NE(server, nullptr);
        // The end of the MOTD comes after every line of it.
        ASSERT_TRUE(kvtest::WaitFor([&] { return Has(script.RawNumerics, 376); }, kNetTimeout)) << StatusText(server);
        // A server's name comes as the prefix's address part.
        ASSERT_EQ(sample.LogWith("numeric=372 nick= address=irc.kelvarn.test params=motd" + c.Answer + " :- \"Kelvarn test server\"")
                      .size(),
                  1u)
            << plugtest::Joined(sample.Log());
        EXPECT_EQ(StatusText(server).find("Kelvarn test server") == std::string::npos, c.Hidden) << StatusText(server);
        EXPECT_EQ(Has(script.RawNumerics, 372), !c.Hidden);
        EXPECT_TRUE(Has(script.RawNumerics, 375));
        recording.reset();
        frm->close();
        frm.reset();
        QApplication::processEvents();
    }
}

} // namespace
