// The main window's private messages that the sessions post. A message
// carries the session's handle (WParam) and a name (LParam), never a
// pointer; the receiver looks both up again, and a message of a session or
// channel that is gone by then finds nothing and is skipped.
#pragma once

#include <string>

class QObject;
class TChannel;
class TServer;
class TServerList;
namespace rtl {
class TMessageEvent;
}

constexpr int UM_LOGGEDON = 0x7FC;
constexpr int UM_SHOWFAVOURITES = 0x806;
// A channel's names list is complete the first time (LParam: the channel).
constexpr int UM_JOINED = 0x81A;

// Installs the receiver of the sessions' messages (the main window; a test's
// object); nullptr removes it. Returns the one it replaces.
QObject* SetSessionMessageTarget(QObject* Target);
QObject* SessionMessageTarget();

// Posts Msg for Server with Name; nothing without a target.
void PostSessionMessage(int Msg, const TServer* Server, const std::string& Name);
// The session a message names in List (AllServers when null); null once
// it is gone.
TServer* SessionOfMessage(const rtl::TMessageEvent& Message, const TServerList* List = nullptr);
// A UM_JOINED message's session and channel, looked up again; false when
// either is gone.
bool JoinedOfMessage(const rtl::TMessageEvent& Message, TServer*& Server, TChannel*& Channel,
                     const TServerList* List = nullptr);
