/*
 * Implements the functions that plug-ins call through the host table. Every slot but Reserved runs
 * its body inside Guarded, which turns away other threads and keeps exceptions from crossing into
 * plug-in code. Connections are passed as ids and looked up afresh on each call, and returned
 * texts live in storage kept here, because the pointer must outlast the call. InitPluginMethods
 * fills the table, and ForgetPluginEntries drops the commands and buttons a plug-in has added.
 */
#include "extension/PluginMethods.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <unordered_map>

#include "core/IRCCommands.h"
#include "core/IRCSocket.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "extension/ExtensionHosts.h"
#include "extension/PluginCommands.h"
#include "extension/kelvButtons.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/Echoes.h"
#include "ui/FtmIRCSource.h"
#include "ui/MainWindowServices.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Output.h"

KvHostTable PluginHostTable{};

namespace {

constexpr const char* EmptyText = "";
constexpr const char* FallbackFontName = "MS Sans Serif";

std::string g_shared;                                  // the shared result buffer
std::unordered_map<int32_t, std::string> g_serverHosts; // slot 2's copies

// Whether the call comes on the client's main thread (the only one the
// client's objects may be used on).
bool OnMainThread()
{
    // With no application object yet the answer is false, so the guarded slots do nothing that
    // early.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs a slot's body; what it raises is reported and gives Empty. A call
// from another thread does nothing and gives Empty.
template <class R, class F>
R Guarded(R empty, F&& f) noexcept
{
    if (!OnMainThread())
        return empty;
    try {
        return f();
    } catch (...) {
        // Reporting may throw as well. Since the function is noexcept, an exception leaving it
        // would end the program, so this second one is swallowed.
        try {
            rtl::Application.HandleException(std::current_exception());
        } catch (...) {
        }
        return empty;
    }
}
template <class F>
void Guarded(F&& f) noexcept
{
    // Lends the body a dummy int result so that the version above does all the work.
    Guarded(0, [&] {
        f();
        return 0;
    });
}

// Null from a plug-in becomes empty text; building a std::string straight from a null pointer is
// undefined.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

const char* Shared(const std::string& text)
{
    // While the text fits the capacity, an earlier answer's pointer stays valid but shows the new
    // text. A longer text moves the buffer and leaves that pointer dangling.
    g_shared.assign(text);
    return g_shared.c_str();
}
// Empty answers are the constant, not the buffer.
const char* SharedOrEmpty(const std::string& text) { return text.empty() ? EmptyText : Shared(text); }

// Ids of 0 or below and a missing server list count as no connection, so callers need only test
// for null.
TServer* ServerOf(int32_t id) { return id > 0 && AllServers ? AllServers->FindServer(id) : nullptr; }

void SendIfConnected(TServer* server, const std::string& line)
{
    if (server && server->IsConnected())
        server->SendLine(line);
}

// ---- the slots, in table order ---------------------------------------------------

void SendRaw(int32_t Server, const char* Line, int16_t ToAll)
{
    Guarded([&] {
        // Plug-in texts are converted inside the guarded body, here and in the other slots, so
        // that a failed allocation is caught too.
        const std::string line = Text(Line);
        if (!ToAll) {
            SendIfConnected(ServerOf(Server), line);
            return;
        }
        // Each send may pump: the sessions are taken by id first.
        std::vector<int32_t> ids;
        for (int i = 0; AllServers && i < AllServers->Count(); ++i)
            ids.push_back(AllServers->GetServer(i)->Handle());
        // Each id is looked up again just before its send: a connection freed during an earlier
        // send gives null and is skipped, and one added meanwhile gets nothing.
        for (const int32_t id : ids)
            SendIfConnected(ServerOf(id), line);
    });
}

void SetStatusTextSlot(const char* Text_) { Guarded([&] { SetStatusText(Text(Text_)); }); }

const char* GetServerHost(int32_t Server)
{
    // The sweep runs only when there are more copies than connections. With 2 connections and 3
    // copies, at least one copy must belong to a connection that is gone. Until then a stale copy
    // may stay.
    return Guarded(EmptyText, [&]() -> const char* {
        TServer* server = ServerOf(Server);
        if (!server)
            return EmptyText;
        // Copies of connections that are gone go first.
        if (AllServers && g_serverHosts.size() > std::size_t(AllServers->Count()))
            std::erase_if(g_serverHosts, [](const auto& entry) { return !ServerOf(entry.first); });
        // References to unordered_map elements survive a rehash, so adding a copy for one
        // connection does not disturb the pointers already given out for others.
        std::string& copy = g_serverHosts[Server];
        copy = server->Host;
        return copy.c_str();
    });
}

void RegisterCommand(const char* Name, KvCommandCallback Callback)
{
    Guarded([&] { RegisterPluginCommand(Text(Name), Callback); });
}

const char* GetMainFontName()
{
    return Guarded(EmptyText, [] {
        const QFont font = MainWindowServices() ? MainWindowServices()->Font() : QFont();
        return Shared(rtl::FromQString(font.family()));
    });
}

const char* GetDefaultFontName()
{
    // The fallback name also answers a refused or failed call, so this slot never gives empty
    // text.
    return Guarded(FallbackFontName, [] { return IsFontInstalled("Verdana") ? Shared("Verdana") : FallbackFontName; });
}

void EchoActiveSlot(const char* Text_, int32_t LineType)
{
    Guarded([&] {
        // Only the low byte counts, so 257 acts as 1; a kind beyond ltSnippet is printed as
        // ltNormal.
        const uint8_t kind = uint8_t(LineType & 0xFF);
        EchoActive(Text(Text_), kind <= ltSnippet ? TLineType(kind) : ltNormal);
    });
}

void ShowUsage(const char* Name, const char* Usage)
{
    Guarded([&] { EchoCommandUsage(Text(Name), Text(Usage)); });
}

// Holds its place in the table so that the slots after it keep their positions.
int32_t Reserved() { return -1; }

int32_t GetServerState(int32_t Server)
{
    // -1 stands both for an id without a connection and for any state other than the two named
    // below.
    return Guarded(int32_t(-1), [&] {
        TServer* server = ServerOf(Server);
        if (!server)
            return int32_t(-1);
        switch (server->State()) {
        case csDisconnected: return int32_t(0);
        case csConnecting: return int32_t(1);
        default: return int32_t(-1);
        }
    });
}

const char* GetMainCaption()
{
    return Guarded(EmptyText, [] {
        TMainWindowServices* main = MainWindowServices();
        return Shared(main ? rtl::FromQString(main->Title()) : "");
    });
}

void SetMainCaption(const char* Text_)
{
    Guarded([&] {
        const std::string caption = Text(Text_);
        if (TMainWindowServices* main = MainWindowServices())
            main->SetTitle(rtl::ToQString(caption));
        // Set even when there is no main window to take the caption.
        rtl::Application.Title = caption;
    });
}

int32_t AddToolbarButton(KvButtonClick OnClick, KvButtonMenu OnMenu, const char* Caption, const char* Hint,
                         const void* Bitmap, int32_t* Menu, int16_t DropdownCombo, int16_t DropdownArrow,
                         int32_t /*Reserved*/)
{
    return Guarded(int32_t(0), [&] {
        // The button is filed under the plug-in whose call is running, which is how
        // ForgetPluginEntries finds it later. Outside such a call nothing is added and the answer
        // is 0, as it is when there is no button list.
        const TPluginRec* plugin = TPluginRec::Calling();
        TkelvButtonList* list = ExtensionHosts() ? ExtensionHosts()->ButtonList() : nullptr;
        if (!plugin || !list)
            return int32_t(0);
        TkelvButton* button = list->Add(plugin, OnClick, OnMenu, Text(Caption), Text(Hint), Bitmap, Menu,
                                        DropdownCombo != 0, DropdownArrow != 0, 0);
        if (!button) {
            EchoActive("* Plugin " + rtl::ExtractFileName(plugin->FileName) + ": too many toolbar buttons", ltError);
            return int32_t(0);
        }
        return button->ID;
    });
}

void UnregisterCommand(const char* Name)
{
    Guarded([&] { UnregisterPluginCommand(Text(Name)); });
}

void SetButtonHint(int32_t ID, const char* Text_)
{
    Guarded([&] {
        if (TkelvButtonList* list = ExtensionHosts() ? ExtensionHosts()->ButtonList() : nullptr)
            list->SetHint(ID, Text(Text_));
    });
}

const char* GetMainIniFile()
{
    return Guarded(EmptyText, [] {
        // Takes the program's own path and swaps the extension: client.exe gives client.ini in the
        // same folder.
        return Shared(rtl::ChangeFileExt(rtl::FromQString(QCoreApplication::applicationFilePath()), ".ini"));
    });
}

void RemoveToolbarButton(int32_t ID)
{
    Guarded([&] {
        if (TkelvButtonList* list = ExtensionHosts() ? ExtensionHosts()->ButtonList() : nullptr)
            list->RemoveButton(ID);
    });
}

const char* GetActiveProfileFile()
{
    return Guarded(EmptyText, [] {
        // Follows the active connection's profile, whereas GetCurrentProfileFile needs no
        // connection at all.
        TServer* server = MainWindowServices() ? FindActiveServer() : nullptr;
        TUserProfile* profile = server ? server->GetProfile() : nullptr;
        return profile ? SharedOrEmpty(profile->GetFileName()) : EmptyText;
    });
}

const char* GetCurrentProfileFile()
{
    return Guarded(EmptyText, [] {
        TUserProfile* profile = CurrentProfile();
        return profile ? SharedOrEmpty(profile->GetFileName()) : EmptyText;
    });
}

const char* GetActiveWindowName()
{
    return Guarded(EmptyText, [] {
        TMainWindowServices* main = MainWindowServices();
        // qobject_cast gives null both for no active child and for a window of another class, so
        // either case answers empty text.
        auto* chat = main ? qobject_cast<TFtmIRC*>(main->ActiveChild()) : nullptr;
        return chat ? SharedOrEmpty(chat->Name) : EmptyText;
    });
}

void SendPrivMsg(int32_t Server, const char* Target, const char* Text_)
{
    Guarded([&] {
        // An IRC message ends at a line break, so the text passes through FirstLineOf first. An
        // unknown or unconnected id sends nothing, and the plug-in is not told.
        if (TServer* server = ServerOf(Server); server && server->IsConnected())
            commands::SendMessagePieces(server, "PRIVMSG", Text(Target), FirstLineOf(Text(Text_)));
    });
}

int32_t GetActiveServer()
{
    return Guarded(int32_t(0), [] {
        TServer* server = MainWindowServices() ? FindActiveServer() : nullptr;
        // 0 means no active connection, and ServerOf treats 0 as none, so the answer can be handed
        // to other slots unchecked.
        return server ? server->Handle() : int32_t(0);
    });
}

const char* GetServerNick(int32_t Server)
{
    return Guarded(EmptyText, [&] {
        TServer* server = ServerOf(Server);
        TUserProfile* profile = server ? server->GetProfile() : nullptr;
        return profile ? SharedOrEmpty(profile->Nick()) : EmptyText;
    });
}

void ExecuteLine(int32_t Server, const char* Line)
{
    Guarded([&] {
        // A line runs on a connection; the built-in commands expect one.
        if (TServer* server = ServerOf(Server))
            ExecuteCommand(server, Text(Line));
    });
}

const char* GetServerChannels(int32_t Server)
{
    return Guarded(EmptyText, [&] {
        TServer* server = ServerOf(Server);
        if (!server || !server->Channels)
            return EmptyText;
        std::string names;
        // Every name is followed by a line break, the last one included: two channels give
        // "#a\r\n#b\r\n".
        for (int i = 0; i < server->Channels->Count(); ++i)
            names += server->Channels->Items(i)->Name + "\r\n";
        return SharedOrEmpty(names);
    });
}

// The menu of a button the calling plug-in added; null for any other.
TkelvButton* CallersMenu(int32_t Menu)
{
    // A menu handle is looked up whoever made it, so the button's plug-in is then compared with
    // the caller; that keeps one plug-in from changing another's menu.
    const TPluginRec* plugin = TPluginRec::Calling();
    TkelvButton* button = plugin ? TkelvButtonList::FindAnyMenu(Menu) : nullptr;
    return button && button->Plugin() == plugin ? button : nullptr;
}

int32_t AddMenuItem(int32_t Menu, const char* Caption, int32_t Item, int32_t Flags, KvMenuItemClick OnClick)
{
    return Guarded(int32_t(0), [&] {
        TkelvButton* button = CallersMenu(Menu);
        if (!button)
            return int32_t(0);
        const int32_t at = button->AddMenuItem(Text(Caption), Item, Flags, OnClick);
        // ReportMenuFull is asked only after an add has failed, and it decides whether the message
        // is shown.
        if (!at && button->ReportMenuFull())
            EchoActive("* Plugin " + rtl::ExtractFileName(button->Plugin()->FileName) + ": too many menu items",
                       ltError);
        return at;
    });
}

int32_t ClearMenu(int32_t Menu)
{
    return Guarded(int32_t(0), [&] {
        TkelvButton* button = CallersMenu(Menu);
        if (!button)
            return int32_t(0);
        // 1 tells the plug-in that the menu was its own and has been emptied; 0 means no such
        // menu.
        button->ClearMenu();
        return int32_t(1);
    });
}

} // namespace

void InitPluginMethods()
{
    // Texts of up to 1024 bytes then fit without moving the buffer.
    g_shared.reserve(1024);
    // The functions are matched to slots by position, counted from 0, so GetServerHost is slot 2
    // and ClearMenu slot 26. A new one belongs at the end, as anything inserted earlier shifts the
    // slots plug-ins already call. The compiler does not catch a swap of two with the same
    // signature, such as GetMainFontName and GetMainCaption.
    PluginHostTable = KvHostTable{
        SendRaw,          SetStatusTextSlot,   GetServerHost,     RegisterCommand,     GetMainFontName,
        GetDefaultFontName, EchoActiveSlot,    ShowUsage,         Reserved,            GetServerState,
        GetMainCaption,   SetMainCaption,      AddToolbarButton,  UnregisterCommand,   SetButtonHint,
        GetMainIniFile,   RemoveToolbarButton, GetActiveProfileFile, GetCurrentProfileFile, GetActiveWindowName,
        SendPrivMsg,      GetActiveServer,     GetServerNick,     ExecuteLine,         GetServerChannels,
        AddMenuItem,      ClearMenu};
}

void ClearPluginMethods() { PluginHostTable = KvHostTable{}; }

const char* SharedResultBuffer() { return g_shared.c_str(); }

// Has to run before the plug-in's library is closed, because the entries hold callbacks into its
// code. The command list may be null by then.
void ForgetPluginEntries(const TPluginRec* Plugin)
{
    if (PluginCommandList)
        PluginCommandList->RemovePlugin(Plugin);
    // Walks all live button lists instead of asking ExtensionHosts, which may have none installed
    // while the main window is being made or ended.
    for (TkelvButtonList* list : TkelvButtonList::LiveLists())
        list->RemovePlugin(Plugin);
}
