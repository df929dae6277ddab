// The window side as the program installs it (registry, routing, a main
// window link with its own tree and switch bar), over real sessions that
// are not connected. No main window exists yet: the link stands in for it.
#pragma once

#include <QApplication>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "ui/ChatWindows.h"
#include "ui/IRCWindows.h"
#include "ui/KelvSwitchbar.h"
#include "ui/LinesList.h"
#include "ui/MainWindowLink.h"
#include "ui/gconsole.h"

namespace wintest {

class TestLink : public TMainWindowLink {
public:
    TestLink() : previous_(SetMainWindowLink(this))
    {
        SetServerTree(&Tree);
        SetSwitchbar(&Bar);
    }
    ~TestLink() override { SetMainWindowLink(previous_); }

    bool RunShortScript(const std::string& source) override
    {
        ShortScripts.push_back(source);
        return true;
    }

    QTreeWidget Tree;
    TKelvSwitchbar Bar;
    std::vector<std::string> ShortScripts;

private:
    TMainWindowLink* previous_;
};

// Lets posted closes, system commands and deferred deletes run.
inline void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline int LineCount(const TFtmIRC* form) { return form ? form->Viewer->Lines.Count() : -1; }

inline std::string Newest(const TFtmIRC* form)
{
    const TLinesList& lines = form->Viewer->Lines;
    return lines.Count() ? lines.GetLines(lines.Count() - 1).Text() : std::string();
}

// Sessions with their windows; AllServers is this fixture's list.
class WindowsFixture {
public:
    WindowsFixture() : previousAll_(AllServers) { AllServers = List.get(); }
    ~WindowsFixture()
    {
        List.reset();
        AllServers = previousAll_;
        Settle();
    }

    TServer* AddSession(const std::string& host)
    {
        TServer* s = List->AddServer(nullptr);
        s->Host = host;
        return s;
    }
    TWindow* AddChannel(TServer* s, const std::string& name)
    {
        return s->Channels->AddChannel(name)->Window;
    }
    TWindow* AddQuery(TServer* s, const std::string& nick)
    {
        SessionWindows()->OpenQueryWindow(s, nick);
        return s->Windows->FindWindow(nick);
    }
    TWindow* AddDccChat(TServer* s, const std::string& nick)
    {
        TWindow* w = TWindow::CreateDCCChat(s->Windows);
        w->Name = nick;
        w->Nick = nick;
        w->Setup(true);
        return w;
    }

    TestLink Link;
    TWindowServices Services;
    std::unique_ptr<TServerList> List = std::make_unique<TServerList>();

private:
    TServerList* previousAll_;
};

} // namespace wintest
