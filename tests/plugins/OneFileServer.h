// An HTTP server of the test's: answers every request with one fixed
// response and counts the requests it got.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>
#include <vector>

namespace plugintest {

class OneFileServer {
public:
    OneFileServer() { server_.listen(QHostAddress::LocalHost); }
    // What every request gets: the status line's code and reason, the
    // headers after it and the body.
    void Answer(std::string status, std::string body, std::string headers = {})
    {
        response_ = "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body;
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll().toStdString();
                    if (request_.find("\r\n\r\n") == std::string::npos)
                        return;
                    Requests.push_back(request_.substr(0, request_.find("\r\n")));
                    request_.clear();
                    socket->write(response_.data(), qint64(response_.size()));
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string Url(const std::string& path = "/version.txt") const
    {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    // The request lines received ("GET /version.txt HTTP/1.1").
    std::vector<std::string> Requests;

private:
    QTcpServer server_;
    std::string response_;
    std::string request_;
};

} // namespace plugintest
