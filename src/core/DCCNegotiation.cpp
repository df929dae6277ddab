// DCC negotiation: incoming CHAT, SEND, TSEND, RESUME and ACCEPT offers,
// the outgoing chat and file offers, and what the session does with the
// notifications of its DCC sockets.
#include <QPointer>

#include "core/DCC.h"
#include "core/ExtensionServices.h"
#include "core/FilterRules.h"
#include "core/IRCFuncs.h"
#include "core/ServerList.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "platform/Sound.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/Output.h"

#include "core/ServerList_Shared.h"

using namespace handlers;

namespace {

// A line about a DCC in the active window.
void Info(TServer&, const std::string& Text) { EchoActive(Text, ltInfo); }

// A line of a chat: its window, else the status window.
void ChatEcho(TServer& s, TDccSocket* Dcc, const std::string& Text, TLineType Kind)
{
    IDccWindows* w = DccWindows();
    if (w && Dcc->HasWindow)
        w->ChatLine(Dcc, Text, Kind);
    else
        EchoStatus(&s, "=" + Dcc->Nick + " " + Text, Kind);
}

// Without a window the text is dropped: unlike ChatEcho there is no fallback to the status window,
// so anything the user must see goes through Info instead.
void Status(TDccSocket* Dcc, const std::string& Text)
{
    if (IDccWindows* w = DccWindows(); w && Dcc->HasWindow)
        w->TransferStatus(Dcc, Text);
}

// Finds a session again when a dialog ends: null when it is gone.
TServer* SessionOf(TServerList* List, const std::weak_ptr<bool>& Alive, int32_t Id)
{
    // The token is tested before List is touched: List is a raw pointer kept while the dialog was
    // open, and is only used while the session is known to live.
    if (Alive.expired())
        return nullptr;
    // The program-wide list is searched first; the session's own list is the fallback when
    // AllServers is null or does not know the id.
    if (AllServers)
        if (TServer* s = AllServers->FindServer(Id))
            return s;
    return List ? List->FindServer(Id) : nullptr;
}

// Adds the mask and also switches the ignore list on, then saves it. Without a profile there is
// nowhere to keep the entry, so nothing happens and no line claims that the sender is ignored.
void IgnoreSender(TServer& s, const std::string& Nick, const std::string& UserHost)
{
    TUserProfile* p = s.GetProfile();
    if (!p)
        return;
    p->Ignores().AddIgnore(MakeMask(Nick + "!" + UserHost, 3), "");
    p->WriteKey(kIgnoreListEnabled, true);
    p->Ignores().SaveToFile();
    Info(s, "* " + Nick + " is now ignored");
}

// Listening is true for the offers made here, which wait on a port, and false for connections made
// to a peer. The reason of a refusal is printed here, so callers just return.
bool CheckCaps(TServer& s, const std::string& Nick, bool Listening)
{
    std::string why;
    if (DccListOf(s).MayOpen(Nick, Listening, why))
        return true;
    Info(s, why);
    return false;
}

// The window side to ask about an offer of Nick, the request counted;
// null when nobody can be asked or Nick has too many waiting.
IDccWindows* BeginRequest(TServer& s, const std::string& Nick)
{
    IDccWindows* w = DccWindows();
    std::string why;
    if (!w)
        return nullptr;
    // Asked before AddRequest, so a refused offer is not counted. After AddRequest the caller must
    // hand the dialog an Answered() callback with the same Nick, because that is where the count
    // goes down again.
    if (!DccListOf(s).MayAsk(Nick, why)) {
        Info(s, why);
        return nullptr;
    }
    DccListOf(s).AddRequest(Nick);
    return w;
}

// The answer of a request dialog: the session found again by its id (none:
// nothing happens), the request uncounted, "Ignore User" done; Then gets
// the rest.
TDccAnswerProc Answered(TServer& s, const std::string& Nick, const std::string& UserHost,
                        std::function<void(TServer&, const TDccAnswer&)> Then)
{
    // The callback keeps the list, the token and the id instead of a TServer reference: the dialog
    // can end after the session was freed, and a reference would dangle by then.
    TServerList* list = s.ServerList;
    const std::weak_ptr<bool> alive = s.AliveToken();
    const int32_t id = s.Handle();
    return [list, alive, id, Nick, UserHost, Then](const TDccAnswer& a) {
        TServer* server = SessionOf(list, alive, id);
        if (!server)
            return;
        // Done for whatever result the dialog gives. A result other than 5 or 1 declines the offer
        // without a line, but must still give the place in Nick's count back.
        DccListOf(*server).RemoveRequest(Nick);
        if (a.Result == 5)
            IgnoreSender(*server, Nick, UserHost);
        else if (a.Result == 1)
            Then(*server, a);
    };
}

// The own address as the number an offer carries; a line when there is none.
bool OwnAddressNumber(TServer& s, std::string& Number)
{
    std::string own;
    s.GetDccAddress(own);
    Number = EncodeDccAddress(own);
    if (!Number.empty())
        return true;
    Info(s, "* DCC: the own address \"" + own + "\" is not a resolved IPv4 address");
    return false;
}

void PortRange(TServer& s, int& Start, int& End)
{
    Start = ProfileInt(s, kDCCStartPort);
    End = ProfileInt(s, kDCCEndPort);
}

// ---- chats ------------------------------------------------------------------------

void AcceptChat(TServer& s, const std::string& Nick, const std::string& Address, int Port, bool Activate)
{
    // Checked at this point and not when the offer came in, because a dialog may have been open in
    // between and other connections may have used up the limit.
    if (!CheckCaps(s, Nick, false))
        return;
    auto owned = std::make_unique<TDccSocket>(&s, dkChat, Nick);
    owned->Address = Address;
    owned->Port = uint16_t(Port);
    TDccSocket* dcc = DccListOf(s).Add(std::move(owned));
    if (IDccWindows* w = DccWindows()) {
        // Set before any ChatEcho, which uses it to choose between the chat window and the status
        // window. DccClosed reads it too, to decide whether it has to release the socket itself.
        dcc->HasWindow = true;
        w->OpenChatWindow(&s, dcc, Activate);
    }
    ChatEcho(s, dcc, "* DCC Chat Session", ltJoin);
    ChatEcho(s, dcc, "Client: " + Nick + " (" + Address + ", Port " + std::to_string(Port) + ")", ltNormal);
    ChatEcho(s, dcc, "Acknowledging chat request...", ltCTCP);
    // Comes last, so that the notifications of the connection find the socket in the list, its
    // window open and the opening lines already printed.
    dcc->Connect();
}

void HandleChatOffer(TServer& s, const std::string& Nick, const std::string& UserHost, const TDccOffer& o)
{
    if (Ignored(s, Nick, UserHost, ikDccChat) || Ignored(s, Nick, UserHost, ikCtcp))
        return;
    // 1 drops the offer without a line, 0 asks the user, and any other value accepts at once. The
    // drop comes before the address check, so a refused kind of offer never prints a complaint.
    const int chatReq = ProfileInt(s, kDCCChatReq);
    if (chatReq == 1)
        return;
    if (o.Address.empty() || o.Port == 0) {
        Info(s, "* Ignoring DCC chat from " + Nick + ": no valid address or port");
        return;
    }
    FlashWhenMinimised();
    TUserProfile* p = s.GetProfile();
    // Without a profile the window counts as minimised. AcceptChat takes the opposite, Activate,
    // hence the negation at both calls.
    const bool minimise = p ? p->DCCChatMin() : true;
    if (chatReq != 0) {
        AcceptChat(s, Nick, o.Address, o.Port, !minimise);
        return;
    }
    IDccWindows* w = BeginRequest(s, Nick);
    if (!w)
        return;
    TDccChatRequest r;
    r.ServerId = s.Handle();
    r.Nick = Nick;
    r.UserHost = UserHost;
    r.Minimize = minimise;
    // Copied out of the offer, since o is a reference to a local of HandleDccQuery that no longer
    // exists when the dialog is answered.
    const std::string address = o.Address;
    const int port = o.Port;
    w->AskChat(r, Answered(s, Nick, UserHost, [address, port, Nick](TServer& server, const TDccAnswer& a) {
        AcceptChat(server, Nick, address, port, !a.Minimize);
    }));
}

// ---- files ------------------------------------------------------------------------

struct TGetPlan {
    std::string Nick, Address, FileName;
    int Port = 0;
    int64_t Size = 0;
    bool Turbo = false;
    std::string Folder, Sub; // a received name in the download folder
    // When set, it wins over Folder, Sub and FileName as the place to write; FileName is then only
    // the name that lines and windows show.
    std::string Path;        // or a path the user chose
    bool Resume = false;
    bool Activate = false;
};

// Turns a finished plan into a socket in the list. A plain get connects at once; a resume sends
// its request and stops there, and HandleAccept makes the connection when the peer agrees.
void StartGet(TServer& s, const TGetPlan& g)
{
    if (!CheckCaps(s, g.Nick, false))
        return;
    // A resume opens the file it continues; a new file is only made when
    // its first bytes arrive, so an offer that never connects leaves none.
    auto open = [g](std::string& error) {
        // The plan is captured by value because the socket keeps this function in OpenStream and
        // may call it long after the caller's plan is gone.
        return g.Path.empty() ? TDccFile::OpenInFolder(g.Folder, g.Sub, g.FileName, g.Resume, error)
                              : TDccFile::OpenPath(g.Path, g.Resume, error);
    };
    std::string error;
    std::unique_ptr<TDccFile> file;
    // For a new file the target is only checked, so a bad folder or name is refused before a
    // socket exists; for a resume the opened file itself is the check. Either way error holds the
    // reason.
    const bool ok = g.Resume ? (file = open(error)) != nullptr
                    : g.Path.empty() ? TDccFile::CheckInFolder(g.Folder, g.Sub, g.FileName, error)
                                     : TDccFile::CheckPath(g.Path, error);
    if (!ok) {
        Info(s, "* DCC get of " + g.FileName + " from " + g.Nick + " refused: " + error);
        return;
    }
    auto owned = std::make_unique<TDccSocket>(&s, dkGet, g.Nick);
    // The raw pointer stays good after the move into the list below, since only the ownership
    // moves, not the object.
    TDccSocket* dcc = owned.get();
    dcc->Turbo = g.Turbo;
    dcc->Expected = g.Size;
    dcc->Address = g.Address;
    dcc->Port = uint16_t(g.Port);
    dcc->FileName = g.FileName;
    if (file) {
        dcc->Path = file->Path();
        // The position of the opened file is the count of bytes already here, and so the offset
        // the resume asks for.
        dcc->BytesDone = file->Position();
        dcc->Stream = std::move(file);
    } else {
        dcc->Path = g.Path.empty() ? TDccFile::PathInFolder(g.Folder, g.Sub, g.FileName) : g.Path;
        dcc->OpenStream = std::move(open);
    }
    DccListOf(s).Add(std::move(owned));
    if (IDccWindows* w = DccWindows()) {
        dcc->HasWindow = true;
        w->OpenFileWindow(&s, dcc, g.Activate);
    }
    // A resume that finds nothing to continue (position 0) falls through and connects like a plain
    // get.
    if (g.Resume && dcc->BytesDone > 0) {
        // AwaitingAccept and ResumePosition are what HandleAccept compares an answer with, so both
        // are set before the request goes out. The expiry limits the wait for a peer that never
        // answers.
        dcc->AwaitingAccept = true;
        dcc->ResumePosition = dcc->BytesDone;
        dcc->StartExpiry(DccListOf(s).ListenTimeoutMs);
        // With 4000 bytes here and port 5000 this sends "RESUME file.ext 5000 4000 T". The file
        // name is a fixed word, as transfers are matched by nick and port: HandleResume and
        // HandleAccept do not read the name.
        s.SendCtcp(g.Nick, "DCC", "RESUME file.ext " + std::to_string(g.Port) + " " +
                                      std::to_string(dcc->BytesDone) + " T");
        if (IDccWindows* w = DccWindows(); w && dcc->HasWindow)
            w->TransferProgress(dcc);
        Status(dcc, "Requesting resume from " + FormatByteSize(dcc->BytesDone) + "...");
        return;
    }
    dcc->Connect();
}

void HandleFileOffer(TServer& s, const std::string& Nick, const std::string& UserHost, const TDccOffer& o)
{
    if (Ignored(s, Nick, UserHost, ikDccFile) || Ignored(s, Nick, UserHost, ikCtcp))
        return;
    const int fileReq = ProfileInt(s, kDCCFileReq);
    if (fileReq == 1)
        return;
    // The name comes from the peer, so it is reduced to a usable one before it is checked, shown
    // or made part of a path.
    const std::string name = SafeReceivedFileName(o.Argument);
    if (name.empty()) {
        Info(s, "* Ignoring DCC send from " + Nick + ": no usable file name");
        return;
    }
    TUserProfile* p = s.GetProfile();
    if (p && !p->IsFileTypeAllowed(name)) {
        Info(s, "* Ignoring illegal file send from " + Nick + " (" + name + ")");
        return;
    }
    if (o.Address.empty() || o.Port == 0) {
        Info(s, "* Ignoring DCC send of " + name + " from " + Nick + ": no valid address or port");
        return;
    }
    // Tested early so that the user is not asked about a file that could not be fetched anyway;
    // StartGet tests again, as the count may have changed while the dialog was open.
    if (!CheckCaps(s, Nick, false))
        return;
    const std::string folder = DownloadsFolder.empty() ? std::string("./") : DownloadsFolder;
    if (o.SizeOutOfRange || o.Size > FileSystemCapacity(folder)) {
        Info(s, "* Ignoring DCC send of " + name + " from " + Nick + ": its size is more than the file system can hold");
        return;
    }
    FlashWhenMinimised();
    TGetPlan g;
    g.Nick = Nick;
    g.Address = o.Address;
    g.Port = o.Port;
    g.FileName = name;
    // A negative size counts as 0. Such an offer is never resumed, because no existing file can be
    // shorter than 0 bytes.
    g.Size = o.Size > 0 ? o.Size : 0;
    g.Turbo = o.Turbo;
    g.Folder = folder;
    if (!g.Folder.empty() && g.Folder.back() != '/')
        g.Folder += '/';
    // The nick is also text from the network, so it passes the same name filter before it becomes
    // a folder.
    if (ProfileBool(s, kDCCPathNick))
        g.Sub = SafeReceivedFileName(Nick);
    // "/dl/" with nick folder "bob" and name "a.txt" gives "/dl/bob/a.txt"; without the nick
    // folder "/dl/a.txt". The slash added to Folder above is what makes plain joining work.
    const std::string path = g.Folder + (g.Sub.empty() ? std::string() : g.Sub + "/") + name;
    const int64_t existing = ExistingFileSize(path);
    const int exists = ProfileInt(s, kDCCExists);
    const bool minimise = p ? p->DCCFileMin() : true;
    // 2 starts the get without asking, unless the file exists already (a size of 0 or more) and
    // kDCCExists is 2: then the user decides in the dialog.
    if (fileReq == 2 && !(existing >= 0 && exists == 2)) {
        // Resumes by itself only when a shorter, non-empty file is there. For an offer of 10000
        // bytes, 4000 bytes on disk are continued, while 0 or 10000 are not.
        g.Resume = existing > 0 && exists == 0 && existing < g.Size;
        g.Activate = !minimise;
        StartGet(s, g);
        return;
    }
    IDccWindows* w = BeginRequest(s, Nick);
    if (!w)
        return;
    TDccFileRequest r;
    r.ServerId = s.Handle();
    r.Nick = Nick;
    r.UserHost = UserHost;
    r.FileName = name;
    r.Path = path;
    r.Size = g.Size;
    r.ExistingSize = existing;
    r.Minimize = minimise;
    w->AskFile(r, Answered(s, Nick, UserHost, [g](TServer& server, const TDccAnswer& a) {
        TGetPlan plan = g;
        // The user's path, its file name made safe again.
        const size_t slash = a.Path.rfind('/');
        // "/tmp/a.txt" splits into "/tmp/" and "a.txt". A bare "a.txt" goes to the download folder
        // itself, without the folder for the nick.
        const std::string folder = slash == std::string::npos ? g.Folder : a.Path.substr(0, slash + 1);
        const std::string file = MakeSafeFileName(slash == std::string::npos ? a.Path : a.Path.substr(slash + 1));
        if (file.empty()) {
            Info(server, "* DCC get from " + g.Nick + " refused: no usable file name");
            return;
        }
        plan.Path = folder + file;
        plan.FileName = file;
        // Measured again, since the user may have chosen another path and the file may have
        // changed meanwhile. The wish to resume only counts when a shorter, non-empty file is
        // there.
        const int64_t there = ExistingFileSize(plan.Path);
        plan.Resume = a.Resume && there > 0 && there < plan.Size;
        plan.Activate = !a.Minimize;
        StartGet(server, plan);
    }));
}

// RESUME: the peer asks this sender to start at Position.
void HandleResume(TServer& s, const std::string& Nick, const TDccOffer& o)
{
    // The list finds a transfer by lower-case nick and port, as in "bob|5000", so the case in
    // which the peer's nick arrives does not matter.
    TDccSocket* dcc = DccListOf(s).FindTransfer(rtl::LowerCase(Nick) + "|" + std::to_string(o.Port));
    // One ACCEPT per transfer, however often it is asked.
    if (!dcc || dcc->Kind != dkSend || !dcc->IsListening() || dcc->ResumeAccepted)
        return;
    // Both ends are allowed: for a file of 10000 bytes, 0 and 10000 pass and 10001 is ignored.
    if (o.Position < 0 || o.Position > dcc->FileSize) {
        Info(s, "* DCC: ignoring a resume from " + Nick + " outside the file's size");
        return;
    }
    // Only noted here, as the peer has not connected yet; DccConnected moves the file to this
    // position.
    dcc->ResumePosition = o.Position;
    dcc->ResumeAccepted = true;
    s.SendCtcp(Nick, "DCC", "ACCEPT file.ext " + std::to_string(o.Port) + " " + std::to_string(o.Position) + " T");
}

// ACCEPT: the sender agreed to the resume this receiver asked for.
void HandleAccept(TServer& s, const std::string& Nick, const TDccOffer& o)
{
    if (o.Port == 0)
        return;
    TDccSocket* dcc = DccListOf(s).FindTransfer(rtl::LowerCase(Nick) + "|" + std::to_string(o.Port));
    // The position must be exactly the one asked for. If the sender started elsewhere, its bytes
    // would not fit the end of the part already on disk.
    if (!dcc || dcc->Kind != dkGet || !dcc->AwaitingAccept || o.Position != dcc->ResumePosition)
        return;
    // An answer without the flag keeps the mode that the original offer set.
    if (o.HasFlag)
        dcc->Turbo = o.Turbo;
    dcc->Connect();
}

} // namespace

void TServerList::HandleDccQuery(TServer* Server, const std::string& NickArg, const std::string& UserHostArg,
                                 const std::string& Params)
{
    if (!Server)
        return;
    TServer& s = *Server;
    const std::string nick = NickArg, userHost = UserHostArg;
    const TDccOffer o = ParseDccOffer(Params);
    // CHAT and SEND open something new and so need the user host for the ignore check; RESUME and
    // ACCEPT only act on a transfer already in the list. Other types are ignored without a line.
    if (o.Type == "CHAT")
        HandleChatOffer(s, nick, userHost, o);
    else if (o.Type == "SEND" || o.Type == "TSEND")
        HandleFileOffer(s, nick, userHost, o);
    else if (o.Type == "RESUME")
        HandleResume(s, nick, o);
    else if (o.Type == "ACCEPT")
        HandleAccept(s, nick, o);
}

// ---- outgoing offers ------------------------------------------------------------------

bool TServer::OfferDccChat(const std::string& Nick)
{
    std::string number;
    // Both checks print their own reason, and they run before a port is taken.
    if (!CheckCaps(*this, Nick, true) || !OwnAddressNumber(*this, number))
        return false;
    int start = 0, end = 0;
    PortRange(*this, start, end);
    auto owned = std::make_unique<TDccSocket>(this, dkChat, Nick);
    // Listening starts while the socket is still owned here: on failure it is simply destroyed and
    // the list never sees it.
    if (!owned->Listen(start, end)) {
        Info(*this, "* DCC: no free port from " + std::to_string(start) + " to " + std::to_string(end));
        return false;
    }
    TDccSocket* dcc = DccListOf(*this).Add(std::move(owned));
    dcc->StartExpiry(DccListOf(*this).ListenTimeoutMs);
    if (IDccWindows* w = DccWindows()) {
        dcc->HasWindow = true;
        w->OpenChatWindow(this, dcc, true);
    }
    // Sent only once the socket listens, because the peer may connect as soon as it reads the
    // offer, and because Port is the one Listen settled on.
    SendCtcp(Nick, "DCC", "CHAT chat " + number + " " + std::to_string(dcc->Port));
    ChatEcho(*this, dcc, "* DCC Chat Session with " + Nick, ltJoin);
    ChatEcho(*this, dcc, "Waiting for acknowledgement...", ltCTCP);
    return true;
}

bool TServer::OfferDccSend(const std::string& Nick, const std::string& FileName)
{
    std::string error;
    // Opened first, so that a missing or unreadable file is reported before limits, address and
    // ports are looked at. An early return below closes it again through the unique_ptr.
    std::unique_ptr<TDccFile> file = TDccFile::OpenForSend(FileName, error);
    if (!file) {
        Info(*this, "* DCC: cannot send " + FileName + ": " + error);
        return false;
    }
    std::string number;
    if (!CheckCaps(*this, Nick, true) || !OwnAddressNumber(*this, number))
        return false;
    int start = 0, end = 0;
    PortRange(*this, start, end);
    auto owned = std::make_unique<TDccSocket>(this, dkSend, Nick);
    if (!owned->Listen(start, end)) {
        Info(*this, "* DCC: no free port from " + std::to_string(start) + " to " + std::to_string(end));
        return false;
    }
    TDccSocket* dcc = owned.get();
    // Taken from the opened file. This is the size the offer states and the upper limit for a
    // resume position in HandleResume.
    dcc->FileSize = file->Size();
    dcc->Path = FileName;
    // The name the peer sees: no folder, no quote or reserved character.
    std::string name = MakeSafeFileName(TextAfterLastSlash(FileName));
    if (name.empty())
        name = "file";
    dcc->FileName = name;
    dcc->Stream = std::move(file);
    DccListOf(*this).Add(std::move(owned));
    dcc->StartExpiry(DccListOf(*this).ListenTimeoutMs);
    if (IDccWindows* w = DccWindows()) {
        dcc->HasWindow = true;
        w->OpenFileWindow(this, dcc, true);
    }
    std::string own;
    GetDccAddress(own);
    // The words of an offer are split at spaces, so a name with a space needs quotes: my file.txt
    // goes out as SEND "my file.txt" 3232235521 5000 10000. The notice for the human reader uses
    // the bare name.
    const std::string quoted = name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
    // The "T" flag (no acknowledgements) only when asked for: clients that
    // read the size as the offer's last word refuse an offer that ends in it.
    const bool turbo = ProfileBool(*this, kDCCTurbo);
    SendLine("NOTICE " + Nick + " :DCC Send " + name + " (" + FormatByteSize(dcc->FileSize) + ") [" + own +
             ", Port " + std::to_string(dcc->Port) + "]");
    SendCtcp(Nick, "DCC", "SEND " + quoted + " " + number + " " + std::to_string(dcc->Port) + " " +
                              std::to_string(dcc->FileSize) + (turbo ? " T" : ""));
    return true;
}

// ---- notifications ---------------------------------------------------------------------

void TServer::DccConnected(TDccSocket* Dcc)
{
    if (!Dcc)
        return;
    if (Dcc->Kind == dkChat) {
        ChatEcho(*this, Dcc, "DCC Chat connection established", ltCTCP);
        return;
    }
    // Only the sender has to move: a receiver's file already stands at its end since StartGet.
    // BytesDone starts at the same offset, so after a resume at 4000 the progress includes the
    // part the peer has.
    if (Dcc->Kind == dkSend && Dcc->ResumePosition > 0 && Dcc->Stream) {
        Dcc->Stream->Seek(Dcc->ResumePosition);
        Dcc->BytesDone = Dcc->ResumePosition;
    }
    Status(Dcc, "Connected to " + Dcc->Address + " on Port " + std::to_string(Dcc->Port));
    if (IDccWindows* w = DccWindows(); w && Dcc->HasWindow)
        w->TransferStarted(Dcc);
}

namespace {

// CV_DCCSENDDONE to the plug-ins; false when the transfer went meanwhile.
bool TellSendDone(TDccSocket* Dcc, int64_t Rate)
{
    // Copies, because the block only holds pointers into these strings and a plug-in may cause the
    // transfer to be freed during the call.
    const std::string nick = Dcc->Nick, path = Dcc->Path;
    TDccSendDoneBlock block{nick.c_str(), path.c_str(), uint32_t(uint64_t(Dcc->FileSize)), uint32_t(uint64_t(Rate))};
    // A QPointer becomes null when its object is destroyed, which is how the caller learns that
    // Dcc must not be touched again.
    const QPointer<TDccSocket> alive = Dcc;
    CallConverse(CV_DCCSENDDONE, &block);
    return !alive.isNull();
}

} // namespace

void TServer::DccClosed(TDccSocket* Dcc, uint16_t Error)
{
    if (!Dcc)
        return;
    IDccWindows* w = DccWindows();
    const bool windowed = w && Dcc->HasWindow;
    if (Dcc->Kind == dkChat) {
        ChatEcho(*this, Dcc, Error != 0 ? "* Connection terminated unexpectedly" : "* Connection Closed", ltInfo2);
        // With Closing already set the end is no surprise to the user, so there is no beep and the
        // window is left alone.
        if (!Dcc->Closing) {
            if (ProfileBool(*this, kDCCChatBeep))
                platform::SystemBeep();
            if (windowed && ProfileBool(*this, kDCCChatClose))
                w->CloseChatWindow(Dcc);
        }
        // Without a window the session lets go of the socket here; Dcc must not be used after
        // this. With a window the socket stays in the list.
        if (!windowed)
            DccListOf(*this).Release(Dcc);
        return;
    }
    const bool sending = Dcc->Kind == dkSend;
    const bool done = Dcc->Completed();
    const std::string what = sending ? "DCC send of " + Dcc->FileName + " to " + Dcc->Nick
                                     : "DCC get of " + Dcc->FileName + " from " + Dcc->Nick;
    if (!Dcc->StreamError.empty())
        Info(*this, "* DCC get of " + Dcc->FileName + " from " + Dcc->Nick + " failed: " + Dcc->StreamError);
    std::string line;
    if (!done) {
        line = what + " incomplete!";
    } else {
        const std::string progress = windowed ? w->ProgressText(Dcc)
                                              : FormatByteSize(Dcc->BytesDone) + " copied";
        line = what + " completed (" + progress + ")";
        // Runs for completed transfers in both directions, never for an incomplete one.
        CallTransferHooks(Dcc->Path, Dcc->Nick);
    }
    ToActiveOrStatus(*this, kActiveWindowDCCs, line, ltDCC);
    // Plug-ins are told about a send whether or not it completed. When one of them made the
    // transfer go away, everything below would use a dead pointer, hence the return.
    if (sending && !Dcc->Closing && !TellSendDone(Dcc, windowed ? w->AverageRate(Dcc) : 0))
        return;
    if (!Dcc->Closing && ProfileBool(*this, sending ? kDCCSendBeep : kDCCGetBeep))
        platform::SystemBeep();
    if (!Dcc->Closing && windowed) {
        // A get that ended before its first bytes made a file has nothing to show, so its window
        // closes. Other failures keep the window open with an error text.
        if (!sending && !done && !Dcc->FileMade()) {
            w->CloseFileWindow(Dcc);
            return;
        }
        if (!done)
            w->TransferStatus(Dcc, "Error during DCC file transfer");
        w->TransferEnded(Dcc, !done);
    }
    if (!windowed)
        DccListOf(*this).Release(Dcc);
}

void TServer::DccFreeStream(TDccSocket* Dcc)
{
    // Lets go of the file only; the socket stays, so its names and counts can still be shown.
    if (Dcc)
        Dcc->Stream.reset();
}

void TServer::DccChatLine(TDccSocket* Dcc, const std::string& Line)
{
    if (!Dcc)
        return;
    const std::string first = rtl::UpperCase(Line.substr(0, Line.find(' ')));
    // An action arrives as a 0x01 byte, ACTION, the text and another 0x01. The literal is in two
    // parts because A and C are hex digits and would otherwise be read as part of the escape.
    if (first == "\x01" "ACTION") {
        std::string rest = Line.find(' ') == std::string::npos ? std::string() : Line.substr(Line.find(' ') + 1);
        // Strips the closing 0x01 along with line ends and spaces, so "waves" from bob is shown as
        // "* bob waves".
        while (!rest.empty() && (uint8_t(rest.back()) < 32 || rest.back() == ' '))
            rest.pop_back();
        ChatEcho(*this, Dcc, "* " + Dcc->Nick + " " + rest, ltAction);
        return;
    }
    std::string shown;
    FormatNick(Dcc->Nick, shown, true, "");
    ChatEcho(*this, Dcc, "<" + shown + "> " + Line, ltNormal);
}

void TServer::DccGetProgress(TDccSocket* Dcc)
{
    if (IDccWindows* w = DccWindows(); w && Dcc && Dcc->HasWindow)
        w->TransferProgress(Dcc);
}

void TServer::DccSendProgress(TDccSocket* Dcc)
{
    if (IDccWindows* w = DccWindows(); w && Dcc && Dcc->HasWindow)
        w->TransferProgress(Dcc);
}
