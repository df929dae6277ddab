// The script host: the profile's main script in `Script`, the one-line
// scripts typed after "//" in `ShortScript`, the events the client fires
// into the main script, and the host variables both programs read and set.
//
// Scripts run on the main thread and pump messages while they run, so an
// event may fire inside a running one: each event keeps the context it
// found and puts it back when it returns, nesting stops at MaxEventDepth
// (a deeper event is not fired and gets the client's default handling),
// and a load asked for while the script runs stops it and waits until the
// outermost call has returned.
#pragma once

#include <QPointer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ExtensionServices.h"
#include "rtl/System.h"

class QWidget;
class TArgs;
class TFrmChannel;
class TFtmIRC;
class TRAI2Program;
class Variant;
struct TRAI2FunDesc;

// The answer of the running event: non-zero skips the client's default
// handling. Reset to 0 at the start of every event.
extern uint8_t ScriptHandled;

// True when the folder parts of the two paths (up to and including the last
// separator, "/" or "\") are equal without regard to case, each compared
// without one trailing separator.
bool SameFolder(const std::string& PathA, const std::string& PathB);

class TScriptHost : public IScriptHost {
public:
    // Events deeper than this are not fired.
    static constexpr int MaxEventDepth = 8;
    // Names whose procedure look-up is kept (typed commands ask too).
    static constexpr size_t MaxCachedProcedures = 512;
    // Scripts and units larger than this are refused.
    static constexpr int64_t MaxScriptBytes = 16 * 1024 * 1024;

    // Makes both programs on the shared adapter; installs nothing.
    TScriptHost();
    // Frees what the scripts left behind.
    ~TScriptHost() override;
    TScriptHost(const TScriptHost&) = delete;
    TScriptHost& operator=(const TScriptHost&) = delete;

    uint8_t FireScriptEvent(std::string_view Name, TScriptArgs Args) override;
    bool HasScriptProcedure(std::string_view Name) override;
    bool LoadScript(const std::string& FileName, bool Announce, bool Confirm) override;
    // Ends the running calls of both programs (and of the "//" lines) at
    // their next statement, which no handler of the script can catch; says
    // "* Script stopped" when one was running.
    void StopScripts() override;

    // Runs Source as a "//" line: a "program" text, a unit's main block, or
    // one expression.
    void RunShortScript(const std::string& Source);

    TRAI2Program& Script() { return *script_; }
    TRAI2Program& ShortScript() { return *shortScript_; }
    // The loaded main script, as LoadScript resolved it.
    const std::string& ScriptFile() const { return scriptFile_; }
    // Depth of the events running now (0: none).
    int EventDepth() const { return depth_; }

    // Asked before a load that must be confirmed; without it the load goes on.
    std::function<bool()> ConfirmScriptLoad;

    // The handlers of both programs.
    void ScriptGetValue(const std::string& Identifier, Variant& Value, bool& Done);
    void ScriptSetValue(const std::string& Identifier, const Variant& Value, bool& Done);
    void ScriptGetUnitSource(const std::string& UnitName, std::string& Source, bool& Done);
    // Before every 16th statement: lets waiting messages run, at most every
    // PumpInterval.
    void ScriptStatement();
    static constexpr std::chrono::milliseconds PumpInterval{10};

    // The nicks of the event's channel window, one per line (CR LF), each
    // without its mode prefix; built when first read after the list changed.
    std::string ScriptUsers();

private:
    struct TContext {
        int32_t Server = 0;
        std::string Chan;
        std::string User;
        QPointer<TFrmChannel> UsersWindow;
        uint8_t Handled = 0;
    };
    struct TPendingLoad {
        std::string FileName;
        std::string Resolved;
        bool Announce = false;
    };

    std::unique_ptr<TRAI2Program> MakeProgram();
    // The main script's procedure Name, nullptr when it has none.
    const TRAI2FunDesc* FindProcedure(std::string_view Name);
    // FindProcedure past the slot of recent names: the registry's look-up.
    const TRAI2FunDesc* LearnProcedure(std::string_view Name, size_t Slot);
    TContext SaveContext() const;
    void RestoreContext(TContext&& Context);
    // The context of the chat window that was active last.
    void SetContextFromWindow();
    // Steps of a load once the file is found and the user agreed.
    void LoadResolved(const std::string& FileName, const std::string& Resolved, bool Announce);
    // Calls the script's procedure Name without arguments when it has one.
    void CallIfDefined(const std::string& Name);
    // Frees the script-owned objects registered after After.
    static void FreeObjectsAfter(rtl::TObjectId After);
    // A load that waited runs when nothing of the script runs any more.
    bool ScriptBusy() const;
    void RunPendingLoad();
    // Runs RunPendingLoad from the event loop after DelayMs when no event
    // of this host is running (none would return through it).
    void RetryPendingLoad(int DelayMs);
    static constexpr int PendingLoadRetryMs = 50;

    std::unique_ptr<TRAI2Program> script_;
    std::unique_ptr<TRAI2Program> shortScript_;
    // The programs of "//" lines typed while the short script ran.
    std::vector<TRAI2Program*> ownShort_;
    std::string scriptFile_;
    int depth_ = 0;
    bool loading_ = false;
    std::optional<TPendingLoad> pendingLoad_;
    // One argument block per nesting level, kept for reuse.
    std::vector<std::unique_ptr<TArgs>> args_;
    // The objects of the loaded script are those registered after this id;
    // those of the host's whole life after the first.
    rtl::TObjectId loadMark_ = 0;
    rtl::TObjectId firstMark_ = 0;
    // LastChatWindow as SetContextFromWindow found it last: the window, its
    // class then, and what it is as each kind of chat window.
    QPointer<QWidget> lastWindow_;
    const QMetaObject* lastMeta_ = nullptr;
    TFtmIRC* lastForm_ = nullptr;
    TFrmChannel* lastChannel_ = nullptr;
    bool lastNamesUser_ = false; // a query or a DCC chat: its name is the user
    // The users cache: the window, its list's change count, the text.
    QPointer<TFrmChannel> usersWindow_;
    QPointer<TFrmChannel> cacheWindow_;
    uint64_t cacheChanges_ = 0;
    std::string cacheUsers_;
    // Dropped with the host: a retry from the event loop finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // What FindProcedure found (nullptr: no such procedure), by the name as
    // asked, while the registry stays as it was; every line asks for its
    // events.
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, const TRAI2FunDesc*, TNameHash, std::equal_to<>> procedures_;
    uint64_t proceduresGeneration_ = 0;
    // The names asked last, by a slot their length and letters choose: a
    // line asks for a few events, each one twice, and nothing moves.
    static constexpr size_t RecentProcedures = 32;
    std::array<const std::pair<const std::string, const TRAI2FunDesc*>*, RecentProcedures> recentProcedures_{};
    // The statement pump.
    std::chrono::steady_clock::time_point lastPump_{};
};
