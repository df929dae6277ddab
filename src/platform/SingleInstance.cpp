/*
 * Lets a second copy of the program hand its parameters to the first over a local socket named
 * after the key. Check first tries to connect: if a copy answers, it sends the parameters and
 * returns true; otherwise it starts listening and returns false. In the listening copy Accept
 * gathers the bytes of a connection until it closes, then passes the list to OnCommandLine, which
 * needs a running event loop. Check itself waits without one.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace platform {

namespace {

constexpr int kWaitMs = 2000;

// The socket's path: in the user's runtime folder when there is one, else
// in the temporary folder.
std::string SocketNameFor(const std::string& key)
{
    // Hashing gives a short name of fixed length without characters a file name cannot hold,
    // whatever the key contains. The user's id keeps the users of a shared folder apart.
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1)
                                .toHex()
                                .left(16);
    const QString file = QStringLiteral("kelvarn-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(file).toStdString();
    return file.toStdString();
}

} // namespace

TSingleInstance::TSingleInstance(const std::string& Key, QObject* parent)
    : QObject(parent), name_(SocketNameFor(Key))
{
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Listening() const { return server_ && server_->isListening(); }

bool TSingleInstance::Check(const std::vector<std::string>& Params)
{
    // A copy that already listens would otherwise connect to itself.
    if (Listening())
        return false;
    const QString name = QString::fromStdString(name_);
    {
        QLocalSocket other;
        other.connectToServer(name);
        if (other.waitForConnected(kWaitMs)) {
            QByteArray data;
            // A zero byte ends each parameter: "a", "b" travel as "a", 0, "b", 0. An empty
            // parameter thus survives, and a parameter must not contain a zero byte.
            for (const std::string& p : Params) {
                data += QByteArray::fromStdString(p);
                data += '\0';
            }
            other.write(data.left(kMaxCommandLineBytes));
            other.waitForBytesWritten(kWaitMs);
            other.disconnectFromServer();
            // The closing may already be done; waiting is right only while it is under way.
            if (other.state() != QLocalSocket::UnconnectedState)
                other.waitForDisconnected(kWaitMs);
            return true;
        }
    }
    // Nobody answers: a socket file left by a copy that died is removed.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    // Lets only this user connect; it has to be set before listen to take effect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxPendingCopies);
    connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    server_->listen(name); // a failure leaves this copy without the guard
    return false;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        // The new socket is already a child and counts too. One turned away here has no handlers
        // yet, so OnCommandLine does not hear of it.
        if (findChildren<QLocalSocket*>().size() > kMaxPendingCopies) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One byte above the limit is let in, which is how a line that is too long is told from
        // one that just fits.
        socket->setReadBufferSize(kMaxCommandLineBytes + 1);
        auto data = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, data] {
            *data += socket->read(kMaxCommandLineBytes + 1 - data->size());
            if (data->size() > kMaxCommandLineBytes)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, data] {
            *data += socket->readAll().left(kMaxCommandLineBytes + 1 - data->size());
            std::vector<std::string> params;
            // A line that is too long gives an empty list, and OnCommandLine still runs.
            if (data->size() <= kMaxCommandLineBytes) {
                for (const QByteArray& p : data->split('\0'))
                    params.push_back(p.toStdString());
                // Splitting after the last zero byte leaves one empty piece that is no parameter.
                if (!params.empty() && params.back().empty())
                    params.pop_back();
            }
            socket->deleteLater();
            if (OnCommandLine)
                OnCommandLine(params);
        });
        // A copy that never finishes is dropped.
        QTimer::singleShot(kWaitMs * 2, socket, [socket] { socket->abort(); });
    }
}

} // namespace platform
