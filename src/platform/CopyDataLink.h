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
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace platform {

class TCopyDataLink : public QObject {
public:
    // Frames longer than this end their connection.
    static constexpr uint32_t MaxFrameData = 64 * 1024;
    // Connections open at one time: a new one drops the oldest that has
    // sent no whole frame yet, or is refused when none is idle.
    static constexpr int MaxConnections = 8;
    // Bytes waiting for a peer that does not read; past this Send drops it.
    static constexpr qint64 MaxQueued = 256 * 1024;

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

    // Queues one frame for To without waiting for it to go out; false when
    // To is gone or the write failed. A peer with more than MaxQueued bytes
    // waiting is dropped (false).
    static bool Send(QLocalSocket* To, uint32_t Code, const QByteArray& Data);
    int ConnectionCount() const { return int(connections_.size()); }

private:
    struct TConnection {
        QLocalSocket* Socket;
        bool Spoke; // a whole frame has come
    };
    void Accept();
    void Read(QLocalSocket* Socket);
    void Forget(QLocalSocket* Socket);
    // Drops the oldest connection that has sent no frame; false when none.
    bool DropIdleConnection();

    QLocalServer* server_ = nullptr;
    QString path_;
    std::vector<TConnection> connections_; // oldest first
};

// The user id of the peer on the other end of a local socket, -1 when unknown.
long PeerUid(intptr_t Descriptor);

} // namespace platform
