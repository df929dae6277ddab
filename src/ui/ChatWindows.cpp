#include "ui/ChatWindows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTimer>

#include "core/ServerList.h"
#include "rtl/Application.h"
#include "ui/IRCWindows.h"
#include "ui/KNickList.h"
#include "ui/gconsole.h"

namespace {

// The form leaves its registry entry and frees it.
void FreeEntry(TFtmIRC* form)
{
    TWindow* w = form->Window;
    if (!w)
        return;
    form->Window = nullptr;
    w->Form = nullptr;
    delete w;
}

// Query, DCC-chat and status windows type no Tab character.
bool SwallowTab(char32_t& key)
{
    if (key != U'\t')
        return false;
    key = 0;
    return true;
}

} // namespace

// ---- TFrmStatus ---------------------------------------------------------------

TFrmStatus::TFrmStatus(QWidget* parent) : TFtmIRC(parent)
{
    setWindowTitle(QStringLiteral("Status"));
}

TFrmStatus::~TFrmStatus()
{
    if (TServer* server = Server())
        if (server->StatusWindow == this)
            server->StatusWindow = nullptr;
}

void TFrmStatus::EdtCommandKeyPress(char32_t& Key)
{
    if (!SwallowTab(Key))
        TFtmIRC::EdtCommandKeyPress(Key);
}

void TFrmStatus::FormClose()
{
    TServer* server = Server();
    if (!server)
        return;
    server->StatusWindow = nullptr;
    SetServer(nullptr);
    // The session ends from the event loop, not inside this close.
    if (server->ServerList) {
        server->ServerList->FreeServerLater(server);
        return;
    }
    QTimer::singleShot(0, [server, alive = server->AliveToken()] {
        if (!alive.expired())
            rtl::Application.Guard([&] { delete server; });
    });
}

// ---- TFrmChannel --------------------------------------------------------------

TFrmChannel::TFrmChannel(QWidget* parent) : TFtmIRC(parent)
{
    NickList = new TKNickList(Panel1);
    NickList->setObjectName(QStringLiteral("NickList"));
    NickList->setFixedWidth(120);
    ViewerRow->addWidget(NickList);
}

void TFrmChannel::FormClose()
{
    TServer* server = Server();
    TWindow* w = Window;
    if (!w)
        return;
    TChannel* channel = server ? server->Channels->FindChannel(Name) : nullptr;
    if (!channel) {
        FreeEntry(this);
        return;
    }
    // The record sends PART and frees the entry; this form frees itself.
    channel->PartOnDelete = true;
    server->Channels->DeleteChannel(Name);
}

// ---- TFrmQuery ----------------------------------------------------------------

TFrmQuery::TFrmQuery(QWidget* parent) : TFtmIRC(parent)
{
    setWindowTitle(QStringLiteral("Query"));
}

void TFrmQuery::EdtCommandKeyPress(char32_t& Key)
{
    if (!SwallowTab(Key))
        TFtmIRC::EdtCommandKeyPress(Key);
}

void TFrmQuery::FormClose() { FreeEntry(this); }

// ---- TFrmDCCChat --------------------------------------------------------------

TFrmDCCChat::TFrmDCCChat(QWidget* parent) : TFtmIRC(parent)
{
    setWindowTitle(QStringLiteral("FrmDCCChat"));
}

TFrmDCCChat::~TFrmDCCChat() = default;

void TFrmDCCChat::EdtCommandKeyPress(char32_t& Key)
{
    if (!SwallowTab(Key))
        TFtmIRC::EdtCommandKeyPress(Key);
}

bool TFrmDCCChat::ReadyToSend()
{
    if (!Socket) {
        Viewer->Lines.AddLine("* Not connected", ltInfo, true);
        QApplication::beep();
        return false;
    }
    if (!Socket->IsConnected()) {
        Viewer->Lines.AddLine("* DCC Chat is closed", ltInfo, true);
        return false;
    }
    return Server() != nullptr;
}

void TFrmDCCChat::SendText(const std::string& Text)
{
    if (!Socket)
        return;
    if (!Socket->IsConnected()) {
        QApplication::beep();
        return;
    }
    std::string own;
    if (TServer* server = Server())
        server->FormatNick(server->Nick, own, true, "");
    Viewer->Lines.AddLine("<" + own + "> " + Text, ltOwn, true);
    const QPointer<TFrmDCCChat> self(this);
    rtl::Application.ProcessMessages();
    // The connection may have closed meanwhile.
    if (self && Socket && Socket->IsConnected())
        Socket->SendChatLine(Text);
}

void TFrmDCCChat::FormClose()
{
    Socket.reset();
    FreeEntry(this);
}
