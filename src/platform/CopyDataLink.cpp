/*
 * Runs a per-window local socket server that turns a byte stream into whole messages. Listen opens
 * the socket, Accept admits peers and wires their signals, and Read cuts frames out of the
 * buffered bytes and hands them to OnMessage. The connection list is the shared state: it is kept
 * in order of arrival, and Read marks the entries that have sent a frame so that
 * DropIdleConnection can pass over them. Send builds the same frame layout for the other
 * direction.
 */
#include "platform/CopyDataLink.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

uint32_t ReadLe32(const char* p)
{
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended. Bytes 01
    // 02 00 00 give 513.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

void AppendLe32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

long PeerUid(intptr_t Descriptor)
{
    struct ucred cred {};
    socklen_t size = sizeof cred;
    // The kernel supplies these credentials, not the peer's own data. A short answer counts as
    // unknown.
    if (Descriptor < 0 || getsockopt(int(Descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        size != sizeof cred)
        return -1;
    return long(cred.uid);
}

QString TCopyDataLink::SocketPath(uint64_t Handle)
{
    QString folder = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/kelvarn-editor-") + QString::number(Handle);
}

TCopyDataLink::TCopyDataLink(QObject* Parent) : QObject(Parent) {}

TCopyDataLink::~TCopyDataLink()
{
    if (!server_)
        return;
    // The connections go with the server, telling this object nothing.
    for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>())
        socket->disconnect(this);
    server_->close(); // removes the socket file
    delete server_;
}

bool TCopyDataLink::Listen(uint64_t Handle)
{
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    path_ = SocketPath(Handle);
    // A socket left by an earlier run of this user goes; another user's
    // file in a sticky folder cannot be removed, and listening then fails.
    const QFileInfo old(path_);
    if (old.exists() && !old.isSymLink() && old.ownerId() == uint(getuid()))
        QLocalServer::removeServer(path_);
    if (!server_->listen(path_))
        return false;
    connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
    return true;
}

void TCopyDataLink::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The user check comes first, so a connection from another user never costs an idle one
        // its place.
        if (PeerUid(socket->socketDescriptor()) != long(getuid()) ||
            (int(connections_.size()) >= MaxConnections && !DropIdleConnection())) {
            // No signal is connected to this object yet and no list entry exists, so there is
            // nothing to forget.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connections_.push_back({socket, false});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            Forget(socket);
            socket->deleteLater();
        });
    }
}

void TCopyDataLink::Forget(QLocalSocket* Socket)
{
    std::erase_if(connections_, [Socket](const TConnection& c) { return c.Socket == Socket; });
}

bool TCopyDataLink::DropIdleConnection()
{
    for (const TConnection& c : connections_) { // oldest first
        if (!c.Spoke) {
            // Copied out because Forget erases the entry that c refers to; the loop must not go on
            // after that.
            QLocalSocket* socket = c.Socket;
            Forget(socket);
            // Disconnected before the abort, so the disconnected handler does not run for a socket
            // already dealt with here.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            return true;
        }
    }
    return false;
}

void TCopyDataLink::Read(QLocalSocket* Socket)
{
    // Turns null if a handler destroys the socket, which ends the loop.
    QPointer<QLocalSocket> alive(Socket);
    while (alive && alive->bytesAvailable() >= 8) {
        char head[8];
        // Peeking leaves the header in the buffer until the whole frame is there. With a length of
        // 100 and only 60 bytes buffered, nothing is consumed and the next readyRead starts again
        // from the same header.
        if (alive->peek(head, 8) != 8)
            return;
        const uint32_t code = ReadLe32(head);
        const uint32_t length = ReadLe32(head + 4);
        if (length > MaxFrameData) {
            alive->abort();
            return;
        }
        if (alive->bytesAvailable() < qint64(8) + length)
            return;
        alive->skip(8);
        const QByteArray data = alive->read(length);
        // Marked before OnMessage, which may change the list. The entry is looked up by socket
        // because positions shift when others leave.
        for (TConnection& c : connections_)
            if (c.Socket == Socket)
                c.Spoke = true;
        if (OnMessage)
            OnMessage(alive, code, data); // may pump messages or end the link
    }
}

bool TCopyDataLink::Send(QLocalSocket* To, uint32_t Code, const QByteArray& Data)
{
    if (!To || To->state() != QLocalSocket::ConnectedState)
        return false;
    QByteArray frame;
    frame.reserve(8 + Data.size());
    AppendLe32(frame, Code);
    AppendLe32(frame, uint32_t(Data.size()));
    frame.append(Data);
    // Counts the new frame too: 262000 bytes waiting plus a 200-byte frame pass the limit of
    // 262144.
    if (To->bytesToWrite() + frame.size() > MaxQueued) {
        To->abort(); // a peer that stopped reading
        return false;
    }
    return To->write(frame) == frame.size();
}

} // namespace platform
