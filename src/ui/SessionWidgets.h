// The window-side objects a session holds for the windows (TServer's
// StatusWindow, TreeNode, ChannelsNode, PrivateNode, DCCFilesNode and
// SwitchButton). The session keeps them as TFrontObject pointers it never
// reads; here, in one place, they get their types. Each field only ever
// holds an object of its own type, stored through FrontObject.
#pragma once

#include "core/ServerList.h"

class QTreeWidgetItem;
class TFrmStatus;
struct TSwitchButton;

inline TFrontObject* FrontObject(TFrmStatus* Window) { return reinterpret_cast<TFrontObject*>(Window); }
inline TFrontObject* FrontObject(QTreeWidgetItem* Node) { return reinterpret_cast<TFrontObject*>(Node); }
inline TFrontObject* FrontObject(TSwitchButton* Button) { return reinterpret_cast<TFrontObject*>(Button); }

// A tree node held in one of the node fields.
inline QTreeWidgetItem* TreeNodeOf(TFrontObject* Node) { return reinterpret_cast<QTreeWidgetItem*>(Node); }

// Each field of Server with its type; null for a null Server.
inline TFrmStatus* StatusWindowOf(const TServer* Server)
{
    return Server ? reinterpret_cast<TFrmStatus*>(Server->StatusWindow) : nullptr;
}
inline QTreeWidgetItem* TreeNodeOf(const TServer* Server) { return Server ? TreeNodeOf(Server->TreeNode) : nullptr; }
inline QTreeWidgetItem* ChannelsNodeOf(const TServer* Server)
{
    return Server ? TreeNodeOf(Server->ChannelsNode) : nullptr;
}
inline QTreeWidgetItem* PrivateNodeOf(const TServer* Server)
{
    return Server ? TreeNodeOf(Server->PrivateNode) : nullptr;
}
inline QTreeWidgetItem* DCCFilesNodeOf(const TServer* Server)
{
    return Server ? TreeNodeOf(Server->DCCFilesNode) : nullptr;
}
inline TSwitchButton* SwitchButtonOf(const TServer* Server)
{
    return Server ? reinterpret_cast<TSwitchButton*>(Server->SwitchButton) : nullptr;
}
