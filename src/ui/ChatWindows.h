// The chat windows the registry and the sessions make: the status window of
// a session, channel, query and DCC-chat windows. Each adds to the base chat
// window what its kind needs on the input road and when it closes.
#pragma once

#include <memory>
#include <string>

#include "ui/FtmIRCSource.h"

class TKNickList;

class TFrmStatus : public TFtmIRC {
    Q_OBJECT
    RTL_CLASS(TFrmStatus, TFtmIRC)
public:
    explicit TFrmStatus(QWidget* parent = nullptr);
    ~TFrmStatus() override;

    void EdtCommandKeyPress(char32_t& Key) override;

protected:
    // Ends the session.
    void FormClose() override;
};

class TFrmChannel : public TFtmIRC {
    Q_OBJECT
    RTL_CLASS(TFrmChannel, TFtmIRC)
public:
    explicit TFrmChannel(QWidget* parent = nullptr);

    TKNickList* NickList = nullptr;

protected:
    // Parts the channel; the channel record then frees the entry.
    void FormClose() override;
};

class TFrmQuery : public TFtmIRC {
    Q_OBJECT
    RTL_CLASS(TFrmQuery, TFtmIRC)
public:
    explicit TFrmQuery(QWidget* parent = nullptr);

    // Opened without activation: its switch-bar button starts released.
    bool Background() const { return background_; }
    void SetBackground(bool Value) { background_ = Value; }

    void EdtCommandKeyPress(char32_t& Key) override;

protected:
    // Frees the registry entry.
    void FormClose() override;

private:
    bool background_ = false;
};

// The connection of a DCC chat, as its window uses it.
class IDccChatLink {
public:
    virtual ~IDccChatLink() = default;
    virtual bool IsConnected() const = 0;
    // One line to the partner (cut at its first line break).
    virtual void SendChatLine(const std::string& Line) = 0;
};

class TFrmDCCChat : public TFtmIRC {
    Q_OBJECT
    RTL_CLASS(TFrmDCCChat, TFtmIRC)
public:
    explicit TFrmDCCChat(QWidget* parent = nullptr);
    ~TFrmDCCChat() override;

    // The connection, owned; none until it is made.
    std::unique_ptr<IDccChatLink> Socket;

    // Shows the own line, then sends it over the connection.
    void SendText(const std::string& Text) override;
    void EdtCommandKeyPress(char32_t& Key) override;

protected:
    bool ReadyToSend() override;
    // Drops the connection and frees the registry entry.
    void FormClose() override;
};
