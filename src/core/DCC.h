// DCC chats and file transfers: TDccSocket carries one of them over a TCP
// connection of its own, TDccList holds a session's and caps what one peer
// can open, TDccFile is the file being sent or received (received files
// never leave the download folder), and IDccWindows is what the DCC code
// asks of the windows and dialogs above the core.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/System.h"
#include "utils/LineTypes.h"

class QTcpServer;
class QTimer;
class TIRCSocket;
class TServer;
namespace platform {
class TWSocket;
}

// ---- limits -------------------------------------------------------------------
// Open chats and transfers (connected, connecting or listening) of one peer
// and of one session; offers over the cap are refused with a line.
constexpr int MaxDccPerPeer = 4;
constexpr int MaxDccPerSession = 24;
// Listening ports of one session at once.
constexpr int MaxDccListening = 8;
// Offers waiting for an answer in a request dialog: per peer, per session.
constexpr int MaxDccRequestsPerPeer = 2;
constexpr int MaxDccRequests = 8;
// A listening port (or a resume waiting for its ACCEPT) nobody takes up in
// this time is closed.
constexpr int DccListenTimeoutMs = 5 * 60 * 1000;
// Bytes a sender reads from the file per send and keeps queued at most,
// and the most a receiving socket holds unread (kept below the size the
// allocator hands out as fresh pages).
constexpr int64_t DccBlockSize = 64 * 1024;
constexpr int64_t DccSendWindow = 1024 * 1024;
constexpr int64_t DccReadLimit = 120 * 1024;
// Progress goes to the window when this many milliseconds have passed
// since the last report (not for every block), and at the end.
constexpr int DccProgressMs = 100;
// A chat line longer than this without a line feed is handed on cut.
constexpr size_t MaxDccChatLine = 8192;

// ---- files --------------------------------------------------------------------

// A file opened for a transfer (64-bit positions).
class TDccFile {
public:
    ~TDccFile();
    TDccFile(const TDccFile&) = delete;
    TDccFile& operator=(const TDccFile&) = delete;

    // The file to send, read-only; null with Error set when it cannot be.
    static std::unique_ptr<TDccFile> OpenForSend(const std::string& Path, std::string& Error);
    // Name (already made safe) in Folder (made when missing), in its
    // subfolder Sub when Sub is not empty. No path component is followed
    // when it is a symbolic link, only regular files are written, and a
    // file keeps no execute bit. Resume keeps the contents and positions at
    // the end; else the file is emptied.
    static std::unique_ptr<TDccFile> OpenInFolder(const std::string& Folder, const std::string& Sub,
                                                  const std::string& Name, bool Resume,
                                                  std::string& Error);
    // A full path the user chose (its folder made when missing).
    static std::unique_ptr<TDccFile> OpenPath(const std::string& Path, bool Resume, std::string& Error);
    // What OpenInFolder and OpenPath would refuse, told without making
    // anything: false with Error set.
    static bool CheckInFolder(const std::string& Folder, const std::string& Sub, const std::string& Name,
                              std::string& Error);
    static bool CheckPath(const std::string& Path, std::string& Error);
    // Folder/Sub/Name (Sub left out when empty).
    static std::string PathInFolder(const std::string& Folder, const std::string& Sub, const std::string& Name);

    int64_t Read(char* Buffer, int64_t Count);
    bool Write(const char* Buffer, int64_t Count);
    bool Seek(int64_t Position);
    int64_t Position() const { return position_; }
    int64_t Size() const;
    const std::string& Path() const { return path_; }

private:
    TDccFile(int Fd, std::string Path);
    int fd_ = -1;
    int64_t position_ = 0;
    std::string path_;
};

// The size of a regular file at Path (no symbolic link followed at its
// last component); -1 when there is none.
int64_t ExistingFileSize(const std::string& Path);
// The most bytes one file in Folder (or its nearest existing parent) can
// have: the size of its file system; INT64_MAX when it cannot be told.
int64_t FileSystemCapacity(const std::string& Folder);

// ---- offers -------------------------------------------------------------------

// The fields of a CTCP DCC text (after "DCC"), decoded and range-checked.
struct TDccOffer {
    std::string Type;      // field 1, upper case
    std::string Argument;  // field 2: the file name, or "chat"
    std::string Address;   // dotted; empty when the number is 0 or not one
    int Port = 0;          // 1 to 65535; 0 when it is not
    int64_t Size = -1;     // SEND: -1 when missing, not a number or negative
    bool SizeOutOfRange = false; // SEND: the size is digits beyond 64 bits
    int64_t Position = -1; // RESUME, ACCEPT: -1 when not a number or negative
    bool Turbo = false;    // SEND with a "T" flag, TSEND; ACCEPT's flag field
    bool HasFlag = false;  // ACCEPT: the flag field is there
    bool Control = false;  // a CR, LF or NUL somewhere in the text
};
TDccOffer ParseDccOffer(const std::string& Params);
// a.b.c.d as one 32-bit number in decimal; empty when Dotted is no IPv4
// address.
std::string EncodeDccAddress(const std::string& Dotted);
// The number of an offer as a dotted address; empty for 0 or junk.
std::string DecodeDccAddress(const std::string& Number);
// The name a received file is saved as: made safe first (no folder, no
// control or reserved character), then "__" before a device name; empty
// when nothing is left (the offer is refused).
std::string SafeReceivedFileName(const std::string& Offered);
// A port of [DCC] StartPort to EndPort - 1 (StartPort when the range is
// empty).
int RandomDccPort(int StartPort, int EndPort);

// ---- the socket ---------------------------------------------------------------

enum TDccKind : uint8_t { dkGet = 0, dkSend = 1, dkChat = 2 };

class TDccSocket : public QObject, public rtl::TObject {
    Q_OBJECT
    RTL_CLASS(TDccSocket, rtl::TObject)
public:
    // Notifications go to Owner's Dcc* operations (null: none).
    TDccSocket(TIRCSocket* Owner, TDccKind Kind, const std::string& Nick);
    // Quiet: nothing is reported any more.
    ~TDccSocket() override;

    // ---- fields ------------------------------------------------------------
    TServer* Server = nullptr;
    uint64_t StartTick = 0;
    std::string Nick;
    bool Turbo = false;
    bool IsChat = false;
    int64_t FileSize = 0;   // the file being sent
    std::string Address;    // the peer's, "0.0.0.0" while listening
    uint16_t Port = 0;
    std::unique_ptr<TDccFile> Stream;
    int64_t BytesDone = 0;  // sent / received (with a resume offset)
    int64_t Expected = 0;   // announced size of a receive; 0: until the peer closes
    TDccKind Kind = dkGet;
    bool Closing = false;   // the window closes it: completion actions skipped
    // The transfer window's data.
    int64_t ResumePosition = 0; // a sender's position from RESUME; a receiver's request
    bool AwaitingAccept = false;
    std::string FileName;   // the name without folder
    std::string Path;       // the full path
    bool HasWindow = false; // a window shows it (and releases it)
    bool ResumeAccepted = false; // a sender answered a RESUME (once per transfer)
    // A receive's file is made when its first bytes arrive (or when it
    // ends complete without any): until then Stream is null and this
    // makes it. StreamError tells why it could not be made.
    std::function<std::unique_ptr<TDccFile>(std::string& Error)> OpenStream;
    std::string StreamError;
    // The receive's file was made (a failed receive without one left nothing).
    bool FileMade() const { return !OpenStream && StreamError.empty(); }

    // ---- operations ----------------------------------------------------------
    // Listens on a random port of the range (trying a few when taken);
    // false when none could be had.
    bool Listen(int StartPort, int EndPort);
    // Connects to Address and Port.
    void Connect();
    bool IsConnected() const;
    bool IsListening() const;
    // Still connecting, connected or listening.
    bool IsOpen() const;
    // Chats: Text (to its first line break) and one line feed.
    void SendChatLine(const std::string& Text);
    // The transfer moved every byte: a send handed on the whole file, a
    // receive got the announced size (or, without one, the peer closed in
    // order).
    bool Completed() const { return completed_; }
    // Ends the connection without notifications (the window closes it).
    void Cancel();
    // Starts the timer that closes an offer nobody takes up.
    void StartExpiry(int Ms);
    // "nick|port" in lower case.
    std::string TransferKey() const;

private:
    void Accept();
    void HandleConnected(int Error);
    void HandleClosed(int Error);
    void DataAvailable(int Error);
    void SendNextBlock();
    void ReceiveBlock();
    // Makes the receive's file when it is still to be made; false when
    // that failed.
    bool MakeStream();
    // A sender whose peer acknowledged the whole file closes.
    void CloseWhenAcknowledged();
    void ReceiveChat();
    // Tells the owner how far the transfer is (throttled unless Final).
    void ReportProgress(bool Final);
    void StopExpiry();
    void MakeSocket();
    // The socket reports nothing more.
    void Unhook();

    TIRCSocket* owner_ = nullptr;
    std::unique_ptr<QTcpServer> listener_;
    std::unique_ptr<platform::TWSocket> socket_;
    std::unique_ptr<QTimer> expiry_;
    std::string buffer_; // chat text not yet ended by a line feed
    std::string ackBytes_; // part of an acknowledgement
    int64_t progressBytes_ = 0; // BytesDone at the last progress report
    QElapsedTimer progressClock_;
    uint32_t lastAck_ = 0;
    bool ackSeen_ = false;
    bool connected_ = false;
    bool closed_ = false;
    bool completed_ = false;
};

// ---- a session's DCCs ------------------------------------------------------------

class TDccList {
public:
    explicit TDccList(TServer* Server) : server_(Server) {}
    // Frees every socket without notifications.
    ~TDccList();
    TDccList(const TDccList&) = delete;
    TDccList& operator=(const TDccList&) = delete;

    TDccSocket* Add(std::unique_ptr<TDccSocket> Dcc);
    // Frees Dcc from the event loop (it may be reporting right now).
    void Release(TDccSocket* Dcc);
    // The live transfer of that key; null when none.
    TDccSocket* FindTransfer(const std::string& Key) const;
    bool Contains(const TDccSocket* Dcc) const;
    // Open sockets (of one nick).
    int OpenCount() const;
    int OpenCountOf(const std::string& Nick) const;
    int ListeningCount() const;
    // A new socket for Nick stays within the caps; else Why says which.
    bool MayOpen(const std::string& Nick, bool Listening, std::string& Why) const;
    // Request dialogs waiting, by nick.
    bool MayAsk(const std::string& Nick, std::string& Why) const;
    void AddRequest(const std::string& Nick);
    void RemoveRequest(const std::string& Nick);
    int Requests() const { return int(requests_.size()); }
    // Milliseconds an offer waits to be taken up (tests shorten it).
    int ListenTimeoutMs = DccListenTimeoutMs;
    std::vector<TDccSocket*> Items() const;

private:
    int CountOf(const std::function<bool(const TDccSocket*)>& Which) const;
    TServer* server_;
    std::vector<QPointer<TDccSocket>> items_;
    std::vector<std::string> requests_; // lower-case nicks, one per waiting dialog
};

// ---- what the windows and dialogs do -------------------------------------------

struct TDccChatRequest {
    int32_t ServerId = 0;
    std::string Nick, UserHost;
    bool Minimize = true;
};
struct TDccFileRequest {
    int32_t ServerId = 0;
    std::string Nick, UserHost;
    std::string FileName; // the safe name
    std::string Path;     // where it would be saved
    int64_t Size = 0;
    int64_t ExistingSize = -1; // the file at Path, -1 when none
    bool Minimize = true;
};
// Result 1 accept, 2 refuse (or the count-down ran out), 5 ignore the user.
struct TDccAnswer {
    int Result = 2;
    std::string Path;
    bool Resume = false;
    bool Minimize = true;
};
using TDccAnswerProc = std::function<void(const TDccAnswer&)>;

class IDccWindows {
public:
    virtual ~IDccWindows() = default;
    // A chat window for Dcc (its lines, its input), brought up when Activate.
    virtual void OpenChatWindow(TServer* Server, TDccSocket* Dcc, bool Activate) = 0;
    virtual void ChatLine(TDccSocket* Dcc, const std::string& Text, TLineType Kind) = 0;
    // The transfer window of Dcc.
    virtual void OpenFileWindow(TServer* Server, TDccSocket* Dcc, bool Activate) = 0;
    virtual void TransferStatus(TDccSocket* Dcc, const std::string& Text) = 0;
    // Connected: the rate timer and the animation start.
    virtual void TransferStarted(TDccSocket* Dcc) = 0;
    virtual void TransferProgress(TDccSocket* Dcc) = 0;
    // The "copied" text of the window.
    virtual std::string ProgressText(TDccSocket* Dcc) = 0;
    // The average rate in bytes per second.
    virtual int64_t AverageRate(TDccSocket* Dcc) { return 0; }
    // The end: the window closes when its box says so, else offers Open.
    virtual void TransferEnded(TDccSocket* Dcc, bool Failed) = 0;
    // A receive failed before its file was made: the window goes (the
    // line in the active window tells of it) in place of TransferEnded.
    virtual void CloseFileWindow(TDccSocket* Dcc) = 0;
    // A chat ended and the profile asks to close its window.
    virtual void CloseChatWindow(TDccSocket* Dcc) = 0;
    // The request dialogs: shown without blocking, Done called once with
    // the answer (never from inside the call).
    virtual void AskChat(const TDccChatRequest& Request, TDccAnswerProc Done) = 0;
    virtual void AskFile(const TDccFileRequest& Request, TDccAnswerProc Done) = 0;
};

IDccWindows* SetDccWindows(IDccWindows* Windows);
IDccWindows* DccWindows();

// The session's DCC list, made when first asked for.
TDccList& DccListOf(TServer& Server);
// The own address for offers: the local address of Server's connection
// (the interface the system routes to the server); OwnLocalIP without one.
std::string OwnSessionIP(const TServer& Server);
// Resolves a host name in Server's DccAddress to its IPv4 address (from
// the event loop); a dotted address stays.
void ResolveDccAddress(TServer* Server);
