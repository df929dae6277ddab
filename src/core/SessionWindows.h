// What a session asks of the windows: its status window, its node in the
// server tree and its switch-bar button, the registry of its chat windows,
// the channel windows' nick lists and captions, and the main window's
// messages. The windows implement this and install it at start-up; while
// none is installed every call does nothing (and makes no window). Lines
// are printed through utils/Output.h, not here.
//
// Sessions, channels and windows are passed as pointers for the length of
// a call only; the windows keep no pointer to a session past
// RemoveServerNode.
#pragma once

#include <cstdint>
#include <string>

class TChannel;
class TServer;
class TWindow;
class TWindowlist;
namespace rtl {
class TStringList;
}

// The kind of a chat window, as the commands that act on the last one see it.
enum class TChatKind : uint8_t { None, Status, Channel, Query, DccChat };

// What the window commands do to a window of the session's registry.
enum class TWindowCommand : uint8_t { Close, Maximize, Minimize, Restore };

struct TLastChat {
    TChatKind Kind = TChatKind::None;
    std::string Target;       // channel, nick, or the status window's host
    TServer* Server = nullptr; // its session
};

class ISessionWindows {
public:
    virtual ~ISessionWindows() = default;

    // ---- the session's own windows ----------------------------------------
    // The registry of a new session's chat and transfer windows.
    virtual TWindowlist* CreateWindowList(TServer* Server) = 0;
    // Frees the registry with every entry (the session is ending).
    virtual void FreeWindowList(TServer* Server, TWindowlist* List) = 0;
    // Makes the session's status window (owned by the main window): its
    // target name Host, its session Server, its typed-line history loaded.
    virtual void CreateStatusWindow(TServer* Server) = 0;
    virtual bool HasStatusWindow(TServer* Server) = 0;
    virtual void SetStatusTarget(TServer* Server, const std::string& Name) = 0;
    virtual void SetStatusCaption(TServer* Server, const std::string& Caption) = 0;

    // ---- tree and switch bar ----------------------------------------------
    // The session's root node in the server tree (data the session) and the
    // notify tree's node text.
    virtual void AddServerNode(TServer* Server, const std::string& Text) = 0;
    // The session's switch-bar button (pressed, grouped under Host).
    virtual void AddServerButton(TServer* Server, const std::string& Host) = 0;
    // Tree node, notify node, button caption and group become Host.
    virtual void UpdateServerCaption(TServer* Server, const std::string& Host) = 0;
    // The session is ending: its button goes, its tree node is freed and
    // the status window forgets the session.
    virtual void RemoveServerNode(TServer* Server) = 0;

    // ---- channel windows --------------------------------------------------
    // The window of a newly joined channel, found or added in the session's
    // registry, linked to Channel, named after it and set up without its
    // node and button. Null when no window could be made.
    virtual TWindow* AddChannelWindow(TServer* Server, TChannel* Channel) = 0;
    // Frees the channel's window entry (the channel record is going).
    virtual void FreeChannelWindow(TServer* Server, TChannel* Channel, TWindow* Window) = 0;
    // Refreshes the channel window's caption.
    virtual void UpdateCaption(TWindow* Window) = 0;
    // The nick list of a channel window. Levels: owner 0, op 1, subop 2,
    // voice 3, none 4.
    virtual void NickListAdd(TWindow* Window, const std::string& Nick) = 0;
    virtual void NickListRemove(TWindow* Window, const std::string& Nick) = 0;
    virtual void NickListChange(TWindow* Window, const std::string& OldNick,
                                const std::string& NewNick) = 0;
    virtual void NickListSetLevel(TWindow* Window, const std::string& Nick, int Level) = 0;
    // The channel's names list is complete: the nick list is rebuilt from
    // the members. (Default: nothing, for window sides without nick lists.)
    virtual void FillNickList(TWindow* Window) {}
    // The members' nick colours are taken again from the profile's
    // nick-list colour rules (after WHO told who is away or an operator).
    // (Default: nothing.)
    virtual void RecolourNickList(TWindow* Window) {}
    // The first complete names list: the window gets its tree node and
    // switch-bar button. (Default: nothing.)
    virtual void CompleteChannelWindow(TWindow* Window) {}

    // ---- other windows of the session -------------------------------------
    // Opens (and activates) the query window of Nick.
    virtual void OpenQueryWindow(TServer* Server, const std::string& Nick) = 0;
    // The session has a (non DCC-chat) window of that name. (Default: none.)
    virtual bool HasWindow(TServer* Server, const std::string& Name) { return false; }
    // The query window of Nick, opened when there is none (brought up only
    // when Activate), gets Caption; true when it was opened here.
    virtual bool ShowQueryWindow(TServer* Server, const std::string& Nick,
                                 const std::string& Caption, bool Activate)
    {
        return false;
    }
    // The window named OldName becomes NewName: its caption (NewName and
    // UserHost), target, tree node and switch-bar button; the bar is sorted.
    virtual void RenameWindow(TServer* Server, const std::string& OldName,
                              const std::string& NewName, const std::string& UserHost)
    {
    }
    // The session of the active chat window; null when none.
    virtual TServer* ActiveServer() { return nullptr; }
    // The target name of the active chat window; empty when none.
    virtual std::string ActiveTargetName() { return {}; }
    // The chat window that was active last: its kind, target name and
    // session. (Default: none.)
    virtual TLastChat LastChatWindow() { return {}; }
    // The target name of the chat window that was active last, and whether
    // it is the status window of Server.
    virtual std::string LastChatTarget(TServer* Server, bool& IsStatus)
    {
        const TLastChat last = LastChatWindow();
        IsStatus = last.Kind == TChatKind::Status && last.Server == Server;
        return last.Target;
    }
    // The line just typed in the last chat window leaves its input history
    // (it carried a secret). (Default: nothing.)
    virtual void ForgetLastLine() {}
    // Text goes through the DCC chat window of Nick as if typed there (the
    // window shows it); false when there is no such window.
    virtual bool SendDccChatText(TServer* Server, const std::string& Nick, const std::string& Text)
    {
        return false;
    }
    // Text goes to the active window's target as if typed there.
    virtual void SayText(const std::string& Text) {}
    // The Properties dialog of a channel of Server.
    virtual void ShowChannelProperties(TServer* Server, const std::string& Channel) {}
    // The channel window's caption flashes the topic, or scrolls it.
    virtual void AnimateTopic(TServer* Server, const std::string& Channel, bool Scroll) {}
    // The main window's channel-list command.
    virtual void ListChannels() {}
    // A new session on Host (with ProfileName's profile when not empty),
    // connected at once.
    virtual void ConnectServer(const std::string& Host, const std::string& Port,
                               const std::string& ProfileName, const std::string& Password)
    {
    }
    // Asks Yes or No (No by itself after a while) before a listing of the
    // whole network; AskNext is the "&Ask Next Time" box, in and out.
    virtual bool ConfirmLongListing(const std::string& Text, bool& AskNext) { return false; }
    // Both nicks are taken: the input line of the last chat window (or of
    // the session's status window) gets "/nick " for the user to finish.
    virtual void PromptForNick(TServer* Server) {}
    // The main window's nick pane shows Nick.
    virtual void ShowOwnNick(const std::string& Nick) {}
    // The links listing is complete (Lines: "364: " and the reply); true
    // when a window shows it. (Default: false, the lines are printed.)
    virtual bool ShowLinks(TServer* Server, const rtl::TStringList& Lines) { return false; }
    // The channel listing (LIST) of Server: its start, each entry (false
    // when no channel list window takes it: the caller prints it) and its
    // end. (Default: no window.)
    virtual void ListStarted(TServer* Server) {}
    virtual bool ListEntry(TServer* Server, const std::string& Channel, int32_t Users,
                           const std::string& Topic)
    {
        return false;
    }
    virtual void ListEnded(TServer* Server) {}
    // A ban-list entry ("mask setter time") and the end of Channel's ban
    // list; true when a properties dialog waiting for it takes it.
    virtual bool BanListEntry(TServer* Server, const std::string& Channel, const std::string& Line)
    {
        return false;
    }
    virtual bool BanListEnded(TServer* Server, const std::string& Channel) { return false; }
    // Server's connection closed (it may connect again later).
    virtual void ConnectionClosed(TServer* Server) {}
    // Sends Line over the DCC chat with Nick when its window exists.
    virtual void SendDccChatLine(TServer* Server, const std::string& Nick,
                                 const std::string& Line) = 0;

    // ---- what the client and window commands ask ----------------------------
    // Each gives false when the window side does not offer it (yet); the
    // command then says so.
    // The main window closes as by its close box.
    virtual bool CloseMainWindow() { return false; }
    // The options dialog on Page (-1: the page shown last).
    virtual bool ShowOptions(int Page) { return false; }
    // The console of the last chat window, or of every chat window, is emptied.
    virtual bool ClearLastChat() { return false; }
    virtual bool ClearAllConsoles() { return false; }
    // Closes, maximises, minimises or restores the window(s) of the
    // session's registry that Name gives ("-m", "-c", "=nick", a name ...).
    virtual bool ShowWindowAs(TServer* Server, TWindowCommand Command, const std::string& Name)
    {
        return false;
    }
    // The main window arranges its chat windows tiled, else cascaded.
    virtual bool ArrangeWindows(bool Tile) { return false; }
    // Line Line (0-based; a line out of range is left alone) of the nick
    // list of the channel window Window gets Fore on Back (colour values).
    virtual bool SetNickListColours(TServer* Server, const std::string& Window, int32_t Fore,
                                    int Line, int32_t Back)
    {
        return false;
    }
    // The handle-table ids of the main window and of the last chat window
    // (0: none), handed to a library the dll command calls.
    virtual int32_t MainWindowHandle() { return 0; }
    virtual int32_t LastChatHandle() { return 0; }

    // ---- the main window --------------------------------------------------
    // The session logged on (rejoin the open channel windows, run the
    // profile's commands).
    virtual void PostLoggedOn(TServer* Server) = 0;
    // Show the favourite channels.
    virtual void PostShowFavourites(TServer* Server) = 0;
};

// Installs the window side (nullptr removes it); returns the one it replaces.
ISessionWindows* SetSessionWindows(ISessionWindows* Windows);
ISessionWindows* SessionWindows();
