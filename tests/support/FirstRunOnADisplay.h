// A first start of the real program as a user meets it, on a display of its
// own and a real ngircd: the home holds only another IRC client's settings,
// which the first run imports (the one first run that asks nobody
// anything), the program joins #chan from an irc:// address, and the
// release scripts' entries are picked as a user picks them: the channel
// menu's "Add to &Favourites", then in a query "&CTCP" > "&Version"; and
// the release plug-ins' work: the word fixer mends a typed slip, and
// "/handbook" opens the handbook.
// Suites that use it run Xvfb, xdotool and ngircd, and link rtl and utils.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/XDisplay.h"
#include "utils/ExtFuncs.h"

namespace kvtest {

struct TFirstRun {
    QString Program;              // as the user starts it
    QString DataFolder;           // where it keeps its data: Kelvarn.ini, Profiles
    QString Home;                 // the run's home, made fresh by the caller
    std::string MircUninstallKey; // the other client's uninstall entry
    std::string MircUninstallValue;
};

// Writes the other client's settings and its uninstall entry into the
// run's home and its registry store.
inline void WriteOtherClientsSettings(const TFirstRun& run, int port)
{
    const std::string mirc = run.Home.toStdString() + "/mIRC";
    rtl::ForceDirectories(mirc);
    WriteBytes(mirc + "/mirc.ini", "[mirc]\r\nemail=fresh@example.org\r\nnick=kvfresh\r\nanick=kvfresh_\r\n"
                                   "host=LocalSERVER:127.0.0.1:" + std::to_string(port) +
                                   "GROUP:Local\r\n[ident]\r\nactive=0\r\n");
    const char* set = std::getenv("KELVARN_REGISTRY");
    const std::string ours = set ? set : "";
    const bool had = set != nullptr;
    ::setenv("KELVARN_REGISTRY", (run.Home + "/.config/Kelvarn/registry.ini").toLocal8Bit().constData(), 1);
    RegistryWriteString(rtl::HKEY_LOCAL_MACHINE, run.MircUninstallKey, run.MircUninstallValue,
                        mirc + "/uninstall.exe");
    if (had)
        ::setenv("KELVARN_REGISTRY", ours.c_str(), 1);
    else
        ::unsetenv("KELVARN_REGISTRY");
}

// Types Text on the focused window and presses Return.
inline void TypeLine(const XDisplay& display, const QString& text)
{
    display.Xdo({"type", "--delay", "20", text});
    display.Xdo({"key", "Return"});
}

// Right clicks the middle of Window's chat area and presses Keys, one at a
// time, in the menu that comes up.
inline void PickFromMenu(const XDisplay& display, qint64 pid, const std::string& window, const QStringList& keys,
                         const std::string& output)
{
    const auto [width, height] = display.Size(window);
    ASSERT_GT(width, 200);
    ASSERT_GT(height, 200);
    const size_t before = display.ShownWindows(pid).size();
    display.Xdo({"mousemove", "--window", QString::fromStdString(window), QString::number(width * 55 / 100),
                 QString::number(height / 2)});
    display.Xdo({"click", "3"});
    ASSERT_TRUE(WaitFor([&] { return display.ShownWindows(pid).size() > before; }, 60000))
        << "no menu came up\n" << output;
    for (const QString& key : keys) {
        const size_t shown = display.ShownWindows(pid).size();
        display.Xdo({"key", key});
        // A key that opens a sub-menu shows one more window.
        if (&key != &keys.back()) {
            ASSERT_TRUE(WaitFor([&] { return display.ShownWindows(pid).size() > shown; }, 60000))
                << "no sub-menu came up for " << key.toStdString() << "\n" << output;
        }
    }
}

// The run itself. The program's data is checked by the caller afterwards.
inline void RunFirstStartAndTheReleaseMenus(const TFirstRun& run)
{
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.Start()) << ngircd.Error().toStdString();
    RawIrcClient watcher;
    ASSERT_TRUE(watcher.Register(ngircd));
    watcher.Send("JOIN #chan");
    ASSERT_TRUE(watcher.WaitFor(" JOIN :#chan"));
    WriteOtherClientsSettings(run, ngircd.Port());

    XDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    // No browser runs here: the desktop's opener is a stand-in that notes
    // what it was asked to open.
    QTemporaryDir opener;
    const QString opened = opener.filePath("opened.txt");
    WriteBytes(opener.filePath("xdg-open").toStdString(), "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" +
                                                          opened.toStdString() + "\"\n");
    QFile::setPermissions(opener.filePath("xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", opener.path() + ":" + env.value("PATH"));
    env.remove("KELVARN_REGISTRY");
    env.insert("HOME", run.Home);
    env.insert("XDG_CONFIG_HOME", run.Home + "/.config");
    env.insert("XDG_DATA_HOME", run.Home + "/.local/share");
    env.insert("XDG_CACHE_HOME", run.Home + "/.cache");
    env.insert("DISPLAY", QString::fromStdString(display.Name()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    const QString url = "irc://127.0.0.1:" + QString::number(ngircd.Port()) + "/chan";
    client.start(run.Program, {"-url", url});
    ASSERT_TRUE(client.waitForStarted(60000));
    struct Stop {
        QProcess& p;
        ~Stop()
        {
            p.terminate();
            if (!p.waitForFinished(60000))
                p.kill();
            p.waitForFinished(10000);
        }
    } stop{client};
    std::string seen;
    auto output = [&] { return seen += client.readAll().toStdString(); };
    ASSERT_TRUE(watcher.WaitFor(":kvfresh!", 120000)) << watcher.Seen() << output();

    // The first run made its profile and took the release scripts as its
    // script.
    const QString profile = run.DataFolder + "/Profiles/fresh.dat";
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(profile); }, 60000)) << output();
    EXPECT_EQ(rtl::TIniFile((run.DataFolder + "/Kelvarn.ini").toStdString()).ReadString("startup", "firstrun", ""), "0");
    EXPECT_TRUE(rtl::EndsText("Scripts/kelvarn.ops", rtl::TIniFile(profile.toStdString()).ReadString("Script", "File", "")));

    // The favourite channels, which a first connection shows, are closed as
    // a user closes them.
    const qint64 pid = client.processId();
    std::vector<std::string> favourites;
    WaitFor([&] { return !(favourites = display.ShownWindowsNamed(pid, "Favourite Channels")).empty(); }, 60000);
    if (!favourites.empty()) {
        display.Xdo({"windowfocus", "--sync", QString::fromStdString(favourites.front())});
        display.Xdo({"key", "Escape"});
        ASSERT_TRUE(WaitFor([&] { return display.ShownWindowsNamed(pid, "Favourite Channels").empty(); }, 60000));
    }
    const auto favoured = [&] {
        rtl::TStringList values;
        rtl::TIniFile(profile.toStdString()).ReadSectionValues("ChanFolder", values);
        for (int i = 0; i < values.Count(); ++i)
            if (rtl::StartsText("#chan|", values.ValueFromIndex(i)))
                return true;
        return false;
    };
    ASSERT_FALSE(favoured());

    // What the user types reaches the channel: the channel window is the
    // active one and has the keyboard.
    std::vector<std::string> mains;
    ASSERT_TRUE(WaitFor([&] { return !(mains = display.ShownWindowsNamed(pid, "Kelvarn IRC Client")).empty(); }, 60000))
        << output();
    const std::string main = mains.front();
    display.Xdo({"windowfocus", "--sync", QString::fromStdString(main)});
    TypeLine(display, "/maximize #chan");
    TypeLine(display, "/clear");
    TypeLine(display, "ready");
    ASSERT_TRUE(watcher.WaitFor(" PRIVMSG #chan :ready", 120000)) << watcher.Seen() << output();

    // The channel menu's "Add to &Favourites" puts the channel among the
    // favourites.
    ASSERT_NO_FATAL_FAILURE(PickFromMenu(display, pid, main, {"f"}, output()));
    EXPECT_TRUE(WaitFor(favoured, 60000)) << kvtest::ReadBytes(profile.toStdString()) << output();

    // The word fixer mends a slip as the word ends, and the handbook
    // plug-in's command opens the handbook.
    display.Xdo({"windowfocus", "--sync", QString::fromStdString(main)});
    TypeLine(display, "teh end");
    EXPECT_TRUE(watcher.WaitFor(" PRIVMSG #chan :the end", 120000)) << watcher.Seen() << output();
    TypeLine(display, "/handbook");
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(opened.toStdString()).find("kelvarn.html") != std::string::npos; },
                        60000))
        << ReadBytes(opened.toStdString()) << output();

    // In a query with the watcher, the query menu's "&CTCP" > "&Version"
    // asks the watcher for its version.
    display.Xdo({"windowfocus", "--sync", QString::fromStdString(main)});
    TypeLine(display, "/query watcher");
    TypeLine(display, "/clear");
    TypeLine(display, "hello");
    ASSERT_TRUE(watcher.WaitFor(" PRIVMSG watcher :hello", 120000)) << watcher.Seen() << output();
    ASSERT_NO_FATAL_FAILURE(PickFromMenu(display, pid, main, {"c", "v"}, output()));
    EXPECT_TRUE(watcher.WaitFor(" PRIVMSG watcher :\x01VERSION\x01", 60000)) << watcher.Seen() << output();
}

} // namespace kvtest
