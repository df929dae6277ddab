#include "extension/ScriptUnit.h"

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>

#include "core/DdeSounds.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "extension/ScriptMenus.h"
#include "rtl/Application.h"
#include "rtl/LiveObjects.h"
#include "rtl/SysUtils.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Errors.h"
#include "script/RAI2Program.h"
#include "ui/ChatWindows.h"
#include "ui/FtmIRCSource.h"
#include "ui/NickStore.h"
#include "ui/MainWindowLink.h"
#include "ui/ScriptContext.h"
#include "vcl/Controls.h"
#include "utils/Global.h"
#include "utils/Output.h"

uint8_t ScriptHandled = 0;

namespace {

// Whether the first and the last sizeof(W) of N bytes at A and B are the
// same, in one load each: all N of them when N is at most twice the size.
template <typename W>
bool SameEnds(const char* A, const char* B, size_t N)
{
    W a0, a1, b0, b1;
    std::memcpy(&a0, A, sizeof(W));
    std::memcpy(&a1, A + N - sizeof(W), sizeof(W));
    std::memcpy(&b0, B, sizeof(W));
    std::memcpy(&b1, B + N - sizeof(W), sizeof(W));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether N bytes at A and B are the same; a name of 4 to 16 bytes takes no
// call.
bool SameBytes(const char* A, const char* B, size_t N)
{
    if (N >= 8 && N <= 16)
        return SameEnds<uint64_t>(A, B, N);
    if (N >= 4 && N < 8)
        return SameEnds<uint32_t>(A, B, N);
    return N == 0 || std::memcmp(A, B, N) == 0;
}

// Everything up to and including the last separator, without one trailing
// separator.
std::string FolderPart(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    if (!folder.empty())
        folder.pop_back();
    return folder;
}

// The whole file, at most MaxScriptBytes; raises when it cannot be read.
std::string ReadScriptFile(const std::string& path)
{
    const int64_t size = rtl::FileSize(path);
    if (size > TScriptHost::MaxScriptBytes)
        throw rtl::Exception("Script file too large (" + path + ")");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw rtl::Exception("Cannot open script file (" + path + ")");
    std::string text(size_t(std::max<int64_t>(size, 0)), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return text;
}

// The value of Arg; a text is moved, not copied.
Variant ToVariant(TScriptArg&& arg)
{
    return std::visit(
        [](auto&& v) -> Variant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return Variant::Null();
            } else if constexpr (std::is_same_v<T, TIRCUser*>) {
                Variant r;
                ObjectToVariant(v, r);
                return r;
            } else if constexpr (std::is_same_v<T, TScriptSet>) {
                return Variant::Set(v.Bits);
            } else if constexpr (std::is_same_v<T, uint16_t>) {
                return Variant::Word(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return Variant(std::move(v));
            } else {
                return Variant(v);
            }
        },
        std::move(arg));
}

bool IsText(const TScriptArg& arg)
{
    return std::holds_alternative<std::string>(arg) || std::holds_alternative<std::string_view>(arg);
}

// A value of Arg's kind for a parameter the procedure never reads: no
// handle for a user, no copy of a text.
Variant UnreadVariant(const TScriptArg& arg)
{
    if (std::holds_alternative<TIRCUser*>(arg))
        return Variant::Object(0);
    if (IsText(arg))
        return Variant(std::string());
    return ToVariant(TScriptArg(arg));
}

// An empty text, what an unread text parameter gets; a slot left so by the
// last event needs no new one.
bool IsEmptyText(const Variant& Value) { return Value.Kind() == varString && Value.Text().empty(); }

} // namespace

bool SameFolder(const std::string& PathA, const std::string& PathB)
{
    return rtl::SameText(FolderPart(PathA), FolderPart(PathB));
}

// ---- the programs ----------------------------------------------------------------

TScriptHost::TScriptHost()
    : script_(MakeProgram()), shortScript_(MakeProgram()), loadMark_(rtl::LastObjectId()), firstMark_(loadMark_)
{
}

TScriptHost::~TScriptHost()
{
    shortScript_.reset();
    script_.reset();
    FreeObjectsAfter(firstMark_);
}

std::unique_ptr<TRAI2Program> TScriptHost::MakeProgram()
{
    auto p = std::make_unique<TRAI2Program>();
    p->OnGetValue = [this](rtl::TObject*, const std::string& id, Variant& value, TArgs&, bool& done) {
        ScriptGetValue(id, value, done);
    };
    p->OnSetValue = [this](rtl::TObject*, const std::string& id, const Variant& value, TArgs&, bool& done) {
        ScriptSetValue(id, value, done);
    };
    p->OnGetUnitSource = [this](const std::string& unit, std::string& source, bool& done) {
        ScriptGetUnitSource(unit, source, done);
    };
    // The clock is read every 16th statement only.
    p->OnStatement = [this](rtl::TObject*) { ScriptStatement(); };
    p->StatementStride = 16;
    return p;
}

void TScriptHost::FreeObjectsAfter(rtl::TObjectId After)
{
    const std::vector<rtl::TObjectId> ids = rtl::LiveObjectsOf(rtl::TObjectOwner::Script, After);
    // While all still live, owners first: the forms and data modules of a
    // script that is replaced run their OnDestroy (one whose program is
    // gone has none).
    for (rtl::TObjectId id : ids)
        vcl::AnnounceDestruction(rtl::FindObject(id));
    // Newest first; an object freed with its owner is found no more.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        delete rtl::FindObject(*it);
}

// ---- host variables --------------------------------------------------------------

void TScriptHost::ScriptGetValue(const std::string& Identifier, Variant& Value, bool& Done)
{
    const std::string name = rtl::LowerCase(Identifier);
    Done = true;
    if (name == "text")
        Value = Variant(ScriptText);
    else if (name == "dderes")
        Value = Variant(DdeResult);
    else if (name == "cursortext")
        Value = Variant(CursorText);
    else if (name == "chan")
        Value = Variant(ScriptChan);
    else if (name == "curserver")
        Value = Variant(::ScriptServer() ? ScriptServerId : int32_t(0));
    else if (name == "user")
        Value = Variant(ScriptUser);
    else if (name == "users")
        Value = Variant(ScriptUsers());
    else if (name == "handled" || name == "suppress")
        Value = Variant(ScriptHandled != 0);
    else if (name == "mnu_channel")
        Value = Variant(int32_t(TagChanPopup));
    else if (name == "mnu_nicklist")
        Value = Variant(int32_t(TagNickPopup));
    else if (name == "mnu_status")
        Value = Variant(int32_t(TagStatusPopup));
    else if (name == "mnu_query")
        Value = Variant(int32_t(TagQueryPopup));
    else if (name == "mnu_chat")
        Value = Variant(int32_t(TagDCCPopup));
    else
        Done = false;
}

void TScriptHost::ScriptSetValue(const std::string& Identifier, const Variant& Value, bool& Done)
{
    const std::string name = rtl::LowerCase(Identifier);
    if (name == "handled" || name == "suppress") {
        ScriptHandled = VarToBoolean(Value) ? 1 : 0;
        Done = true;
    } else if (name == "text") {
        ScriptText = VarToString(Value);
        Done = true;
    }
}

void TScriptHost::ScriptGetUnitSource(const std::string& UnitName, std::string& Source, bool& Done)
{
    Done = true;
    // A unit name is one identifier: nothing outside the script's folder.
    if (UnitName.empty() || UnitName.find_first_of("/\\.") != std::string::npos || scriptFile_.empty())
        return;
    try {
        const size_t cut = scriptFile_.find_last_of("/\\");
        const std::string folder = cut == std::string::npos ? std::string() : scriptFile_.substr(0, cut + 1);
        const std::string file = rtl::FindPathNoCase(folder + UnitName + ".ops");
        if (rtl::FileExists(file))
            Source = ReadScriptFile(file);
    } catch (...) {
        Source.clear();
    }
}

void TScriptHost::ScriptStatement()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < PumpInterval)
        return;
    lastPump_ = now;
    rtl::Application.ProcessMessages();
}

std::string TScriptHost::ScriptUsers()
{
    TFrmChannel* w = usersWindow_;
    if (!w)
        return std::string();
    const TNickStore& list = w->Nicks;
    if (cacheWindow_ != w || cacheChanges_ != list.ChangeCount()) {
        cacheUsers_.clear();
        for (int i = 0; i < list.Count(); ++i) {
            cacheUsers_ += TNickStore::StripNickSymbol(list.Nick(i)->DisplayText());
            cacheUsers_ += "\r\n";
        }
        cacheWindow_ = w;
        cacheChanges_ = list.ChangeCount();
    }
    return cacheUsers_;
}

// ---- events ----------------------------------------------------------------------

TScriptHost::TContext TScriptHost::SaveContext() const
{
    return TContext{ScriptServerId, ScriptChan, ScriptUser, usersWindow_, ScriptHandled};
}

void TScriptHost::RestoreContext(TContext&& Context)
{
    ScriptServerId = Context.Server;
    ScriptChan = std::move(Context.Chan);
    ScriptUser = std::move(Context.User);
    usersWindow_ = std::move(Context.UsersWindow);
    ScriptHandled = Context.Handled;
}

void TScriptHost::SetContextFromWindow()
{
    QWidget* last = MainWindowLink()->LastChatWindow();
    // The window's kind is asked again only for another window, or for the
    // same one in another stage of its making or unmaking.
    const QMetaObject* meta = last ? last->metaObject() : nullptr;
    if (!last || last != lastWindow_.data() || meta != lastMeta_) {
        lastWindow_ = last;
        lastMeta_ = meta;
        lastForm_ = qobject_cast<TFtmIRC*>(last);
        lastChannel_ = qobject_cast<TFrmChannel*>(lastForm_);
        lastNamesUser_ = qobject_cast<TFrmQuery*>(lastForm_) || qobject_cast<TFrmDCCChat*>(lastForm_);
    }
    TFtmIRC* w = lastForm_;
    SetScriptServer(w ? w->Server() : nullptr);
    TFrmChannel* channel = lastChannel_;
    if (usersWindow_ != channel)
        usersWindow_ = channel;
    ScriptUser.clear();
    if (channel) {
        ScriptChan = channel->Name;
        const TNickStore& list = channel->Nicks;
        const int caret = list.ItemIndex();
        if (caret >= 0 && caret < list.Count())
            ScriptUser = TNickStore::StripNickSymbol(list.Nick(caret)->DisplayText());
        return;
    }
    ScriptChan.clear();
    if (lastNamesUser_)
        ScriptUser = w->Name;
}

const TRAI2FunDesc* TScriptHost::FindProcedure(std::string_view Name)
{
    if (!script_->Compiled)
        return nullptr;
    // Event names share their start ("On"): the length and the letters after
    // it tell them apart, those of a line's events each in a slot of its own.
    const size_t size = Name.size();
    const size_t slot =
        size < 3 ? size : (size * 9 + uint8_t(Name[2]) * 4 + uint8_t(Name.back()) * 10) & (RecentProcedures - 1);
    if (const auto* entry = recentProcedures_[slot]; entry && proceduresGeneration_ == RegistryGeneration() &&
                                                      entry->first.size() == size &&
                                                      SameBytes(entry->first.data(), Name.data(), size))
        return entry->second;
    return LearnProcedure(Name, slot);
}

const TRAI2FunDesc* TScriptHost::LearnProcedure(std::string_view Name, size_t Slot)
{
    // Any change of the registry may have moved or removed a procedure.
    if (proceduresGeneration_ != RegistryGeneration() || procedures_.size() >= MaxCachedProcedures) {
        procedures_.clear();
        recentProcedures_.fill(nullptr);
        proceduresGeneration_ = RegistryGeneration();
    }
    auto it = procedures_.find(Name);
    if (it == procedures_.end()) {
        std::string name(Name);
        const TRAI2FunDesc* fun = script_->OwnAdapter().FindScriptFunction({}, name);
        it = procedures_.emplace(std::move(name), fun).first;
    }
    recentProcedures_[Slot] = &*it;
    return it->second;
}

uint8_t TScriptHost::FireScriptEvent(std::string_view Name, TScriptArgs Args)
{
    if (depth_ >= MaxEventDepth)
        return 0;
    // An event the script does not define costs the look-up alone.
    const TRAI2FunDesc* fun = FindProcedure(Name);
    if (!fun)
        return 0;
    const bool nested = depth_ > 0 || script_->Running() || shortScript_->Running();
    std::optional<TContext> outer;
    if (nested)
        outer = SaveContext();
    ScriptHandled = 0;
    SetContextFromWindow();
    // A procedure declared with fewer parameters gets only as many.
    const size_t count = std::min(Args.size(), size_t(std::max(fun->ParamCount, 0)));
    if (args_.size() <= size_t(depth_))
        args_.push_back(std::make_unique<TArgs>());
    TArgs& block = *args_[size_t(depth_)];
    block.Clear();
    if (count > block.Values.size())
        RaiseScriptError(ieTooManyParams, -1);
    const uint64_t named = script_->NamedParams(*fun);
    for (size_t i = 0; i < count; ++i) {
        if ((named >> i) & 1) {
            if (const auto* view = std::get_if<std::string_view>(&Args[i]))
                block.Values[i].SetText(*view);  // in the room the slot kept
            else
                block.Values[i] = ToVariant(std::move(Args[i]));
        } else if (!IsText(Args[i]) || !IsEmptyText(block.Values[i]))
            block.Values[i] = UnreadVariant(Args[i]);
    }
    block.Count = int32_t(count);
    // The values are the block's now; the list's room serves the next event.
    KeepScriptArgs(std::move(Args));

    // However the call ends: one level less, the arguments released (the
    // user objects go with this call), the outer context back, and a load
    // that waited for this call.
    struct TEventScope {
        TScriptHost& Host;
        TArgs& Block;
        size_t Count;
        std::optional<TContext>& Outer;
        ~TEventScope()
        {
            --Host.depth_;
            // An empty text holds nothing and may serve the next event; a
            // text's room is kept for the next one.
            for (size_t i = 0; i < Count; ++i)
                if (!IsEmptyText(Block.Values[i]))
                    Block.Values[i].Drop();
            if (Outer)
                Host.RestoreContext(std::move(*Outer));
            if (Host.pendingLoad_)
                Host.RunPendingLoad();
        }
    };
    ++depth_;
    const TEventScope scope{*this, block, count, outer};
    try {
        script_->InvokeFound(*fun, block);
    } catch (const ERAI2Aborted&) {
        // Stopped: the client's default handling, and the outer levels stop too.
        return 0;
    }
    return ScriptHandled;
}

void TScriptHost::StopScripts()
{
    bool running = false;
    for (TRAI2Program* p : {script_.get(), shortScript_.get()})
        running = p->Running() || running;
    for (TRAI2Program* p : ownShort_)
        running = p->Running() || running;
    if (!running)
        return;
    script_->Abort();
    shortScript_->Abort();
    for (TRAI2Program* p : ownShort_)
        p->Abort();
    EchoActive("* Script stopped", ltInfo);
}

bool TScriptHost::HasScriptProcedure(std::string_view Name) { return FindProcedure(Name) != nullptr; }

void TScriptHost::RunShortScript(const std::string& Source)
{
    // A line typed while another one runs (it pumps) gets a program of its own.
    std::unique_ptr<TRAI2Program> own;
    TRAI2Program* p = shortScript_.get();
    if (p->Running()) {
        own = MakeProgram();
        p = own.get();
        ownShort_.push_back(p);
    }
    struct TOwnScope {
        std::vector<TRAI2Program*>& List;
        TRAI2Program* Own;
        ~TOwnScope() { std::erase(List, Own); }
    } const scope{ownShort_, own.get()};
    p->Pas().SetText(Source);
    try {
        p->Execute();
    } catch (const ERAI2Aborted&) {
    }
}

// ---- loading ---------------------------------------------------------------------

bool TScriptHost::LoadScript(const std::string& FileName, bool Announce, bool Confirm)
{
    std::string resolved = FileName.empty() ? std::string() : rtl::FindPathNoCase(ScriptsFolder + FileName);
    if (!rtl::FileExists(resolved))
        resolved = FileName.empty() ? std::string() : rtl::FindPathNoCase(FileName);
    if (!rtl::FileExists(resolved)) {
        if (!FileName.empty())
            EchoActive("* Error: Script Missing (" + (resolved.empty() ? FileName : resolved) + ")", ltError);
        return false;
    }
    if (Confirm && ConfirmScriptLoad && !ConfirmScriptLoad())
        return false;
    if (ScriptBusy()) {
        pendingLoad_ = TPendingLoad{FileName, resolved, Announce};
        // The running script ends at its next statement.
        StopScripts();
        RetryPendingLoad(0);
        return true;
    }
    LoadResolved(FileName, resolved, Announce);
    return true;
}

bool TScriptHost::ScriptBusy() const { return loading_ || depth_ > 0 || script_->Running(); }

void TScriptHost::RunPendingLoad()
{
    if (!pendingLoad_)
        return;
    if (ScriptBusy()) {
        RetryPendingLoad(PendingLoadRetryMs);
        return;
    }
    const TPendingLoad load = *pendingLoad_;
    pendingLoad_.reset();
    // The call that returns here is not the load's: its failure is reported
    // on its own.
    rtl::Application.Guard([&] { LoadResolved(load.FileName, load.Resolved, load.Announce); });
}

void TScriptHost::RetryPendingLoad(int DelayMs)
{
    // Outside an event (an event bridge of a script form) nothing returns
    // through this host: try again from the event loop.
    if (depth_ == 0 && !loading_)
        QTimer::singleShot(DelayMs, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired())
                RunPendingLoad();
        });
}

void TScriptHost::CallIfDefined(const std::string& Name)
{
    const TRAI2FunDesc* fun = script_->Compiled ? script_->OwnAdapter().FindScriptFunction({}, Name) : nullptr;
    if (!fun)
        return;
    try {
        script_->InvokeFunction(Name, nullptr, {});
    } catch (const ERAI2Aborted&) {
        // Stopped: the load goes on.
    }
}

void TScriptHost::LoadResolved(const std::string& FileName, const std::string& Resolved, bool Announce)
{
    struct TLoading {
        TScriptHost& Host;
        explicit TLoading(TScriptHost& h) : Host(h) { Host.loading_ = true; }
        ~TLoading() { Host.loading_ = false; }
    };
    {
        const TLoading loading(*this);
        const std::string text = ReadScriptFile(Resolved);
        CallIfDefined("Finalize");
        FreeObjectsAfter(loadMark_);
        loadMark_ = rtl::LastObjectId();
        script_->Pas().SetText(text);
        scriptFile_ = Resolved;
        script_->CompileUnit();
        CallIfDefined("Initialize");
        if (TUserProfile* profile = CurrentProfile()) {
            profile->WriteKey(kScriptFile, SameFolder(Resolved, ScriptsFolder) ? FileName : Resolved);
            profile->WriteKey(kUseScript, true);
            profile->OpenIniFile();
        }
        if (Announce)
            EchoActive("* Script Loaded: " + Resolved, ltInfo);
    }
    RunPendingLoad();
}
