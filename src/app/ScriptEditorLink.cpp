/*
 * Connects the client to an external script editor through messages carrying a code and a block of
 * bytes. StartEditor listens on the client's window number and then runs the editor with that
 * number as an argument. Receive handles what comes back and remembers the editor's window and
 * socket once it announces them; script errors and the closing notice are sent there. The blocks
 * have fixed layouts with little-endian numbers and NUL-padded text, which the helpers here write
 * and read.
 */
#include "app/ScriptEditorLink.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/ServerList.h"
#include "extension/ScriptUnit.h"
#include "platform/CopyDataLink.h"
#include "platform/Launcher.h"
#include "rtl/Application.h"
#include "rtl/Text.h"
#include "script/RAI2Errors.h"

namespace {

constexpr int TextField = 261;
constexpr int NickField = 41;

// Writes the lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00.
void PutLe32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}

int32_t GetLe32(const char* p)
{
    // Reading through unsigned char keeps bytes from 0x80 up from being sign-extended into the
    // higher ones.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return int32_t(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24);
}

// Text into a field of Size bytes: at most Size - 1 of them, never half a
// UTF-8 character, then NULs.
void PutText(char* field, int size, const std::string& text)
{
    size_t n = std::min(text.size(), size_t(size - 1));
    // Steps back while the first byte left out is a UTF-8 continuation byte. For a 41-byte field
    // and 39 ASCII letters followed by a two-byte character, n starts at 40, finds the second half
    // there and drops to 39, so the whole character is left out.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
            --n;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size_t(size) - n);
}

// A field's text: up to its first NUL, or the whole field.
std::string GetText(const char* field, int size)
{
    const void* nul = std::memchr(field, 0, size_t(size));
    return std::string(field, nul ? static_cast<const char*>(nul) - field : size);
}

// A name with a slash is tested as a file, any other is searched for on the PATH.
bool ProgramExists(const std::string& program)
{
    if (program.empty())
        return false;
    const QString p = rtl::ToQString(program);
    if (p.contains(QLatin1Char('/'))) {
        const QFileInfo info(p);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(p).isEmpty();
}

} // namespace

QByteArray ScriptErrorBlock(const std::string& Unit, int32_t Line, const std::string& Message)
{
    QByteArray block(ScriptErrorBlockSize, '\0');
    // The unit takes bytes 0 to 260, the line number 261 to 264 and the message 265 to 525.
    PutText(block.data(), TextField, Unit);
    PutLe32(block.data() + TextField, uint32_t(Line));
    PutText(block.data() + TextField + 4, TextField, Message);
    return block;
}

bool ParseDccSendBlock(const QByteArray& Data, TDccSendRequest& Request)
{
    // Only the exact size is accepted, because the reads below use fixed offsets: the number at 0,
    // the file name at 4 and the nick at 265.
    if (Data.size() != DccSendBlockSize)
        return false;
    Request.Server = GetLe32(Data.constData());
    Request.FileName = GetText(Data.constData() + 4, TextField);
    Request.Nick = GetText(Data.constData() + 4 + TextField, NickField);
    return true;
}

std::string EditorServerListPath() { return rtl::FromQString(QDir::tempPath()) + "/mtemp.kelv"; }

bool WriteEditorServerList(const TServerList& List, const std::string& Path)
{
    std::string text;
    for (int i = 0; i < List.Count(); ++i) {
        const TServer* s = List.GetServer(i);
        text += s->Host + "|" + std::to_string(s->Handle()) + "\n";
    }
    // The file is opened without O_TRUNC so that its contents survive until the checks below have
    // passed. O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a FIFO from blocking the
    // open.
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    // Only a regular file of this user with a single link is emptied and written. The mode is set
    // again because the one given to open applies only to new files.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && st.st_nlink == 1 &&
              ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, 0) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write may take only part of the text, so the loop goes on from done; an error or a
        // zero count ends it with false.
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    ::close(fd);
    return ok;
}

std::vector<std::string> ScriptEditorArguments(const std::string& ScriptFile, uint64_t Window, bool Flat)
{
    return {ScriptFile, std::to_string(Window), Flat ? "1" : "0"};
}

TScriptEditorLink::TScriptEditorLink(TScriptHost& Host, QObject* Parent) : QObject(Parent), host_(Host) {}

TScriptEditorLink::~TScriptEditorLink() = default;

bool TScriptEditorLink::Listen(uint64_t Window)
{
    // Listening twice on the same window keeps the existing link. For another window the new link
    // replaces the old one only after it listens, so a failure leaves the old one working.
    if (link_ && listening_ == Window)
        return true;
    auto link = std::make_unique<platform::TCopyDataLink>();
    if (!link->Listen(Window))
        return false;
    link->OnMessage = [this](QLocalSocket* From, uint32_t Code, const QByteArray& Data) {
        rtl::Application.Guard([&] { Receive(From, Code, Data); });
    };
    link_ = std::move(link);
    listening_ = Window;
    return true;
}

void TScriptEditorLink::StartEditor(const std::string& Program, uint64_t Window, bool Flat)
{
    Listen(Window); // errors of the start are not reported
    const std::string& script = host_.ScriptFile();
    // Without an editor program the script file itself is opened through the platform's launcher,
    // or nothing happens when there is no script.
    if (!ProgramExists(Program)) {
        if (!script.empty())
            platform::Launcher().OpenFile(script);
        return;
    }
    platform::Launcher().RunProgram(Program, ScriptEditorArguments(script, Window, Flat));
}

void TScriptEditorLink::Receive(QLocalSocket* From, uint32_t Code, const QByteArray& Data)
{
    switch (Code) {
    case CD_RELOADSCRIPT:
        if (Data.isEmpty())
            host_.LoadScript(host_.ScriptFile(), true, false);
        break;
    case CD_EDITORWINDOW:
        // A window of 0 unregisters the editor; any other size than 4 bytes is ignored and leaves
        // the current one in place.
        if (Data.size() == 4) {
            editorWindow_ = uint32_t(GetLe32(Data.constData()));
            editor_ = editorWindow_ ? From : nullptr;
        }
        break;
    case CD_EDITORCLOSED:
        if (Data.isEmpty()) {
            editorWindow_ = 0;
            editor_ = nullptr;
        }
        break;
    case CD_DCCSENDFILE: {
        TDccSendRequest request;
        if (!ParseDccSendBlock(Data, request) || !AllServers)
            break;
        if (TServer* s = AllServers->FindServer(request.Server)) {
            // A failed offer is swallowed here, so the editor's request ends without an error in
            // the client.
            try {
                s->OfferDccSend(request.Nick, request.FileName);
            } catch (...) {
            }
        }
        break;
    }
    case CD_LISTSERVERS:
        if (Data.isEmpty() && AllServers)
            WriteEditorServerList(*AllServers, EditorServerListPath());
        break;
    default: break;
    }
}

void TScriptEditorLink::SendToEditor(uint32_t Code, const QByteArray& Data)
{
    if (editorWindow_ == 0)
        return;
    bool sent = false;
    try {
        sent = platform::TCopyDataLink::Send(editor_, Code, Data);
    } catch (...) {
    }
    // After a failed send the editor is forgotten, and later sends return at once until it
    // announces its window again.
    if (!sent) { // gone, or dropped for not reading
        editorWindow_ = 0;
        editor_ = nullptr;
    }
}

void TScriptEditorLink::ReportScriptError(const ERAI2Error& E)
{
    // BaseMessage is preferred, and Message is used only when that is empty.
    SendToEditor(CD_SCRIPTERROR,
                 ScriptErrorBlock(E.UnitName, E.Line, E.BaseMessage.empty() ? E.Message : E.BaseMessage));
}

void TScriptEditorLink::ClientClosing() { SendToEditor(CD_CLIENTCLOSING, {}); }
