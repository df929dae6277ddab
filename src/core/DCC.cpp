// TDccSocket, TDccList, TDccFile and the pure helpers of the offers.
#include "core/DCC.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/IRCSocket.h"
#include "core/ServerList.h"
#include "platform/WSocket.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"

namespace {

// Not owned here. SetDccWindows swaps the pointer and hands back the former one, so a caller can
// put it back later; null until the first call.
IDccWindows* g_dccWindows = nullptr;

// OutOfRange is kept apart from NotANumber so that ParseDccOffer can flag a size that is all
// digits but does not fit. DecimalOr treats both as a failure and gives its default.
enum class TDecimal { Number, NotANumber, OutOfRange };

// Decimal digits only, at most INT64_MAX.
TDecimal ParseDecimal(const std::string& Text, int64_t& Value)
{
    if (Text.empty())
        return TDecimal::NotANumber;
    int64_t v = 0;
    bool over = false;
    // The scan goes on after an overflow, so a non-digit further on still makes the whole text
    // NotANumber.
    for (char c : Text) {
        if (c < '0' || c > '9')
            return TDecimal::NotANumber;
        const int digit = c - '0';
        // Tested before the multiplication, so v itself never overflows. With v =
        // 922337203685477580 the digit 7 still fits and gives INT64_MAX; the digit 8 lowers the
        // bound to ...579 and sets over.
        if (v > (INT64_MAX - digit) / 10)
            over = true;
        else
            v = v * 10 + digit;
    }
    if (over)
        return TDecimal::OutOfRange;
    // Value is written on success only. ParseDccOffer relies on this to keep the size's preset
    // when the field is missing or malformed.
    Value = v;
    return TDecimal::Number;
}

int64_t DecimalOr(const std::string& Text, int64_t Default)
{
    int64_t v = 0;
    return ParseDecimal(Text, v) == TDecimal::Number ? v : Default;
}

std::string ErrnoText() { return std::strerror(errno); }

// Makes Folder and its parents (0700 for new ones).
bool MakeFolders(const std::string& Folder)
{
    std::string path;
    size_t pos = 0;
    // The search starts one past the last slash, so a leading "/" is never made by itself: "/a/b"
    // gives "/a", then "/a/b". The round in which find returns npos takes the whole text and ends
    // the loop. An empty Folder makes nothing and succeeds.
    while (pos != std::string::npos) {
        pos = Folder.find('/', pos + 1);
        path = Folder.substr(0, pos);
        if (path.empty())
            continue;
        // EEXIST also comes back when a plain file has that name; OpenInFolder notices that
        // afterwards, when it opens the folder with O_DIRECTORY.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Opens Name in the folder Dir (a descriptor) for writing, not through a
// symbolic link, only a regular file, without execute bits.
int OpenForWriting(int Dir, const std::string& Name, bool Resume, std::string& Error)
{
    // There is no O_TRUNC, because the contents must stay until the type is checked and Resume is
    // looked at. O_NONBLOCK keeps the open from waiting on a special file before fstat can refuse
    // it.
    const int fd = ::openat(Dir, Name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        Error = errno == ELOOP ? "it is a symbolic link" : ErrnoText();
        return -1;
    }
    // The type is read from the open descriptor and not from the path, so the file that was
    // checked is the one that gets written.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Error = "it is not a regular file";
        return -1;
    }
    // Back to blocking writes.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // An existing file keeps its own mode whatever openat was given, so execute bits are taken off
    // here: 0755 & 0666 leaves 0644.
    if (st.st_mode & 0111)
        ::fchmod(fd, st.st_mode & 0666);
    // Only a file with contents is emptied: truncating even an empty one
    // makes some file systems write the whole file out when it is closed.
    if (!Resume && st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        Error = ErrnoText();
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// ---- TDccFile -----------------------------------------------------------------------

TDccFile::TDccFile(int Fd, std::string Path) : fd_(Fd), path_(std::move(Path)) {}

TDccFile::~TDccFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<TDccFile> TDccFile::OpenForSend(const std::string& Path, std::string& Error)
{
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Error = ErrnoText();
        return nullptr;
    }
    struct stat st {};
    // A folder can be opened read-only without an error, so the type has to be checked after the
    // open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Error = "not a regular file";
        return nullptr;
    }
    return std::unique_ptr<TDccFile>(new TDccFile(fd, Path));
}

namespace {

// Name (and Sub) as OpenInFolder takes them; else Error says why not.
bool ValidNames(const std::string& Sub, const std::string& Name, std::string& Error)
{
    // Both names must be a single path component, since they are later opened relative to a folder
    // descriptor. An empty Sub means no subfolder, while an empty Name is refused.
    auto bad = [](const std::string& n) { return n.find('/') != std::string::npos || n == "." || n == ".."; };
    if (Name.empty() || bad(Name)) {
        Error = "no valid file name";
        return false;
    }
    if (!Sub.empty() && bad(Sub)) {
        Error = "no valid folder name";
        return false;
    }
    return true;
}

// "a.txt" gives "." and "a.txt", "/a.txt" gives "/" and "a.txt", "/x/a.txt" gives "/x" and
// "a.txt". A path ending in a slash gives an empty Name, which ValidNames refuses.
void SplitPath(const std::string& Path, std::string& Folder, std::string& Name)
{
    const size_t slash = Path.rfind('/');
    Folder = slash == std::string::npos ? std::string(".") : Path.substr(0, slash);
    if (Folder.empty())
        Folder = "/";
    Name = slash == std::string::npos ? Path : Path.substr(slash + 1);
}

} // namespace

std::string TDccFile::PathInFolder(const std::string& Folder, const std::string& Sub, const std::string& Name)
{
    std::string path = Folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    if (!Sub.empty())
        path += Sub + "/";
    return path + Name;
}

// Only looks and makes nothing. A path that does not exist yet passes, because lstat fails on it.
// The answer can be outdated by the time of the open, so OpenInFolder does its own checks.
bool TDccFile::CheckInFolder(const std::string& Folder, const std::string& Sub, const std::string& Name,
                             std::string& Error)
{
    if (!ValidNames(Sub, Name, Error))
        return false;
    struct stat st {};
    // lstat does not follow the link, so a link that leads to a folder is still seen as a link and
    // refused.
    if (!Sub.empty() && ::lstat(PathInFolder(Folder, "", Sub).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        Error = "its folder is a symbolic link";
        return false;
    }
    if (::lstat(PathInFolder(Folder, Sub, Name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Error = S_ISLNK(st.st_mode) ? "it is a symbolic link" : "it is not a regular file";
        return false;
    }
    return true;
}

bool TDccFile::CheckPath(const std::string& Path, std::string& Error)
{
    std::string folder, name;
    SplitPath(Path, folder, name);
    return CheckInFolder(folder, "", name, Error);
}

// Goes down step by step on descriptors: Folder, then Sub relative to it, then Name relative to
// that. A path component swapped after a check therefore cannot redirect the later steps. Links
// within Folder itself are followed; for Sub and Name they are refused.
std::unique_ptr<TDccFile> TDccFile::OpenInFolder(const std::string& Folder, const std::string& Sub,
                                                 const std::string& Name, bool Resume, std::string& Error)
{
    if (!ValidNames(Sub, Name, Error))
        return nullptr;
    if (!MakeFolders(Folder)) {
        Error = ErrnoText();
        return nullptr;
    }
    int dir = ::open(Folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (dir < 0) {
        Error = ErrnoText();
        return nullptr;
    }
    if (!Sub.empty()) {
        if (::mkdirat(dir, Sub.c_str(), 0700) != 0 && errno != EEXIST) {
            Error = ErrnoText();
            ::close(dir);
            return nullptr;
        }
        const int sub = ::openat(dir, Sub.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (sub < 0) {
            // With O_DIRECTORY and O_NOFOLLOW together, a link is reported as ELOOP or as ENOTDIR
            // depending on the system, so both count.
            Error = errno == ELOOP || errno == ENOTDIR ? "its folder is a symbolic link" : ErrnoText();
            return nullptr;
        }
        dir = sub;
    }
    const int fd = OpenForWriting(dir, Name, Resume, Error);
    ::close(dir);
    if (fd < 0)
        return nullptr;
    auto file = std::unique_ptr<TDccFile>(new TDccFile(fd, PathInFolder(Folder, Sub, Name)));
    // OpenForWriting kept the contents for a resume, so writing goes on at the end: a file of 1000
    // bytes starts with position 1000.
    if (Resume)
        file->Seek(file->Size());
    return file;
}

std::unique_ptr<TDccFile> TDccFile::OpenPath(const std::string& Path, bool Resume, std::string& Error)
{
    std::string folder, name;
    SplitPath(Path, folder, name);
    return OpenInFolder(folder, "", name, Resume, Error);
}

// End of file and a read error both come back as 0, and the position moves only by what was really
// read.
int64_t TDccFile::Read(char* Buffer, int64_t Count)
{
    const ssize_t n = ::read(fd_, Buffer, size_t(Count));
    if (n > 0)
        position_ += n;
    return n < 0 ? 0 : n;
}

// write may take less than it was given, so the rest is tried again until Count is 0. An
// interrupted call is repeated; a result of 0 counts as a failure, which keeps the loop from
// running forever. After a failure the position still includes the part that was written.
bool TDccFile::Write(const char* Buffer, int64_t Count)
{
    while (Count > 0) {
        const ssize_t n = ::write(fd_, Buffer, size_t(Count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Buffer += n;
        Count -= n;
        position_ += n;
    }
    return true;
}

bool TDccFile::Seek(int64_t Position)
{
    const off_t r = ::lseek(fd_, off_t(Position), SEEK_SET);
    if (r < 0)
        return false;
    position_ = r;
    return true;
}

// Asked from the system at each call, so it follows the file as it grows; 0 when fstat fails.
int64_t TDccFile::Size() const
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : 0;
}

// -1 stands for nothing there, a symbolic link or anything else that is not a regular file. 0 is a
// real answer: an empty file.
int64_t ExistingFileSize(const std::string& Path)
{
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

int64_t FileSystemCapacity(const std::string& Folder)
{
    std::string path = Folder.empty() ? std::string(".") : Folder;
    struct statvfs fs {};
    // With only "/data" existing, "/data/new/sub" is shortened to "/data/new" and then to "/data",
    // which answers. A relative path ends at ".". Errors other than a missing folder give
    // INT64_MAX, so an unknown capacity never looks too small.
    while (::statvfs(path.c_str(), &fs) != 0) {
        // A folder still to be made: its nearest parent that exists.
        if (errno != ENOENT || path == "." || path == "/")
            return INT64_MAX;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    // The block count is in units of f_frsize; f_bsize stands in where that is 0. The division
    // below tests for overflow before the product is formed. The result is the total size, not the
    // free space.
    const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    if (unit == 0 || fs.f_blocks > uint64_t(INT64_MAX) / unit)
        return INT64_MAX;
    return int64_t(fs.f_blocks * unit);
}

// ---- offers -----------------------------------------------------------------------

std::string EncodeDccAddress(const std::string& Dotted)
{
    // Only a dotted IPv4 text gives a number; a host name or an IPv6 address gives an empty
    // string. ResolveDccAddress uses that emptiness as its test for a name that needs a lookup.
    QHostAddress a;
    if (!a.setAddress(QString::fromStdString(Dotted)) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    return std::to_string(a.toIPv4Address());
}

std::string DecodeDccAddress(const std::string& Number)
{
    // A malformed number becomes 0 and is refused together with a real 0. 16909060 splits into the
    // octets 1, 2, 3 and 4, highest first.
    const int64_t v = DecimalOr(Number, 0);
    if (v <= 0 || v > 0xFFFFFFFFLL)
        return {};
    return std::to_string((v >> 24) & 255) + "." + std::to_string((v >> 16) & 255) + "." +
           std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
}

TDccOffer ParseDccOffer(const std::string& Params)
{
    TDccOffer o;
    const std::string full = "DCC " + Params;
    // Looked for in the raw text, before TrimNonPrintable can change it. The explicit length 3 is
    // needed for the NUL to be part of the searched set.
    o.Control = full.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    std::string text;
    TrimNonPrintable(full, text);
    rtl::TStringList f;
    SplitQuoted(text, ' ', f);
    // Field 0 is the "DCC" put in front, so the type is field 1 and the argument field 2. A
    // missing field reads as empty, which lets a short offer end in defaults instead of an index
    // error.
    auto field = [&](int i) { return i < f.Count() ? f[i] : std::string(); };
    o.Type = rtl::UpperCase(field(1));
    o.Argument = field(2);
    auto port = [](const std::string& t) {
        const int64_t p = DecimalOr(t, 0);
        return p >= 1 && p <= 65535 ? int(p) : 0;
    };
    // These two carry no address, so the port moves up to field 3 and the position is field 4, or
    // -1 when that is no number.
    if (o.Type == "RESUME" || o.Type == "ACCEPT") {
        o.Port = port(field(3));
        o.Position = DecimalOr(field(4), -1);
        o.HasFlag = f.Count() > 5;
        o.Turbo = o.HasFlag && field(5).find('T') != std::string::npos;
        return o;
    }
    o.Address = DecodeDccAddress(field(3));
    o.Port = port(field(4));
    if (o.Type == "SEND" || o.Type == "TSEND") {
        // Size stays -1 unless the field is a number.
        o.SizeOutOfRange = ParseDecimal(field(5), o.Size) == TDecimal::OutOfRange;
        // A plain SEND needs a seventh field with a capital T; TSEND is turbo by its type alone.
        o.Turbo = o.Type == "TSEND" || (f.Count() >= 7 && field(6).find('T') != std::string::npos);
    }
    return o;
}

std::string SafeReceivedFileName(const std::string& Offered)
{
    std::string name = MakeSafeFileName(Offered);
    if (name.empty())
        return {};
    const std::string lower = rtl::LowerCase(name);
    bool device = lower == "con" || lower == "prn" || lower == "nul" || lower == "aux" || lower == "lpt" ||
                  lower == "com";
    // Catches the numbered devices: "COM1" becomes "__COM1", while "comet" is kept because
    // something other than digits follows the first three letters.
    if (!device && lower.size() > 3 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0))
        device = lower.find_first_not_of("0123456789", 3) == std::string::npos;
    if (device)
        name = "__" + name;
    return name;
}

int RandomDccPort(int StartPort, int EndPort)
{
    if (StartPort < 1 || StartPort > 65535)
        StartPort = 1024;
    if (EndPort <= StartPort)
        return StartPort;
    if (EndPort > 65536)
        EndPort = 65536;
    // bounded excludes its limit, so EndPort itself is never picked: 5000 to 5010 gives 5000 up to
    // 5009. That is why EndPort may be as high as 65536.
    return StartPort + int(QRandomGenerator::global()->bounded(uint32_t(EndPort - StartPort)));
}

// ---- TDccSocket ---------------------------------------------------------------------

TDccSocket::TDccSocket(TIRCSocket* Owner, TDccKind AKind, const std::string& ANick)
    : owner_(Owner)
{
    Kind = AKind;
    IsChat = AKind == dkChat;
    Nick = ANick;
    Server = Owner ? Owner->AsServer() : nullptr;
    StartTick = uint64_t(QDeadlineTimer::current().deadline());
}

TDccSocket::~TDccSocket()
{
    // Cleared first so that nothing during the teardown can reach the owner.
    owner_ = nullptr;
    Unhook();
}

// The handlers capture this object. They must be gone before the socket is aborted, or left to
// deleteLater, where it can outlive this object.
void TDccSocket::Unhook()
{
    if (!socket_)
        return;
    socket_->OnSessionClosed = nullptr;
    socket_->OnSessionConnected = nullptr;
    socket_->OnDataAvailable = nullptr;
    socket_->OnDataSent = nullptr;
}

// Used by both Accept and Connect, which call it before the socket gets its connection, so no
// event comes before the handlers are set.
void TDccSocket::MakeSocket()
{
    socket_ = std::make_unique<platform::TWSocket>();
    socket_->DetectReset = false;
    socket_->ReadLimit = DccReadLimit;
    socket_->OnSessionConnected = [this](int e) { HandleConnected(e); };
    socket_->OnSessionClosed = [this](int e) { HandleClosed(e); };
    socket_->OnDataAvailable = [this](int) { DataAvailable(0); };
    // This keeps a send going: whenever queued data has left, the next blocks are read from the
    // file.
    socket_->OnDataSent = [this] {
        if (Kind == dkSend)
            SendNextBlock();
    };
}

bool TDccSocket::Listen(int StartPort, int EndPort)
{
    listener_ = std::make_unique<QTcpServer>();
    listener_->setMaxPendingConnections(1);
    // A random port may be in use, so up to 20 are tried, possibly the same one twice.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int port = RandomDccPort(StartPort, EndPort);
        if (listener_->listen(QHostAddress::AnyIPv4, quint16(port))) {
            Port = uint16_t(listener_->serverPort());
            Address = "0.0.0.0";
            QObject::connect(listener_.get(), &QTcpServer::newConnection, this,
                             [this] { rtl::Application.Guard([&] { Accept(); }); });
            return true;
        }
        // The range holds a single port, as with 5000 and 5001, so another attempt would pick the
        // same one.
        if (EndPort <= StartPort + 1)
            break;
    }
    listener_.reset();
    return false;
}

bool TDccSocket::IsListening() const { return listener_ && listener_->isListening(); }

bool TDccSocket::IsConnected() const
{
    return socket_ && connected_ && socket_->State() == platform::TSocketState::wsConnected;
}

// An offer that waits for the peer's ACCEPT has neither listener nor socket yet, but still counts
// as open and so against the limits in TDccList.
bool TDccSocket::IsOpen() const { return !closed_ && (IsListening() || socket_ || AwaitingAccept); }

std::string TDccSocket::TransferKey() const { return rtl::LowerCase(Nick) + "|" + std::to_string(Port); }

void TDccSocket::StartExpiry(int Ms)
{
    if (!expiry_) {
        expiry_ = std::make_unique<QTimer>();
        expiry_->setSingleShot(true);
        // With a socket, its abort brings about the end. Without one nothing would report it, so
        // HandleClosed is called directly with a timeout.
        QObject::connect(expiry_.get(), &QTimer::timeout, this, [this] {
            rtl::Application.Guard([&] {
                listener_.reset();
                AwaitingAccept = false;
                if (socket_)
                    socket_->Abort();
                else
                    HandleClosed(platform::WSAETIMEDOUT);
            });
        });
    }
    expiry_->start(Ms);
}

void TDccSocket::StopExpiry()
{
    if (expiry_)
        expiry_->stop();
}

void TDccSocket::Accept()
{
    if (!listener_)
        return;
    QTcpSocket* peer = listener_->nextPendingConnection();
    if (!peer)
        return;
    // One peer per offer: the port listens no more.
    listener_->close();
    // This runs inside the listener's own signal, and by Qt's rules the pending peer is its child.
    // Deleting the listener at once would take the peer along before Adopt gets it.
    listener_.release()->deleteLater();
    StopExpiry();
    MakeSocket();
    socket_->Adopt(peer);
    Address = socket_->GetPeerAddr();
    connected_ = true;
    if (owner_)
        owner_->DccConnected(this);
    // The owner may have cancelled the transfer in DccConnected, hence the look at closed_. The
    // first block is sent here; OnDataSent brings the following ones.
    if (Kind == dkSend && !closed_)
        SendNextBlock();
}

void TDccSocket::Connect()
{
    AwaitingAccept = false;
    StopExpiry();
    MakeSocket();
    socket_->Addr = Address;
    socket_->Port = std::to_string(Port);
    // The failure is reported from the event loop, so Connect returns to its caller before the
    // owner hears of the end. With this object as the timer's context, the call is dropped if the
    // object is gone by then.
    if (Address.empty()) {
        // Nothing to connect to: reported as a failed connection.
        QTimer::singleShot(0, this, [this] { rtl::Application.Guard([&] { HandleClosed(platform::WSAEINVAL); }); });
        return;
    }
    socket_->Connect();
}

void TDccSocket::HandleConnected(int Error)
{
    if (Error != 0) {
        HandleClosed(Error);
        return;
    }
    connected_ = true;
    if (owner_)
        owner_->DccConnected(this);
}

void TDccSocket::HandleClosed(int Error)
{
    if (closed_)
        return;
    // Set before anything else, so that calls coming back in from the steps below find the end
    // already under way and do not report it twice.
    closed_ = true;
    StopExpiry();
    // The last acknowledgements may still be unread, so they are fetched first. Only 32 bits are
    // compared: a file of 5368709120 bytes is complete with an acknowledged 1073741824. A peer
    // that never acknowledged is judged by the bytes handed on alone.
    if (Kind == dkSend) {
        // Everything handed on, and a peer that acknowledges has it all.
        if (socket_ && Error == 0)
            DataAvailable(0);
        completed_ = Stream && BytesDone >= FileSize && Error == 0 && (!ackSeen_ || lastAck_ == uint32_t(FileSize));
    }
    else if (Kind == dkGet) {
        // With a known size the byte count decides, even if the connection ended with an error.
        // Without one, only a clean close after a real connection counts as complete.
        completed_ = (Expected > 0 ? BytesDone >= Expected : (connected_ && Error == 0)) && StreamError.empty();
        // A complete receive without any bytes still leaves its (empty) file.
        if (completed_ && !MakeStream())
            completed_ = false;
    }
    if (Kind != dkChat) {
        // The window shows the last count before the end is reported.
        const QPointer<TDccSocket> self(this);
        ReportProgress(true);
        if (!self)
            return;
    }
    // The owner is told while Stream is still open, then the file is closed, and only then is the
    // end reported, so DccClosed finds the file finished.
    if (owner_)
        owner_->DccFreeStream(this);
    Stream.reset();
    if (owner_)
        owner_->DccClosed(this, uint16_t(Error));
    // Checked again because the owner may have called Release in DccClosed, whose Cancel already
    // gave the socket away. The socket is deleted later since this usually runs inside one of its
    // handlers.
    if (socket_) {
        Unhook();
        socket_.release()->deleteLater();
    }
}

// Ends without any report: the owner is cleared and the handlers are removed before the abort, so
// neither DccClosed nor HandleClosed follows.
void TDccSocket::Cancel()
{
    Closing = true;
    owner_ = nullptr;
    listener_.reset();
    StopExpiry();
    Stream.reset();
    closed_ = true;
    if (socket_) {
        Unhook();
        socket_->Abort();
        socket_.release()->deleteLater();
    }
}

void TDccSocket::DataAvailable(int)
{
    if (!socket_)
        return;
    switch (Kind) {
    case dkGet: ReceiveBlock(); break;
    case dkChat: ReceiveChat(); break;
    case dkSend: {
        // The acknowledgements are read (so they never pile up); the last
        // one tells how much the peer has.
        const std::string acks = ackBytes_ + socket_->ReceiveStr();
        // An acknowledgement is four bytes, highest first, and may arrive split. Of 10 bytes, 8
        // are whole, bytes 4 to 7 give the latest count, and the last 2 wait in ackBytes_ for the
        // next read.
        const size_t whole = acks.size() / 4 * 4;
        if (whole >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(acks.data() + whole - 4);
            lastAck_ = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
            ackSeen_ = true;
        }
        ackBytes_ = acks.substr(whole);
        CloseWhenAcknowledged();
        break;
    }
    }
}

// Needs socket_ to be set; its caller DataAvailable has checked that.
void TDccSocket::CloseWhenAcknowledged()
{
    // Receivers that wait for the sender to close get the close once they
    // acknowledged every byte (32 bits of it: the count wraps at 4 GB, but
    // never by a whole turn while the file's end is under way).
    if (ackSeen_ && !closed_ && Stream && BytesDone >= FileSize && lastAck_ == uint32_t(FileSize) &&
        Stream->Position() >= FileSize)
        socket_->Close();
}

void TDccSocket::SendNextBlock()
{
    if (!socket_ || !Stream || closed_)
        return;
    // Reads ahead only until the socket holds DccSendWindow bytes, so a large file never sits in
    // memory as a whole. The last block may go beyond that by less than its own size.
    while (socket_->BufferedCount() < DccSendWindow) {
        // Each block goes into the socket's queue as it is (no copy).
        QByteArray block(DccBlockSize, Qt::Uninitialized);
        const int64_t n = Stream->Read(block.data(), DccBlockSize);
        if (n <= 0)
            break;
        block.truncate(qsizetype(n));
        socket_->SendBytes(block);
        // Taken from the file position, so a resumed send counts the skipped part too. It tells
        // what was handed to the socket, not what the peer has.
        BytesDone = Stream->Position();
        if (n < DccBlockSize)
            break;
    }
    ReportProgress(false);
}

void TDccSocket::ReportProgress(bool Final)
{
    if (!owner_ || BytesDone == progressBytes_)
        return;
    const int64_t total = Kind == dkSend ? FileSize : Expected;
    const bool end = total > 0 && BytesDone >= total;
    // Reports in between come at most once per DccProgressMs. The first one, the one that reaches
    // the full size and the final one always pass, unless the count has not changed.
    if (!Final && !end && progressClock_.isValid() && progressClock_.elapsed() < DccProgressMs)
        return;
    progressBytes_ = BytesDone;
    progressClock_.start();
    if (Kind == dkSend)
        owner_->DccSendProgress(this);
    else
        owner_->DccGetProgress(this);
}

void TDccSocket::ReceiveBlock()
{
    QByteArray data = socket_->ReceiveBytes();
    if (!data.isEmpty() && !MakeStream()) {
        socket_->Abort();
        return;
    }
    // Never more than the announced size.
    if (Expected > 0 && BytesDone + int64_t(data.size()) > Expected)
        data.truncate(qsizetype(std::max<int64_t>(0, Expected - BytesDone)));
    // Counts only what was kept: with 1000 expected and 900 done, a block of 300 adds 100.
    BytesDone += int64_t(data.size());
    if (!Turbo) {
        // The total so far, cut to 32 bits and sent highest byte first: 300 goes out as 0, 0, 1,
        // 44.
        const uint32_t ack = uint32_t(BytesDone);
        const char bytes[4] = {char(ack >> 24), char(ack >> 16), char(ack >> 8), char(ack)};
        socket_->Send(std::string(bytes, 4));
    }
    if (data.isEmpty())
        return;
    if (Stream && !Stream->Write(data.constData(), int64_t(data.size()))) {
        socket_->Abort();
        return;
    }
    // The owner may close or even delete this object during the report, so members are touched
    // again only after the check.
    const QPointer<TDccSocket> self(this);
    ReportProgress(false);
    if (!self || closed_ || !socket_)
        return;
    if (Expected > 0 && BytesDone >= Expected)
        socket_->Close();
}

bool TDccSocket::MakeStream()
{
    if (!OpenStream)
        return true;
    // Taken out before the call, so the file is opened at most once, even if that fails. Later
    // calls then return true without a stream, which is why HandleClosed also looks at
    // StreamError.
    const auto open = std::move(OpenStream);
    OpenStream = nullptr;
    Stream = open(StreamError);
    if (!Stream && StreamError.empty())
        StreamError = "the file cannot be made";
    return Stream != nullptr;
}

void TDccSocket::ReceiveChat()
{
    buffer_ += socket_->ReceiveStr();
    const QPointer<TDccSocket> self(this);
    // Each line goes to the owner, who may cancel or delete this object there, so all of this is
    // tested anew before the next line.
    while (self && !closed_ && !rtl::Application.Terminated()) {
        size_t lf = buffer_.find('\n');
        size_t take = lf;
        if (lf == std::string::npos) {
            // A rest without a line feed waits for more data until it reaches MaxDccChatLine; then
            // that much is passed on as a line, so a peer that sends no line feed cannot grow the
            // buffer without end.
            if (buffer_.size() < MaxDccChatLine)
                break;
            take = MaxDccChatLine;
        }
        std::string line = buffer_.substr(0, take);
        buffer_.erase(0, lf == std::string::npos ? take : lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && owner_)
            owner_->DccChatLine(this, line);
    }
}

void TDccSocket::SendChatLine(const std::string& Text)
{
    if (IsChat && IsConnected())
        socket_->Send(FirstLineOf(Text) + "\n");
}

// ---- TDccList --------------------------------------------------------------------

TDccList::~TDccList()
{
    for (auto& d : items_)
        if (d) {
            // Cancelled before the delete, so the owner gets no reports while the list goes away.
            d->Cancel();
            delete d.data();
        }
}

TDccSocket* TDccList::Add(std::unique_ptr<TDccSocket> Dcc)
{
    // Sockets deleted elsewhere leave null pointers behind; they are swept out here, and the other
    // methods skip them.
    items_.erase(std::remove_if(items_.begin(), items_.end(), [](const QPointer<TDccSocket>& p) { return !p; }),
                 items_.end());
    items_.emplace_back(Dcc.get());
    return Dcc.release();
}

void TDccList::Release(TDccSocket* Dcc)
{
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->data() == Dcc) {
            // Off the list before the cancel, so a lookup no longer finds it. The delete is
            // deferred because the call may come from the socket's own report. A Dcc that is not
            // in the list is left alone.
            items_.erase(it);
            Dcc->Cancel();
            Dcc->deleteLater();
            return;
        }
}

// Compares addresses only and never looks into Dcc, so it can be asked about a pointer whose
// object may be gone.
bool TDccList::Contains(const TDccSocket* Dcc) const
{
    for (const auto& d : items_)
        if (d && d.data() == Dcc)
            return true;
    return false;
}

std::vector<TDccSocket*> TDccList::Items() const
{
    std::vector<TDccSocket*> r;
    for (const auto& d : items_)
        if (d)
            r.push_back(d.data());
    return r;
}

TDccSocket* TDccList::FindTransfer(const std::string& Key) const
{
    for (TDccSocket* d : Items())
        if (d->Kind != dkChat && d->IsOpen() && rtl::SameText(d->TransferKey(), Key))
            return d;
    return nullptr;
}

int TDccList::CountOf(const std::function<bool(const TDccSocket*)>& Which) const
{
    int n = 0;
    for (TDccSocket* d : Items())
        n += Which(d);
    return n;
}

int TDccList::OpenCount() const
{
    return CountOf([](const TDccSocket* d) { return d->IsOpen(); });
}

int TDccList::OpenCountOf(const std::string& Nick) const
{
    return CountOf([&](const TDccSocket* d) { return d->IsOpen() && rtl::SameText(d->Nick, Nick); });
}

int TDccList::ListeningCount() const
{
    return CountOf([](const TDccSocket* d) { return d->IsListening(); });
}

// Only tests, reserves nothing, and sets Why only on a refusal. The listening limit applies just
// to connections that would open a port here.
bool TDccList::MayOpen(const std::string& Nick, bool Listening, std::string& Why) const
{
    if (OpenCountOf(Nick) >= MaxDccPerPeer)
        Why = "* DCC: " + Nick + " has " + std::to_string(MaxDccPerPeer) + " connections open already";
    else if (OpenCount() >= MaxDccPerSession)
        Why = "* DCC: " + std::to_string(MaxDccPerSession) + " connections are open already";
    else if (Listening && ListeningCount() >= MaxDccListening)
        Why = "* DCC: " + std::to_string(MaxDccListening) + " offers are waiting already";
    else
        return true;
    return false;
}

bool TDccList::MayAsk(const std::string& Nick, std::string& Why) const
{
    const std::string lower = rtl::LowerCase(Nick);
    // requests_ holds one entry per waiting offer, so a nick appears as often as it has offers
    // open.
    const int mine = int(std::count(requests_.begin(), requests_.end(), lower));
    if (mine >= MaxDccRequestsPerPeer || int(requests_.size()) >= MaxDccRequests) {
        Why = "* DCC: too many offers from " + Nick + " wait for an answer; this one is refused";
        return false;
    }
    return true;
}

void TDccList::AddRequest(const std::string& Nick) { requests_.push_back(rtl::LowerCase(Nick)); }

void TDccList::RemoveRequest(const std::string& Nick)
{
    auto it = std::find(requests_.begin(), requests_.end(), rtl::LowerCase(Nick));
    // Takes off a single entry; further offers from the same nick stay counted.
    if (it != requests_.end())
        requests_.erase(it);
}

// ---- services --------------------------------------------------------------------

IDccWindows* SetDccWindows(IDccWindows* Windows)
{
    IDccWindows* old = g_dccWindows;
    g_dccWindows = Windows;
    return old;
}

IDccWindows* DccWindows() { return g_dccWindows; }

TDccList& DccListOf(TServer& Server)
{
    if (!Server.Dcc)
        Server.Dcc = std::make_unique<TDccList>(&Server);
    return *Server.Dcc;
}

std::string OwnSessionIP(const TServer& Server)
{
    // The address the system routes to the server from: the local end of
    // the session's connection.
    if (Server.IsConnected()) {
        QHostAddress a(QString::fromStdString(Server.Socket().GetXAddr()));
        bool ok = false;
        const quint32 v4 = a.toIPv4Address(&ok);
        // toIPv4Address also accepts an IPv4 address mapped into IPv6. An unset address of 0 would
        // be useless to a peer, so the local lookup answers instead.
        if (ok && v4 != 0)
            return QHostAddress(v4).toString().toStdString();
    }
    return OwnLocalIP();
}

void ResolveDccAddress(TServer* Server)
{
    if (!Server || !EncodeDccAddress(Server->DccAddress).empty() || rtl::Trim(Server->DccAddress).empty())
        return;
    // The lookup ends later, when the server may be gone. The raw pointer is used only after the
    // token shows that it still lives.
    const std::weak_ptr<bool> alive = Server->AliveToken();
    const std::string name = rtl::Trim(Server->DccAddress);
    QHostInfo::lookupHost(QString::fromStdString(name), qApp, [Server, alive, name](const QHostInfo& info) {
        if (alive.expired())
            return;
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                // Replaced only while the setting still holds the name that was looked up, so a
                // change made in the meantime wins. Only the first IPv4 result is considered.
                if (Server->DccAddress == name)
                    Server->DccAddress = a.toString().toStdString();
                return;
            }
    });
}
