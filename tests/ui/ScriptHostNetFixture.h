// The main window of this process with a script from its profile, logged on
// to a real ngircd and in #kv, and a raw second client (the watcher) in #kv.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "support/ClientProcess.h"
#include "support/NgircdServer.h"
#include "support/RawIrcClient.h"
#include "support/ScriptStandIns.h"
#include "ui/ChatWindows.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"

namespace scriptnet {

// In milliseconds, the unit the waits take: 60000 allows a minute for a step that depends on the
// server.
constexpr int kNetTimeout = 60000;

// A reference to one log shared by the whole process, so lines left by an earlier test stay until
// someone clears it. SetUp does so, and tests clear it again before counting entries.
inline std::vector<std::string>& g_log = kvtest::ScriptLog();

// A null form gives an empty string. Each console line gets its own "\n", so a needle matches
// across two lines only if it contains that break.
inline std::string ConsoleText(const TFtmIRC* form)
{
    std::string r;
    if (form)
        for (int i = 0; i < form->Viewer->Lines.Count(); ++i)
            r += form->Viewer->Lines[i].Text() + "\n";
    return r;
}

inline bool Contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

class ScriptHostNet : public ::testing::Test {
protected:
    explicit ScriptHostNet(kvtest::NgircdServer::Options options = {}) : ngircd_(options) {}
    // The watcher joins #kv before the client exists, so it sees the client's own JOIN, which
    // StartWith waits for.
    void SetUp() override
    {
        kvtest::DeclareScriptStandIns();
        g_log.clear();
        ASSERT_TRUE(ngircd_.Start()) << ngircd_.Error().toStdString();
        ASSERT_TRUE(root_.isValid());
        kvtest::MarkFirstRunDone(root_.path());
        ASSERT_TRUE(watcher_.Register(ngircd_));
        watcher_.Send("JOIN #kv");
        ASSERT_TRUE(watcher_.WaitFor(" JOIN :#kv"));
    }
    // frm_ is still null when a test ends before StartWith has built the window.
    void TearDown() override
    {
        if (frm_)
            frm_->close();
        frm_.reset();
    }

    void WriteScript(const std::string& name, const std::string& text)
    {
        kvtest::WriteDataFile(root_.path(), QString::fromStdString("Scripts/" + name), text);
    }
    // The main window with main.ops from the profile, logged on and in #kv.
    void Start(const std::string& script)
    {
        WriteScript("main.ops", script);
        StartWith("main.ops");
    }
    // The same with the profile's script File, a unit in the Scripts folder.
    void StartWith(const std::string& file)
    {
        // Written before the window is built, since the window is given this folder as its root.
        // File takes the bare name, so "main.ops" stands for Scripts/main.ops.
        kvtest::WriteDataFile(root_.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=kvscript\r\nUseIdent=0\r\n[Perform]\r\nShowChansOnCon=0\r\n"
                              "[Script]\r\nFile=" + file + "\r\nUse=1\r\n[Ask]\r\nScriptLoad=0\r\n");
        frm_ = std::make_unique<TFrmKelvarn>(std::vector<std::string>{
            "-r", root_.path().toStdString(), "-noregister", "-url",
            "irc://127.0.0.1:" + std::to_string(ngircd_.Port()) + "/kv"});
        ASSERT_FALSE(frm_->EndRequested());
        frm_->resize(900, 600);
        frm_->show();
        server_ = CurrentServer();
        ASSERT_NE(server_, nullptr);
        ASSERT_TRUE(watcher_.WaitFor(":kvscript!", kNetTimeout));
        // The watcher can see the JOIN before the client has built its side, so each pointer is
        // tested before the next is followed. The unchecked chain below relies on this wait.
        ASSERT_TRUE(kvtest::WaitFor([&] {
            TChannel* c = server_->Channels->FindChannel("#kv");
            return c && c->Window && c->Window->Form && c->Window->Form->isVisible();
        }, kNetTimeout));
        channel_ = server_->Channels->FindChannel("#kv")->Window->Form;
        ASSERT_TRUE(kvtest::WaitFor([&] { return frm_->LastChatWindow() == channel_; }, kNetTimeout));
    }
    // Needs a completed StartWith, as channel_ is null until then.
    void Type(const std::string& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        channel_->EdtCommand->SetText(text);
        QTest::keyClick(channel_->EdtCommand, Qt::Key_Return, mods);
    }
    // A line the watcher says in #kv has come through.
    bool Say(const std::string& text, const std::string& marker)
    {
        watcher_.Send("PRIVMSG #kv :" + text);
        return kvtest::WaitFor([&] { return Contains(ConsoleText(channel_), marker); }, kNetTimeout);
    }

    // Members are destroyed in reverse order, so the window goes before the folder and the server
    // it uses.
    kvtest::NgircdServer ngircd_;
    QTemporaryDir root_;
    kvtest::RawIrcClient watcher_;
    std::unique_ptr<TFrmKelvarn> frm_;
    TServer* server_ = nullptr;
    TFtmIRC* channel_ = nullptr;
};

} // namespace scriptnet
