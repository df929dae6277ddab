/*
 * Picks the console that a printed line goes to and appends it there. The TEchoes methods find one
 * or more target windows through the small helpers at the top, and these hand the line to AddTo,
 * the one place where it enters a console and where a repeated line can be dropped. A target that
 * cannot be found is passed along as null and ends in AddTo without output. The status text and
 * connection panes go straight to the main window link instead.
 */
#include "ui/Echoes.h"

#include "core/ServerList.h"
#include "rtl/SysUtils.h"
#include "ui/ChatWindows.h"
#include "ui/IRCWindows.h"
#include "ui/MainWindowLink.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/IRCText.h"

namespace {

TFtmIRC* StatusForm(TServer* server) { return StatusWindowOf(server); }

// Adds the line to Form's console; with Once, not when its newest message
// is the same text.
void AddTo(TFtmIRC* form, const std::string& text, TLineType kind, bool once = false)
{
    // Callers pass on whatever their lookup or cast gave, null included, so this test is what lets
    // them go without checks of their own.
    if (!form || !form->Viewer)
        return;
    TLinesList& lines = form->Viewer->Lines;
    // Only the newest line is compared: after "A", "B" a second "A" is added, while a second "B"
    // or "b" is dropped.
    if (once && lines.Count() > 0 && rtl::SameText(lines[lines.Count() - 1].Text(), text))
        return;
    lines.AddLine(text, kind, true);
}

void ToActive(const std::string& text, TLineType kind, bool once)
{
    QWidget* active = MainWindowLink()->ActiveChild();
    if (!active)
        return;
    // A transfer window has no console of its own, so its lines go to the status window of the
    // session it belongs to.
    if (auto* file = dynamic_cast<IDccFileForm*>(active)) {
        AddTo(StatusForm(file->TransferServer()), text, kind);
        return;
    }
    AddTo(qobject_cast<TFtmIRC*>(active), text, kind, once);
}

void ToChannels(TServer* server, const std::string& text, TLineType kind, bool once)
{
    if (!server || !server->Windows)
        return;
    TWindowlist* list = server->Windows;
    // The list holds windows of several kinds; the cast gives null for those that are not channels
    // and they are skipped.
    for (int i = 0; i < list->Count(); ++i)
        if (auto* channel = qobject_cast<TFrmChannel*>(list->GetWindow(i)->Form.data()))
            AddTo(channel, text, kind, once);
}

TWindow* FindIn(TServer* server, const std::string& target)
{
    return server && server->Windows ? server->Windows->FindWindow(target) : nullptr;
}

} // namespace

TServer* FindActiveServer()
{
    QWidget* active = MainWindowLink()->ActiveChild();
    if (!active)
        return nullptr;
    if (auto* file = dynamic_cast<IDccFileForm*>(active))
        return file->TransferServer();
    auto* chat = qobject_cast<TFtmIRC*>(active);
    return chat ? chat->Server() : nullptr;
}

void TEchoes::EchoActive(const std::string& text, TLineType kind) { ToActive(text, kind, false); }

void TEchoes::EchoActiveOnce(const std::string& text, TLineType kind) { ToActive(text, kind, true); }

void TEchoes::EchoStatus(TServer* server, const std::string& text, TLineType kind)
{
    AddTo(StatusForm(server), text, kind);
}

void TEchoes::EchoStatusOnce(TServer* server, const std::string& text, TLineType kind)
{
    AddTo(StatusForm(server), text, kind, true);
}

void TEchoes::EchoChannels(TServer* server, const std::string& text, TLineType kind)
{
    ToChannels(server, text, kind, false);
}

void TEchoes::EchoChannelsOnce(TServer* server, const std::string& text, TLineType kind)
{
    ToChannels(server, text, kind, true);
}

bool TEchoes::EchoTarget(const std::string& text, TLineType kind, const std::string& target,
                         TServer* server)
{
    // Hosts are compared before window names, and this search covers every session, not just the
    // given one. The first match ends it, so two sessions on the same host print only in the
    // earlier one.
    if (AllServers) {
        for (int i = 0; i < AllServers->Count(); ++i) {
            TServer* s = AllServers->GetServer(i);
            if (rtl::SameText(target, s->Host)) {
                AddTo(StatusForm(s), text, kind);
                return true;
            }
        }
    }
    if (!server)
        server = FindActiveServer();
    if (TWindow* window = FindIn(server, target)) {
        EchoWindow(window, text, kind);
        return true;
    }
    // The text is still printed here, so false means that the target was not found, not that the
    // line was lost.
    EchoActive(text, kind);
    return false;
}

bool TEchoes::EchoNamedWindow(const std::string& text, TLineType kind, const std::string& target,
                              TServer* server)
{
    if (ContainsNoCase(target, ".")) {
        // A dotted target needs a given session. Unlike the window search below, this case does
        // not fall back to the active one.
        if (!server)
            return false;
        AddTo(StatusForm(server), text, kind);
        return true;
    }
    if (!server)
        server = FindActiveServer();
    TWindow* window = FindIn(server, target);
    if (!window)
        return false;
    EchoWindow(window, text, kind);
    return true;
}

void TEchoes::EchoWindow(TWindow* window, const std::string& text, TLineType kind)
{
    if (window)
        AddTo(window->Form, text, kind);
}

void TEchoes::SetStatusText(const std::string& text)
{
    TMainWindowLink* link = MainWindowLink();
    if (link->StatusPaneText() != text)
        link->SetStatusPaneText(text);
    // A running timer is not restarted: the pane clears 4 seconds after
    // the first of several texts.
    if (!link->StatusTimer().isActive())
        link->StatusTimer().start();
}

void TEchoes::SetConnectionPane(const std::string& text, TConnectionPicture picture)
{
    MainWindowLink()->SetConnectionPane(text, picture);
}
