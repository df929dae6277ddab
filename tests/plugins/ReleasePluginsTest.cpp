// The four shipped plug-ins in the main window built in this process, each
// loaded from its Plugins folder: they load without an error and show in
// Help > Plugins; the handbook opens the client's help file; the word fixer
// corrects words typed into the input line; the version check reads a
// version file from an HTTP server of the test's.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "app/FrmKelvarnSource.h"
#include "OneFileServer.h"
#include "PluginWindowFixture.h"
#include "core/ServerList.h"
#include "support/ClientProcess.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "ui/ChatWindows.h"
#include "ui/IRCEdit.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/Global.h"
#include "utils/Version.h"

namespace {

using plugtest::InstallPlugin;
using plugtest::Settle;

class ReleasePlugins : public plugtest::PluginMainWindow {
protected:
    TFtmIRC* Status() { return StatusWindowOf(AllServers->GetServer(0)); }
    std::string StatusLines()
    {
        std::string r;
        for (int i = 0; i < Status()->Viewer->Lines.Count(); ++i)
            r += Status()->Viewer->Lines[i].Text() + "\n";
        return r;
    }
    void Type(const QString& text)
    {
        Status()->EdtCommand->setFocus();
        QTest::keyClicks(Status()->EdtCommand, text);
    }
    void Enter(const QString& line)
    {
        Type(line);
        QTest::keyClick(Status()->EdtCommand, Qt::Key_Return);
        Settle();
    }
    // Where the plug-in and the window stand, for a failure's message.
    std::string Diagnosis()
    {
        TPluginRec* rec = Record("verwatch.so");
        std::string r = rec ? (rec->Loaded ? "loaded" : "not loaded: " + rec->LastError) : "no record";
        r += frm->ActiveChild() == Status() ? ", the status window is active" : ", another window is active";
        return r;
    }
    QAction* PluginsItem(const QString& text)
    {
        for (QAction* a : frm->Plugins1->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

TEST_F(ReleasePlugins, AllFourLoadFromThePluginsFolderWithoutAnError)
{
    const struct {
        std::string File;
        QString Caption;
    } plugins[] = {{"helpbook.so", "Kelvarn Handbook"},
                   {"wordfix.so", "Word Fixer"},
                   {"verwatch.so", "Version Check"},
                   {"tunedeck.so", "Tune Deck"}};
    for (const auto& p : plugins)
        InstallPlugin(root.path(), p.File.substr(0, p.File.size() - 3));
    Start();
    for (const auto& p : plugins) {
        TPluginRec* rec = Record(p.File);
        ASSERT_NE(rec, nullptr) << p.File;
        EXPECT_TRUE(rec->Loaded) << p.File << ": " << rec->LastError;
        EXPECT_NE(PluginsItem(p.Caption), nullptr) << p.File;
    }
    EXPECT_EQ(StatusLines().find("* Plugin"), std::string::npos) << StatusLines();
    // Help > Plugins as a user sees it.
    frm->Plugins1->popup(frm->mapToGlobal(QPoint(40, 40)));
    Settle();
    EXPECT_TRUE(frm->Plugins1->grab().save(QDir(KV_BUILD_DIR).filePath("release-plugins-menu.png")));
    frm->Plugins1->hide();
    // Without an address the version check stays silent at start-up.
    EXPECT_EQ(StatusLines().find("ersion"), std::string::npos) << StatusLines();
}

TEST_F(ReleasePlugins, HandbookOpensTheHelpFileFromHelpPluginsAndItsCommand)
{
    kvtest::RecordingLauncher launcher;
    kvtest::LauncherInstall install(launcher);
    InstallPlugin(root.path(), "helpbook");
    Start();
    // Whatever file the client's help names (set at start-up).
    const std::string saved = HelpFile;
    HelpFile = root.path().toStdString() + "/help/index.html";
    kvtest::WriteDataFile(root.path(), "help/index.html", "<html><body>Kelvarn</body></html>");
    QAction* item = PluginsItem("Kelvarn Handbook");
    ASSERT_NE(item, nullptr);
    item->trigger();
    Settle();
    Enter("/handbook");
    // Any letter case: commands are matched without it.
    Enter("/HANDBOOK");
    EXPECT_EQ(launcher.Files, std::vector<std::string>(3, HelpFile)) << StatusLines();
    HelpFile = saved;
}

TEST_F(ReleasePlugins, WordFixerCorrectsTypedWordsKeepingTheirCase)
{
    InstallPlugin(root.path(), "wordfix");
    kvtest::WriteDataFile(root.path(), "Plugins/wordfix.txt",
                          "# the user's own words\nkelvran=Kelvarn\nteh=thee\nnot a word=x\nbroken\n");
    Start();
    ASSERT_TRUE(Record("wordfix.so")->Loaded);
    const struct {
        QString Typed;
        std::string Shown;
    } cases[] = {
        {"adn so ", "and so "},
        {"Adn, ADN! adN?", "And, AND! and?"},
        {"i recieve alot ", "i receive a lot "},
        {"kelvran teh ", "Kelvarn thee "},         // the file's words, over the built-in ones
        {"#adn @adn adnx adn", "#adn @adn adnx adn"}, // glued on, longer, or not ended yet
        {"/join #teh adn ", "/join #teh adn "},       // commands stay as typed
        {"(adn) \"adn\" ", "(and) \"and\" "},
    };
    for (const auto& c : cases) {
        Status()->EdtCommand->SetText("");
        Type(c.Typed);
        EXPECT_EQ(Status()->EdtCommand->Text(), c.Shown) << c.Typed.toStdString();
    }
}

TEST_F(ReleasePlugins, VersionCheckIsOffUntilTheProfileNamesAnAddress)
{
    InstallPlugin(root.path(), "verwatch");
    Start();
    Enter("/vercheck");
    EXPECT_NE(StatusLines().find("* Version check is off: set Address in the [VersionCheck] section of the profile"),
              std::string::npos)
        << StatusLines();
}

TEST_F(ReleasePlugins, VersionCheckComparesTheVersionFileWithThisVersion)
{
    const std::string big(4000, '9');
    const std::string mine = GetFileVersion();
    const struct {
        std::string Status, Body, Headers;
        std::string Printed;
    } cases[] = {
        {"200 OK", "99.1\nthe rest is not read\n", "", "* A newer version of Kelvarn is available: 99.1 (this is " + mine + ")"},
        {"200 OK", mine, "", "* Kelvarn " + mine + " is up to date"},
        {"200 OK", "0.0.9", "", "* Kelvarn " + mine + " is up to date"},
        {"200 OK", "1.x", "", "holds no version number"},
        {"200 OK", "70000.1", "", "holds no version number"},
        {"200 OK", "1.2.3.4.5", "", "holds no version number"},
        {"200 OK", "", "", "holds no version number"},
        {"200 OK", big, "", "is larger than 1024 bytes"},
        {"404 Not Found", "gone", "", "could not read the version file at http://127.0.0.1:"},
        {"302 Found", "", "Location: http://127.0.0.1:1/elsewhere\r\n", "it redirects elsewhere (not followed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Printed);
        plugintest::OneFileServer http;
        http.Answer(c.Status, c.Body, c.Headers);
        InstallPlugin(root.path(), "verwatch");
        Start("[VersionCheck]\r\nAddress=" + http.Url() + "\r\n");
        Enter("/vercheck");
        // Longer than the plug-in's own 15 s, so an answer that never comes shows as its error.
        ASSERT_TRUE(kvtest::WaitFor([&] { return StatusLines().find(c.Printed) != std::string::npos; }))
            << StatusLines() << Diagnosis() << ", " << http.Requests.size() << " requests";
        // Once at start-up (quiet unless there is news), and once more for
        // the command unless it came while the first ran; only that address.
        EXPECT_GE(http.Requests.size(), 1u);
        EXPECT_LE(http.Requests.size(), 2u);
        for (const std::string& request : http.Requests)
            EXPECT_EQ(request, "GET /version.txt HTTP/1.1");
        TearDown();
    }
}

// Keeps every network reply that is deleted later from going, as a reply
// is kept whose end was handled in the pump the input road makes before it
// runs the typed command: its deferred delete comes only after the command.
// (A stand-in for that timing, which no test can bring about at will.)
class KeepFinishedReplies : public QObject {
public:
    KeepFinishedReplies() { qApp->installEventFilter(this); }
    ~KeepFinishedReplies() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        return event->type() == QEvent::DeferredDelete && object->inherits("QNetworkReply");
    }
};

TEST_F(ReleasePlugins, VersionCheckCommandRightAfterTheFirstCheckEndedFetchesAgain)
{
    plugintest::OneFileServer http;
    http.Answer("200 OK", "99.1\n");
    InstallPlugin(root.path(), "verwatch");
    const std::string newer = "* A newer version of Kelvarn is available: 99.1";
    auto announced = [&] {
        const std::string lines = StatusLines();
        int n = 0;
        for (size_t at = lines.find(newer); at != std::string::npos; at = lines.find(newer, at + 1))
            ++n;
        return n;
    };
    KeepFinishedReplies keep;
    Start("[VersionCheck]\r\nAddress=" + http.Url() + "\r\n");
    ASSERT_TRUE(kvtest::WaitFor([&] { return announced() == 1; })) << StatusLines();
    Enter("/vercheck");
    EXPECT_TRUE(kvtest::WaitFor([&] { return announced() == 2; }))
        << StatusLines() << http.Requests.size() << " requests";
    EXPECT_EQ(http.Requests.size(), 2u);
}

TEST_F(ReleasePlugins, VersionCheckUnloadedWhileItWaitsLeavesNothingBehind)
{
    plugintest::OneFileServer silent; // takes the connection, never answers
    InstallPlugin(root.path(), "verwatch");
    Start("[VersionCheck]\r\nAddress=" + silent.Url() + "\r\n");
    frm->close();
    frm.reset();
    kvtest::Pump(500); // nothing of the plug-in runs any more
}

TEST_F(ReleasePlugins, VersionCheckFetchesOnlyHttpAddresses)
{
    for (const std::string address : {"file:///etc/passwd", "ftp://127.0.0.1/version.txt", "not an address"}) {
        InstallPlugin(root.path(), "verwatch");
        Start("[VersionCheck]\r\nAddress=" + address + "\r\n");
        EXPECT_NE(StatusLines().find("* Version check: not an http or https address: " + address), std::string::npos)
            << StatusLines();
        TearDown();
    }
}

TEST(ReleasePluginsProgram, TheRealProgramRunsWithAllFourAndEndsCleanly)
{
    // The version check's fetch at load shows the plug-ins were loaded.
    plugintest::OneFileServer http;
    http.Answer("200 OK", "0.0.1\n");
    QTemporaryDir root;
    kvtest::MarkFirstRunDone(root.path());
    kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                          "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\n[Perform]\r\nAutoConnect=0\r\n"
                          "[VersionCheck]\r\nAddress=" + http.Url() + "\r\n");
    for (const char* plugin : {"helpbook", "wordfix", "verwatch", "tunedeck"})
        InstallPlugin(root.path(), plugin);
    kvtest::ClientProcess client;
    ASSERT_TRUE(client.Start({"-r", root.path(), "-noregister"}));
    ASSERT_TRUE(kvtest::WaitFor([&] { return !http.Requests.empty(); })) << client.Output();
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Close(), 0) << client.Output();
}

} // namespace
