// The finger server: answers finger requests from a reply file, an INI
// file with a section per user name and a "default" section.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTcpServer;
class QTcpSocket;

// A request line split into the user and the " (host)" text shown for it.
struct TFingerRequest {
    std::string User;
    std::string Shown; // " (" + the text after the first "@" + ")", or empty
};
// The verbose prefix "/W" is dropped, then the line is split at its first
// "@"; trailing blanks are removed first.
TFingerRequest SplitFingerRequest(std::string_view Line);

// The reply file for the [Extras] FingerFile setting: "finger.txt" (in any
// case) and an empty setting give finger.txt beside the program.
std::string FingerReplyFileOf(const std::string& Setting);

// The lines to send for User from File (the user's section, else
// "default"), each ended by CR LF and one more CR LF after them; empty
// when there is nothing to send.
std::string FingerReplyText(const std::string& File, const std::string& User);

// The port the main window's finger server listens on (tests move it).
extern uint16_t FingerServerPort;

class TFingerServer : public QObject {
    Q_OBJECT
public:
    static constexpr uint16_t DefaultPort = 79;
    // Connections held at once: a new one drops the oldest that has sent
    // no request yet, or is refused when none has.
    static constexpr int MaxClients = 16;
    static constexpr int MaxRequestBytes = 1024;
    static constexpr int DefaultIdleTimeoutMs = 10000;
    // A connection lives at most this long, answered or not.
    int IdleTimeoutMs = DefaultIdleTimeoutMs;

    explicit TFingerServer(QObject* parent = nullptr);
    ~TFingerServer() override;

    // Listens on Port, answering from ReplyFile (a copy taken now). False
    // with the reason in ErrorText when the port cannot be bound.
    bool Activate(const std::string& ReplyFile, uint16_t Port = DefaultPort);
    void Deactivate();
    bool Active() const;
    uint16_t Port() const;
    const std::string& ErrorText() const { return error_; }
    int ClientCount() const { return int(clients_.size()); }

private:
    struct TClient {
        QTcpSocket* Socket;
        bool Asked; // its request line has come
    };
    void Accept();
    void Answer(QTcpSocket* Socket, const std::string& Line);
    void Forget(QTcpSocket* Socket);
    // Drops the oldest client that has sent no request; false when none.
    bool DropIdleClient();

    std::unique_ptr<QTcpServer> server_;
    std::string replyFile_;
    std::string error_;
    std::vector<TClient> clients_; // oldest first
};
