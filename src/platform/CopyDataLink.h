// The main window's message link with a helper program on the same desktop
// (the script editor): a local socket named after the window's id, owner
// only, that accepts peers of this user alone. Each message is a frame of
// code (32-bit, little-endian), length (32-bit, little-endian) and that
// many bytes of data; sdk/kelveditor.md describes it for editor writers.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace platform {

class TCopyDataLink : public QObject {
public:
    // Frames longer than this end their connection.
    static constexpr uint32_t MaxFrameData = 64 * 1024;
    // Connections open at one time; more are refused.
    static constexpr int MaxConnections = 8;

    // The socket path of the window Handle: "kelvarn-editor-<Handle>" in
    // $XDG_RUNTIME_DIR, or in the temporary folder when that is not set.
    static QString SocketPath(uint64_t Handle);

    explicit TCopyDataLink(QObject* Parent = nullptr);
    ~TCopyDataLink() override;

    // Listens on SocketPath(Handle); false when the socket cannot be made.
    bool Listen(uint64_t Handle);
    QString Path() const { return path_; }

    // Called for every whole frame, with the connection it came on.
    std::function<void(QLocalSocket* From, uint32_t Code, const QByteArray& Data)> OnMessage;

    // Writes one frame to To and waits (at most a second) until it is out;
    // false when To is gone or the write failed.
    static bool Send(QLocalSocket* To, uint32_t Code, const QByteArray& Data);

private:
    void Accept();
    void Read(QLocalSocket* Socket);

    QLocalServer* server_ = nullptr;
    QString path_;
    int connections_ = 0;
};

// The user id of the peer on the other end of a local socket, -1 when unknown.
long PeerUid(intptr_t Descriptor);

} // namespace platform
