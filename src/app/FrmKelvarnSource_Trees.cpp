// TFrmKelvarn: the notify tree and its menu, the drawing of both trees, the
// input-line menu, the status bar's hint and nick box, the toolbar hints
// and the items scripts add to menus.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

#include <map>

#include "app/FrmKelvarnSource.h"
#include "core/ExtensionServices.h"
#include "core/Identifiers.h"
#include "core/NotifyList.h"
#include "core/ProfileKeys.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmCommandLineHistorySource.h"
#include "dialogs/FrmNotifyAddSource.h"
#include "extension/ScriptMenus.h"
#include "platform/Colors.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/ChatWindows.h"
#include "ui/Echoes.h"
#include "ui/HighResImages.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"
#include "ui/ScriptContext.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"
#include "vcl/Controls.h"

namespace {

// Node data of the notify tree: the list a node belongs to and, for a user
// node, its entry's id.
constexpr int NotifyListRole = Qt::UserRole + 20;
// Only user nodes carry this id. Session and group nodes leave it unset, and EntryOf relies on
// that to return null for them.
constexpr int NotifyEntryRole = Qt::UserRole + 21;

const char* const ConnectedText = "Connected";
const char* const OfflineText = "Offline";

// The session a node of the session tree belongs to (its top-level node).
TServer* SessionOfIRCNode(const QTreeWidgetItem* node)
{
    // Sessions are matched by their top-level node alone, so a channel or query node first climbs
    // to its root. A null node skips both loops and gives null, as does a root that belongs to no
    // listed session.
    while (node && node->parent())
        node = node->parent();
    for (int i = 0; node && AllServers && i < AllServers->Count(); ++i)
        if (TreeNodeOf(AllServers->GetServer(i)) == node)
            return AllServers->GetServer(i);
    return nullptr;
}

// Both trees draw the node of the active window's session bold.
class TTreeDelegate : public QStyledItemDelegate {
public:
    // The tree is the QObject parent and so deletes the delegate, which matters because
    // setItemDelegate takes no ownership. The form is only borrowed and must outlive the painting.
    TTreeDelegate(QTreeWidget* tree, const TFrmKelvarn* form) : QStyledItemDelegate(tree), tree_(tree), form_(form) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class runs first because it fills the option from the model; the bold font and
        // the picture set below would otherwise be overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        if (form_->NodeIsBold(tree_, tree_->itemFromIndex(index)))
            option->font.setBold(true);
        // The node's picture from the main window's image list.
        bool numbered = false;
        // A node without a picture number leaves numbered false. The Connected and Offline groups
        // therefore get no icon, where a plain toInt would have given them image 0.
        const int image = index.data(NodeImageRole).toInt(&numbered);
        if (const QIcon icon = numbered ? ImageListIcon(form_->HighResImgs.get(), image) : QIcon(); !icon.isNull()) {
            option->icon = icon;
            // The style draws and reserves room for an icon only when this flag is set, so
            // assigning the icon alone would show nothing.
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(HighResImageSide, HighResImageSide);
        }
    }

private:
    QTreeWidget* tree_;
    const TFrmKelvarn* form_;
};

} // namespace

// ---- the notify tree as the notify lists see it ------------------------------------

class TNotifyTreeView : public INotifyTree {
public:
    // Constructing the view installs it as the current notify tree and keeps the one it replaced,
    // so that the destructor can put that one back.
    TNotifyTreeView(QTreeWidget* Tree, QWidget* Pane) : tree_(Tree), pane_(Pane), previous_(SetNotifyTree(this)) {}
    ~TNotifyTreeView() override
    {
        // The earlier tree is restored only while this view is still the current one. If another
        // has been installed since, that one stays.
        if (::NotifyTree() == this)
            SetNotifyTree(previous_);
    }

    void AddServerNode(TNotifyList* List, const std::string& Host) override
    {
        // A list gets one session node: a second call for the same list changes nothing, even if
        // the host differs. NameServerNode is the way to rename it.
        if (lists_.count(List) || !tree_)
            return;
        Nodes& n = lists_[List];
        n.Session = new QTreeWidgetItem(tree_);
        n.Session->setText(0, rtl::ToQString(Host));
        n.Session->setData(0, NodeImageRole, 10);
        // The pointer is stored as void* and must be read back as void*, as EntryOf does, because
        // QVariant matches on the exact type.
        n.Session->setData(0, NotifyListRole, QVariant::fromValue(static_cast<void*>(List)));
        n.Connected = Group(n.Session, ConnectedText, List);
        n.Offline = Group(n.Session, OfflineText, List);
        n.Session->setExpanded(true);
    }

    void NameServerNode(TNotifyList* List, const std::string& Host) override
    {
        if (auto it = lists_.find(List); it != lists_.end())
            it->second.Session->setText(0, rtl::ToQString(Host));
    }

    void RemoveServerNode(TNotifyList* List) override
    {
        auto it = lists_.find(List);
        if (it == lists_.end())
            return;
        // The entries go before the session node, since deleting that node also deletes the user
        // nodes they point to. Taking the iterator from erase keeps the walk valid while it
        // removes.
        for (auto e = entries_.begin(); e != entries_.end();)
            e = e->second.List == List ? entries_.erase(e) : std::next(e);
        delete it->second.Session; // its children with it
        lists_.erase(it);
    }

    // Creates the entry's node, moves it or just refreshes it, as needed. When a user shown under
    // Offline comes online, the same node is taken out of that group and appended to Connected;
    // then text, picture and colour are set anew in every case.
    void ShowEntry(TNotifyList* List, TNotify* Entry, int Image) override
    {
        auto it = lists_.find(List);
        if (it == lists_.end() || !Entry)
            return;
        Nodes& n = it->second;
        // The session node may have been created before its host was known or changed, so the
        // title is refreshed here too. An empty host keeps the old title.
        if (List->Server && !List->Server->Host.empty())
            n.Session->setText(0, rtl::ToQString(List->Server->Host));
        QTreeWidgetItem* group = Entry->Online ? n.Connected : n.Offline;
        // The map is keyed by id, so an entry whose text is edited keeps its node. The reference
        // stays valid through the second lookup because std::map never moves its elements; a new
        // record starts with a null node, which triggers the creation below.
        QTreeWidgetItem*& node = entries_[Entry->Id()].Node;
        entries_[Entry->Id()].List = List;
        if (!node) {
            node = new QTreeWidgetItem(group);
            node->setData(0, NotifyListRole, QVariant::fromValue(static_cast<void*>(List)));
            node->setData(0, NotifyEntryRole, QVariant::fromValue(qulonglong(Entry->Id())));
        } else if (node->parent() != group) {
            // Qt refuses to add an item that still has a parent, so the node is detached first.
            // removeChild does not delete it.
            node->parent()->removeChild(node);
            group->addChild(node);
        }
        node->setText(0, rtl::ToQString(Entry->NickPart()));
        node->setData(0, NodeImageRole, Image);
        // Off-line users read in the workspace colour (selected nodes take
        // the selection's colours).
        if (Entry->Online)
            node->setData(0, Qt::ForegroundRole, QVariant());
        else
            node->setForeground(0, QBrush(platform::ColorToQColor(platform::clAppWorkSpace)));
        // This runs on each refresh, so a group the user has collapsed opens again when one of its
        // entries is shown.
        group->setExpanded(true);
    }

    void RemoveEntry(TNotifyList* List, TNotify* Entry) override
    {
        // Entry must not be null here. An id recorded under another list is left alone, so one
        // list cannot remove another's node.
        auto it = entries_.find(Entry->Id());
        if (it == entries_.end() || it->second.List != List)
            return;
        delete it->second.Node;
        entries_.erase(it);
    }

    bool NotifyPaneVisible() override { return pane_ && pane_->isVisible(); }

    // The entry of a user node, looked up in its live list.
    TNotify* EntryOf(const QTreeWidgetItem* Node) const
    {
        // Turns a node back into its entry without trusting stored pointers: the node holds only
        // the list's address and the entry's id, and both are checked against the live records
        // before use.
        if (!Node || !Node->data(0, NotifyEntryRole).isValid())
            return nullptr;
        auto* list = static_cast<TNotifyList*>(Node->data(0, NotifyListRole).value<void*>());
        const uint64_t id = Node->data(0, NotifyEntryRole).toULongLong();
        auto it = entries_.find(id);
        // The list pointer is only compared until lists_ confirms that the list is still
        // registered; the loop below is the first place that dereferences it. Comparing the node
        // as well rejects one that no longer stands for this id.
        if (it == entries_.end() || it->second.List != list || it->second.Node != Node || !lists_.count(list))
            return nullptr;
        // The entry is searched by id at each call because no entry pointer is kept, so one
        // deleted from its list simply is not found.
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->Id() == id)
                return list->Items(i);
        return nullptr;
    }

    QTreeWidgetItem* NodeOf(const TNotify* Entry) const
    {
        auto it = Entry ? entries_.find(Entry->Id()) : entries_.end();
        return it == entries_.end() ? nullptr : it->second.Node;
    }

    // The session node of the list whose session is Server.
    bool IsSessionNodeOf(const QTreeWidgetItem* Node, const TServer* Server) const
    {
        // Group and user nodes match no Session pointer and end in false. A null Server also gives
        // false, even for a real session node.
        for (const auto& [list, nodes] : lists_)
            if (nodes.Session == Node)
                return Server && list->Server == Server;
        return false;
    }

private:
    // The tree owns these items. Deleting Session also ends the other two, so a record must be
    // erased together with its session node.
    struct Nodes {
        QTreeWidgetItem* Session = nullptr;
        QTreeWidgetItem* Connected = nullptr;
        QTreeWidgetItem* Offline = nullptr;
    };
    struct EntryNode {
        TNotifyList* List = nullptr;
        QTreeWidgetItem* Node = nullptr;
    };

    // Giving the parent to the constructor appends the group at once, so the order of the two
    // calls in AddServerNode is the order on screen.
    static QTreeWidgetItem* Group(QTreeWidgetItem* parent, const char* text, TNotifyList* list)
    {
        auto* g = new QTreeWidgetItem(parent);
        g->setText(0, QString::fromLatin1(text));
        g->setData(0, NotifyListRole, QVariant::fromValue(static_cast<void*>(list)));
        return g;
    }

    // The widgets belong to the form and may be destroyed before the view. QPointer then turns
    // null, which AddServerNode and NotifyPaneVisible test.
    QPointer<QTreeWidget> tree_;
    QPointer<QWidget> pane_;
    INotifyTree* previous_;
    std::map<TNotifyList*, Nodes> lists_;
    std::map<uint64_t, EntryNode> entries_;
};

// Gives null for nodes that are not users, and also until InstallTreeDrawing has created the view,
// so callers must test the result.
TNotify* TFrmKelvarn::NotifyEntryOf(QTreeWidgetItem* Node) const
{
    return notifyTree_ ? notifyTree_->EntryOf(Node) : nullptr;
}

QTreeWidgetItem* TFrmKelvarn::NotifyNodeOf(const TNotify* Entry) const
{
    return notifyTree_ ? notifyTree_->NodeOf(Entry) : nullptr;
}

// The delegates ask this while painting and nothing is cached, so a change of the active session
// shows at the next repaint without touching the nodes. Only top-level nodes can be bold, and none
// is when no session is active.
bool TFrmKelvarn::NodeIsBold(const QTreeWidget* Tree, const QTreeWidgetItem* Node) const
{
    if (!Node || Node->parent())
        return false;
    TServer* active = FindActiveServer();
    if (!active)
        return false;
    if (Tree == IRCTree)
        return SessionOfIRCNode(Node) == active;
    return Tree == NotifyTree && notifyTree_ && notifyTree_->IsSessionNodeOf(Node, active);
}

void TFrmKelvarn::InstallTreeDrawing()
{
    // From this line on the notify lists reach the tree through the global NotifyTree() pointer,
    // which the constructor sets.
    notifyTree_ = std::make_shared<TNotifyTreeView>(NotifyTree, PnlContacts);
    IRCTree->setItemDelegate(new TTreeDelegate(IRCTree, this));
    NotifyTree->setItemDelegate(new TTreeDelegate(NotifyTree, this));
    connect(NotifyTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* node) { rtl::Application.Guard([&] { NotifyTreeDblClick(node); }); });
    // A double click on the session tree activates the active child.
    connect(IRCTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (QWidget* child = ActiveChild())
            BringUpForm(child);
    });
}

void TFrmKelvarn::NotifyTreeDblClick(QTreeWidgetItem* Node)
{
    TNotify* entry = NotifyEntryOf(Node);
    // Session nodes, group nodes and off-line users do nothing on a double click.
    if (!entry || !entry->Online || !entry->Server)
        return;
    TServer* server = entry->Server;
    // The script context is filled before the command is expanded. A notify user has no channel,
    // so ScriptChan is emptied rather than left at the value of an earlier action.
    ScriptChan.clear();
    SetScriptServer(server);
    ScriptUser = entry->NickPart();
    TUserProfile* p = server->GetProfile();
    std::string expanded;
    // Without a profile the built-in default of the same key is used, so the double click still
    // has a command to run.
    ExpandContextIdentifiers(p ? p->ReadKey(kOnNickDblClick)
                               : ProfileDefault(kOnNickDblClick),
                             expanded);
    ExecuteCommand(server, expanded);
}

void TFrmKelvarn::BuildNotifyMenu()
{
    MnuNotify = new QMenu(this);
    MnuNotify->setObjectName(QStringLiteral("MnuNotify"));
    // The actions of a user node go to the session of its entry.
    auto onEntry = [this](auto action) {
        // The entry is looked up when the item is clicked, not when the menu is built or opened.
        // An entry that has vanished in between, or has no session, makes the click do nothing.
        return [this, action] {
            rtl::Application.Guard([&] {
                if (TNotify* entry = NotifyEntryOf(NotifyTree->currentItem()); entry && entry->Server)
                    action(entry);
            });
        };
    };
    // The object name gives each item a fixed identity apart from its caption, which may change.
    auto item = [this](const char* name, const char* caption) {
        QAction* a = MnuNotify->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QAction* query = item("PrivateChat1", "&Private Chat...");
    connect(query, &QAction::triggered, this,
            onEntry([](TNotify* e) { e->Server->SendQueryText(e->NickPart(), ""); }));
    // The DCC dialogs are not part of the client yet.
    QAction* send = item("NotifySend1", "DCC &Send File...");
    QAction* chat = item("NotifyChat1", "&DCC Chat...");
    QAction* whois = item("NotifyWhois1", "Perform &Whois...");
    connect(whois, &QAction::triggered, this,
            onEntry([](TNotify* e) { e->Server->SendLine("WHOIS :" + e->NickPart()); }));
    MnuNotify->addSeparator();
    QAction* add = item("NotifyAdd1", "&Add New User...");
    connect(add, &QAction::triggered, this, [this] { rtl::Application.Guard([this] { AddNotifyUser(); }); });
    QAction* edit = item("NotifyEdit1", "&Edit User's Properties...");
    connect(edit, &QAction::triggered, this, onEntry([this](TNotify* e) { EditNotifyUser(e); }));
    QAction* remove = item("NotifyRemove1", "&Remove User");
    // DeleteNotify gets its own copy of the text, because a reference into the entry would dangle
    // once that entry is deleted.
    connect(remove, &QAction::triggered, this,
            onEntry([](TNotify* e) { e->Owner->DeleteNotify(std::string(e->Entry)); }));
    // The action pointers are captured by value since these locals are gone when the menu opens.
    connect(MnuNotify, &QMenu::aboutToShow, this, [=, this] {
        TNotify* entry = NotifyEntryOf(NotifyTree->currentItem());
        const bool online = entry && entry->Online;
        // A chat or a WHOIS needs the user on line, while editing and removing work for any entry.
        // With a group or session node current, only adding stays enabled.
        query->setEnabled(online);
        whois->setEnabled(online);
        send->setEnabled(false);
        chat->setEnabled(false);
        add->setEnabled(true);
        edit->setEnabled(entry != nullptr);
        remove->setEnabled(entry != nullptr);
    });
    NotifyTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NotifyTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The node under the pointer is made current because the menu's actions work on the
        // current item. A click on empty space leaves the current node as it was.
        if (QTreeWidgetItem* node = NotifyTree->itemAt(at))
            NotifyTree->setCurrentItem(node);
        // For a scrolling view the requested position is in viewport coordinates, so it is the
        // viewport that must map it to the screen.
        MnuNotify->popup(NotifyTree->viewport()->mapToGlobal(at));
    });
}

namespace {

// The image of an entry's node.
int NotifyImage(const TNotify* Entry) { return !Entry->Online ? 26 : Entry->MaskMatched ? 64 : 25; }

} // namespace

void TFrmKelvarn::AddNotifyUser()
{
    TFrmNotifyAdd dialog(TFrmNotifyAdd::TMode::Add, this);
    dialog.setWindowTitle(QStringLiteral("Add User Notification"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The active session, looked up after the dialog (it may have ended).
    TServer* server = FindActiveServer();
    // With no active session there is no list to add to, and the dialog's input is dropped.
    TNotifyList* list = server ? server->NotifyList.get() : nullptr;
    if (!list)
        return;
    const std::string nick = rtl::FromQString(dialog.Edit1->text());
    // The WHOIS option and sounds are set only after a successful add, so a refused one leaves an
    // existing entry of that nick untouched. The entry is fetched again by nick because AddNotify
    // reports only success.
    if (list->AddNotify(nick, rtl::FromQString(dialog.Edit3->text())))
        if (TNotify* entry = list->FindNotify(nick)) {
            entry->WhoisOnline = dialog.Edit2->isChecked();
            entry->OnlineSound = rtl::FromQString(dialog.RzButtonEdit1->text());
            entry->OfflineSound = rtl::FromQString(dialog.RzButtonEdit2->text());
        }
    list->Save();
}

void TFrmKelvarn::EditNotifyUser(TNotify* Entry)
{
    // Only the list's address and the entry's id are carried across the dialog. Its exec runs an
    // event loop, in which the entry, its list or its session can be deleted.
    TNotifyList* list = Entry->Owner;
    const uint64_t id = Entry->Id();
    TFrmNotifyAdd dialog(TFrmNotifyAdd::TMode::Edit, this);
    dialog.setWindowTitle(rtl::ToQString("Edit " + Entry->Entry + " Notification"));
    dialog.Edit1->setText(rtl::ToQString(Entry->Entry));
    dialog.Edit3->setText(rtl::ToQString(Entry->Note));
    dialog.RzButtonEdit1->setText(rtl::ToQString(Entry->OnlineSound));
    dialog.RzButtonEdit2->setText(rtl::ToQString(Entry->OfflineSound));
    dialog.Edit2->setChecked(Entry->WhoisOnline);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The entry may have gone with its list or session meanwhile.
    TNotify* entry = nullptr;
    // The saved list address is compared with the lists of live sessions and never dereferenced
    // itself. The id then finds the entry, and the !entry conditions end both loops at the first
    // match.
    for (int i = 0; AllServers && i < AllServers->Count() && !entry; ++i)
        if (TNotifyList* l = AllServers->GetServer(i)->NotifyList.get(); l == list)
            for (int k = 0; k < l->Count() && !entry; ++k)
                if (l->Items(k)->Id() == id)
                    entry = l->Items(k);
    if (!entry)
        return;
    // The id does not change with the text, so ShowEntry below finds the existing node and renames
    // it instead of adding a second one.
    entry->Entry = rtl::FromQString(dialog.Edit1->text());
    entry->WhoisOnline = dialog.Edit2->isChecked();
    entry->Note = rtl::FromQString(dialog.Edit3->text());
    entry->OnlineSound = rtl::FromQString(dialog.RzButtonEdit1->text());
    entry->OfflineSound = rtl::FromQString(dialog.RzButtonEdit2->text());
    if (INotifyTree* tree = ::NotifyTree())
        tree->ShowEntry(list, entry, NotifyImage(entry));
    list->Save();
    // The edited text may name a different user, so the on-line state is asked for again with
    // ISON.
    list->SendIson();
}

// ---- the input-line menu -----------------------------------------------------------

namespace {

// Text that is present but empty counts as none, which keeps Paste disabled for it.
bool ClipboardHasText()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

} // namespace

void TFrmKelvarn::BuildEdtMenu()
{
    EdtMenu = new QMenu(this);
    EdtMenu->setObjectName(QStringLiteral("EdtMenu"));
    // Each item acts on the last chat window at the moment of the click. The menu is shared by all
    // the windows, so no window may be captured here.
    auto item = [this](const char* name, const char* caption, auto action) {
        QAction* a = EdtMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, action] {
            rtl::Application.Guard([&] {
                if (TFtmIRC* chat = LastChatWindow())
                    action(chat);
            });
        });
        return a;
    };
    item("Undo1", "&Undo", [](TFtmIRC* c) { c->EdtCommand->undo(); });
    EdtMenu->addSeparator();
    item("Cut1", "Cu&t", [](TFtmIRC* c) { c->EdtCommand->cut(); });
    item("Copy1", "&Copy", [](TFtmIRC* c) { c->EdtCommand->copy(); });
    item("Paste1", "&Paste", [](TFtmIRC* c) { c->EdtCommand->Paste(); });
    // Unlike Cut, this leaves the clipboard as it was.
    item("Delete1", "&Delete", [](TFtmIRC* c) { c->EdtCommand->textCursor().removeSelectedText(); });
    EdtMenu->addSeparator();
    item("SelectAll1", "Select &All", [](TFtmIRC* c) { c->EdtCommand->selectAll(); });
    EdtMenu->addSeparator();
    item("ViewTextHistory1", "&View Text History...", [](TFtmIRC* c) { ShowCommandLineHistory(c); });
    item("ClearTextHistory1", "Clear Text &History", [](TFtmIRC* c) {
        c->History.Clear();
        // The position is reset with the list, or it could still point at an entry that no longer
        // exists.
        c->HistoryIndex = 0;
    });
    EdtMenu->addSeparator();
    // A click inverts the stored setting of the window's session. Without a session or profile
    // nothing is written.
    QAction* smart = item("SmartPaste1", "&Smart Paste", [](TFtmIRC* c) {
        TServer* s = c->Server();
        if (TUserProfile* p = s ? s->GetProfile() : nullptr)
            p->WriteKey(kSmartPaste, !p->ReadKey(kSmartPaste));
    });
    // Qt flips the check mark itself on a click. That mark is only provisional, since
    // UpdateEdtMenu sets it from the profile at each opening.
    smart->setCheckable(true);
    connect(EdtMenu, &QMenu::aboutToShow, this, [this] { rtl::Application.Guard([&] { UpdateEdtMenu(); }); });
}

void TFrmKelvarn::UpdateEdtMenu()
{
    TFtmIRC* chat = LastChatWindow();
    // The names must match those given in BuildEdtMenu: a name that is not found gives null, and
    // the calls below do not test for it.
    auto action = [this](const char* name) { return EdtMenu->findChild<QAction*>(QString::fromLatin1(name)); };
    const QList<QAction*> items = EdtMenu->actions();
    if (!chat) {
        for (QAction* a : items)
            a->setEnabled(false);
        return;
    }
    TIRCMemo* edit = chat->EdtCommand;
    const bool selected = edit->textCursor().hasSelection();
    const int length = int(edit->toPlainText().size());
    action("Undo1")->setEnabled(edit->document()->isUndoAvailable());
    action("Cut1")->setEnabled(selected);
    action("Copy1")->setEnabled(selected);
    action("Delete1")->setEnabled(selected);
    // Select All is offered only while something is left to select. With 12 characters and 5
    // selected, 5 < 12 enables it; with all 12 selected, or an empty line, it is disabled.
    action("SelectAll1")->setEnabled(length > 0 && edit->textCursor().selectedText().size() < length);
    action("Paste1")->setEnabled(ClipboardHasText());
    action("ViewTextHistory1")->setEnabled(chat->History.Count() > 0);
    action("ClearTextHistory1")->setEnabled(chat->History.Count() > 0);
    QAction* smart = action("SmartPaste1");
    // An earlier opening without a chat window disabled every item, this one included, so it has
    // to be enabled again explicitly.
    smart->setEnabled(true);
    smart->setVisible(!chat->IsStatusWindow());
    TServer* s = chat->Server();
    TUserProfile* p = s ? s->GetProfile() : nullptr;
    // A missing profile shows the item as checked.
    smart->setChecked(!p || p->ReadKey(kSmartPaste));
}

// ---- items scripts add -------------------------------------------------------------

void TFrmKelvarn::ScriptMenuItemClick(QAction* Item)
{
    if (!Item)
        return;
    // A script item keeps its hint apart: an empty tool tip reads as the
    // caption.
    const std::string procedure = Item->property("Hint").isValid() ? ScriptMenuItemHint(Item)
                                                                   : rtl::FromQString(Item->toolTip());
    // An empty hint, or one naming no procedure of the script, fires nothing; the focus is still
    // handled below.
    if (!procedure.empty() && HasScriptProcedure(procedure))
        FireScriptEvent(procedure, {std::monostate{}});
    TFtmIRC* chat = LastChatWindow();
    // Only channel windows get the focus back in their input line; for other windows it stays
    // where the menu left it.
    if (chat && qobject_cast<TFrmChannel*>(chat))
        chat->EdtCommand->setFocus();
}

// ---- status bar --------------------------------------------------------------------

void TFrmKelvarn::UpdateStatusHint(int X)
{
    TServer* s = FindActiveServer();
    // The hint belongs to the leftmost 20 pixels: at x = 12 a logged-on session shows its nick and
    // host, while x = 20 clears the tip.
    if (X >= 0 && X < 20 && s && s->IsLoggedOn())
        Status->setToolTip(rtl::ToQString(s->Nick + " on " + s->Host));
    else
        Status->setToolTip(QString());
}

QLineEdit* TFrmKelvarn::NickEdit() const { return nickEdit_; }

void TFrmKelvarn::StatusNickDblClick()
{
    TServer* s = FindActiveServer();
    // A box that is already open is kept, so a second double click does not discard what was
    // typed.
    if (!s || nickEdit_)
        return;
    // The box shares the label's parent, which lets it use the label's geometry directly.
    auto* box = new QLineEdit(StatusNick->parentWidget());
    box->setObjectName(QStringLiteral("NickEdit"));
    box->setFrame(false);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(StatusNick->font());
    // A context menu would take the focus, and losing the focus closes the box.
    box->setContextMenuPolicy(Qt::NoContextMenu);
    // The box is inset by 2 pixels on each side, so a label of 80 by 20 gets a box of 76 by 16.
    box->setGeometry(StatusNick->geometry().adjusted(2, 2, -2, -2));
    box->setText(StatusNick->text());
    box->selectAll();
    box->show();
    box->raise();
    box->setFocus();
    box->installEventFilter(this);
    nickEdit_ = box;
    connect(box, &QLineEdit::returnPressed, this, [this] { rtl::Application.Guard([&] { NickEditDone(true); }); });
}

// Ends the edit for both ways out: Return sends the nick, losing the focus discards it.
void TFrmKelvarn::NickEditDone(bool Send)
{
    QPointer<QLineEdit> box = nickEdit_;
    if (!box)
        return;
    // The member is cleared and the filter removed before the box is hidden. Hiding takes the
    // focus away, and that FocusOut would otherwise enter this method a second time.
    nickEdit_ = nullptr;
    box->removeEventFilter(this);
    const std::string nick = rtl::Trim(rtl::FromQString(box->text()));
    box->hide();
    // The deletion is deferred because this may run inside the box's own signal or event.
    box->deleteLater();
    TServer* s = FindActiveServer();
    // Only a changed, non-empty nick is sent. Nothing is renamed locally here; s->Nick keeps its
    // value.
    if (Send && s && !nick.empty() && nick != s->Nick)
        s->SendLine("NICK " + nick);
    if (TFtmIRC* chat = LastChatWindow())
        chat->EdtCommand->setFocus();
}

// ---- toolbar hints -----------------------------------------------------------------

void TFrmKelvarn::UpdateToolbarHint(QObject* Button)
{
    auto* b = qobject_cast<QToolButton*>(Button);
    if (!b)
        return;
    if (b->objectName() == QStringLiteral("BtnDisconnect")) {
        TServer* s = FindActiveServer();
        // A session still logging on counts as connected, since it too can be disconnected.
        const bool on = s && (s->State() == csLoggedOn || s->State() == csLoggingOn);
        b->setToolTip(on ? rtl::ToQString("Disconnect from " + s->Host) : QStringLiteral("Disconnect from IRC Server"));
    } else if (b->objectName() == QStringLiteral("BtnScript")) {
        // Without a script host or a profile the name stays empty and the hint falls back to the
        // general one.
        const std::string file = ScriptHost() && CurrentProfile() ? CurrentProfile()->ScriptFile() : std::string();
        b->setToolTip(file.empty() ? QStringLiteral("Load Script Editor")
                                   : rtl::ToQString("Edit " + rtl::ExtractFileName(file)));
    }
}

// The events of the status panes, the nick box and the toolbar buttons
// whose hints change; true when consumed.
bool TFrmKelvarn::StatusEvent(QObject* Watched, QEvent* Event)
{
    // Mouse moves, loss of focus and Enter are observed but passed on, so the widgets still handle
    // them. Only the double click on the nick is consumed.
    if (Watched == Status && Event->type() == QEvent::MouseMove) {
        rtl::Application.Guard([&] { UpdateStatusHint(static_cast<QMouseEvent*>(Event)->position().toPoint().x()); });
        return false;
    }
    if (Watched == StatusNick && Event->type() == QEvent::MouseButtonDblClick) {
        rtl::Application.Guard([&] { StatusNickDblClick(); });
        return true;
    }
    if (nickEdit_ && Watched == nickEdit_.data() && Event->type() == QEvent::FocusOut) {
        rtl::Application.Guard([&] { NickEditDone(false); });
        return false;
    }
    // The hint is computed as the pointer enters the button, before Qt asks for the tool tip, so
    // it need not follow each change of session or script.
    if (Event->type() == QEvent::Enter && qobject_cast<QToolButton*>(Watched)) {
        rtl::Application.Guard([&] { UpdateToolbarHint(Watched); });
        return false;
    }
    return false;
}
