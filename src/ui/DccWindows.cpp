// The DCC window side.
#include "ui/DccWindows.h"

#include <QCheckBox>
#include <QTimer>

#include "core/ServerList.h"
#include "core/userprofile.h"
#include "ui/ChatWindows.h"
#include "ui/FrmDCCFileSource.h"
#include "ui/FrmDCCReqSource.h"
#include "ui/IRCWindows.h"
#include "ui/MainWindowLink.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"

namespace {

// The chat window's hold on its connection: freeing it ends the chat.
class TDccChatLink : public IDccChatLink {
public:
    TDccChatLink(TDccSocket* Dcc, int32_t ServerId) : dcc_(Dcc), serverId_(ServerId) {}
    // An empty dcc_ means that the socket was freed first, and nothing is left to end. Otherwise
    // Closing is set before the socket is let go, so that it already holds while Release or Cancel
    // runs.
    ~TDccChatLink() override
    {
        if (!dcc_)
            return;
        dcc_->Closing = true;
        // The session is looked up by its id because it may have ended before the window. Without
        // it, or without its DCC list, the socket is cancelled directly.
        TServer* s = AllServers ? AllServers->FindServer(serverId_) : nullptr;
        if (s && s->Dcc)
            s->Dcc->Release(dcc_);
        else
            dcc_->Cancel();
    }
    bool IsConnected() const override { return dcc_ && dcc_->IsConnected(); }
    void SendChatLine(const std::string& Line) override
    {
        if (dcc_)
            dcc_->SendChatLine(Line);
    }

private:
    QPointer<TDccSocket> dcc_;
    int32_t serverId_;
};

// Finds the form by way of the server's windows. A null at any step, or a form of another type,
// gives null, so callers need a single test.
TFrmDCCChat* ChatForm(TDccSocket* Dcc)
{
    TServer* s = Dcc ? Dcc->Server : nullptr;
    TWindow* w = s && s->Windows ? FindDCCChatWindow(s->Windows, Dcc->Nick, Dcc) : nullptr;
    return w ? qobject_cast<TFrmDCCChat*>(w->Form.data()) : nullptr;
}

TServer* SessionById(int32_t Id) { return AllServers ? AllServers->FindServer(Id) : nullptr; }

} // namespace

void TDccWindowSide::OpenChatWindow(TServer* Server, TDccSocket* Dcc, bool Activate)
{
    if (!Server || !Server->Windows) {
        // Without a window list no window can be made, and the socket is told so. Dcc itself must
        // not be null.
        Dcc->HasWindow = false;
        return;
    }
    TWindow* w = TWindow::CreateDCCChat(Server->Windows);
    w->Name = Dcc->Nick;
    w->Nick = Dcc->Nick;
    w->Address = Dcc->Address;
    w->Port = Dcc->Port;
    w->Socket = Dcc;
    // The form owns the link, so freeing the form runs the link's destructor and ends the
    // connection.
    if (auto* chat = qobject_cast<TFrmDCCChat*>(w->Form.data()))
        chat->Socket = std::make_unique<TDccChatLink>(Dcc, Server->Handle());
    w->Setup(true);
    if (Activate)
        w->Show();
    else if (w->Form)
        w->Form->show();
}

void TDccWindowSide::ChatLine(TDccSocket* Dcc, const std::string& Text, TLineType Kind)
{
    if (TFrmDCCChat* chat = ChatForm(Dcc))
        chat->Viewer->Lines.AddLine(Text, Kind, true);
}

void TDccWindowSide::CloseChatWindow(TDccSocket* Dcc)
{
    // Closed from the event loop, not inside this call: the socket may be the caller, and freeing
    // the form would release it through the link. With chat as context the timer does nothing if
    // the form is destroyed before.
    if (TFrmDCCChat* chat = ChatForm(Dcc))
        QTimer::singleShot(0, chat, [chat] { chat->close(); });
}

void TDccWindowSide::OpenFileWindow(TServer* Server, TDccSocket* Dcc, bool Activate)
{
    if (!Server || !Server->Windows) {
        Dcc->HasWindow = false;
        return;
    }
    TWindow* w = TWindow::CreateDCCFile(Server->Windows);
    w->Nick = Dcc->Nick;
    w->Address = Dcc->Address;
    w->Port = Dcc->Port;
    w->Socket = Dcc;
    w->Direction = Dcc->Kind == dkGet ? 1 : 0;
    TMainWindowLink* link = MainWindowLink();
    auto* form = new TFrmDCCFile(Server, Dcc, w, link ? link->FormParent() : nullptr);
    if (link)
        link->AdoptForm(form);
    w->FileForm = form;
    // The other transfer calls find the form through this entry, keyed by the socket's address.
    files_[Dcc] = form;
    w->Setup(true);
    form->setWindowTitle(form->windowTitle()); // Setup named the window after the nick
    if (Activate)
        w->Show();
    else
        form->show();
}

// Null for a socket without an entry and for an entry whose form pointer is empty; find is used so
// that asking adds no entry. The transfer calls below then do nothing.
TFrmDCCFile* TDccWindowSide::FileForm(TDccSocket* Dcc) const
{
    auto it = files_.find(Dcc);
    return it == files_.end() ? nullptr : it->second.data();
}

void TDccWindowSide::TransferStatus(TDccSocket* Dcc, const std::string& Text)
{
    if (TFrmDCCFile* f = FileForm(Dcc))
        f->SetStatus(Text);
}

void TDccWindowSide::TransferStarted(TDccSocket* Dcc)
{
    if (TFrmDCCFile* f = FileForm(Dcc))
        f->Started();
}

void TDccWindowSide::TransferProgress(TDccSocket* Dcc)
{
    if (TFrmDCCFile* f = FileForm(Dcc))
        f->UpdateProgress();
}

std::string TDccWindowSide::ProgressText(TDccSocket* Dcc)
{
    TFrmDCCFile* f = FileForm(Dcc);
    // Brought up to date first, so that the text read next matches the bytes done now. Without a
    // form the socket's own byte count is used.
    if (f)
        f->UpdateProgress();
    std::string t = f ? f->CopiedText() : FormatByteSize(Dcc->BytesDone);
    // " (x of y copied)" without its blank and brackets.
    if (t.size() > 3 && t.rfind(" (", 0) == 0 && t.back() == ')')
        t = t.substr(2, t.size() - 3);
    return t;
}

int64_t TDccWindowSide::AverageRate(TDccSocket* Dcc)
{
    TFrmDCCFile* f = FileForm(Dcc);
    return f ? f->LastRate() : 0;
}

void TDccWindowSide::TransferEnded(TDccSocket* Dcc, bool Failed)
{
    if (TFrmDCCFile* f = FileForm(Dcc))
        f->Ended(Failed);
    // The window stays open, but the socket no longer leads to it: from here on AverageRate gives
    // 0, ProgressText falls back to the byte count and CloseFileWindow finds nothing to close.
    // Erasing also keeps a later socket at the same address from reaching this form.
    files_.erase(Dcc);
}

void TDccWindowSide::CloseFileWindow(TDccSocket* Dcc)
{
    // Deferred as for the chat window, with the form as context; the entry goes at once.
    if (TFrmDCCFile* f = FileForm(Dcc))
        QTimer::singleShot(0, f, &QWidget::close);
    files_.erase(Dcc);
}

void TDccWindowSide::AskChat(const TDccChatRequest& Request, TDccAnswerProc Done)
{
    TMainWindowLink* link = MainWindowLink();
    auto* dialog = new TFrmChatReq(link ? link->FormParent() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->Fill(Request.Nick, Request.UserHost, Request.Minimize);
    // Request is a reference and the dialog outlives this call, so the handlers keep copies of the
    // id and of Done.
    const int32_t id = Request.ServerId;
    // Written to the profile at the click, whatever the answer will be, and dropped when the
    // session is gone.
    dialog->OnMinimizeClicked = [id](bool on) {
        if (TServer* s = SessionById(id); s && s->GetProfile())
            s->GetProfile()->WriteKey(kDCCChatMin, on);
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, Done](int result) {
        TDccAnswer a;
        // 1 and 5 pass unchanged. Any other result becomes 2, such as the 0 QDialog gives when it
        // is closed, so Done gets one of three values.
        a.Result = result == 1 || result == 5 ? result : 2;
        a.Minimize = dialog->CheckBox1->isChecked();
        Done(a);
    });
    dialog->open();
}

void TDccWindowSide::AskFile(const TDccFileRequest& Request, TDccAnswerProc Done)
{
    TMainWindowLink* link = MainWindowLink();
    auto* dialog = new TFrmDCCReq(link ? link->FormParent() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->Fill(Request.Nick, Request.UserHost, Request.FileName, Request.Size, Request.Path,
                 Request.ExistingSize, Request.Minimize);
    const int32_t id = Request.ServerId;
    dialog->OnMinimizeClicked = [id](bool on) {
        if (TServer* s = SessionById(id); s && s->GetProfile())
            s->GetProfile()->WriteKey(kDCCFileMin, on);
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, Done](int result) {
        TDccAnswer a;
        a.Result = result == 1 || result == 5 ? result : 2;
        // Path and Resume are read from the dialog while it still exists, and are filled in for a
        // refusal too; Result tells whether they count.
        a.Path = dialog->AcceptedPath();
        a.Resume = dialog->ResumeChosen();
        a.Minimize = dialog->CheckBox1->isChecked();
        Done(a);
    });
    dialog->open();
}
