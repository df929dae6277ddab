// The main window's link with the external script editor: starting it with
// the script and the window's id, and the messages both sides exchange over
// the window's local socket (platform/CopyDataLink.h).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ERAI2Error;
class QLocalSocket;
class TScriptHost;
class TServerList;

namespace platform {
class TCopyDataLink;
}

// The message codes.
inline constexpr uint32_t CD_SCRIPTERROR = 0x5001;
inline constexpr uint32_t CD_RELOADSCRIPT = 0x5002;
inline constexpr uint32_t CD_EDITORWINDOW = 0x5003;
inline constexpr uint32_t CD_CLIENTCLOSING = 0x5004;
inline constexpr uint32_t CD_EDITORCLOSED = 0x5005;
inline constexpr uint32_t CD_DCCSENDFILE = 0x5009;
inline constexpr uint32_t CD_LISTSERVERS = 0x500A;

// The error block: unit name (261), line (32-bit LE), message (261).
inline constexpr int ScriptErrorBlockSize = 526;
// The DCC block: session handle (32-bit LE), path (261), nick (41).
inline constexpr int DccSendBlockSize = 306;

// The error block of Unit, Line and Message, each text cut so that its NUL
// stays inside its field.
QByteArray ScriptErrorBlock(const std::string& Unit, int32_t Line, const std::string& Message);

struct TDccSendRequest {
    int32_t Server = 0;
    std::string FileName;
    std::string Nick;
};
// The request of a DCC block; false when Data is not one.
bool ParseDccSendBlock(const QByteArray& Data, TDccSendRequest& Request);

// "mtemp.kelv" in the temporary folder.
std::string EditorServerListPath();
// Writes one "host|handle" line per session of List, in order, to Path:
// owner-only, never through a link or into another user's file. False (and
// nothing written) when Path cannot be written so.
bool WriteEditorServerList(const TServerList& List, const std::string& Path);

// The editor's arguments: the script's full path (empty when none is
// loaded), the window's id in decimal, "1" when flat, else "0".
std::vector<std::string> ScriptEditorArguments(const std::string& ScriptFile, uint64_t Window, bool Flat);

class TScriptEditorLink : public QObject {
public:
    TScriptEditorLink(TScriptHost& Host, QObject* Parent = nullptr);
    ~TScriptEditorLink() override;

    // Starts Program (a missing one opens the script with the desktop's
    // editor); listens first when it does not yet.
    void StartEditor(const std::string& Program, uint64_t Window, bool Flat);
    // Listens on the window's socket; false when it cannot.
    bool Listen(uint64_t Window);

    // The editor's window handle (0: none).
    uint32_t EditorWindow() const { return editorWindow_; }

    // Sends the error to the editor when there is one.
    void ReportScriptError(const ERAI2Error& E);
    // Tells the editor that the client closes.
    void ClientClosing();

    // One received message (public for the link's own dispatch).
    void Receive(QLocalSocket* From, uint32_t Code, const QByteArray& Data);

private:
    void SendToEditor(uint32_t Code, const QByteArray& Data);

    TScriptHost& host_;
    std::unique_ptr<platform::TCopyDataLink> link_;
    uint64_t listening_ = 0;
    uint32_t editorWindow_ = 0;
    QPointer<QLocalSocket> editor_;
};
