// Recording stand-ins for what a session reaches above the core (windows,
// script host, plug-in host), a profile over a temporary file, and a
// session that records the bytes it sends. The windows, scripts and
// plug-ins live above the core and cannot run in its tests.
#pragma once

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ExtensionServices.h"
#include "core/FilterRules.h"
#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/userprofile.h"
#include "support/RecordingOutput.h"
#include "support/TestFiles.h"

namespace kvtest {

// A stand-in window: the core only passes its address around.
struct FakeWindow {
    std::string Name;
    std::vector<std::string> Lines;      // EchoWindow texts
    std::map<std::string, int> NickList; // nick -> level
    int CaptionUpdates = 0;
};

inline TWindow* AsWindow(FakeWindow* w) { return reinterpret_cast<TWindow*>(w); }
inline FakeWindow* AsFake(TWindow* w) { return reinterpret_cast<FakeWindow*>(w); }

class RecordingWindows : public ISessionWindows {
public:
    RecordingWindows() : previous_(SetSessionWindows(this)) {}
    ~RecordingWindows() override { SetSessionWindows(previous_); }
    RecordingWindows(const RecordingWindows&) = delete;
    RecordingWindows& operator=(const RecordingWindows&) = delete;

    std::map<TServer*, std::vector<std::string>> Captions; // status captions in order
    std::map<TServer*, std::string> StatusTargets;
    std::map<TServer*, std::vector<std::string>> ServerCaptions; // tree/switch-bar host
    std::vector<std::string> Calls;                             // the session-level calls
    std::vector<std::unique_ptr<FakeWindow>> ChannelWindows;    // every window made
    std::set<FakeWindow*> LiveWindows;
    std::vector<std::string> Queries;
    std::vector<std::string> DccLines;

    std::string LastCaption(TServer* s) const
    {
        auto it = Captions.find(s);
        return it == Captions.end() || it->second.empty() ? std::string() : it->second.back();
    }
    FakeWindow* Window(TChannel* c) const { return c ? AsFake(c->Window) : nullptr; }

    TWindowlist* CreateWindowList(TServer*) override
    {
        Calls.push_back("CreateWindowList");
        return nullptr;
    }
    void FreeWindowList(TServer*, TWindowlist*) override { Calls.push_back("FreeWindowList"); }
    void CreateStatusWindow(TServer* s) override
    {
        Calls.push_back("CreateStatusWindow");
        statusWindows_.insert(s);
    }
    bool HasStatusWindow(TServer* s) override { return statusWindows_.count(s) != 0; }
    void SetStatusTarget(TServer* s, const std::string& name) override { StatusTargets[s] = name; }
    void SetStatusCaption(TServer* s, const std::string& caption) override
    {
        Captions[s].push_back(caption);
    }
    void AddServerNode(TServer*, const std::string& text) override
    {
        Calls.push_back("AddServerNode " + text);
    }
    void AddServerButton(TServer*, const std::string& host) override
    {
        Calls.push_back("AddServerButton " + host);
    }
    void UpdateServerCaption(TServer* s, const std::string& host) override
    {
        ServerCaptions[s].push_back(host);
    }
    void RemoveServerNode(TServer* s) override
    {
        Calls.push_back("RemoveServerNode");
        statusWindows_.erase(s);
    }
    TWindow* AddChannelWindow(TServer*, TChannel* c) override
    {
        auto w = std::make_unique<FakeWindow>();
        w->Name = c->Name;
        LiveWindows.insert(w.get());
        ChannelWindows.push_back(std::move(w));
        return AsWindow(ChannelWindows.back().get());
    }
    void FreeChannelWindow(TServer*, TChannel*, TWindow* w) override
    {
        LiveWindows.erase(AsFake(w));
    }
    void UpdateCaption(TWindow* w) override { ++Live(w)->CaptionUpdates; }
    void NickListAdd(TWindow* w, const std::string& nick) override { Live(w)->NickList[nick] = 4; }
    void NickListRemove(TWindow* w, const std::string& nick) override
    {
        Live(w)->NickList.erase(nick);
    }
    void NickListChange(TWindow* w, const std::string& oldNick, const std::string& newNick) override
    {
        FakeWindow* f = Live(w);
        auto it = f->NickList.find(oldNick);
        if (it == f->NickList.end())
            return;
        const int level = it->second;
        f->NickList.erase(it);
        f->NickList[newNick] = level;
    }
    void NickListSetLevel(TWindow* w, const std::string& nick, int level) override
    {
        Live(w)->NickList[nick] = level;
    }
    void FillNickList(TWindow* w) override { Calls.push_back("FillNickList " + Live(w)->Name); }
    void CompleteChannelWindow(TWindow* w) override
    {
        Calls.push_back("CompleteChannelWindow " + Live(w)->Name);
    }
    void OpenQueryWindow(TServer*, const std::string& nick) override { Queries.push_back(nick); }
    // Query windows are the nicks in Queries; Active is the active window's session.
    TServer* Active = nullptr;
    TServer* ActiveServer() override { return Active; }
    bool HasWindow(TServer*, const std::string& name) override
    {
        return std::find(Queries.begin(), Queries.end(), name) != Queries.end();
    }
    bool ShowQueryWindow(TServer* s, const std::string& nick, const std::string&, bool) override
    {
        if (HasWindow(s, nick))
            return false;
        Queries.push_back(nick);
        return true;
    }
    void RenameWindow(TServer*, const std::string& oldName, const std::string& newName,
                      const std::string&) override
    {
        std::replace(Queries.begin(), Queries.end(), oldName, newName);
    }
    void SendDccChatLine(TServer*, const std::string& nick, const std::string& line) override
    {
        DccLines.push_back(nick + " " + line);
    }
    // The commands' view of the windows: the last chat window, and what
    // they ask of the window side.
    TLastChat LastChat;
    int Forgotten = 0;                     // ForgetLastLine calls
    std::vector<std::string> DccTexts;     // "nick text" typed into a DCC chat window
    std::set<std::string> DccChats;        // nicks with a DCC chat window
    bool ConfirmAnswer = false;            // Yes or No to a long listing
    bool UntickAskNext = false;            // the box is unticked before the answer
    std::vector<std::string> Questions;
    TLastChat LastChatWindow() override { return LastChat; }
    void ForgetLastLine() override { ++Forgotten; }
    bool SendDccChatText(TServer*, const std::string& nick, const std::string& text) override
    {
        if (!DccChats.count(nick))
            return false;
        DccTexts.push_back(nick + " " + text);
        return true;
    }
    void SayText(const std::string& text) override { Calls.push_back("SayText " + text); }
    void ShowChannelProperties(TServer*, const std::string& channel) override
    {
        Calls.push_back("ShowChannelProperties " + channel);
    }
    void AnimateTopic(TServer*, const std::string& channel, bool scroll) override
    {
        Calls.push_back(std::string(scroll ? "ScrollTopic " : "FlashTopic ") + channel);
    }
    void ListChannels() override { Calls.push_back("ListChannels"); }
    void ConnectServer(const std::string& host, const std::string& port, const std::string& profile,
                       const std::string& password) override
    {
        Calls.push_back("ConnectServer " + host + " " + port + " [" + profile + "] [" + password + "]");
    }
    bool ConfirmLongListing(const std::string& text, bool& askNext) override
    {
        Questions.push_back(text);
        if (UntickAskNext)
            askNext = false;
        return ConfirmAnswer;
    }
    void PostLoggedOn(TServer*) override { Calls.push_back("PostLoggedOn"); }
    void PostShowFavourites(TServer*) override { Calls.push_back("PostShowFavourites"); }

private:
    // A freed window must never be used again.
    FakeWindow* Live(TWindow* w)
    {
        FakeWindow* f = AsFake(w);
        if (!LiveWindows.count(f))
            throw std::logic_error("window used after it was freed");
        return f;
    }

    std::set<TServer*> statusWindows_;
    ISessionWindows* previous_;
};

// Records output and also keeps each channel window's lines.
// Counts the flashes the core asks for. A stand-in: the front's flashing of
// a minimised main window shows nothing on the offscreen platform.
class RecordingEffects : public IFilterEffects {
public:
    RecordingEffects() : previous_(SetFilterEffects(this)) {}
    ~RecordingEffects() override { SetFilterEffects(previous_); }
    RecordingEffects(const RecordingEffects&) = delete;
    RecordingEffects& operator=(const RecordingEffects&) = delete;
    void FlashWhenMinimised() override { ++Flashes; }
    void PlayWaveFile(const std::string&) override {}
    void Beep() override {}
    int Flashes = 0;

private:
    IFilterEffects* previous_;
};

class WindowOutput : public RecordingOutput {
public:
    void EchoWindow(TWindow* w, const std::string& text, TLineType kind) override
    {
        RecordingOutput::EchoWindow(w, text, kind);
        if (w)
            AsFake(w)->Lines.push_back(text);
    }
    // The texts of the lines of one routine ("EchoStatus", ...).
    std::vector<std::string> TextsOf(const std::string& routine) const
    {
        std::vector<std::string> r;
        for (const Line& l : Lines)
            if (l.Routine == routine)
                r.push_back(l.Text);
        return r;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const Line& l : Lines)
            n += l.Text == text;
        return n;
    }
};

// A script host with the procedures a test gives it.
class FakeScriptHost : public IScriptHost {
public:
    FakeScriptHost() : previous_(SetScriptHost(this)) {}
    ~FakeScriptHost() override { SetScriptHost(previous_); }
    FakeScriptHost(const FakeScriptHost&) = delete;
    FakeScriptHost& operator=(const FakeScriptHost&) = delete;

    struct Event {
        std::string Name;
        TScriptArgs Args;
        std::string UserNick; // of a TIRCUser argument, read during the call
    };
    std::set<std::string> Procedures; // lower case: the commands and keys the script has
    std::map<std::string, uint8_t> Results;
    std::vector<Event> Events;
    std::function<void(const std::string&)> OnEvent;

    uint8_t FireScriptEvent(std::string_view view, TScriptArgs args) override
    {
        const std::string name(view);
        OwnScriptArgs(args);
        Event e{name, std::move(args), {}};
        for (const TScriptArg& a : e.Args)
            if (auto* u = std::get_if<TIRCUser*>(&a))
                e.UserNick = (*u)->Nick;
        Events.push_back(e);
        if (OnEvent)
            OnEvent(name);
        auto it = Results.find(name);
        return it == Results.end() ? 0 : it->second;
    }
    // Every event (a name starting "On") counts as defined, so the core
    // fires them all; commands and keys only when named in Procedures.
    bool HasScriptProcedure(std::string_view name) override
    {
        const std::string lower = rtl::LowerCase(name);
        return lower.rfind("on", 0) == 0 || Procedures.count(lower) != 0;
    }
    bool LoadScript(const std::string&, bool, bool) override { return false; }

    std::vector<std::string> EventNames() const
    {
        std::vector<std::string> r;
        for (const Event& e : Events)
            r.push_back(e.Name);
        return r;
    }

private:
    IScriptHost* previous_;
};

// A plug-in host whose commands record their calls.
class FakePluginHost : public IPluginHost {
public:
    FakePluginHost() : previous_(SetPluginHost(this)) {}
    ~FakePluginHost() override { SetPluginHost(previous_); }
    FakePluginHost(const FakePluginHost&) = delete;
    FakePluginHost& operator=(const FakePluginHost&) = delete;

    class Command : public IPluginCommand {
    public:
        Command(std::string name, std::vector<std::string>* calls) : name_(std::move(name)), calls_(calls) {}
        std::string Name() const override { return name_; }
        void Execute(TServer*, const char* args) override { calls_->push_back(name_ + ":" + args); }

    private:
        std::string name_;
        std::vector<std::string>* calls_;
    };

    std::vector<std::unique_ptr<Command>> Commands;
    std::vector<std::string> Calls;

    void Add(const std::string& name) { Commands.push_back(std::make_unique<Command>(name, &Calls)); }
    IPluginCommand* FindCommand(const std::string& name) override
    {
        for (auto& c : Commands)
            if (rtl::SameText(c->Name(), name))
                return c.get();
        return nullptr;
    }
    bool CallCommandHooks(TServer*, const std::string&, const std::string&, const std::string&,
                          const std::string&) override
    {
        return false;
    }
    bool CallNumericHooks(TServer*, int32_t, const std::string&, const std::string&,
                          const std::string&) override
    {
        return false;
    }
    void CallTransferHooks(const std::string&, const std::string&) override {}
    int32_t CallConverse(int32_t, void*) override { return 0; }

private:
    IPluginHost* previous_;
};

// A profile over a file of the given INI text in a temporary folder.
class TempProfile {
public:
    explicit TempProfile(const std::string& ini)
    {
        path_ = dir_.path().toStdString() + "/test.dat";
        WriteBytes(path_, ini);
        Profile.LoadFromFile(path_);
    }
    TUserProfile Profile;

private:
    QTemporaryDir dir_;
    std::string path_;
};

// A session that records every byte it sends (and still sends it).
class RecordingServer : public TServer {
public:
    using TServer::TServer;

    std::string Sent;
    // Called for each numeric and command before the session's own handling.
    std::function<void(int numeric, const std::string& params)> OnNumeric;
    std::function<void(int index, const std::string& params, const std::string& nick)> OnCommand;

    std::vector<std::string> SentLines() const
    {
        std::vector<std::string> r;
        size_t from = 0;
        for (size_t lf; (lf = Sent.find("\r\n", from)) != std::string::npos; from = lf + 2)
            r.push_back(Sent.substr(from, lf - from));
        return r;
    }
    // The sent lines after the first one that starts with Prefix.
    std::vector<std::string> LinesAfter(const std::string& prefix) const
    {
        std::vector<std::string> all = SentLines(), r;
        bool seen = false;
        for (const std::string& l : all) {
            if (seen)
                r.push_back(l);
            else if (l.rfind(prefix, 0) == 0)
                seen = true;
        }
        return r;
    }

    void NumericReceived(int numeric, const std::string& params, const std::string& nick,
                         const std::string& userHost) override
    {
        if (OnNumeric)
            OnNumeric(numeric, params);
        TServer::NumericReceived(numeric, params, nick, userHost);
    }
    void CommandReceived(int index, const std::string& params, const std::string& nick,
                         const std::string& userHost, const std::string& command) override
    {
        if (OnCommand)
            OnCommand(index, params, nick);
        TServer::CommandReceived(index, params, nick, userHost, command);
    }

protected:
    void SendData(const std::string& bytes) override
    {
        Sent += bytes;
        TServer::SendData(bytes);
    }
};

} // namespace kvtest
