// One user profile: the settings of one INI file kept open for the
// profile's life.
//
// The most used settings are typed fields, loaded at once; a setter stores
// its field and writes its key at once (there is no "save all"). Every other
// key is read and written at its point of use through the generic readers
// and writers, with its default from the key table (ProfileKeys.h). The
// profile owns the lists kept in sections of the same file, the event texts
// and the URL catcher's list (kept in a companion file).
//
// The file is created owner-only (0600): it holds passwords.
#pragma once

#include <concepts>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/EventTexts.h"
#include "core/ProfileKeys.h"
#include "platform/Colors.h"
#include "rtl/Classes.h"
#include "rtl/System.h"

namespace rtl {
class TIniFile;
}
class TIgnoreList;
class TFilterList;
class TURLList;

// What WriteKey takes for a key holding T: a flag for a flag, a whole
// number (not a flag) for a number or colour, a text for a text.
template <class T, class V>
concept ProfileValueFor = (std::same_as<T, bool>      ? std::same_as<V, bool>
                           : std::same_as<T, int32_t> ? std::integral<V> && !std::same_as<V, bool>
                                                      : std::convertible_to<const V&, std::string> &&
                                                            !std::is_arithmetic_v<V>);

// Bits of TFontInfo::Style: the stored style number 0 to 3.
constexpr uint8_t FontStyleBold = 1;
constexpr uint8_t FontStyleItalic = 2;

// The parsed form of a font text "name,size,style[,charset]".
struct TFontInfo {
    std::string Name;
    int32_t Size = 8;
    uint8_t Style = 0;    // FontStyleBold | FontStyleItalic
    uint8_t Charset = 1;

    bool Bold() const { return (Style & FontStyleBold) != 0; }
    bool Italic() const { return (Style & FontStyleItalic) != 0; }
};

// Profiles are shared: CurrentProfile, each session and the options
// dialog hold one by a shared pointer, and it lives while any of them does.
class TUserProfile : public rtl::TObject, public std::enable_shared_from_this<TUserProfile> {
    RTL_CLASS(TUserProfile, rtl::TObject)
public:
    // Empty lists, no file open.
    TUserProfile();
    TUserProfile(const TUserProfile&) = delete;
    TUserProfile& operator=(const TUserProfile&) = delete;
    // Frees the lists and the open INI object; writes nothing.
    ~TUserProfile() override;
    // The shared pointer that owns this profile; empty for a profile that
    // is not shared (one on the stack, say).
    std::shared_ptr<TUserProfile> Shared() { return weak_from_this().lock(); }

    // False (nothing changed) when the file does not exist (a file whose
    // name differs only in case is taken). Else keeps its name as FileName,
    // opens the file and loads the lists, the typed fields, the
    // tasks, the event texts and the URL list. A list that fails to load
    // does not stop the rest: the typed fields still load, the failure is
    // noted in LoadErrors and the result is False.
    bool LoadFromFile(const std::string& FileName);
    // Every typed field to its default, the built-in event texts, no tasks,
    // the starter entries of the URL list (in memory). Touches no file;
    // FileName is not changed.
    void LoadDefaults();
    // "* " lines about what the last LoadFromFile could not load (a list
    // that failed, filters that were skipped), ready for the profile's
    // display. Empty after a clean load.
    const std::vector<std::string>& LoadErrors() const { return loadErrors_; }

    // Only stores the path; nothing is opened or written.
    void SetFileName(const std::string& Path) { fileName_ = Path; }
    std::string GetFileName() const { return fileName_; }
    std::string GetProfilePath() const { return fileName_; }
    // Takes the INI object (made owner-only); nothing is written.
    void SetIniFile(std::unique_ptr<rtl::TIniFile> Ini);
    rtl::TIniFile* Ini() const { return ini_.get(); }
    // ReopenIniFile; True when a file is open afterwards.
    bool OpenIniFile();
    // An open INI object is released, and when FileName no longer exists
    // the profile stays without one. Otherwise a new one is opened on
    // FileName (the first write creates the file).
    void ReopenIniFile();

    // The display name of the profile (not stored in the profile file).
    const std::string& Name() const { return name_; }
    void SetName(const std::string& Value) { name_ = Value; }

    // Generic access by section and key. Without an open file the readers
    // give Default and the writers do nothing. A write reaches the file at
    // once (raises rtl::EIniFileException when it cannot).
    std::string ReadString(std::string_view Section, std::string_view Key, const std::string& Default) const;
    int32_t ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const;
    bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Key, int32_t Value);
    void WriteBool(const std::string& Section, const std::string& Key, bool Value);

    // A key of the key table, read with the table's default (a key whose
    // default is another key's value reads that key of this file).
    std::string ReadKey(const TKey<std::string>& Key) const { return ReadKeyString(Key.Row().Section, Key.Row().Key); }
    int32_t ReadKey(const TKey<int32_t>& Key) const { return ReadKeyInteger(Key.Row().Section, Key.Row().Key); }
    bool ReadKey(const TKey<bool>& Key) const { return ReadKeyBool(Key.Row().Section, Key.Row().Key); }
    // True when the open file holds the key.
    template <class T> bool Holds(const TKey<T>& Key) const { return Holds(Key.Row()); }
    // Writes a key of the table (nothing without an open file) and keeps
    // the typed field that holds it, if any, in step. A write that fails
    // raises and leaves the field unchanged.
    template <class T, class V>
        requires ProfileValueFor<T, std::remove_cvref_t<V>>
    void WriteKey(const TKey<T>& Key, V&& Value)
    {
        StoreKey(Key, T(std::forward<V>(Value)));
    }

    // The same by section and key, for keys whose section varies (the
    // default sections of the window kinds). Raise EProfileKeyError for a
    // key not in the table.
    std::string ReadKeyString(std::string_view Section, std::string_view Key) const;
    int32_t ReadKeyInteger(std::string_view Section, std::string_view Key) const;
    bool ReadKeyBool(std::string_view Section, std::string_view Key) const;

    // The lists the profile owns.
    TURLList& URLList() const { return *urlList_; }
    TIgnoreList& Ignores() const { return *ignores_; }
    TFilterList& Filters() const { return *filters_; }
    // The commands of [Tasks], run after logon; SaveTasks writes them.
    rtl::TStringList& Tasks() { return tasks_; }
    const rtl::TStringList& Tasks() const { return tasks_; }
    // The nick-list colour rules of [NLFilters], one per line.
    rtl::TStringList& NickListFilters() { return nickListFilters_; }
    const rtl::TStringList& NickListFilters() const { return nickListFilters_; }
    const TKelvarnText& EventTexts() const { return eventTexts_; }
    // In memory only; the text page writes [IRCStrings] itself.
    void SetEventTexts(const TKelvarnText& Value) { eventTexts_ = Value; }

    // Erases [Tasks] and writes each non-empty line of Tasks under its
    // index in Tasks. Nothing without an open file.
    void SaveTasks();
    // NickListFilters := the values of [NLFilters] in file order. Nothing
    // without an open file.
    void LoadNickListFilters();
    // [Fonts] Key, Default when it is missing or empty.
    std::string ReadFontText(const std::string& Key, const std::string& Default) const;
    // The font of [Fonts] Key, else of FallbackKey (when given), else of
    // [Fonts] Def. Raises rtl::EConvertError when the text has a fourth
    // field that is not a number.
    void ReadFontInfo(const std::string& Key, const std::string& FallbackKey, TFontInfo& Info) const;
    // False when the file's extension is listed in [EXTRAS] IgnoreExts
    // (without case, with or without its dot); True for a name without
    // extension or an empty list.
    bool IsFileTypeAllowed(const std::string& FileName) const;

    // The server list file of a stored [EXTRAS] ServerList value: the first
    // existing of ExecutableFolder + "Profiles/" + Value, ExecutableFolder +
    // Value, and Value itself (names found without case); empty when none.
    static std::string ResolveServerListFile(const std::string& Value);
    // The program's folder (the application's folder unless set, for tests).
    static std::string ExecutableFolder();
    // Empty returns to the application's folder.
    static void SetExecutableFolder(const std::string& Folder);

    // ---- typed fields, in declared order --------------------------------
    const std::string& Password() const { return password_; }
    const std::string& Nick() const { return nick_; }
    const std::string& AltNick() const { return altNick_; }
    const std::string& Server() const { return server_; }
    const std::string& QuitMessage() const { return quitMessage_; }
    int32_t Port() const { return port_; }
    const std::string& RealName() const { return realName_; }
    const std::string& Email() const { return email_; }
    const std::string& CommandChar() const { return commandChar_; }
    bool IgnoreListEnabled() const { return ignoreListEnabled_; }
    platform::TColor DefChanCol() const { return defChanCol_; }
    platform::TColor DefQueryCol() const { return defQueryCol_; }
    platform::TColor DefStatCol() const { return defStatCol_; }
    const std::string& LongDate() const { return longDate_; }
    const std::string& ShortDate() const { return shortDate_; }
    const std::string& TimeFormat() const { return timeFormat_; }
    bool UseUTC() const { return useUTC_; }
    bool TimeStamp() const { return timeStamp_; }
    // The stored text with one blank appended.
    const std::string& TimeStampText() const { return timeStampText_; }
    bool MultiLineEdit() const { return multiLineEdit_; }
    bool PrivateInActive() const { return privateInActive_; }
    bool AlwaysHighlight() const { return alwaysHighlight_; }
    // The resolved path (ResolveServerListFile); empty when none exists.
    const std::string& ServerListFile() const { return serverListFile_; }
    const std::string& ScriptFile() const { return scriptFile_; }
    bool UseScript() const { return useScript_; }
    bool ExtWhois() const { return extWhois_; }
    bool WinAnim() const { return winAnim_; }
    bool ShowChansOnCon() const { return showChansOnCon_; }
    bool ShowMOTD() const { return showMOTD_; }
    bool AskScriptLoad() const { return askScriptLoad_; }
    bool AutoConnect() const { return autoConnect_; }
    const std::string& UTCDateFormat() const { return utcDateFormat_; }
    const std::string& OnQueryDblClick() const { return onQueryDblClick_; }
    const std::string& OnChanDblClick() const { return onChanDblClick_; }
    const std::string& OnNickDblClick() const { return onNickDblClick_; }
    const std::string& OnStatusDblClick() const { return onStatusDblClick_; }
    bool UseAutoRecon() const { return useAutoRecon_; }
    int32_t AutoConDelay() const { return autoConDelay_; }
    int32_t AutoConNum() const { return autoConNum_; }
    bool UseIdent() const { return useIdent_; }
    bool ShowIdent() const { return showIdent_; }
    bool IdentOnCon() const { return identOnCon_; }
    const std::string& IdentUserID() const { return identUserID_; }
    const std::string& IdentSystem() const { return identSystem_; }
    int32_t IdentPort() const { return identPort_; }
    bool RejoinOnKick() const { return rejoinOnKick_; }
    int32_t RejoinOnKickDelay() const { return rejoinOnKickDelay_; }
    bool AutoJoinOnInvite() const { return autoJoinOnInvite_; }
    const std::string& Language() const { return language_; }
    const std::string& ScriptEditor() const { return scriptEditor_; }
    const std::string& DefFont() const { return defFont_; }
    const std::string& DefChanFont() const { return defChanFont_; }
    const std::string& DefQueryFont() const { return defQueryFont_; }
    const std::string& DefStatFont() const { return defStatFont_; }
    platform::TColor MsgColor() const { return msgColor_; }
    platform::TColor HighColor() const { return highColor_; }
    platform::TColor EventColor() const { return eventColor_; }
    bool AlwaysInTray() const { return alwaysInTray_; }
    bool StartMinToTray() const { return startMinToTray_; }
    bool AnimateOnAct() const { return animateOnAct_; }
    bool MinToTray() const { return minToTray_; }
    const std::string& FingerMessage() const { return fingerMessage_; }
    bool QueryMin() const { return queryMin_; }
    bool DCCChatMin() const { return dccChatMin_; }
    bool DCCFileMin() const { return dccFileMin_; }
    bool UseSocks() const { return useSocks_; }
    int32_t SockPort() const { return sockPort_; }
    int32_t SockProtocol() const { return sockProtocol_; }
    const std::string& SockID() const { return sockID_; }
    const std::string& SockPass() const { return sockPass_; }
    const std::string& SockHost() const { return sockHost_; }
    bool RestoreAway() const { return restoreAway_; }
    bool CloseOnRejoinBan() const { return closeOnRejoinBan_; }

    // The port field for this run only (the file keeps its key).
    void KeepPort(int32_t Value) { port_ = Value; }

    // Stores Value as given and writes it without leading and trailing
    // blanks (a write that fails raises and leaves the field unchanged).
    void SetTimeStampText(const std::string& Value);

private:
    // Every typed field from the open file (without one: the defaults).
    void LoadTypedFields();
    // Visit(key, field) for each typed field that holds its key's value as
    // it stands.
    template <class F> void ForEachField(F&& Visit);
    template <class T> void StoreKey(const TKey<T>& Key, const T& Value);
    bool Holds(const TProfileKey& Row) const;
    void LoadSectionValues(const char* Section, rtl::TStringList& List) const;
    // Runs one loading step; a failure is noted in LoadErrors.
    template <class F> bool GuardedStep(const char* What, F&& Step);

    // What the file holds for one key, and what the key readers made of it,
    // valid while the file's change stamp stays readStamp_.
    struct TCachedRead {
        std::string Section, Key;
        bool Present = false;
        std::string Value;
        bool Numeric = false; // Value reads as a number, Number
        int32_t Number = 0;
        bool HasString = false, HasInteger = false, HasBool = false;
        std::string KeyString;
        int32_t KeyInteger = 0;
        bool KeyBool = false;
    };
    // A slot of the open-addressed index over readCache_: in use while its
    // Epoch is readEpoch_, so a new epoch empties the index at once.
    struct TCacheSlot {
        uint64_t Hash = 0;
        uint64_t Epoch = 0;
        TCachedRead* Entry = nullptr; // in readCache_
    };
    // The entry of Section / Key, read from the file when new; null without
    // a file (or when the file changed while it was read).
    TCachedRead* CachedRead(std::string_view Section, std::string_view Key) const;
    // The slot of the index holding Hash in this epoch, else the free one
    // where it would go.
    size_t SlotOf(uint64_t Hash) const;
    // CachedRead's slow half: a new epoch when due, then the entry read
    // from the file (in place of another name's with this hash, if any).
    TCachedRead* LoadCachedRead(uint64_t Stamp, uint64_t Hash, std::string_view Section,
                                std::string_view Key) const;
    // The entry again after a key reader worked out a value with the cache
    // at Stamp; null when the file changed meanwhile (the value may be old).
    TCachedRead* CachedReadSince(uint64_t Stamp, std::string_view Section, std::string_view Key) const;
    std::string ReadKeyStringUncached(std::string_view Section, std::string_view Key) const;
    // A key reader's value from the cache, else Read's (kept when it may be).
    template <class T, class F>
    T KeyThroughCache(std::string_view Section, std::string_view Key, bool TCachedRead::*Has,
                      T TCachedRead::*Value, F&& Read) const;

    std::unique_ptr<rtl::TIniFile> ini_;
    mutable std::vector<TCacheSlot> cacheSlots_; // empty until the first read
    mutable std::deque<TCachedRead> readCache_;   // of this epoch; entries never move
    mutable uint64_t readEpoch_ = 1;
    mutable uint64_t readStamp_ = 0;
    std::unique_ptr<TURLList> urlList_;
    TKelvarnText eventTexts_;
    rtl::TStringList nickListFilters_;
    std::string name_;
    std::unique_ptr<TFilterList> filters_;
    std::string fileName_;
    std::unique_ptr<TIgnoreList> ignores_;
    rtl::TStringList tasks_;
    std::vector<std::string> loadErrors_;

    std::string password_;
    std::string nick_;
    std::string altNick_;
    std::string server_;
    std::string quitMessage_;
    int32_t port_ = 0;
    std::string realName_;
    std::string email_;
    std::string commandChar_;
    bool ignoreListEnabled_ = false;
    platform::TColor defChanCol_ = 0;
    platform::TColor defQueryCol_ = 0;
    platform::TColor defStatCol_ = 0;
    std::string longDate_;
    std::string shortDate_;
    std::string timeFormat_;
    bool useUTC_ = false;
    bool timeStamp_ = false;
    std::string timeStampText_;
    bool multiLineEdit_ = false;
    bool privateInActive_ = false;
    bool alwaysHighlight_ = false;
    std::string serverListFile_;
    std::string scriptFile_;
    bool useScript_ = false;
    bool extWhois_ = false;
    bool winAnim_ = false;
    bool showChansOnCon_ = false;
    bool showMOTD_ = false;
    bool askScriptLoad_ = false;
    bool autoConnect_ = false;
    std::string utcDateFormat_;
    std::string onQueryDblClick_;
    std::string onChanDblClick_;
    std::string onNickDblClick_;
    std::string onStatusDblClick_;
    bool useAutoRecon_ = false;
    int32_t autoConDelay_ = 0;
    int32_t autoConNum_ = 0;
    bool useIdent_ = false;
    bool showIdent_ = false;
    bool identOnCon_ = false;
    std::string identUserID_;
    std::string identSystem_;
    int32_t identPort_ = 0;
    bool rejoinOnKick_ = false;
    int32_t rejoinOnKickDelay_ = 0;
    bool autoJoinOnInvite_ = false;
    std::string language_;
    std::string scriptEditor_;
    std::string defFont_;
    std::string defChanFont_;
    std::string defQueryFont_;
    std::string defStatFont_;
    platform::TColor msgColor_ = 0;
    platform::TColor highColor_ = 0;
    platform::TColor eventColor_ = 0;
    bool alwaysInTray_ = false;
    bool startMinToTray_ = false;
    bool animateOnAct_ = false;
    bool minToTray_ = false;
    std::string fingerMessage_;
    bool queryMin_ = false;
    bool dccChatMin_ = false;
    bool dccFileMin_ = false;
    bool useSocks_ = false;
    int32_t sockPort_ = 0;
    int32_t sockProtocol_ = 0;
    std::string sockID_;
    std::string sockPass_;
    std::string sockHost_;
    bool restoreAway_ = false;
    bool closeOnRejoinBan_ = false;
};
