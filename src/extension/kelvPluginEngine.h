// The plug-in host: shared objects of the Plugins folder loaded with a
// dlopen/dlclose pair of our own, their hooks and Converse notifications
// relayed from the core, and the menus that list them.
//
// Every call into a plug-in goes through TPluginRec::Call: C++ exceptions
// are caught and reported as one "* " line, and the record is held (and its
// library kept open) until the call returns, so a plug-in that gets itself
// unloaded from inside one of its own calls is unloaded afterwards.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ExtensionServices.h"
#include "platform/DynamicLibrary.h"
#include "sdk/kelvplugin.h"

class QAction;
class QMenu;
class QWidget;
class TKelvPluginEngine;
class TPluginRecList;
class TUserProfile;

// What a plug-in reports about itself in Load.
struct TPluginInfo {
    std::string Name;
    std::string Caption;
    bool HasMenuItem = false;
    bool CanConfigure = false;
    std::string Hint;
    int32_t HostWindow = 0;
    void* Module = nullptr;
    KvGuid GUID{};
};

// Why a load attempt failed.
enum class TPluginLoadFailure : uint8_t {
    None,
    Missing,  // the file is gone
    Unsafe,   // the file failed the ownership and permission rules
    Open,     // dlopen refused it
    Exports,  // a required export is missing
    Raised,   // Load threw
};

// One listed plug-in library.
class TPluginRec : public std::enable_shared_from_this<TPluginRec> {
public:
    TPluginRec(TPluginRecList* Owner, std::string FileName, int32_t Id);
    TPluginRec(const TPluginRec&) = delete;
    TPluginRec& operator=(const TPluginRec&) = delete;
    // Unloads first.
    ~TPluginRec();

    TPluginRecList* Owner() const { return owner_; }
    // Never reused within a run; menu items name their record by it.
    int32_t Id() const { return id_; }

    std::string FileName;
    TPluginInfo Info;
    KvHookBlock Hooks{};
    bool Enabled = true;
    bool Loaded = false;
    void* Module = nullptr;
    KvLoadProc Load = nullptr;
    KvVoidProc Execute = nullptr;
    KvVoidProc ShowAbout = nullptr;
    KvVoidProc Unload = nullptr;
    KvVoidProc Configure = nullptr;
    KvConverseProc Converse = nullptr;
    KvHostTableProc HostTable = nullptr; // optional, called before Load
    // The last load attempt's failure and its reason.
    TPluginLoadFailure LastFailure = TPluginLoadFailure::None;
    std::string LastError;

    // One load attempt with the host window and host functions given.
    bool LoadModule(int32_t HostWindow, const KvHostTable& Table);
    // True when nothing is left loaded (or the unload waits for the
    // running call to return).
    bool UnloadModule();
    // Calls Configure; false when it is missing or threw.
    bool RunConfigure();
    // Some Load of this record has succeeded (its Info is the plug-in's).
    bool HasLoaded() const { return hasLoaded_; }
    // A call of the plug-in is running.
    bool InCall() const { return depth_ > 0; }

    // Runs F, a call into the plug-in named What for the report; false when
    // it threw (the exception is reported, nothing else happens).
    template <class F>
    bool Call(const char* What, F&& f);
    // Call for what the client calls on its own (hooks, Converse): only the
    // first failure of each is reported; the later ones are counted.
    template <class F>
    bool CallHook(const char* What, F&& f);
    // The failures of What, the reported one included.
    int HookFailures(const std::string& What) const;
    // The record whose call is running innermost; null outside every call.
    // What a plug-in registers is recorded with it.
    static TPluginRec* Calling() { return calling_; }
    // Rec is a live record whose library is loaded.
    static bool IsLoaded(const TPluginRec* Rec);

private:
    friend class TPluginRecList;
    friend class TKelvPluginEngine;
    void ClearExports();
    void CloseLibrary();
    void Report(const char* What, std::exception_ptr e) const;
    template <class F>
    bool CallAs(const char* What, bool Hook, F&& f);
    void CallEnded();
    // Before the library is closed: what the plug-in registered goes.
    void Closing();

    static TPluginRec* calling_;
    TPluginRecList* owner_;
    int32_t id_;
    int depth_ = 0;
    bool unloadPending_ = false;
    bool hasLoaded_ = false;
    bool messageHookSeen_ = false; // the slot as the engine last looked
    platform::TLibrary library_;   // Module and the descriptor it came through
    std::unordered_map<std::string, int> hookFailures_;
};

// The records in the order they were added; owning.
class TPluginRecList {
public:
    explicit TPluginRecList(TKelvPluginEngine* Engine) : engine_(Engine) {}
    TPluginRecList(const TPluginRecList&) = delete;
    TPluginRecList& operator=(const TPluginRecList&) = delete;
    ~TPluginRecList();

    TKelvPluginEngine* Engine() const { return engine_; }
    int Count() const { return int(items_.size()); }
    TPluginRec* Items(int Index) const;
    int IndexOf(const TPluginRec* Rec) const;
    // The record of that full path (without case); -1 when none.
    int IndexOfPath(const std::string& FileName) const;
    TPluginRec* FindId(int32_t Id) const;
    // An existing record of the path is loaded unless it is; otherwise a
    // new record is appended.
    bool AddPath(const std::string& FileName);
    // Takes the record out and frees it (it is unloaded first; a record
    // whose call is running goes when the call returns).
    void Delete(int Index);
    // Frees every record from the last to the first.
    void Clear();

private:
    friend class TPluginRec;
    friend class TKelvPluginEngine;
    void Changed();

    TKelvPluginEngine* engine_;
    std::vector<std::shared_ptr<TPluginRec>> items_;
    int32_t nextId_ = 1;
};

class TKelvPluginEngine : public QObject, public IPluginHost {
    Q_OBJECT
public:
    enum TMenuSystem : uint8_t { mhHide = 0, mhDisable = 1, mhNone = 2 };

    // HostWindow is the id of Owner (0 when it has none).
    explicit TKelvPluginEngine(QWidget* Owner);
    ~TKelvPluginEngine() override;

    TPluginRecList& Plugins() { return list_; }
    int32_t HostWindow() const { return hostWindow_; }
    // The host functions handed to every Load.
    void SetHostTable(const KvHostTable& Table) { table_ = Table; }
    const KvHostTable& HostTable() const { return table_; }

    QPointer<QMenu> Menu;      // run items (Execute)
    QPointer<QMenu> AboutMenu; // About items (ShowAbout)
    TMenuSystem MenuHandler = mhNone;
    TMenuSystem AboutMenuHandler = mhNone;

    std::function<void(QObject* Owner, int Index)> OnPluginLoad;
    std::function<void(QObject* Owner, int Index)> OnPluginLoadError;
    std::function<void(QObject* Owner, int Index)> OnPluginUnload;
    std::function<void(QObject* Owner, int Index)> OnPluginUnloadError;
    std::function<void(QObject* Owner)> OnPluginMenuDone;
    std::function<void(QObject* Owner)> OnAboutMenuDone;
    std::function<void(QAction* Item, int PluginIndex, bool& Handle)> OnPluginClick;
    std::function<void(QAction* Item, int PluginIndex, bool& Handle)> OnAboutClick;
    std::function<void(QAction* Item, int PluginIndex)> OnPluginItemAdd;
    std::function<void(QAction* Item, int PluginIndex)> OnAboutItemAdd;

    bool AddPlugin(const std::string& FileName);
    bool LoadPluginFile(const std::string& FileName);
    bool LoadAndNotify(int Index);
    bool UnloadAndNotify(int Index, bool Remove);
    virtual bool LoadPlugin(int Index);
    virtual bool UnloadPlugin(int Index, bool Remove);
    void RebuildMenus();
    virtual void BuildPluginMenu();
    virtual void PluginItemClick(QAction* Sender);
    virtual void BuildAboutMenu();
    virtual void AboutItemClick(QAction* Sender);
    // A record whose Load succeeded carries that GUID.
    bool HasPluginGUID(const KvGuid& GUID) const;
    // A loaded plug-in's file name (without folder) equals that of FileName,
    // without case.
    bool HasPluginFile(const std::string& FileName) const;

    // Start-up: lists every shared object of Folder and loads those that
    // Profile's [UnloadPlugs] does not name.
    void LoadStartupPlugins(TUserProfile* Profile, const std::string& Folder);
    // Shutdown: the records are freed from the last to the first.
    void FreePlugins();

    // ---- broadcasts ------------------------------------------------------
    IPluginCommand* FindCommand(const std::string& Name) override;
    bool CallCommandHooks(TServer* Server, const std::string& Command, const std::string& Nick,
                          const std::string& Address, const std::string& Params) override;
    bool CallNumericHooks(TServer* Server, int32_t Numeric, const std::string& Nick, const std::string& Address,
                          const std::string& Params) override;
    void CallTransferHooks(const std::string& FileName, const std::string& PeerName) override;
    int32_t CallConverse(int32_t Code, void* Data) override;
    // Every message hook with the same block and Handled cell.
    void CallMessageHooks(KvMessage& Msg, int16_t& Handled);
    // The application event filter is installed (some loaded plug-in set
    // its message hook).
    bool MessageHookActive() const { return filtering_; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TPluginRecList;
    friend class TPluginRec;
    void ListChanged();
    void UpdateMessageHook();
    void BuildMenu(QMenu* Target, TMenuSystem Handler, bool RunMenu);
    void ItemClick(QAction* Sender, bool RunMenu);
    template <class F>
    void ForEachLoaded(F&& f);

    TPluginRecList list_;
    int32_t hostWindow_ = 0;
    KvHostTable table_{};
    IPluginHost* previousHost_ = nullptr;
    uint64_t generation_ = 0; // counts list changes
    int loadedCount_ = 0;
    bool filtering_ = false;
};

// The window-message form of a Qt event for the message hook; false for
// events that have no counterpart.
bool MessageOfEvent(QObject* Receiver, const QEvent* Event, int32_t HostWindow, KvMessage& Msg);

// Opens a plug-in file under the rules of the own folders (see
// platform::TLibrary::OpenTrusted) with the file's folder as the own folder:
// a link is followed only to a file of that folder or below, and every
// folder from there down is checked too. An empty library with the failure
// and the reason when it is refused.
platform::TLibrary OpenPluginFile(const std::string& FileName, TPluginLoadFailure& Failure, std::string& Why);

// Runs F, a call of What into Plugin's library, when Plugin is a live record
// whose library is loaded; false when it is not or F threw.
template <class F>
bool CallPlugin(const TPluginRec* Plugin, const char* What, F&& f)
{
    if (!TPluginRec::IsLoaded(Plugin))
        return false;
    return const_cast<TPluginRec*>(Plugin)->Call(What, std::forward<F>(f));
}

// Frees the commands and tool buttons Plugin registered (PluginMethods.cpp).
void ForgetPluginEntries(const TPluginRec* Plugin);

template <class F>
bool TPluginRec::Call(const char* What, F&& f)
{
    return CallAs(What, false, std::forward<F>(f));
}

template <class F>
bool TPluginRec::CallHook(const char* What, F&& f)
{
    return CallAs(What, true, std::forward<F>(f));
}

template <class F>
bool TPluginRec::CallAs(const char* What, bool Hook, F&& f)
{
    // Empty while the record is being destroyed (its last Unload).
    const std::shared_ptr<TPluginRec> hold = weak_from_this().lock();
    ++depth_;
    TPluginRec* const outer = calling_;
    calling_ = this;
    bool ok = true;
    try {
        f();
    } catch (...) {
        ok = false;
        if (!Hook || ++hookFailures_[What] == 1)
            Report(What, std::current_exception());
    }
    calling_ = outer;
    CallEnded();
    return ok;
}
