/*
 * Runs a small TCP server that reads one request line per connection, answers it from an INI reply
 * file and closes. Activate starts listening, Accept takes each connection and wires its signals,
 * and the complete line goes to Answer, which builds the reply with the free functions. Each
 * socket owns its idle timer and is a child of the listening server, while clients_ only keeps
 * plain pointers for counting and eviction. An entry leaves that list through Forget, at the
 * latest when its socket is destroyed.
 */
#include "ui/FingerServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/Output.h"

uint16_t FingerServerPort = TFingerServer::DefaultPort;

namespace {

// Printed by the main loop in its own turn; the request does not wait.
void EchoLater(const std::string& text, TLineType kind)
{
    // The lambda holds its own copy of the text, since the caller's string may be gone by the time
    // the event loop runs it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [text, kind] { EchoActive(text, kind); }, Qt::QueuedConnection);
}

} // namespace

TFingerRequest SplitFingerRequest(std::string_view Line)
{
    // Blanks are trimmed before the split so that they do not end up in the user name. "/W
    // bob@home" becomes "bob@home" after the prefix step, then User "bob" and Shown " (home)".
    std::string line = rtl::TrimRight(std::string(Line));
    // "/W" asks for the verbose form, which is the same reply here.
    if (line.size() >= 2 && line[0] == '/' && (line[1] == 'W' || line[1] == 'w'))
        line = rtl::TrimLeft(line.substr(2));
    TFingerRequest r;
    const size_t at = line.find('@');
    if (at == std::string::npos) {
        r.User = line;
    } else {
        r.User = line.substr(0, at);
        r.Shown = " (" + line.substr(at + 1) + ")";
    }
    return r;
}

std::string FingerReplyFileOf(const std::string& Setting)
{
    if (Setting.empty() || rtl::SameText(Setting, "finger.txt")) {
        // applicationDirPath needs an application object; without one the file is looked for in
        // the current folder.
        const std::string exe =
            QCoreApplication::instance() ? rtl::FromQString(QCoreApplication::applicationDirPath()) : ".";
        return rtl::IncludeTrailingPathDelimiter(exe) + "finger.txt";
    }
    return Setting;
}

std::string FingerReplyText(const std::string& File, const std::string& User)
{
    rtl::TIniFile ini(File);
    rtl::TStringList lines;
    // An empty user, as sent by a bare line end, also gets the default section.
    const std::string section = !User.empty() && ini.SectionExists(User) ? User : "default";
    ini.ReadSectionValues(section, lines);
    if (lines.Count() == 0)
        return "";
    std::string text;
    for (int i = 0; i < lines.Count(); ++i)
        text += lines[i] + "\r\n";
    return text + "\r\n";
}

TFingerServer::TFingerServer(QObject* parent) : QObject(parent) {}

// Must run in the destructor body: destroying the sockets calls Forget, which needs clients_ to be
// still alive.
TFingerServer::~TFingerServer() { Deactivate(); }

bool TFingerServer::Activate(const std::string& ReplyFile, uint16_t Port)
{
    // Activating twice replaces the old listener. As server_ is set only after a successful
    // listen, a failed call leaves the server inactive.
    Deactivate();
    replyFile_ = ReplyFile;
    error_.clear();
    auto server = std::make_unique<QTcpServer>();
    server->setMaxPendingConnections(MaxClients);
    if (!server->listen(QHostAddress::Any, Port)) {
        error_ = rtl::FromQString(server->errorString());
        return false;
    }
    connect(server.get(), &QTcpServer::newConnection, this, &TFingerServer::Accept);
    server_ = std::move(server);
    return true;
}

void TFingerServer::Deactivate()
{
    if (!server_)
        return;
    server_->close();
    server_.reset(); // open connections are children of the server and go with it
}

bool TFingerServer::Active() const { return server_ && server_->isListening(); }

uint16_t TFingerServer::Port() const { return server_ ? server_->serverPort() : 0; }

void TFingerServer::Accept()
{
    // One newConnection signal can stand for several waiting connections, so the queue is drained.
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (int(clients_.size()) >= MaxClients && !DropIdleClient()) {
            socket->abort(); // full of requests being answered
            socket->deleteLater();
            continue;
        }
        clients_.push_back({socket, false});
        // By now the socket is partly destroyed; the pointer is only compared, not followed.
        connect(socket, &QObject::destroyed, this, [this, socket] { Forget(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        idle->start(IdleTimeoutMs);
        // Shared with the handler below, so the text gathered so far lives as long as the
        // connection does.
        auto buffer = std::make_shared<std::string>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            if (!buffer->empty() && buffer->back() == '\n')
                return; // answered already
            *buffer += socket->read(MaxRequestBytes + 1 - qint64(buffer->size())).toStdString();
            const size_t end = buffer->find('\n');
            if (end == std::string::npos) {
                if (buffer->size() > size_t(MaxRequestBytes)) {
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            // Cutting after the line feed makes it the last byte, which is the mark that the test
            // at the top uses to ignore later input.
            buffer->resize(end + 1);
            for (TClient& c : clients_)
                if (c.Socket == socket)
                    c.Asked = true;
            std::string line = buffer->substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Answer(socket, line);
        });
    }
}

void TFingerServer::Forget(QTcpSocket* Socket)
{
    std::erase_if(clients_, [Socket](const TClient& c) { return c.Socket == Socket; });
}

bool TFingerServer::DropIdleClient()
{
    for (const TClient& c : clients_) { // oldest first
        if (!c.Asked) {
            QTcpSocket* socket = c.Socket;
            // Erasing makes c invalid, hence the copied pointer and the immediate return. It also
            // frees the place now, as deleteLater destroys the socket only later.
            Forget(socket);
            socket->abort();
            socket->deleteLater();
            return true;
        }
    }
    return false;
}

void TFingerServer::Answer(QTcpSocket* Socket, const std::string& Line)
{
    const TFingerRequest request = SplitFingerRequest(Line);
    if (!rtl::FileExists(replyFile_)) {
        EchoLater("* Finger File missing: " + replyFile_, ltError);
    } else {
        EchoLater("* Finger Query received for " + request.User + request.Shown, ltInfo2);
        const std::string reply = FingerReplyText(replyFile_, request.User);
        if (!reply.empty())
            Socket->write(reply.data(), qint64(reply.size()));
    }
    Socket->disconnectFromHost(); // after the reply has been written
}
