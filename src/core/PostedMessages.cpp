/*
 * Sessions post messages to one registered Qt object, and the receiver turns each message back
 * into a session and channel by handle and name, so a message may safely outlive what it refers
 * to.
 */
#include "core/PostedMessages.h"

#include <QObject>
#include <QPointer>

#include <cstdint>

#include "core/ServerList.h"
#include "rtl/Application.h"

namespace {
QPointer<QObject> g_target;
} // namespace

QObject* SetSessionMessageTarget(QObject* Target)
{
    QObject* old = g_target.data();
    // The guarded pointer becomes null when the target is destroyed, so later posts are dropped.
    g_target = Target;
    return old;
}

QObject* SessionMessageTarget() { return g_target.data(); }

void PostSessionMessage(int Msg, const TServer* Server, const std::string& Name)
{
    if (Server && g_target)
        rtl::Application.PostMessage(g_target.data(), Msg, Server->Handle(), Name);
}

TServer* SessionOfMessage(const rtl::TMessageEvent& Message, const TServerList* List)
{
    if (!List)
        List = AllServers;
    // Checked before narrowing: 4294967297 would otherwise become handle 1 and name another
    // session.
    if (!List || Message.WParam <= 0 || Message.WParam > INT32_MAX)
        return nullptr;
    return List->FindServer(int32_t(Message.WParam));
}

bool JoinedOfMessage(const rtl::TMessageEvent& Message, TServer*& Server, TChannel*& Channel,
                     const TServerList* List)
{
    Server = SessionOfMessage(Message, List);
    Channel = Server ? Server->Channels->FindChannel(Message.LParam) : nullptr;
    return Channel != nullptr;
}
