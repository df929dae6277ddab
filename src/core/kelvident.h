// A small ident server (RFC 1413) for the registration of a server
// connection: it listens on Port, reads one request per accepted
// connection and answers it with one line.
//
// Only the port pair of the connection being registered (SetConnectionPorts)
// gets the user id; any other pair gets the error NO-USER. A request that
// arrives before the pair is known waits for it. A request is read up to
// its line end (in as many pieces as it comes, at most MaxIdentRequest
// bytes); one without a line end is taken once it has been quiet for
// RequestQuietMs. Every accepted connection is closed after ClientTimeout
// milliseconds at the latest, and at most MaxClients are held: a new one
// drops the oldest that has sent no request yet, or is refused when none has.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WSocket.h"
#include "rtl/System.h"

class QTcpServer;
class QTimer;
class TKelvIdent;

// The most bytes of a request read (RFC 1413 allows 1000).
constexpr size_t MaxIdentRequest = 1000;

// Adds received Bytes to the request in Buffer, which never grows beyond
// MaxIdentRequest; true when the request is complete (it holds a line feed
// or has reached that size).
bool AppendIdentRequest(std::string& Buffer, std::string_view Bytes);

// Told of each request before it is answered (Sender: the ident server).
// Reply holds System ", " Ident; the line sent does not depend on it.
using TKelvIdentRequest = std::function<void(rtl::TObject* Sender, const std::string& Addr,
                                             const std::string& Request, std::string& Reply)>;

// One accepted ident connection; owned by its TKelvIdent.
class TKelvIdentClient : public platform::TWSocket {
    RTL_CLASS(TKelvIdentClient, platform::TWSocket)
public:
    // Starts the timer that closes the connection after TimeoutMs.
    TKelvIdentClient(TKelvIdent* Owner, int TimeoutMs, int QuietMs);
    ~TKelvIdentClient() override;

    // The request read and not yet answered (it waits for the port pair).
    bool HasPendingRequest() const { return hasRequest_ && !answered_; }
    // Nothing complete has come yet.
    bool Idle() const { return !hasRequest_; }
    const std::string& Request() const { return request_; }
    // Answers the pending request, when there is one.
    void AnswerRequest();
    // No more notifications; closes at once and is freed by the event loop.
    void Detach();

private:
    void RequestReceived(int Error);
    // The request is read: answers it now or once the port pair is known.
    void RequestComplete();
    void Closed(int Error);

    TKelvIdent* owner_;
    QTimer* timer_;
    QTimer* quiet_; // takes a request without a line end
    std::string request_;
    bool hasRequest_ = false;
    bool answered_ = false;
};

class TKelvIdent : public QObject, public rtl::TObject {
    RTL_CLASS(TKelvIdent, rtl::TObject)
public:
    explicit TKelvIdent(QObject* Parent = nullptr);
    ~TKelvIdent() override;
    TKelvIdent(const TKelvIdent&) = delete;
    TKelvIdent& operator=(const TKelvIdent&) = delete;

    // Stored only; they take effect at the next enable (Port) or request.
    std::string Port = "113"; // decimal text
    std::string Ident = "user";
    std::string System = "UNIX";
    TKelvIdentRequest OnIdentRequest;
    // Milliseconds after which an accepted connection is closed.
    int ClientTimeout = 5000;
    // Milliseconds of quiet after which a request without a line end is taken.
    int RequestQuietMs = 300;
    // Accepted connections held at once.
    int MaxClients = 16;

    // Listening or not. Enabling listens on Port on all local IPv4
    // addresses; a port that cannot be bound leaves it false.
    bool Enabled() const;
    void SetEnabled(bool Value);
    // The port listened on (the chosen one when Port is "0"); 0 when not.
    int ListeningPort() const;

    // The local and remote port of the connection whose owner may be
    // named; answers the requests that were waiting for them.
    void SetConnectionPorts(int LocalPort, int RemotePort);
    void ClearConnectionPorts();
    bool HasConnectionPorts() const { return localPort_ > 0; }

    // The reply line (CR LF ended) to a request as it was read.
    // ForThisConnection says whether it named the registered pair.
    std::string ReplyTo(const std::string& Request, bool* ForThisConnection = nullptr) const;

    // The connections accepted and still open.
    int ClientCount() const;

private:
    friend class TKelvIdentClient;
    void Accept();
    // Drops the oldest client that has sent no request; false when none.
    bool DropIdleClient();
    void ClientGone(TKelvIdentClient* Client);
    // The request as it is echoed: first CR and first LF removed, " , "
    // written ", ".
    static std::string NormalizeRequest(const std::string& Request);

    std::unique_ptr<QTcpServer> listener_;
    std::vector<TKelvIdentClient*> clients_;
    int localPort_ = 0;
    int remotePort_ = 0;
};
