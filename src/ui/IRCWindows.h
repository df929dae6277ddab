// The registry of a session's chat and transfer windows (TWindowlist of
// TWindow entries: channel, query, DCC-chat and DCC-file windows) with their
// tree nodes and switch-bar buttons, the channel caption and its
// animations, the nick-list fill, the close/maximise/minimise/restore
// routines by name, and TSessionWindows, the window side the sessions call.
//
// Every entry lives no longer than its session: the registry is freed with
// the session, and query and DCC-chat windows close with it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/SessionWindows.h"
#include "platform/Colors.h"
#include "rtl/FoldedHash.h"
#include "rtl/System.h"

class QTreeWidgetItem;
class TChanUser;
class TChannel;
class TDccSocket;
class TFrontObject;
class TFtmIRC;
class TServer;
class TWindowlist;
struct TSwitchButton;

// The server tree keeps its nodes in the order of their text (compared
// with case) itself, each put in its place: Qt's sorting is off.
bool NodeBefore(const QTreeWidgetItem* A, const QTreeWidgetItem* B);
// Where Node goes among Count siblings (At(i) the i-th), after any of the
// same text.
template <class At>
int SortedNodePlace(int Count, At at, const QTreeWidgetItem* Node)
{
    int low = 0, high = Count;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (NodeBefore(Node, at(mid)))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}
// Moves Node into its place after its text changed.
void PlaceNode(QTreeWidgetItem* Node);

enum TWindowKind : uint8_t { wkChannel = 0, wkQuery = 1, wkDCCFile = 2, wkDCCChat = 3 };

// The tree data of a node: the entry (or the session) and its image number.
constexpr int NodeDataRole = Qt::UserRole;
constexpr int NodeImageRole = Qt::UserRole + 1;

// A DCC transfer window: the routing prints its lines into its session's
// status window.
class IDccFileForm {
public:
    virtual ~IDccFileForm() = default;
    virtual TServer* TransferServer() const = 0;
    // The partner's nick.
    virtual std::string TransferNick() const { return {}; }
};

class TWindow : public rtl::TObject {
    RTL_CLASS(TWindow, rtl::TObject)
public:
    // Each adds the entry to List and makes its form (a DCC-file entry gets
    // its transfer form from its maker).
    static TWindow* CreateChannel(TWindowlist* List);
    static TWindow* CreateQuery(TWindowlist* List);
    static TWindow* CreateDCCChat(TWindowlist* List);
    static TWindow* CreateDCCFile(TWindowlist* List);
    // Frees the node and the button, leaves the registry; a channel's form
    // goes too unless the channel is parting on its own, and a query or
    // DCC-chat form that is not closing already closes.
    ~TWindow() override;
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    TWindowlist* List = nullptr;
    std::string Name;
    TWindowKind Kind = wkChannel;
    TChannel* Channel = nullptr; // channel windows
    QPointer<TFtmIRC> Form;
    QPointer<QWidget> FileForm;  // DCC files
    TDccSocket* Socket = nullptr;
    std::string Nick;
    TServer* Server = nullptr;
    std::string Address;
    bool NeedsShow = false;
    int32_t Port = 0;
    QTreeWidgetItem* Node = nullptr; // owned
    int32_t ResumePosition = 0;
    TSwitchButton* Button = nullptr;
    uint8_t Direction = 0;       // DCC files: 1 receiving

    // Links the form; when Complete also the tree node and the button.
    void Setup(bool Complete);
    // Shows the window and brings it to the front.
    void Show();
    // The channel window's caption.
    void UpdateCaption();

private:
    friend class TWindowlist;
    explicit TWindow(TWindowlist* List);
    template <class Form>
    static TWindow* MakeChatEntry(TWindowlist* List, TWindowKind Kind);
    TFrontObject*& GroupNode() const;
    void AddNodeAndButton(const std::string& Text, int Image, const std::string& KindText, bool Down);

    uint64_t seq_ = 0;          // its place in the order of making
    std::string indexedName_;   // the name the registry finds it by
    bool indexed_ = false;
};

class TWindowlist : public rtl::TObject {
    RTL_CLASS(TWindowlist, rtl::TObject)
public:
    explicit TWindowlist(TServer* Server);
    // Frees every entry, always the first.
    ~TWindowlist() override;
    TWindowlist(const TWindowlist&) = delete;
    TWindowlist& operator=(const TWindowlist&) = delete;

    TServer* Server = nullptr;

    int Count() const { return int(items_.size()); }
    // Raises rtl::EListError outside the list.
    TWindow* GetWindow(int Index) const;
    // By name without case; DCC-chat entries are found by FindDCCChat only.
    TWindow* FindWindow(const std::string& Name) const;
    TWindow* FindOrAddChannel(const std::string& Name);
    TWindow* FindDCCFile(const std::string& Key) const;
    TWindow* FindDCCChat(const std::string& Nick) const;

    // Finds Window by its Name from now on (an entry is indexed when it is
    // set up; a renamed entry is indexed again).
    void IndexName(TWindow* Window);

    // "-s" the status window, "-m" every query, "-c" every DCC chat,
    // "=nick" that DCC chat, else the window of that name.
    void CloseWindow(const std::string& Arg);
    // A name with "." names the status window.
    void MaximizeWindow(const std::string& Name);
    void MinimizeWindow(const std::string& Name);
    void RestoreWindow(const std::string& Name);

private:
    friend class TWindow;
    void SysCommandTo(const std::string& Name, int Command);
    void UnindexName(TWindow* Window);
    // The first indexed entry of that name (any case) that Accept takes.
    template <class Accept>
    TWindow* FirstNamed(std::string_view Name, Accept accept) const;
    std::vector<TWindow*> items_;
    // Name (any case) -> the entries of that name other than DCC chats, in
    // the order they were made (which is the list's order).
    std::unordered_map<std::string, std::vector<TWindow*>, rtl::FoldedHash, rtl::FoldedEqual> byName_;
    uint64_t nextSeq_ = 0;
};

TWindow* FindDCCChatWindow(TWindowlist* List, const std::string& Nick, TDccSocket* Socket);

// ---- channel windows ----------------------------------------------------------
void AddChanUserToNickList(TWindow* Window, const TChanUser* Member, platform::TColor TextColour);
// The channel's members in member order; then the window comes up the
// first time.
void FillNickList(TWindow* Window);
// Every member's nick colour from the session profile's nick-list colour
// rules (none: the list's default colour).
void RecolourNickList(TWindow* Window);
// The caption animations: the topic flashes (eight changes, 400 ms apart)
// or scrolls away (200 ms a character), then stays. They run from timers
// and stop when the window or its entry goes.
void FlashWindowTopic(TWindow* Window);
void ScrollWindowTopic(TWindow* Window);

// ---- the window side of the sessions ------------------------------------------
class TSessionWindows : public ISessionWindows {
public:
    TWindowlist* CreateWindowList(TServer* Server) override;
    void FreeWindowList(TServer* Server, TWindowlist* List) override;
    void CreateStatusWindow(TServer* Server) override;
    bool HasStatusWindow(TServer* Server) override;
    void SetStatusTarget(TServer* Server, const std::string& Name) override;
    void SetStatusCaption(TServer* Server, const std::string& Caption) override;
    void AddServerNode(TServer* Server, const std::string& Text) override;
    void AddServerButton(TServer* Server, const std::string& Host) override;
    void UpdateServerCaption(TServer* Server, const std::string& Host) override;
    void RemoveServerNode(TServer* Server) override;
    TWindow* AddChannelWindow(TServer* Server, TChannel* Channel) override;
    void FreeChannelWindow(TServer* Server, TChannel* Channel, TWindow* Window) override;
    void UpdateCaption(TWindow* Window) override;
    void NickListAdd(TWindow* Window, const std::string& Nick) override;
    void NickListRemove(TWindow* Window, const std::string& Nick) override;
    void NickListChange(TWindow* Window, const std::string& OldNick,
                        const std::string& NewNick) override;
    void NickListSetLevel(TWindow* Window, const std::string& Nick, int Level) override;
    void FillNickList(TWindow* Window) override;
    void RecolourNickList(TWindow* Window) override;
    void CompleteChannelWindow(TWindow* Window) override;
    void OpenQueryWindow(TServer* Server, const std::string& Nick) override;
    bool HasWindow(TServer* Server, const std::string& Name) override;
    bool ShowQueryWindow(TServer* Server, const std::string& Nick, const std::string& Caption,
                         bool Activate) override;
    void RenameWindow(TServer* Server, const std::string& OldName, const std::string& NewName,
                      const std::string& UserHost) override;
    TServer* ActiveServer() override;
    std::string ActiveTargetName() override;
    void SendDccChatLine(TServer* Server, const std::string& Nick, const std::string& Line) override;
    // What the typed commands ask of the windows.
    TLastChat LastChatWindow() override;
    void ForgetLastLine() override;
    bool SendDccChatText(TServer* Server, const std::string& Nick, const std::string& Text) override;
    void SayText(const std::string& Text) override;
    void AnimateTopic(TServer* Server, const std::string& Channel, bool Scroll) override;
    bool ShowWindowAs(TServer* Server, TWindowCommand Command, const std::string& Name) override;
    void ConnectServer(const std::string& Host, const std::string& Port, const std::string& ProfileName,
                       const std::string& Password) override;
    bool ConfirmLongListing(const std::string& Text, bool& AskNext) override;
    void PostLoggedOn(TServer* Server) override;
    void PostShowFavourites(TServer* Server) override;
    void ShowOwnNick(const std::string& Nick) override;
    void PromptForNick(TServer* Server) override;
    bool ShowLinks(TServer* Server, const rtl::TStringList& Lines) override;
    void ListChannels() override;
    void ListStarted(TServer* Server) override;
    bool ListEntry(TServer* Server, const std::string& Channel, int32_t Users, const std::string& Topic) override;
    void ListEnded(TServer* Server) override;
    bool BanListEntry(TServer* Server, const std::string& Channel, const std::string& Line) override;
    bool BanListEnded(TServer* Server, const std::string& Channel) override;
    void ConnectionClosed(TServer* Server) override;
    void ShowChannelProperties(TServer* Server, const std::string& Channel) override;
    bool CloseMainWindow() override;
    bool ShowOptions(int Page) override;
    bool ClearLastChat() override;
    bool ClearAllConsoles() override;
    bool ArrangeWindows(bool Tile) override;
};

// A channel to join again, with its key (empty: none).
struct TRejoinChannel {
    std::string Name;
    std::string Key;
};
// The JOIN lines for Channels, in their order: the keyed ones first with
// their keys in the same order ("JOIN #a,#b ka,kb"), then the others; each
// line fits the protocol's 512 bytes with its CR LF (a name too long for
// any line goes alone).
std::vector<std::string> RejoinLines(const std::vector<TRejoinChannel>& Channels);

// The logon's rejoin: "* Attempting to rejoin..." in every channel window,
// the channel windows joined again (RejoinLines), then the profile's task
// commands.
void RejoinChannels(TServer* Server);

class TEchoes;

// The window side and the output routing, installed while it lives (the
// previous ones come back after it).
class TWindowServices {
public:
    TWindowServices();
    ~TWindowServices();
    TWindowServices(const TWindowServices&) = delete;
    TWindowServices& operator=(const TWindowServices&) = delete;

private:
    std::unique_ptr<TSessionWindows> windows_;
    std::unique_ptr<TEchoes> echoes_;
    std::unique_ptr<class TScriptContext> context_;
    std::unique_ptr<class TDccWindowSide> dcc_;
    std::unique_ptr<class IDccOffers> offers_;
    class IDccOffers* previousOffers_ = nullptr;
    ISessionWindows* previousWindows_;
    class IOutputRouting* previousRouting_;
    class IIdentifierContext* previousContext_;
    class IDccWindows* previousDcc_;
};
