/*
 * Loads plug-in libraries, lists them in menus and passes client events to their hooks. The engine
 * owns the record list; a record opens one file, resolves its exports and keeps the hooks the
 * plug-in fills in. Loads, unloads and removals end in ListChanged, which recounts the loaded
 * records, sets the event filter, rebuilds the menus and raises a generation number that running
 * broadcasts watch. Plug-in code may call back into the engine, so a record counts its running
 * calls and puts off closing its library until the outermost one returns. Input events become
 * KvMessage blocks and go out through the same broadcast.
 */
#include "extension/kelvPluginEngine.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "core/ServerList.h"
#include "core/userprofile.h"
#include "extension/PluginCommands.h"
#include "rtl/Application.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/KeyCodes.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"

// The blocks the client builds elsewhere are the header's.
static_assert(sizeof(TKeyDownRecord) == sizeof(KvInputKeyDown));
// Equal sizes would not reveal fields that changed places, so the position of Handled is checked
// as well.
static_assert(offsetof(TKeyDownRecord, Handled) == offsetof(KvInputKeyDown, Handled));
static_assert(sizeof(TKeyPressRecord) == sizeof(KvInputKeyPress));
static_assert(offsetof(TKeyPressRecord, Handled) == offsetof(KvInputKeyPress, Handled));
static_assert(sizeof(TDccSendDoneBlock) == sizeof(KvDccSendDone));
static_assert(offsetof(TDccSendDoneBlock, Speed) == offsetof(KvDccSendDone, Speed));
static_assert(CV_DCCSENDDONE == KV_CV_DCCSENDDONE && CV_TREECLICK == KV_CV_TREECLICK &&
              CV_SETTINGSCHANGED == KV_CV_SETTINGSCHANGED && CONVERSE_KEYDOWN == KV_CV_INPUTKEYDOWN &&
              CONVERSE_KEYPRESS == KV_CV_INPUTKEYPRESS);

namespace {

// The id the handle table gives the nearest window of W that has one.
int32_t WindowIdOf(QWidget* w, int32_t fallback)
{
    for (; w; w = w->parentWidget())
        if (auto* object = dynamic_cast<rtl::TObject*>(w))
            return rtl::RegisterObject(object);
    return fallback;
}

// The export Name when the plug-in file itself defines it; dlsym also
// finds what the libraries it links define.
template <class T>
T OwnExport(void* handle, const char* name)
{
    void* address = ::dlsym(handle, name);
    if (!address)
        return nullptr;
    // Two link maps are compared: that of the opened file and that of the file holding the
    // address. When a plug-in lacks "Configure" but links a library that has it, dlsym finds the
    // library's function, the maps differ and the export counts as missing.
    link_map* own = nullptr;
    link_map* where = nullptr;
    Dl_info info{};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        !::dladdr1(address, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) || where != own)
        return nullptr;
    return reinterpret_cast<T>(address);
}

// Reads at most KV_TEXT_BUFFER_SIZE bytes, so a buffer the plug-in filled without an ending zero
// still gives a text of that length.
std::string TextOf(const std::array<char, KV_TEXT_BUFFER_SIZE + 1>& buffer)
{
    return std::string(buffer.data(), ::strnlen(buffer.data(), KV_TEXT_BUFFER_SIZE));
}

// x goes into the low 16 bits, y into the high ones. The casts to uint16_t keep the sign bits of a
// negative x out of y's half: (-1, 2) gives 0x0002FFFF.
int32_t PackPoint(int x, int y) { return int32_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16)); }

int32_t MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    int32_t r = 0;
    if (buttons & Qt::LeftButton)
        r |= KV_MK_LBUTTON;
    if (buttons & Qt::RightButton)
        r |= KV_MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        r |= KV_MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        r |= KV_MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        r |= KV_MK_CONTROL;
    return r;
}

// Counts on the codes of a button following one another as down, up and double click: a left
// release is KV_WM_LBUTTONDOWN + 1. Other buttons and event types give 0, which makes
// MessageOfEvent refuse the event.
uint32_t MouseMessage(QEvent::Type type, Qt::MouseButton button)
{
    int base = 0;
    switch (button) {
    case Qt::LeftButton: base = KV_WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = KV_WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = KV_WM_MBUTTONDOWN; break;
    default: return 0;
    }
    switch (type) {
    case QEvent::MouseButtonPress: return uint32_t(base);
    case QEvent::MouseButtonRelease: return uint32_t(base + 1);
    case QEvent::MouseButtonDblClick: return uint32_t(base + 2);
    default: return 0;
    }
}

// The widget of a top-level window an input event is for.
QWidget* TargetOf(QWindow* window, const QPointF& globalPos, bool keys)
{
    QWidget* top = QApplication::topLevelAt(globalPos.toPoint());
    if (keys) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window()->windowHandle() == window)
            return focus;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) {
            top = w;
            break;
        }
    if (!top)
        return nullptr;
    if (keys)
        return top;
    // childAt gives null where the window has no child, also when the pointer has left it during a
    // drag; the window itself is the target then.
    QWidget* child = top->childAt(top->mapFromGlobal(globalPos.toPoint()));
    return child ? child : top;
}

} // namespace

// ---- the rules a file must pass --------------------------------------------------

platform::TLibrary OpenPluginFile(const std::string& FileName, TPluginLoadFailure& Failure, std::string& Why)
{
    struct stat own {};
    // lstat looks at a link itself and not at what it leads to, so st_mode can tell a link from a
    // plain file below.
    if (::lstat(FileName.c_str(), &own) != 0) {
        Failure = TPluginLoadFailure::Missing;
        Why = "the file does not exist";
        return {};
    }
    Failure = TPluginLoadFailure::Unsafe;
    const std::string folder = rtl::ExcludeTrailingPathDelimiter(rtl::ExtractFilePath(FileName));
    // Both paths are resolved, so a folder that is itself reached through a link still matches the
    // path of the file in it. realpath allocates the results, which are copied and freed below; a
    // failure gives null and ends as an empty string.
    char* real = ::realpath(FileName.c_str(), nullptr);
    char* realFolder = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    const std::string file = real ? real : "", ownFolder = realFolder ? realFolder : "";
    std::free(real);
    std::free(realFolder);
    // The separator at the end matters: /plugs-old/a.so begins with /plugs but not with /plugs/. A
    // link to a file below the same folder passes this test.
    const bool inside = !file.empty() && !ownFolder.empty() &&
                        std::string_view(file).starts_with(rtl::IncludeTrailingPathDelimiter(ownFolder));
    if (!inside) {
        Why = S_ISLNK(own.st_mode) ? "it is a link that leads out of its folder" : "it cannot be read";
        return {};
    }
    platform::TLibraryRefusal refusal;
    platform::TLibrary library = platform::TLibrary::OpenTrusted(file, ownFolder, refusal);
    using R = platform::TLibraryRefusal;
    switch (refusal.Fault) {
    case R::None: Failure = TPluginLoadFailure::None; break;
    case R::Refused:
        Failure = TPluginLoadFailure::Open;
        Why = refusal.Text;
        break;
    case R::Unopenable:
        if (refusal.Error == ENOENT)
            Failure = TPluginLoadFailure::Missing;
        Why = refusal.Error == ENOENT ? "the file does not exist" : "it cannot be read";
        break;
    case R::NotFolder: Why = "'" + refusal.Path + "' is not a folder"; break;
    case R::NotFile: Why = "it is not a regular file"; break;
    case R::NotOwned:
    case R::Writable: {
        const std::string what = refusal.IsFolder ? "the folder '" + refusal.Path + "' is" : "it is";
        Why = what + (refusal.Fault == R::NotOwned ? " not owned by you" : " writable by group or others");
        break;
    }
    }
    return library;
}

// ---- TPluginRec ------------------------------------------------------------------

namespace {
// The addresses of the records that exist now. IsLoaded looks a pointer up here before it follows
// it, so other code may hold a plain pointer to a record that is destroyed in the meantime.
std::unordered_set<const TPluginRec*>& LiveRecords()
{
    static std::unordered_set<const TPluginRec*> live;
    return live;
}
} // namespace

TPluginRec* TPluginRec::calling_ = nullptr;

TPluginRec::TPluginRec(TPluginRecList* Owner, std::string FileName_, int32_t Id)
    : FileName(std::move(FileName_)), owner_(Owner), id_(Id)
{
    LiveRecords().insert(this);
}

TPluginRec::~TPluginRec()
{
    // An exception that leaves a destructor ends the program, so both steps swallow theirs.
    try {
        UnloadModule();
    } catch (...) {
    }
    try {
        Closing(); // a library left open by a failed close keeps nothing either
    } catch (...) {
    }
    LiveRecords().erase(this);
}

// The order of the tests counts: fields of Rec are read after it was found among the live records.
// While an unload waits for a running call, Loaded is false and Module still set, so such a
// plug-in is no longer loaded here.
bool TPluginRec::IsLoaded(const TPluginRec* Rec)
{
    return Rec && LiveRecords().count(Rec) && Rec->Loaded && Rec->Module;
}

// Both ways of closing run this before library_.Close(), while the library's code is still in
// memory.
void TPluginRec::Closing() { ForgetPluginEntries(this); }

void TPluginRec::ClearExports()
{
    Load = nullptr;
    Execute = nullptr;
    ShowAbout = nullptr;
    Unload = nullptr;
    Configure = nullptr;
    Converse = nullptr;
    HostTable = nullptr;
}

// Closes without calling Unload and without looking at the result of Close; CallEnded, which owes
// the plug-in an Unload, calls it first. With hookFailures_ cleared, the next load starts counting
// at zero.
void TPluginRec::CloseLibrary()
{
    ClearExports();
    Hooks = {};
    hookFailures_.clear();
    if (Module) {
        Closing();
        library_.Close();
    }
    Module = nullptr;
}

void TPluginRec::Report(const char* What, std::exception_ptr e) const
{
    const std::string text =
        "Plugin " + rtl::ExtractFileName(FileName) + ": " + What + " failed: " + rtl::ExceptionMessage(e);
    rtl::Application.HandleException(std::make_exception_ptr(rtl::Exception(text)));
}

int TPluginRec::HookFailures(const std::string& What) const
{
    const auto it = hookFailures_.find(What);
    return it == hookFailures_.end() ? 0 : it->second;
}

void TPluginRec::CallEnded()
{
    // A plug-in can be entered again during its own call, when it calls the host and that leads
    // back to it. The outermost return alone goes on: depth 2 becomes 1 and leaves, 1 becomes 0
    // and continues.
    if (--depth_ > 0)
        return;
    // The plug-in may have set or cleared its message hook in the call.
    if ((Hooks.MessageHook != nullptr) != messageHookSeen_) {
        messageHookSeen_ = Hooks.MessageHook != nullptr;
        if (owner_ && owner_->engine_)
            owner_->engine_->UpdateMessageHook();
    }
    if (!unloadPending_)
        return;
    // Cleared before Unload is called, so a CallEnded reached through that call finds nothing
    // pending and does not unload again.
    unloadPending_ = false;
    // Loaded went false when the unload was asked for; the library goes now.
    if (Unload)
        Call("Unload", [&] { Unload(); });
    CloseLibrary();
    // A record taken out by Delete or Clear has no owner; those two send the change notice
    // themselves.
    if (owner_)
        owner_->Changed();
}

// Opens the file, resolves the exports, hands over the host's functions and takes in what the
// plug-in answers. On failure the library is closed again and LastFailure and LastError hold the
// reason. Table's address is passed on, so the table has to outlive the loaded plug-in.
bool TPluginRec::LoadModule(int32_t HostWindow, const KvHostTable& Table)
{
    if (unloadPending_) {
        // Asked to unload from inside its own call and to load again before
        // that call returned: it simply stays.
        unloadPending_ = false;
        Loaded = true;
        return true;
    }
    Loaded = false;
    LastFailure = TPluginLoadFailure::None;
    LastError.clear();
    auto fail = [&](TPluginLoadFailure failure, std::string why) {
        LastFailure = failure;
        LastError = std::move(why);
        return false;
    };
    try {
        if (Module)
            CloseLibrary();
        TPluginLoadFailure failure = TPluginLoadFailure::None;
        std::string why;
        library_ = OpenPluginFile(FileName, failure, why);
        if (!library_)
            return fail(failure, why.empty() ? "it cannot be opened" : why);
        Module = library_.Handle();
        // Converse and HostTable may be missing and are tested before use. The loop below requires
        // the other five.
        Load = OwnExport<KvLoadProc>(Module, "Load");
        Execute = OwnExport<KvVoidProc>(Module, "Execute");
        ShowAbout = OwnExport<KvVoidProc>(Module, "ShowAbout");
        Unload = OwnExport<KvVoidProc>(Module, "Unload");
        Configure = OwnExport<KvVoidProc>(Module, "Configure");
        Converse = OwnExport<KvConverseProc>(Module, "Converse");
        HostTable = OwnExport<KvHostTableProc>(Module, "HostTable");
        for (const auto& [name, present] : {std::pair{"Unload", Unload != nullptr},
                                            std::pair{"Configure", Configure != nullptr},
                                            std::pair{"Execute", Execute != nullptr},
                                            std::pair{"ShowAbout", ShowAbout != nullptr},
                                            std::pair{"Load", Load != nullptr}})
            if (!present) {
                CloseLibrary();
                return fail(TPluginLoadFailure::Exports, std::string("it has no ") + name + " export");
            }

        // Everything the plug-in answers in starts zeroed; each text buffer
        // has one byte more than it is told, so a full buffer still ends.
        Hooks = {};
        std::array<char, KV_TEXT_BUFFER_SIZE + 1> name{}, caption{}, hint{};
        uint8_t hasMenuItem = 0, canConfigure = 0;
        KvGuid guid{};
        const KvHostTable& t = Table;
        // The whole table first, for the slots Load's arguments lack.
        if (HostTable && (!Call("HostTable", [&] { HostTable(&t, KV_HOST_TABLE_SLOTS); }) || !Module)) {
            CloseLibrary();
            return fail(TPluginLoadFailure::Raised, "its HostTable failed");
        }
        const bool ok = Call("Load", [&] {
            // The text buffers, flags and guid are locals: the plug-in must fill them before Load
            // returns and not keep their addresses. Hooks belongs to the record, so the plug-in
            // may keep that pointer and change hooks in later calls.
            Load(HostWindow, t.SendRaw, t.SetStatusText, t.GetServerHost, t.RegisterCommand, t.GetMainFontName,
                 t.GetDefaultFontName, t.EchoActive, t.ShowUsage, t.Reserved, t.GetServerState, t.GetMainCaption,
                 t.SetMainCaption, t.AddToolbarButton, t.UnregisterCommand, t.SetButtonHint, t.GetMainIniFile,
                 t.RemoveToolbarButton, t.GetActiveProfileFile, t.GetCurrentProfileFile, t.GetActiveWindowName,
                 t.SendPrivMsg, t.GetActiveServer, t.GetServerNick, t.ExecuteLine, t.GetServerChannels, &Hooks,
                 name.data(), caption.data(), hint.data(), &hasMenuItem, &canConfigure, &guid);
        });
        // Module can be null although Load returned normally: when the plug-in asked for its own
        // unload during Load, CallEnded has closed the library by now. This counts as a failed
        // load.
        if (!ok || !Module) {
            // Closed again without Unload: nothing of it stays.
            CloseLibrary();
            return fail(TPluginLoadFailure::Raised, "its Load failed");
        }
        // Taken over after a successful Load only, so a failed reload leaves the Info of the load
        // before.
        Info.Name = TextOf(name);
        Info.Caption = TextOf(caption);
        Info.Hint = TextOf(hint);
        Info.HasMenuItem = hasMenuItem != 0;
        Info.CanConfigure = canConfigure != 0;
        Info.GUID = guid;
        Info.HostWindow = HostWindow;
        Info.Module = Module;
        Loaded = true;
        hasLoaded_ = true;
        return true;
    } catch (...) {
        Loaded = false;
        CloseLibrary();
        return fail(TPluginLoadFailure::Raised, rtl::ExceptionMessage(std::current_exception()));
    }
}

// True does not prove that the library is closed: inside one of the plug-in's calls the closing is
// left to CallEnded. With no library open there is nothing to do, which is a success too.
bool TPluginRec::UnloadModule()
{
    if (!Module)
        return true;
    if (depth_ > 0) {
        // Inside one of its own calls: no hook reaches it from now on, and
        // the library goes when the call returns.
        unloadPending_ = true;
        Loaded = false;
        return true;
    }
    try {
        // A failing Unload leaves exports, hooks and Loaded as they were, and the library open.
        if (Unload && !Call("Unload", [&] { Unload(); }))
            return false;
        ClearExports();
        Hooks = {};
        Closing();
        if (!library_.Close()) {
            Loaded = true;
            return false;
        }
        Module = nullptr;
        Loaded = false;
        return true;
    } catch (...) {
        return false;
    }
}

bool TPluginRec::RunConfigure()
{
    if (!Loaded || !Configure)
        return false;
    return Call("Configure", [&] { Configure(); });
}

// ---- TPluginRecList --------------------------------------------------------------

TPluginRecList::~TPluginRecList()
{
    // Keeps Clear from notifying the engine, which holds this list as a member and is being
    // destroyed itself.
    engine_ = nullptr;
    Clear();
}

TPluginRec* TPluginRecList::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? items_[size_t(Index)].get() : nullptr;
}

// Compares addresses and does not follow Rec, so ForEachLoaded can ask about a record that is
// already destroyed.
int TPluginRecList::IndexOf(const TPluginRec* Rec) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == Rec)
            return int(i);
    return -1;
}

int TPluginRecList::IndexOfPath(const std::string& FileName) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (rtl::SameText(items_[i]->FileName, FileName))
            return int(i);
    return -1;
}

// AddPath gives ids from a rising counter, so the id in a menu item whose record is gone finds
// nothing instead of another plug-in.
TPluginRec* TPluginRecList::FindId(int32_t Id) const
{
    for (const auto& rec : items_)
        if (rec->Id() == Id)
            return rec.get();
    return nullptr;
}

bool TPluginRecList::AddPath(const std::string& FileName)
{
    // A path already listed is loaded; a new one is listed and waits for a later load. The result
    // is true either way, whatever the load gave.
    if (const int index = IndexOfPath(FileName); index >= 0) {
        if (engine_)
            engine_->LoadPlugin(index);
        return true;
    }
    items_.push_back(std::make_shared<TPluginRec>(this, FileName, nextId_++));
    Changed();
    return true;
}

void TPluginRecList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // The record leaves the list before it is destroyed, because destroying it can run the
    // plug-in's Unload and through it code that reads this list. Without an owner it sends no
    // notice; the one Changed below covers the removal.
    std::shared_ptr<TPluginRec> rec = std::move(items_[size_t(Index)]);
    items_.erase(items_.begin() + Index);
    rec->owner_ = nullptr;
    rec.reset(); // unloads now, or when its running call returns
    Changed();
}

void TPluginRecList::Clear()
{
    // Goes from the last added record to the first and asks anew each time whether any is left,
    // since an Unload may change the list. An exception from one record does not stop the others.
    while (!items_.empty()) {
        std::shared_ptr<TPluginRec> rec = std::move(items_.back());
        items_.pop_back();
        rec->owner_ = nullptr;
        try {
            rec.reset();
        } catch (...) {
        }
    }
    Changed();
}

void TPluginRecList::Changed()
{
    if (engine_)
        engine_->ListChanged();
}

// ---- TKelvPluginEngine -----------------------------------------------------------

TKelvPluginEngine::TKelvPluginEngine(QWidget* Owner) : QObject(Owner), list_(this)
{
    if (auto* object = dynamic_cast<rtl::TObject*>(Owner))
        hostWindow_ = rtl::RegisterObject(object);
    previousHost_ = SetPluginHost(this);
}

TKelvPluginEngine::~TKelvPluginEngine()
{
    // The order matters. First events stop reaching the plug-ins, then the list lets go of the
    // engine, so no menu is rebuilt during destruction. The plug-ins unload while this engine is
    // still the host, as their Unload may call it. The previous host returns unless another has
    // taken over since.
    if (filtering_)
        qApp->removeEventFilter(this);
    filtering_ = false;
    list_.engine_ = nullptr;
    list_.Clear();
    if (PluginHost() == this)
        SetPluginHost(previousHost_);
}

void TKelvPluginEngine::ListChanged()
{
    // ForEachLoaded compares this number before and after a call to see whether its index is out
    // of date.
    ++generation_;
    loadedCount_ = 0;
    for (const auto& rec : list_.items_)
        loadedCount_ += rec->Loaded ? 1 : 0;
    UpdateMessageHook();
    RebuildMenus();
}

// A filter on qApp sees the events of the whole application, so it is installed only while a
// loaded plug-in has a message hook. messageHookSeen_ is refreshed for every record, which lets
// CallEnded come here after a real change only.
void TKelvPluginEngine::UpdateMessageHook()
{
    bool wanted = false;
    for (const auto& rec : list_.items_) {
        rec->messageHookSeen_ = rec->Hooks.MessageHook != nullptr;
        wanted = wanted || (rec->Loaded && rec->messageHookSeen_);
    }
    if (wanted == filtering_ || !qApp)
        return;
    filtering_ = wanted;
    if (wanted)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TKelvPluginEngine::AddPlugin(const std::string& FileName)
{
    try {
        return list_.AddPath(FileName);
    } catch (...) {
        return false;
    }
}

bool TKelvPluginEngine::LoadPluginFile(const std::string& FileName)
{
    const int index = list_.IndexOfPath(FileName);
    if (index < 0) {
        if (OnPluginLoadError)
            OnPluginLoadError(this, -1);
        return false;
    }
    const bool ok = LoadPlugin(index);
    // The outcome picks the event, and one that is not set is skipped. A record that failed to
    // load stays listed, unlike in LoadAndNotify.
    if (ok ? bool(OnPluginLoad) : bool(OnPluginLoadError))
        (ok ? OnPluginLoad : OnPluginLoadError)(this, index);
    return ok;
}

bool TKelvPluginEngine::LoadAndNotify(int Index)
{
    if (LoadPlugin(Index)) {
        if (OnPluginLoad)
            OnPluginLoad(this, Index);
        return true;
    }
    // The error event comes before Delete, so its handler can still find the record at Index.
    if (OnPluginLoadError)
        OnPluginLoadError(this, Index);
    list_.Delete(Index);
    return false;
}

bool TKelvPluginEngine::UnloadAndNotify(int Index, bool Remove)
{
    // With Remove, the record has already left the list when the event runs; Index is then its
    // former place, where the next record may stand.
    const bool ok = UnloadPlugin(Index, Remove);
    if (ok ? bool(OnPluginUnload) : bool(OnPluginUnloadError))
        (ok ? OnPluginUnload : OnPluginUnloadError)(this, Index);
    return ok;
}

bool TKelvPluginEngine::LoadPlugin(int Index)
{
    TPluginRec* rec = list_.Items(Index);
    if (!rec)
        return false;
    // A disabled or already loaded plug-in counts as success, so callers send their load event for
    // it too.
    if (!rec->Enabled || rec->Loaded)
        return true;
    bool ok = false;
    try {
        ok = rec->LoadModule(hostWindow_, table_);
    } catch (...) {
        ok = false;
    }
    if (!ok && rec->LastFailure == TPluginLoadFailure::Unsafe)
        EchoActive("* Plugin " + rtl::ExtractFileName(rec->FileName) + " not loaded: " + rec->LastError, ltError);
    list_.Changed();
    return ok;
}

bool TKelvPluginEngine::UnloadPlugin(int Index, bool Remove)
{
    TPluginRec* rec = list_.Items(Index);
    if (!rec || !rec->Loaded)
        return true;
    bool ok = false;
    try {
        ok = rec->UnloadModule();
        if (Remove)
            list_.Delete(Index);
    } catch (...) {
        ok = false;
    }
    list_.Changed();
    return ok;
}

bool TKelvPluginEngine::HasPluginGUID(const KvGuid& GUID) const
{
    // Also matches a plug-in that was loaded once and unloaded since; a record that was merely
    // listed is passed over.
    for (const auto& rec : list_.items_)
        if (rec->HasLoaded() && std::memcmp(&rec->Info.GUID, &GUID, sizeof GUID) == 0)
            return true;
    return false;
}

bool TKelvPluginEngine::HasPluginFile(const std::string& FileName) const
{
    // The folder is ignored: with /a/Note.so loaded, /b/note.so is reported as present.
    const std::string name = rtl::LowerCase(rtl::ExtractFileName(FileName));
    for (const auto& rec : list_.items_)
        if (TPluginRec::IsLoaded(rec.get()) && rtl::LowerCase(rtl::ExtractFileName(rec->FileName)) == name)
            return true;
    return false;
}

// ---- start-up and shutdown -------------------------------------------------------

void TKelvPluginEngine::LoadStartupPlugins(TUserProfile* Profile, const std::string& Folder)
{
    std::vector<std::string> excluded;
    if (Profile && Profile->Ini()) {
        rtl::TStringList lines;
        Profile->Ini()->ReadSectionValues("UnloadPlugs", lines);
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string& line = lines[i];
            const size_t equals = line.find('=');
            // The value is the file name: "1=Foo.so" gives "foo.so". A line without "=" is taken
            // whole.
            excluded.push_back(rtl::LowerCase(equals == std::string::npos ? line : line.substr(equals + 1)));
        }
    }
    rtl::TStringList files;
    GetFilesByMask(rtl::IncludeTrailingPathDelimiter(Folder) + "*.so*", files);
    for (int i = 0; i < files.Count(); ++i) {
        const std::string path = files[i];
        AddPlugin(path);
        const std::string name = rtl::LowerCase(rtl::ExtractFileName(path));
        // An excluded file is on the list but not loaded here, so it can be loaded later.
        if (std::find(excluded.begin(), excluded.end(), name) == excluded.end())
            LoadPluginFile(path);
    }
    RebuildMenus();
}

void TKelvPluginEngine::FreePlugins() { list_.Clear(); }

// ---- menus -----------------------------------------------------------------------

void TKelvPluginEngine::RebuildMenus()
{
    if (AboutMenu)
        BuildAboutMenu();
    if (Menu)
        BuildPluginMenu();
}

void TKelvPluginEngine::BuildPluginMenu()
{
    BuildMenu(Menu, MenuHandler, true);
    if (OnPluginMenuDone)
        OnPluginMenuDone(this);
}

void TKelvPluginEngine::BuildAboutMenu()
{
    BuildMenu(AboutMenu, AboutMenuHandler, false);
    if (OnAboutMenuDone)
        OnAboutMenuDone(this);
}

// RunMenu chooses the menu: true lists the loaded plug-ins with HasMenuItem and runs Execute on a
// click, false lists every loaded one for ShowAbout. Handler decides how a menu without plug-ins
// looks.
void TKelvPluginEngine::BuildMenu(QMenu* Target, TMenuSystem Handler, bool RunMenu)
{
    if (!Target)
        return;
    // An item may be removed from inside its own click: it goes later.
    const QList<QAction*> old = Target->actions();
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        Target->removeAction(*it);
        (*it)->deleteLater();
    }
    QAction* own = Target->menuAction();
    Target->setToolTipsVisible(true);
    if (loadedCount_ > 0) {
        for (size_t i = 0; i < list_.items_.size(); ++i) {
            TPluginRec* rec = list_.items_[i].get();
            if (!rec->Loaded || (RunMenu && !rec->Info.HasMenuItem))
                continue;
            auto* item = new QAction(rtl::ToQString(rec->Info.Caption), Target);
            item->setToolTip(rtl::ToQString(rec->Info.Hint));
            item->setStatusTip(item->toolTip());
            item->setData(rec->Id());
            connect(item, &QAction::triggered, this,
                    [this, item, RunMenu] { rtl::Application.Guard([&] { ItemClick(item, RunMenu); }); });
            Target->addAction(item);
            own->setEnabled(true);
            own->setVisible(true);
            const auto& added = RunMenu ? OnPluginItemAdd : OnAboutItemAdd;
            if (added)
                added(item, int(i));
        }
    } else if (Handler == mhNone) {
        QAction* empty = Target->addAction(QStringLiteral("[Empty]"));
        empty->setEnabled(false);
    } else if (Handler == mhHide) {
        own->setVisible(false);
    } else {
        own->setEnabled(false);
    }
    // The menu can be empty although plug-ins are loaded, when none of them has a menu item. Both
    // states are set, so one left from an earlier build is undone: mhDisable gives a visible,
    // disabled menu, mhHide a hidden one.
    if (Target->actions().isEmpty()) {
        own->setVisible(Handler != mhHide);
        own->setEnabled(Handler != mhDisable);
    }
}

void TKelvPluginEngine::PluginItemClick(QAction* Sender) { ItemClick(Sender, true); }

void TKelvPluginEngine::AboutItemClick(QAction* Sender) { ItemClick(Sender, false); }

void TKelvPluginEngine::ItemClick(QAction* Sender, bool RunMenu)
{
    if (!Sender)
        return;
    TPluginRec* rec = list_.FindId(Sender->data().toInt());
    bool handle = true;
    const auto& click = RunMenu ? OnPluginClick : OnAboutClick;
    // The handler can clear handle to keep the plug-in's own function from running. For an unknown
    // record the index is -1.
    if (click)
        click(Sender, list_.IndexOf(rec), handle);
    // The click event may have changed the list: the record is found again.
    rec = list_.FindId(Sender->data().toInt());
    if (!handle || !rec || !rec->Loaded)
        return;
    if (RunMenu)
        rec->Call("Execute", [&] { rec->Execute(); });
    else
        rec->Call("ShowAbout", [&] { rec->ShowAbout(); });
}

// ---- broadcasts ------------------------------------------------------------------

template <class F>
void TKelvPluginEngine::ForEachLoaded(F&& f)
{
    if (loadedCount_ == 0)
        return;
    auto& items = list_.items_;
    for (size_t i = 0; i < items.size(); ++i) {
        TPluginRec* rec = items[i].get();
        if (!rec->Loaded)
            continue;
        // Taken before the call, which may add, remove or unload plug-ins and so shift the
        // positions in items.
        const uint64_t generation = generation_;
        f(*rec);
        if (generation != generation_) {
            // The list changed during the call: go on after this record, or
            // at its place when it is gone.
            const int at = list_.IndexOf(rec);
            // When the record at place 0 is gone, i - 1 wraps to the largest size_t and the loop's
            // ++i brings it back to 0, where the following record now stands.
            i = at >= 0 ? size_t(at) : i - 1;
        }
    }
}

IPluginCommand* TKelvPluginEngine::FindCommand(const std::string& Name)
{
    // A command whose plug-in is on its way out is no command any more.
    TPluginCommand* command = PluginCommandList ? PluginCommandList->FindCommand(Name) : nullptr;
    return command && TPluginRec::IsLoaded(command->Plugin()) ? command : nullptr;
}

bool TKelvPluginEngine::CallCommandHooks(TServer* Server, const std::string& Command, const std::string& Nick,
                                         const std::string& Address, const std::string& Params)
{
    bool claimed = false;
    const int32_t server = Server ? Server->Handle() : 0;
    ForEachLoaded([&](TPluginRec& rec) {
        if (KvCommandHook hook = rec.Hooks.CommandHook)
            rec.CallHook("CommandHook", [&] {
                // The hook stands left of ||, so it is called even when an earlier plug-in has
                // claimed the command; the other way round, later plug-ins would miss it. An
                // answer other than 1 claims nothing.
                claimed = hook(server, Command.c_str(), Nick.c_str(), Address.c_str(), Params.c_str()) == 1 ||
                          claimed;
            });
    });
    return claimed;
}

bool TKelvPluginEngine::CallNumericHooks(TServer* Server, int32_t Numeric, const std::string& Nick,
                                         const std::string& Address, const std::string& Params)
{
    bool claimed = false;
    const int32_t server = Server ? Server->Handle() : 0;
    ForEachLoaded([&](TPluginRec& rec) {
        if (KvNumericHook hook = rec.Hooks.NumericHook)
            rec.CallHook("NumericHook", [&] {
                claimed = hook(server, Numeric, Nick.c_str(), Address.c_str(), Params.c_str()) == 1 || claimed;
            });
    });
    return claimed;
}

void TKelvPluginEngine::CallTransferHooks(const std::string& FileName, const std::string& PeerName)
{
    ForEachLoaded([&](TPluginRec& rec) {
        KvTransferHook hook = rec.Hooks.TransferHook;
        if (!hook)
            return;
        struct stat st {};
        int32_t size = 0;
        // A larger size is cut to INT32_MAX: 3221225472 bytes are reported as 2147483647. A file
        // that is missing or not regular gives 0. The size is read again for each plug-in, as one
        // before may have moved the file.
        if (::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            size = int32_t(std::min<int64_t>(st.st_size, INT32_MAX));
        const std::string file = FileName, peer = PeerName;
        rec.CallHook("TransferHook", [&] { hook(file.c_str(), peer.c_str(), size, rtl::Now()); });
    });
}

int32_t TKelvPluginEngine::CallConverse(int32_t Code, void* Data)
{
    ForEachLoaded([&](TPluginRec& rec) {
        if (KvConverseProc converse = rec.Converse) {
            // The plug-in gets the cell's address, and what it writes there is lost to the next
            // one. The block Data points to is shared, so answers written into it remain.
            void* cell = Data; // each plug-in gets a cell of its own
            rec.CallHook("Converse", [&] { converse(Code, &cell); });
        }
    });
    return 0;
}

// The hooks share Msg and Handled: a later plug-in is called even when Handled is set, sees what
// earlier ones wrote and may change it.
void TKelvPluginEngine::CallMessageHooks(KvMessage& Msg, int16_t& Handled)
{
    ForEachLoaded([&](TPluginRec& rec) {
        if (KvMessageHook hook = rec.Hooks.MessageHook)
            rec.CallHook("MessageHook", [&] { hook(&Msg, &Handled); });
    });
}

bool MessageOfEvent(QObject* Receiver, const QEvent* Event, int32_t HostWindow, KvMessage& Msg)
{
    Msg = {};
    QWidget* target = nullptr;
    QPointF global;
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Qt delivers input to the QWindow first and then to a widget, and a filter on the
        // application sees both. Taking the window's delivery alone reports each key once.
        if (!Receiver->isWindowType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(Event);
        const bool up = Event->type() == QEvent::KeyRelease;
        const bool alt = key->modifiers() & Qt::AltModifier;
        Msg.Message = up ? (alt ? KV_WM_SYSKEYUP : KV_WM_KEYUP) : (alt ? KV_WM_SYSKEYDOWN : KV_WM_KEYDOWN);
        Msg.WParam = VirtualKeyOf(key->key());
        // Bit 0 is a repeat count of 1, bit 30 says the key was down before, bit 31 that it is
        // released: a first press gives 1, an automatic repeat 0x40000001, a release 0xC0000001.
        Msg.LParam = int32_t(1u | (key->isAutoRepeat() || up ? 1u << 30 : 0u) | (up ? 1u << 31 : 0u));
        Msg.Time = uint32_t(key->timestamp());
        global = QCursor::pos();
        target = TargetOf(static_cast<QWindow*>(Receiver), global, true);
        break;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        if (!Receiver->isWindowType())
            return false;
        const auto* mouse = static_cast<const QMouseEvent*>(Event);
        Msg.Message = Event->type() == QEvent::MouseMove ? KV_WM_MOUSEMOVE : MouseMessage(Event->type(), mouse->button());
        if (!Msg.Message)
            return false;
        Msg.WParam = MouseKeys(mouse->buttons(), mouse->modifiers());
        Msg.Time = uint32_t(mouse->timestamp());
        global = mouse->globalPosition();
        target = TargetOf(static_cast<QWindow*>(Receiver), global, false);
        break;
    }
    case QEvent::Wheel: {
        if (!Receiver->isWindowType())
            return false;
        const auto* wheel = static_cast<const QWheelEvent*>(Event);
        Msg.Message = KV_WM_MOUSEWHEEL;
        global = wheel->globalPosition();
        // The turn goes with its sign into the high 16 bits, the keys into the low ones: without
        // keys, 120 gives 0x00780000 and -120 gives 0xFF880000.
        Msg.WParam = int32_t((uint32_t(uint16_t(int16_t(wheel->angleDelta().y()))) << 16) |
                             uint32_t(MouseKeys(wheel->buttons(), wheel->modifiers())));
        // Screen coordinates, unlike the window coordinates that moves and buttons get below.
        Msg.LParam = PackPoint(int(global.x()), int(global.y()));
        Msg.Time = uint32_t(wheel->timestamp());
        target = TargetOf(static_cast<QWindow*>(Receiver), global, false);
        break;
    }
    case QEvent::Timer:
        // Timers of windows; those of other objects have no window.
        if (!Receiver->isWidgetType())
            return false;
        Msg.Message = KV_WM_TIMER;
        Msg.WParam = static_cast<const QTimerEvent*>(Event)->timerId();
        Msg.Time = uint32_t(QDeadlineTimer::current().deadline()); // the monotonic clock
        global = QCursor::pos();
        target = static_cast<QWidget*>(Receiver);
        break;
    default: return false;
    }
    Msg.Window = WindowIdOf(target, HostWindow);
    if (Msg.Message >= KV_WM_MOUSEMOVE && Msg.Message <= KV_WM_MBUTTONDBLCLK) {
        // Looks for the same window WindowIdOf chose, so the position in LParam is relative to
        // Msg.Window. Without one the screen position is used.
        QWidget* window = target;
        while (window && !dynamic_cast<rtl::TObject*>(window))
            window = window->parentWidget();
        const QPoint at = window ? window->mapFromGlobal(global.toPoint()) : global.toPoint();
        Msg.LParam = PackPoint(at.x(), at.y());
    }
    Msg.CursorX = int32_t(global.x());
    Msg.CursorY = int32_t(global.y());
    return true;
}

bool TKelvPluginEngine::eventFilter(QObject* Watched, QEvent* Event)
{
    KvMessage msg;
    if (!filtering_ || !MessageOfEvent(Watched, Event, hostWindow_, msg))
        return false;
    int16_t handled = 0;
    CallMessageHooks(msg, handled);
    // True makes Qt drop the event before Watched gets it. With several hooks, the value written
    // last decides.
    return handled != 0;
}
