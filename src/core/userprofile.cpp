/*
 * Keeps one INI file open behind a profile and serves its settings as typed fields loaded together
 * or as single keys read on demand. Loading opens the file, then fills each list and the fields in
 * separate guarded steps, so one failure is recorded and the next step still runs. Reads go
 * through a cache keyed by section and key, which is valid only while the INI object's change
 * stamp stands still; writes go straight to the INI object. With no INI object the readers fall
 * back to defaults and the writers do nothing, and the constructor and LoadDefaults build on that.
 */
#include "core/userprofile.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/Filters.h"
#include "core/ProfileKeys.h"
#include "core/URLList.h"
#include "core/ignores.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/ExtFuncs.h"

using namespace rtl;

namespace {

constexpr const char* TasksSection = "Tasks";
constexpr const char* NickListFiltersSection = "NLFilters";
constexpr const char* FontsSection = "Fonts";

// A function-local static is built on first use, so it is ready even when called during static
// initialisation. Empty means no override is set.
std::string& ExecutableFolderOverride()
{
    static std::string folder;
    return folder;
}

} // namespace

// ignores_ gets this while the members declared after it, the tasks and the typed fields among
// them, are not yet constructed, so the TIgnoreList constructor must not use them.
TUserProfile::TUserProfile()
    : urlList_(std::make_unique<TURLList>()),
      filters_(std::make_unique<TFilterList>()),
      ignores_(std::make_unique<TIgnoreList>(this))
{
    // Until something is loaded the fields hold their defaults.
    LoadTypedFields();
    eventTexts_ = DefaultEventTexts;
}

// Defined here because the header only forward-declares the list and INI classes, and unique_ptr
// needs the complete types to delete them.
TUserProfile::~TUserProfile() = default;

// ---- loading ----------------------------------------------------------------

template <class F>
bool TUserProfile::GuardedStep(const char* What, F&& Step)
{
    try {
        Step();
        return true;
    } catch (const std::exception& e) {
        loadErrors_.push_back("* Could not load " + std::string(What) + " of the profile " +
                              fileName_ + ": " + e.what());
    } catch (...) {
        loadErrors_.push_back("* Could not load " + std::string(What) + " of the profile " +
                              fileName_);
    }
    return false;
}

bool TUserProfile::LoadFromFile(const std::string& Path)
{
    // A file spelt in another case is the one to load.
    const std::string FileName = FileExists(Path) ? Path : FindPathNoCase(Path);
    // Tested before anything is assigned, so a missing file leaves the current profile and its old
    // LoadErrors as they were.
    if (Path.empty() || !FileExists(FileName))
        return false;
    loadErrors_.clear();
    fileName_ = FileName;
    if (!GuardedStep("the file", [&] { SetIniFile(std::make_unique<TIniFile>(FileName, true)); }))
        return false;

    // Each step on its own: a list that fails leaves the others and the
    // typed fields loaded.
    bool ok = GuardedStep("the ignore list", [&] {
        ignores_->SetFileName(FileName);
        ignores_->LoadFromFile();
    });
    // The &= operator runs its right side even when ok is already false; a short-circuiting &&
    // would skip the remaining steps after the first failure.
    ok &= GuardedStep("the text filters", [&] { filters_->LoadFromFile(FileName); });
    for (const std::string& line : filters_->LoadErrors())
        loadErrors_.push_back(line);
    ok &= GuardedStep("the nick-list colour rules", [&] { LoadNickListFilters(); });
    ok &= GuardedStep("the settings", [&] { LoadTypedFields(); });
    // LoadSectionValues uses ini_ without a check, which holds here because a failed open has
    // already returned.
    ok &= GuardedStep("the tasks", [&] { LoadSectionValues(TasksSection, tasks_); });
    ok &= GuardedStep("the event texts", [&] { LoadEventTexts(*this, eventTexts_); });
    // Emptied first, so loading again does not double the entries.
    ok &= GuardedStep("the URL list", [&] {
        urlList_->Clear();
        urlList_->LoadFromFile(ChangeFileExt(FileName, ".urls"));
    });
    // A skipped filter rule is reported through LoadErrors; the profile loaded.
    return ok;
}

void TUserProfile::LoadDefaults()
{
    // The typed fields read without a file give the key table's defaults.
    std::unique_ptr<TIniFile> open = std::move(ini_);
    try {
        LoadTypedFields();
    } catch (...) {
        ini_ = std::move(open);
        throw;
    }
    ini_ = std::move(open);
    eventTexts_ = DefaultEventTexts;
    tasks_.Clear();

    // The starter entries stay in memory even when the list has a file.
    const std::string urlFile = urlList_->FileName();
    urlList_->SetFileName("");
    const TDateTime now = Now();
    urlList_->AddURL("Kelvarn Home Page", "https://kelvarn.example/", "Kelvarn", now);
    urlList_->AddURL("IRC Help", "https://www.irchelp.org/", "Kelvarn", now);
    urlList_->AddURL("IRC Networks Directory", "https://netsplit.de/networks/", "Kelvarn", now);
    urlList_->AddURL("Mail the Kelvarn Team", "mailto:kelvarn@localhost", "Kelvarn", now);
    urlList_->SetFileName(urlFile);
}

template <class F>
void TUserProfile::ForEachField(F&& Visit)
{
    // A field listed here is both loaded by LoadTypedFields and updated by WriteKey, so a new
    // field that mirrors its key needs only this one entry. The key and field types differ from
    // call to call, so the visitor must be a generic callable. UseUTC, TimeStampText and
    // ServerListFile are absent because they hold converted values, not the stored ones.
    Visit(kPassword, password_);
    Visit(kNick, nick_);
    Visit(kAltNick, altNick_);
    Visit(kServer, server_);
    Visit(kQuitMessage, quitMessage_);
    Visit(kPort, port_);
    Visit(kRealName, realName_);
    Visit(kEmail, email_);
    Visit(kCommandChar, commandChar_);
    Visit(kIgnoreListEnabled, ignoreListEnabled_);
    Visit(kDefChanCol, defChanCol_);
    Visit(kDefQueryCol, defQueryCol_);
    Visit(kDefStatCol, defStatCol_);
    Visit(kLongDate, longDate_);
    Visit(kShortDate, shortDate_);
    Visit(kTimeFormat, timeFormat_);
    Visit(kTimeStamp, timeStamp_);
    Visit(kMultiLineEdit, multiLineEdit_);
    Visit(kPrivateInActive, privateInActive_);
    Visit(kAlwaysHighlight, alwaysHighlight_);
    Visit(kScriptFile, scriptFile_);
    Visit(kUseScript, useScript_);
    Visit(kExtWhois, extWhois_);
    Visit(kWinAnim, winAnim_);
    Visit(kShowChansOnCon, showChansOnCon_);
    Visit(kShowMOTD, showMOTD_);
    Visit(kAskScriptLoad, askScriptLoad_);
    Visit(kAutoConnect, autoConnect_);
    Visit(kUTCDateFormat, utcDateFormat_);
    Visit(kOnQueryDblClick, onQueryDblClick_);
    Visit(kOnChanDblClick, onChanDblClick_);
    Visit(kOnNickDblClick, onNickDblClick_);
    Visit(kOnStatusDblClick, onStatusDblClick_);
    Visit(kUseAutoRecon, useAutoRecon_);
    Visit(kAutoConDelay, autoConDelay_);
    Visit(kAutoConNum, autoConNum_);
    Visit(kUseIdent, useIdent_);
    Visit(kShowIdent, showIdent_);
    Visit(kIdentOnCon, identOnCon_);
    Visit(kIdentUserID, identUserID_);
    Visit(kIdentSystem, identSystem_);
    Visit(kIdentPort, identPort_);
    Visit(kRejoinOnKick, rejoinOnKick_);
    Visit(kRejoinOnKickDelay, rejoinOnKickDelay_);
    Visit(kAutoJoinOnInvite, autoJoinOnInvite_);
    Visit(kMsgColor, msgColor_);
    Visit(kHighColor, highColor_);
    Visit(kEventColor, eventColor_);
    Visit(kAlwaysInTray, alwaysInTray_);
    Visit(kStartMinToTray, startMinToTray_);
    Visit(kAnimateOnAct, animateOnAct_);
    Visit(kMinToTray, minToTray_);
    Visit(kFingerMessage, fingerMessage_);
    Visit(kQueryMin, queryMin_);
    Visit(kDCCChatMin, dccChatMin_);
    Visit(kDCCFileMin, dccFileMin_);
    Visit(kUseSocks, useSocks_);
    Visit(kSockPort, sockPort_);
    Visit(kSockProtocol, sockProtocol_);
    Visit(kSockID, sockID_);
    Visit(kSockPass, sockPass_);
    Visit(kSockHost, sockHost_);
    Visit(kCloseOnRejoinBan, closeOnRejoinBan_);
    Visit(kLanguage, language_);
    Visit(kRestoreAway, restoreAway_);
    Visit(kFontDef, defFont_);
    Visit(kFontDefChan, defChanFont_);
    Visit(kFontDefQuery, defQueryFont_);
    Visit(kFontDefStat, defStatFont_);
    Visit(kScriptEditor, scriptEditor_);
}

void TUserProfile::LoadTypedFields()
{
    // The key's type picks the ReadKey overload, so each field is read as text, number or flag to
    // match its table entry.
    ForEachField([this](const auto& key, auto& field) { field = ReadKey(key); });
    // This field and the next two are derived from their keys and lie outside ForEachField, so
    // WriteKey on those keys does not refresh them; they follow at the next load.
    useUTC_ = ReadKey(kUseUTC) != 0;
    // The blank separates the stamp from the text after it. It is added here because
    // SetTimeStampText trims what it writes: a stored "[x]" becomes "[x] " in the field.
    timeStampText_ = ReadKey(kTimeStampText) + " ";
    serverListFile_ = ResolveServerListFile(ReadKey(kServerList));
}

template <class T>
void TUserProfile::StoreKey(const TKey<T>& Key, const T& Value)
{
    // Written first, so a write that fails leaves the field as it was.
    const TProfileKey& row = Key.Row();
    // The branch is chosen at compile time from the key's value type; whatever is neither a flag
    // nor a number is written as text.
    if constexpr (std::is_same_v<T, bool>)
        WriteBool(std::string(row.Section), std::string(row.Key), Value);
    else if constexpr (std::is_same_v<T, int32_t>)
        WriteInteger(std::string(row.Section), std::string(row.Key), Value);
    else
        WriteString(std::string(row.Section), std::string(row.Key), Value);
    // The type test comes first and at compile time, since assigning Value to a field of another
    // type might not compile. The index then picks the one key among those of the same type.
    // Without an open file the write above does nothing, yet the field still takes the value.
    ForEachField([&](const auto& key, auto& field) {
        if constexpr (std::is_same_v<std::decay_t<decltype(key)>, TKey<T>>)
            if (key.Index == Key.Index)
                field = Value;
    });
}

// WriteKey is a template in the header, but the body of StoreKey is only here, so these three
// instantiations are what other source files link against. A key of a further value type needs its
// own line.
template void TUserProfile::StoreKey(const TKey<std::string>&, const std::string&);
template void TUserProfile::StoreKey(const TKey<int32_t>&, const int32_t&);
template void TUserProfile::StoreKey(const TKey<bool>&, const bool&);

void TUserProfile::LoadSectionValues(const char* Section, TStringList& List) const
{
    // Read into a temporary first, so a read that raises leaves List with its old content.
    TStringList pairs;
    ini_->ReadSectionValues(Section, pairs);
    List.BeginUpdate();
    List.Clear();
    // Each pair is a "key=value" line and only the value is kept: "0=/join #a" adds "/join #a".
    // The key names, and any gaps in their numbering, are lost.
    for (int i = 0; i < pairs.Count(); ++i)
        List.Add(pairs.ValueFromIndex(i));
    List.EndUpdate();
}

void TUserProfile::LoadNickListFilters()
{
    // Needed for callers that reload the rules on their own, since LoadSectionValues requires an
    // open file.
    if (ini_)
        LoadSectionValues(NickListFiltersSection, nickListFilters_);
}

void TUserProfile::SaveTasks()
{
    if (!ini_)
        return;
    // Lives until the method returns, so it spans the erase and all the writes below.
    TIniBatch batch(*ini_);
    // Without the erase, keys of removed tasks would survive: going from five tasks to two would
    // leave keys 2, 3 and 4 to be loaded again.
    ini_->EraseSection(TasksSection);
    for (int i = 0; i < tasks_.Count(); ++i) {
        const std::string line = tasks_[i];
        // The index counts empty lines too, so "a", "", "b" is written under keys 0 and 2. The
        // next load closes the gap and gives two tasks.
        if (!line.empty())
            ini_->WriteString(TasksSection, IntToStr(i), line);
    }
}

// ---- the file -----------------------------------------------------------------

void TUserProfile::SetIniFile(std::unique_ptr<TIniFile> Ini)
{
    // Both settings are applied before the object becomes ini_, so no write through the profile
    // can happen without them. A null argument is accepted and leaves the profile without a file.
    if (Ini) {
        Ini->SetPrivate(true);
        Ini->SetSecretKeys(&IsSecretProfileKey);
    }
    ini_ = std::move(Ini);
}

bool TUserProfile::OpenIniFile()
{
    ReopenIniFile();
    return ini_ != nullptr;
}

void TUserProfile::ReopenIniFile()
{
    if (ini_) {
        ini_.reset();
        // Checked only when a file was open: one that has vanished is not created anew by a later
        // write. A profile that had none may name a file that does not exist yet.
        if (!FileExists(fileName_))
            return;
    }
    if (fileName_.empty())
        return;
    SetIniFile(std::make_unique<TIniFile>(fileName_, true));
}

// ---- generic access -------------------------------------------------------------

namespace {

// Reads through the cache: a handler reads the same few keys on every line.
// Bounded; emptied whenever the file's change stamp moves.
constexpr size_t MaxCachedReads = 512;
// The slot count and the shift in FirstSlot both follow from this: 64 - 10 = 54 leaves the top ten
// bits, a start slot from 0 to 1023.
constexpr int CacheSlotBits = 10;
constexpr size_t CacheSlots = size_t(1) << CacheSlotBits; // twice MaxCachedReads: probes stay short

// Where a hash's probe starts: the high bits of its Fibonacci product.
size_t FirstSlot(uint64_t Hash) { return size_t((Hash * 0x9E3779B97F4A7C15ull) >> (64 - CacheSlotBits)); }

bool SameBytes(const std::string& a, std::string_view b)
{
    // The sizes are compared first so that memcmp cannot read past the end of the shorter text.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), b.size()) == 0;
}

} // namespace

TUserProfile::TCachedRead* TUserProfile::CachedRead(std::string_view Section, std::string_view Key) const
{
    if (!ini_)
        return nullptr;
    const uint64_t stamp = ini_->ChangeStamp();
    // Found by where the names lie (the callers pass the same literals each
    // time) and checked by their bytes: other names there replace the entry,
    // another spelling is another entry read from the same file.
    const uint64_t hash = (reinterpret_cast<uintptr_t>(Section.data()) * 0x9E3779B97F4A7C15ull) ^
                          (reinterpret_cast<uintptr_t>(Key.data()) + Key.size() * 0x100000001B3ull);
    // The slots are allocated on the first miss, and the stamp alone cannot show that: readStamp_
    // starts at 0, which a new INI object might also report.
    if (stamp == readStamp_ && !cacheSlots_.empty()) {
        const TCacheSlot& slot = cacheSlots_[SlotOf(hash)];
        // SlotOf may return a free slot, whose Entry is null or points into a cache since cleared.
        // The epoch must therefore be tested before Entry is followed.
        if (slot.Epoch == readEpoch_ && SameBytes(slot.Entry->Key, Key) && SameBytes(slot.Entry->Section, Section))
            return slot.Entry;
    }
    return LoadCachedRead(stamp, hash, Section, Key);
}

size_t TUserProfile::SlotOf(uint64_t Hash) const
{
    size_t i = FirstSlot(Hash);
    // Linear probing that treats slots of older epochs as free. At most 512 of the 1024 slots are
    // in use, so a free one is always reached. The mask wraps 1023 to 0 and works only while
    // CacheSlots is a power of two. Slots are not freed singly within an epoch, so a probe cannot
    // stop short of its entry.
    while (cacheSlots_[i].Epoch == readEpoch_ && cacheSlots_[i].Hash != Hash)
        i = (i + 1) & (CacheSlots - 1);
    return i;
}

TUserProfile::TCachedRead* TUserProfile::LoadCachedRead(uint64_t Stamp, uint64_t Hash, std::string_view Section,
                                                       std::string_view Key) const
{
    if (cacheSlots_.empty())
        cacheSlots_.resize(CacheSlots);
    // Clearing destroys every entry, so a pointer from an earlier CachedRead must not be used
    // after another lookup. A full cache is dropped whole, with no choice of which entry to evict.
    if (Stamp != readStamp_ || readCache_.size() >= MaxCachedReads) {
        readCache_.clear();
        // Changing one number spares a walk over 1024 slots. The count starts at 1 while new slots
        // carry epoch 0, so freshly allocated slots also count as free.
        ++readEpoch_; // every slot is free
        readStamp_ = Stamp;
    }
    // Looked up only after the possible epoch change, which decides which slots are free.
    TCacheSlot& slot = cacheSlots_[SlotOf(Hash)];

    TCachedRead entry;
    entry.Section = Section;
    entry.Key = Key;
    // Presence is kept apart from the value so that a key stored as empty text differs from a
    // missing one: ReadString gives "" for the first and Default for the second.
    entry.Present = ini_->ValueExists(entry.Section, entry.Key);
    if (entry.Present)
        entry.Value = ini_->ReadString(entry.Section, entry.Key, "");
    // A missing key leaves Value empty, which is not a number, so ReadInteger gives its default
    // for missing and non-numeric keys alike.
    entry.Numeric = TryStrToInt(entry.Value, entry.Number);
    // The presence and the value come from separate calls and could belong to different contents
    // of the file. On null the readers ask the INI object directly.
    if (ini_->ChangeStamp() != readStamp_)
        return nullptr; // reloaded while reading: nothing kept
    // The whole entry is overwritten, which also resets the Has flags, so no value worked out for
    // the previous key is served for this one.
    if (slot.Epoch == readEpoch_) { // other names with this hash: replaced
        *slot.Entry = std::move(entry);
        return slot.Entry;
    }
    // A deque does not move its elements when one is added at the end, so the Entry pointers in
    // other slots stay valid.
    slot = {Hash, readEpoch_, &readCache_.emplace_back(std::move(entry))};
    return slot.Entry;
}

TUserProfile::TCachedRead* TUserProfile::CachedReadSince(uint64_t Stamp, std::string_view Section,
                                                        std::string_view Key) const
{
    TCachedRead* entry = CachedRead(Section, Key);
    // The lookup itself moves readStamp_ forward when the file has changed, so the comparison has
    // to follow it.
    return entry && readStamp_ == Stamp ? entry : nullptr;
}

std::string TUserProfile::ReadString(std::string_view Section, std::string_view Key,
                                     const std::string& Default) const
{
    if (const TCachedRead* c = CachedRead(Section, Key))
        return c->Present ? c->Value : Default;
    return ini_ ? ini_->ReadString(std::string(Section), std::string(Key), Default) : Default;
}

int32_t TUserProfile::ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const
{
    if (const TCachedRead* c = CachedRead(Section, Key))
        return c->Numeric ? c->Number : Default;
    return ini_ ? ini_->ReadInteger(std::string(Section), std::string(Key), Default) : Default;
}

bool TUserProfile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const
{
    // Any number other than 0 is true, -1 included. A word such as "yes" is not a number and gives
    // Default.
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TUserProfile::WriteString(const std::string& Section, const std::string& Key,
                               const std::string& Value)
{
    // The writers do not touch the read cache; entries read before a write are retired only when
    // the INI object's change stamp moves.
    if (ini_)
        ini_->WriteString(Section, Key, Value);
}

void TUserProfile::WriteInteger(const std::string& Section, const std::string& Key, int32_t Value)
{
    if (ini_)
        ini_->WriteInteger(Section, Key, Value);
}

void TUserProfile::WriteBool(const std::string& Section, const std::string& Key, bool Value)
{
    if (ini_)
        ini_->WriteBool(Section, Key, Value);
}

bool TUserProfile::Holds(const TProfileKey& Row) const
{
    if (const TCachedRead* c = CachedRead(Row.Section, Row.Key))
        return c->Present;
    return ini_ && ini_->ValueExists(std::string(Row.Section), std::string(Row.Key));
}

std::string TUserProfile::ReadKeyStringUncached(std::string_view Section, std::string_view Key) const
{
    const TProfileKey& row = ProfileKey(Section, Key);
    // This key's default is the value of another key. Going through ReadKeyString lets that key
    // have a default key of its own and caches it as well. The recursion ends only if the table's
    // chain of such keys does not lead back to itself.
    if (row.Kind == TProfileDefaultKind::OtherKey && row.Type == TProfileKeyType::Str) {
        if (!ini_)
            return ProfileDefaultString(Section, Key);
        return ReadString(Section, Key, ReadKeyString(row.FromSection, row.FromKey));
    }
    const std::string def = ProfileDefaultString(Section, Key);
    return ReadString(Section, Key, def);
}

// A key reader's value is kept unless its default is computed by code
// (which may give something else next time).
template <class T, class F>
T TUserProfile::KeyThroughCache(std::string_view Section, std::string_view Key, bool TCachedRead::*Has,
                                T TCachedRead::*Value, F&& Read) const
{
    const TCachedRead* c = CachedRead(Section, Key);
    if (c && c->*Has)
        return c->*Value;
    // Read may look up other keys and so clear the cache, which would leave c dangling. Only the
    // stamp is carried across the call, and the entry is looked up again before it is filled.
    const uint64_t stamp = readStamp_;
    T value = Read();
    if (ProfileKey(Section, Key).Kind != TProfileDefaultKind::Computed)
        if (TCachedRead* e = CachedReadSince(stamp, Section, Key)) {
            e->*Value = value;
            e->*Has = true;
        }
    return value;
}

std::string TUserProfile::ReadKeyString(std::string_view Section, std::string_view Key) const
{
    // The text, number and flag forms have separate members in one entry, so reading a key as one
    // type does not disturb what was kept for another.
    return KeyThroughCache(Section, Key, &TCachedRead::HasString, &TCachedRead::KeyString,
                           [&] { return ReadKeyStringUncached(Section, Key); });
}

int32_t TUserProfile::ReadKeyInteger(std::string_view Section, std::string_view Key) const
{
    // The table default is worked out inside the lambda, so a cache hit skips it.
    return KeyThroughCache(Section, Key, &TCachedRead::HasInteger, &TCachedRead::KeyInteger, [&] {
        return ReadInteger(Section, Key, ProfileDefaultInteger(Section, Key));
    });
}

bool TUserProfile::ReadKeyBool(std::string_view Section, std::string_view Key) const
{
    return KeyThroughCache(Section, Key, &TCachedRead::HasBool, &TCachedRead::KeyBool, [&] {
        return ReadBool(Section, Key, ProfileDefaultBool(Section, Key));
    });
}

// ---- fonts and file types ------------------------------------------------------

std::string TUserProfile::ReadFontText(const std::string& Key, const std::string& Default) const
{
    std::string text = ReadString(FontsSection, Key, Default);
    return text.empty() ? Default : text;
}

void TUserProfile::ReadFontInfo(const std::string& Key, const std::string& FallbackKey,
                                TFontInfo& Info) const
{
    Info.Charset = 1;
    // The fallback key's text serves as the default for the first read, so it is used when Key is
    // missing or empty.
    std::string text = FallbackKey.empty() ? ReadFontText(Key, "")
                                           : ReadFontText(Key, ReadFontText(FallbackKey, ""));
    // The appended ",1" supplies the charset field and also guarantees that the text is not empty,
    // which the use of fields[0] below relies on.
    if (text.empty())
        text = ReadFontText("Def", ProfileDefaultString(FontsSection, "Def") + ",1");

    TStringList fields;
    SplitText(text, ",", fields);
    const int count = fields.Count();
    // A number here is a text that does not convert to the fallback -1.
    const int style = count >= 3 ? StrToIntDef(fields[2], -1) : -1;
    // Styles outside 0 to 3 count as plain: "Arial,10,3" is bold and italic, "Arial,10,7" is
    // neither.
    Info.Style = style >= 0 && style <= 3 ? uint8_t(style) : 0;
    // A missing or unreadable size, or a literal -1, becomes 8; other negative numbers are kept.
    const int size = count >= 2 ? StrToIntDef(fields[1], -1) : -1;
    Info.Size = size != -1 ? size : 8;
    Info.Name = fields[0];
    // Unlike the other fields this conversion raises on bad text, and by then Name, Size and Style
    // have been set. The cast keeps the low eight bits, so 256 becomes 0.
    if (count > 3)
        Info.Charset = uint8_t(StrToInt(fields[3]));
}

bool TUserProfile::IsFileTypeAllowed(const std::string& FileName) const
{
    // Trailing blanks and dots do not hide an extension ("run.exe.").
    std::string name = ExtractFileName(FileName);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    std::string ext = ExtractFileExt(name);
    if (ext.size() <= 1)
        return true;
    ext.erase(0, 1);

    const std::string list = ReadKeyString("EXTRAS", "IgnoreExts");
    if (list.empty())
        return true;
    // One separator serves the whole list, in the order semicolon, comma, blank. "exe, com" splits
    // at the comma and the blank is trimmed off, while "exe, com;bat" splits at the semicolon and
    // leaves "exe, com" as a single entry.
    const char* sep = list.find(';') != std::string::npos   ? ";"
                      : list.find(',') != std::string::npos ? ","
                      : list.find(' ') != std::string::npos ? " "
                                                            : ";";
    TStringList entries;
    SplitText(list, sep, entries);
    for (int i = 0; i < entries.Count(); ++i) {
        std::string entry = LowerCase(Trim(entries[i]));
        if (entry.empty())
            continue;
        if (entry[0] == '.')
            entry.erase(0, 1);
        if (SameText(entry, ext))
            return false;
    }
    return true;
}

// ---- the server list file --------------------------------------------------------

std::string TUserProfile::ResolveServerListFile(const std::string& Value)
{
    const std::string value = NormalizePath(Value);
    if (value.empty())
        return "";
    std::vector<std::string> candidates;
    const std::string folder = ExecutableFolder();
    // For "servers.ini" and the folder "/opt/app" the order is "/opt/app/Profiles/servers.ini",
    // "/opt/app/servers.ini", then "servers.ini" against the working directory. An absolute path
    // is tried only as it stands.
    if (!folder.empty() && value[0] != '/') {
        const std::string base = IncludeTrailingPathDelimiter(folder);
        candidates.push_back(base + "Profiles/" + value);
        candidates.push_back(base + value);
    }
    candidates.push_back(value);
    for (const std::string& candidate : candidates) {
        const std::string path = FindPathNoCase(candidate);
        if (FileExists(path))
            return path;
    }
    return "";
}

std::string TUserProfile::ExecutableFolder()
{
    if (!ExecutableFolderOverride().empty())
        return ExecutableFolderOverride();
    // Qt can give the application's folder only once an application object exists; before that the
    // result is empty and ResolveServerListFile tries just the value itself.
    if (!QCoreApplication::instance())
        return "";
    return FromQString(QCoreApplication::applicationDirPath());
}

void TUserProfile::SetExecutableFolder(const std::string& Folder)
{
    // Shared by all profiles in the process. It affects later lookups only; a ServerListFile
    // already resolved stays until the fields are loaded again.
    ExecutableFolderOverride() = Folder;
}

// ---- setters ---------------------------------------------------------------------
// Each writes first, so a write that fails leaves the field as it was.

void TUserProfile::SetTimeStampText(const std::string& Value)
{
    // The file and the field can differ until the next load: "[x]" set without a blank stays that
    // way in memory, but comes back from the file as "[x] ".
    WriteString("DISPLAY", "TimeStampText", Trim(Value));
    timeStampText_ = Value;
}

